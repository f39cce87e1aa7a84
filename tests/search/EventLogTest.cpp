#include "tests/search/SearchFixture.h"

using namespace std::chrono_literals;
using rig::Read;
using testing::ElementsAre;

namespace
{
constexpr DISPID kEventLogItem = 1;

struct SLoggedItem
{
    DATE time = 0;
    long type = 0;
    long parameter1 = 0;
    long parameter2 = 0;
    bool end = false;

    bool operator==(const SLoggedItem&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const SLoggedItem& item)
{
    return out << '{' << FormatDateTime(item.time) << ' ' << item.type << ' ' << item.parameter1 << ' '
               << item.parameter2 << (item.end ? " end}" : "}");
}

const SLoggedItem kEnd{0, -1, -1, -1, true};

/// Runs in a zone east of UTC and in one west of it.
class EventLog : public SearchTest, public testing::WithParamInterface<std::chrono::minutes>
{
protected:
    EventLog() : SearchTest({.utcOffset = GetParam()}) {}

    ComPtr<ITamrixControl> Control() { return Query<ITamrixControl>((m_proxy ? m_proxy : Connect()).Get()); }

    static std::vector<SLoggedItem> ItemsOf(const rig::EventSink& events)
    {
        std::vector<SLoggedItem> items;
        for (const rig::FiredEvent& event : events.Events(kEventLogItem))
            items.push_back({static_cast<double>(event.arguments.at(0)), event.Number(1), event.Number(2),
                             event.Number(3), event.Flag(4)});
        return items;
    }

    /// Pumps until the end item has come, and a little longer, so that a second one would show.
    static std::vector<SLoggedItem> WaitForEnd(const rig::EventSink& events)
    {
        EXPECT_TRUE(events.WaitFor(kEventLogItem, [](const rig::FiredEvent& event) { return event.Flag(4); }));
        rig::PumpFor(200ms);
        return ItemsOf(events);
    }

    /// One entry every ten seconds from `m_base`, of types that repeat every five, each as the host is to see it: none
    /// for one that it is not shown.
    std::vector<std::optional<SLoggedItem>> AddEntries(int count)
    {
        // A name that the plug-in does not know still reaches the host, as a type that the host does not know.
        static constexpr std::pair<const char*, std::optional<long>> kTypes[] = {
            {"Account.LogIn", LOG_LOGIN_LOCAL},
            {"Event.NetAbort.Stop", std::nullopt},
            {"Config.Save", LOG_CONFIG},
            {"Nonsense.Type", LOG_UNDEFINED},
            {"Event.VideoMotion.Start", LOG_REC_MOTIONDETECTION}};
        std::vector<rig::RecorderLogEntry> entries;
        std::vector<std::optional<SLoggedItem>> expected;
        for (int i = 0; i < count; ++i)
        {
            const auto [name, type] = kTypes[i % 5];
            entries.push_back({At(i), name});
            expected.push_back(type ? std::optional(SLoggedItem{DateOf(At(i)), *type, m_numbered + i + 1, 0, false})
                                    : std::nullopt);
        }
        m_numbered += count;
        m_recorder.AddLogEntries(entries);
        return expected;
    }

    /// Of the entries, the reported ones from `first` to `last`.
    static std::vector<SLoggedItem> Reported(const std::vector<std::optional<SLoggedItem>>& all, size_t first,
                                             size_t last)
    {
        std::vector<SLoggedItem> items;
        for (size_t i = first; i <= last; ++i)
            if (all[i])
                items.push_back(*all[i]);
        return items;
    }

    rig::UtcTime At(int entry) const { return m_base + std::chrono::seconds(10 * entry); }

    rig::UtcTime m_base = UtcOf(1'767'225'600); // 2026-01-01 00:00:00 UTC
    int m_numbered = 0;
};

INSTANTIATE_TEST_SUITE_P(Zones, EventLog, testing::Values(330min, -300min),
                         [](const auto& info) { return info.param.count() > 0 ? "East" : "West"; });

TEST_P(EventLog, ReportsTheWindowsEntriesAcrossPagesThenOneEnd)
{
    const auto all = AddEntries(250);
    rig::EventSink events(Control(), __uuidof(_ITamrixEvents));
    ASSERT_EQ(Control()->GetEventLogList(DateOf(At(10)), DateOf(At(239))), S_OK);

    auto expected = Reported(all, 10, 239);
    expected.push_back(kEnd);
    EXPECT_EQ(WaitForEnd(events), expected);
    EXPECT_EQ(m_recorder.Requests("action=doFind").size(), 3u) << "pages of 100, 100 and 30";
    EXPECT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.OpenFinds() == 0; }));
    for (const rig::FiredEvent& event : events.Events())
        EXPECT_EQ(event.thread, GetCurrentThreadId());
}

