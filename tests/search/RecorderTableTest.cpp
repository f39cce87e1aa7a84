// The simulated recorder's answers from its table, read as a recorder's client would, without the searches.

#include "device/transport/Command.h"
#include "rig/recorder/Recorder.h"
#include "tests/search/SearchFixture.h"

using namespace std::chrono_literals;
using rig::Trigger;
using std::chrono::seconds;
using testing::HasSubstr;

namespace
{
// Talks to the simulated recorder with raw CGI requests through a bare command, so a failure here
// points at the recorder's answers and not at the search code built on them.
class RecorderTable : public HostTest
{
protected:
    RecorderTable()
    {
        // Channel index 1 gets three files back to back, at 0, 10 and 20 minutes. The one of index
        // 2 lies in the same window, so a find that ignored its channel would list a file too
        // many.
        m_recorder.AddRecordings({
            {.channel = 1, .start = m_base, .end = m_base + 600s},
            {.channel = 1,
             .start = m_base + 600s,
             .end = m_base + 1200s,
             .trigger = Trigger::Motion,
             .isProtected = true,
             .motion = {0, 0, 3, 3}},
            {.channel = 1, .start = m_base + 1200s, .end = m_base + 1800s, .trigger = Trigger::VideoLoss},
            {.channel = 2, .start = m_base, .end = m_base + 600s, .trigger = Trigger::Alarm},
        });
        // Exactly at the start and the end of the window that the log test asks for.
        m_recorder.AddLogEntries({{m_base, "System.StartUp"}, {m_base + 60s, "Account.LogIn"}});
        m_command->SetContext(CURL::Parse(m_recorder.Url()));
    }

    // A body of "Error" still counts as succeeded, so callers have to look at the text for a find
    // that was refused. A request that fails is noted against its path without ending the test.
    std::string Ask(const std::string& path)
    {
        const SCommandResult result = m_command->ExecuteRequest("cgi-bin/" + path);
        EXPECT_TRUE(result.Succeeded()) << path;
        return result.body;
    }

    /// Opens a find of channel index 1 (the second) over the first 25 minutes, in the recorder's time, UTC+2.
    std::string OpenFind(const std::string& conditions, const char* action = "startFind")
    {
        // Channels count from 1 in the conditions and from 0 in the answers, so
        // condition.channel=2 comes back as items[0].channel=1. The added conditions must begin
        // with '&'.
        return Ask(std::string("FileFindHelper.cgi?action=") + action +
                   "&condition.channel=2&condition.startTime=2026-01-01%2002:00:00"
                   "&condition.endTime=2026-01-01%2002:25:00&condition.streamType=Main" +
                   conditions);
    }

    /// Of "result=N" or "token=N".
    static std::string IdOf(const std::string& reply)
    {
        // For "result=12\r\n" the number starts at 7 and the '\r' at 9 ends it, which gives "12".
        const size_t start = reply.find('=') + 1;
        return reply.substr(start, reply.find('\r') - start);
    }