TEST_P(EventLog, FollowsTheLogUntilTheWindowHasPassedReportingEachEntryOnce)
{
    g_durations.continuousEventLogInterval = 200ms;
    rig::EventSink events(Control(), __uuidof(_ITamrixEvents));
    // Each pass reaches back 30 s before the recorder's clock, so these come up in every pass.
    const int64_t now = DateToUnixTime(Read(m_proxy, &ITamrixControl::get_DVRTimeUtc));
    m_base = UtcOf(now - 15);
    const auto first = AddEntries(1);
    ASSERT_EQ(Control()->GetContinuousEventLogList(DateOf(m_base), DateOf(UtcOf(now + 3))), S_OK);
    ASSERT_TRUE(events.WaitFor(kEventLogItem, 1));
    ASSERT_TRUE(m_recorder.WaitForRequest("log.cgi?action=startFind", 2));

    m_base = UtcOf(now - 5);
    const auto later = AddEntries(1);
    auto expected = Reported(first, 0, 0);
    expected.push_back(*later[0]);
    expected.push_back(kEnd);
    EXPECT_EQ(WaitForEnd(events), expected);
    EXPECT_GE(m_recorder.Requests("log.cgi?action=startFind").size(), 3u);
}

TEST_P(EventLog, EndsEveryRunOnceAlsoWhenAbortedOrReplaced)
{
    AddEntries(5);
    m_recorder.Fail("log.cgi?action=startFind", rig::Fault::Hold());
    rig::EventSink events(Control(), __uuidof(_ITamrixEvents));
    ASSERT_EQ(Control()->GetContinuousEventLogList(DateOf(m_base), DateOf(At(100))), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("log.cgi?action=startFind"));
    // A second list replaces the first, which ends.
    ASSERT_EQ(Control()->GetContinuousEventLogList(DateOf(m_base), DateOf(At(100))), S_OK);
    EXPECT_THAT(WaitForEnd(events), ElementsAre(kEnd));
    EXPECT_EQ(Control()->AbortEventLogList(), S_OK);
    m_recorder.Release();
    rig::PumpFor(300ms);
    EXPECT_THAT(ItemsOf(events), ElementsAre(kEnd, kEnd));
    EXPECT_EQ(Control()->AbortEventLogList(), S_OK);

    // One that finds the recorder gone ends as well.
    m_recorder.ClearFaults();
    events.Clear();
    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    ASSERT_EQ(Control()->GetEventLogList(DateOf(m_base), DateOf(At(100))), S_OK);
    EXPECT_THAT(WaitForEnd(events), ElementsAre(kEnd));
    m_recorder.ComeUp();
}

TEST_P(EventLog, FailsTheRunButStillEndsItWhenTheRecorderGivesNoToken)
{
    AddEntries(5);
    m_recorder.Fail("log.cgi?action=startFind", rig::Fault::Reply(200, "Error\r\n"));
    rig::EventSink events(Control(), __uuidof(_ITamrixEvents));
    ASSERT_EQ(Control()->GetEventLogList(DateOf(m_base), DateOf(At(100))), S_OK);
    EXPECT_THAT(WaitForEnd(events), ElementsAre(kEnd));
}
} // namespace

TEST_F(SearchTest, HandsOutOneMediaDatabaseForTheConnection)
{
    const auto database = Database();
    EXPECT_EQ(Read(m_proxy, &IDeviceProxy::get_MediaDatabase).Get(), database.Get());
    EXPECT_EQ(Read(database, &IMediaDatabase::get_Capabilities), 0x187);
    m_proxy->Disconnect();
    ComPtr<IMediaDatabase> refused;
    EXPECT_EQ(m_proxy->get_MediaDatabase(&refused), E_UNEXPECTED);
    EXPECT_FALSE(refused);
}

TEST_F(SearchTest, ALogThatIsStillFollowedEndsWithTheDeviceProxy)
{
    Connect();
    const auto control = Query<ITamrixControl>(m_proxy.Get());
    rig::EventSink events(control, __uuidof(_ITamrixEvents));
    const DATE now = Read(m_proxy, &ITamrixControl::get_DVRTimeUtc);
    ASSERT_EQ(control->GetContinuousEventLogList(now - 1, now + 1), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("log.cgi?action=startFind"));
    events.Unadvise();
    m_proxy.Reset();
    // The fixture fails the test if a thread or an object of the search is left.
}