    const rig::UtcTime m_base = UtcOf(1'767'225'600); // 2026-01-01 00:00:00 UTC
    rig::Recorder m_recorder{{.utcOffset = 120min}};
    CRefPtr<IiCommand> m_command = CCommand::Create();
};
} // namespace

TEST_F(RecorderTable, ListsTheFilesOfTheWindowPageByPageInItsOwnTime)
{
    const std::string opened = OpenFind("");
    ASSERT_THAT(opened, testing::MatchesRegex("result=\\d+\\s+"));
    const std::string next = "FileFindHelper.cgi?action=findNext&findId=" + IdOf(opened) + "&count=2";
    // A page of two out of three files. The plain file is listed as Timing, the motion file as
    // Event with its event code, and its protection shows as Marked.
    EXPECT_EQ(Ask(next),
              "found=2\r\n"
              "items[0].channel=1\r\nitems[0].endTime=2026-01-01 02:10:00\r\nitems[0].flags[0]=Timing\r\n"
              "items[0].length=1048576\r\nitems[0].startTime=2026-01-01 02:00:00\r\n"
              "items[1].channel=1\r\nitems[1].endTime=2026-01-01 02:20:00\r\nitems[1].events[0]=VideoMotion\r\n"
              "items[1].flags[0]=Event\r\nitems[1].flags[1]=Marked\r\nitems[1].length=1048576\r\n"
              "items[1].startTime=2026-01-01 02:10:00\r\n");
    // The third file runs from 02:20 to 02:30 and the window ends at 02:25: overlapping is enough,
    // and the file's times are not cut to the window.
    EXPECT_THAT(Ask(next),
                testing::StartsWith("found=1\r\nitems[0].channel=1\r\nitems[0].endTime=2026-01-01 02:30:00"));
    EXPECT_EQ(Ask(next), "found=0\r\n");
    // Running out of files does not close a find; only the stopFind below does.
    EXPECT_EQ(m_recorder.OpenFinds(), 1);
    Ask("FileFindHelper.cgi?action=stopFind&findId=" + IdOf(opened));
    EXPECT_EQ(m_recorder.OpenFinds(), 0);
}

TEST_F(RecorderTable, HonoursTheConditionsAndSaysErrorWhenNothingMatches)
{
    // The flags are alternatives, and an event narrows just the files flagged Event. Timing, Event
    // and VideoMotion together therefore give two: the plain file and the motion file, but not the
    // one with video loss.
    const struct
    {
        const char* conditions;
        int found;
    } cases[] = {
        {"&condition.flags[0]=Timing", 1},
        {"&condition.flags[0]=Marked", 1},
        {"&condition.flags[0]=Event", 2},
        {"&condition.flags[0]=Timing&condition.flags[1]=Event&condition.events[0]=VideoMotion", 2},
        {"&condition.events[0]=VideoLoss", 1},
        {"&condition.flags[0]=Restrict", 0},
    };
    for (const auto& c : cases)
    {
        const std::string opened = OpenFind(c.conditions);
        if (c.found == 0)
        {
            EXPECT_EQ(opened, "Error\r\n") << c.conditions;
            // The recorder opened no find, so there is no id to page through or to stop.
            continue;
        }
        const std::string id = IdOf(opened);
        EXPECT_THAT(Ask("FileFindHelper.cgi?action=findNext&findId=" + id + "&count=100"),
                    testing::StartsWith("found=" + std::to_string(c.found) + "\r\n"))
            << c.conditions;
        Ask("FileFindHelper.cgi?action=stopFind&findId=" + id);
    }
}

TEST_F(RecorderTable, BoundsTheFilesOfAWindowInUtcAndFindsMotionInARegion)
{
    // The same window as the others, but in UTC: the recorder has no files before it.
    const std::string bounds = Ask("FileFindHelper.cgi?action=getBoundFile&condition.channel=2"
                                   "&condition.startTime=2026-01-01%2000:00:00&condition.endTime=2026-01-01%2000:25:00"
                                   "&condition.streamType=Main&condition.flags[0]=Timing");
    // Read in the recorder's own time, 00:00 to 00:25 would end before the first file at 02:00 and
    // find nothing. Only the conditions are in UTC; the answer is still in local time.
    EXPECT_THAT(bounds, testing::StartsWith("found=1\r\n"));
    EXPECT_THAT(bounds, HasSubstr("items[0].startTime=2026-01-01 02:00:00"));

    // The motion file has motion in columns and rows 0 to 3. This region shares just the cell at
    // column 3, row 3 with it, while the next one starts at column 4 and misses it.
    const std::string hit = "&motionRegion.senseLevel=1&motionRegion.rects[0][0]=3&motionRegion.rects[0][1]=3"
                            "&motionRegion.rects[0][2]=5&motionRegion.rects[0][3]=5";
    const std::string miss = "&motionRegion.senseLevel=1&motionRegion.rects[0][0]=4&motionRegion.rects[0][1]=0"
                             "&motionRegion.rects[0][2]=21&motionRegion.rects[0][3]=17";
    for (const auto& [region, found] : {std::pair{hit, "found=1"}, std::pair{miss, "found=0"}})
    {
        const std::string opened = OpenFind(region, "startMotionFind");
        // Unlike startFind, a motion find without a match still opens; that it is empty shows in
        // the first page.
        ASSERT_THAT(opened, testing::StartsWith("result="));
        const std::string id = IdOf(opened);
        EXPECT_THAT(Ask("FileFindHelper.cgi?action=findNext&findId=" + id + "&count=10"), testing::StartsWith(found));
        Ask("FileFindHelper.cgi?action=stopFind&findId=" + id);
    }
}

TEST_F(RecorderTable, ListsTheLogWithBothEndsOfTheWindow)
{
    // The entries lie at 02:00:00 and 02:01:00, on the very ends of the window, so leaving out
    // either end would lose one.
    const std::string token = Ask("log.cgi?action=startFind&condition.StartTime=2026-01-01%2002:00:00"
                                  "&condition.EndTime=2026-01-01%2002:01:00");
    ASSERT_THAT(token, testing::MatchesRegex("token=\\d+\\s+"));
    EXPECT_EQ(Ask("log.cgi?action=doFind&token=" + IdOf(token) + "&count=100"),
              "found=2\r\nitems[0].RecNo=1\r\nitems[0].Time=2026-01-01 02:00:00\r\nitems[0].Type=System.StartUp\r\n"
              "items[1].RecNo=2\r\nitems[1].Time=2026-01-01 02:01:00\r\nitems[1].Type=Account.LogIn\r\n");
    Ask("log.cgi?action=stopFind&token=" + IdOf(token));
    // Finds in the log count as open finds too, and so need their own stopFind.
    EXPECT_EQ(m_recorder.OpenFinds(), 0);
}
