// Each search against a recorder east of UTC and one west of it, compared with a plain calculation over the
// recorder's own table.

#include "tests/search/SearchFixture.h"

#include <algorithm>
#include <map>
#include <tuple>

using namespace std::chrono_literals;
using namespace search_test;
using rig::Read;
using rig::Recording;
using rig::Trigger;
using std::chrono::seconds;

namespace
{
struct SHit
{
    int64_t start = 0; ///< UTC seconds
    int64_t end = 0;
    long type = 0;
    long track = 0;

    auto operator<=>(const SHit&) const = default; // NOLINT(modernize-use-nullptr): the compiler's own 0
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const SHit& hit)
{
    return out << '{' << hit.track << ' ' << hit.type << ' ' << hit.start << '-' << hit.end << '}';
}

int64_t SecondsOf(rig::UtcTime time)
{
    return time.time_since_epoch().count();
}

int64_t SecondsOf(const ComPtr<ITime64>& time)
{
    return *DateToUnixMilliseconds(Read(time, &ITime64::get_UTC)) / 1000;
}

class Searches : public SearchTest, public testing::WithParamInterface<std::chrono::minutes>
{
protected:
    Searches() : SearchTest({.utcOffset = GetParam()})
    {
        m_table = MakeTable(m_base);
        m_recorder.AddRecordings(m_table);
    }

    /// Starts the session, and gives its events once its progress has reached 100.
    static std::unique_ptr<rig::EventSink> Run(const ComPtr<ISearchSession>& session, long timeout = 0)
    {
        auto events = std::make_unique<rig::EventSink>(session, __uuidof(_ISearchSessionEvents));
        rig::Require(session->Start(timeout));
        WaitForEnd(*events);
        return events;
    }

    ComPtr<ISearchSession> CreateSession(SearchTypeEnum type)
    {
        auto session = SearchTest::CreateSession(type);
        SetWindow(session, m_start, m_end);
        return session;
    }

    static std::vector<SHit> HitsOf(const rig::EventSink& events)
    {
        std::vector<SHit> hits;
        for (const rig::FiredEvent& event : events.Events(kResultAvailable))
        {
            const auto result = event.Object<ISearchResult>(1);
            hits.push_back({SecondsOf(Read(result, &ISearchResult::get_StartTime)),
                            SecondsOf(Read(result, &ISearchResult::get_EndTime)),
                            Read(result, &ISearchResult::get_EventType), Read(result, &ISearchResult::get_TrackID)});
        }
        std::ranges::sort(hits);
        return hits;
    }

    /// What a find of the window lists: files that overlap it by more than a point.
    std::vector<Recording> FilesInWindow(int64_t startSlack = 0) const
    {
        std::vector<Recording> files;
        for (const Recording& file : m_table)
            if (SecondsOf(file.start) < SecondsOf(m_end) && SecondsOf(file.end) > SecondsOf(m_start) - startSlack)
                files.push_back(file);
        return files;
    }

    SHit Clamped(const Recording& file, long type) const
    {
        return {std::max(SecondsOf(file.start), SecondsOf(m_start)), std::min(SecondsOf(file.end), SecondsOf(m_end)),
                type, file.channel};
    }

    const rig::UtcTime m_base = UtcOf(1'773'129'600); // 2026-03-10 08:00:00 UTC
    const rig::UtcTime m_start = m_base + 1234s;
    const rig::UtcTime m_end = m_base + 80'470s;
    std::vector<Recording> m_table;
    long m_algorithm = 0;
};

INSTANTIATE_TEST_SUITE_P(Zones, Searches, testing::Values(330min, -300min),
                         [](const auto& info) { return info.param.count() > 0 ? "East" : "West"; });

/// The kind flags that the timeline's rows test, as a recorder lists them for a file.
bool TimelineRowMatches(long type, const Recording& file)
{
    switch (type)
    {
    case eteContact: return file.trigger == Trigger::Alarm;
    case eteMotion: return file.trigger == Trigger::Motion;
    case eteVideoRecorded: return true;
    case eteVideoLoss: return file.trigger == Trigger::VideoLoss;
    case eteProtected: return file.isProtected;
    case eteRestricted: return file.isRestricted;
    default: return false;
    }
}

TEST_P(Searches, TimelineMarksEveryColumnThatARecordingOverlapsTheLastPartialOneToo)
{
    const auto session = CreateSession(steTimeline);
    ASSERT_EQ(session->put_TimelineGranularity(13), S_OK);
    const auto events = Run(session);
    ASSERT_EQ(events->Count(kTimelineAvailable), 1u);
    EXPECT_TRUE(IsComplete(session));
    const auto progress = ProgressOf(*events);
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_EQ(std::vector(progress.end() - 2, progress.end()), (std::vector<long>{99, 100}));

    const auto timeline = events->Events(kTimelineAvailable)[0].Object<ITimeline>(1);
    EXPECT_EQ(events->Events(kTimelineAvailable)[0].Number(0), steTimeline);
    const long columns = Read(timeline, &ITimeline::get_ColCount);
    const int64_t e = SecondsOf(m_start);
    const int64_t f = SecondsOf(m_end);
    ASSERT_EQ(columns, (f - e + 12) / 13);
    ASSERT_EQ(Read(timeline, &ITimeline::get_RowCount), 4 * 6);
    EXPECT_EQ(Read(timeline, &ITimeline::get_Granularity), 13);

    // The find asks for scheduled, alarm and motion recordings only.
    std::vector<Recording> files;
    std::ranges::copy_if(FilesInWindow(), std::back_inserter(files),
                         [](const Recording& file) { return file.trigger != Trigger::VideoLoss; });
    std::set<std::pair<long, long>> rows;
    for (long row = 1; row <= 24; ++row)
    {
        const auto info = Read(timeline, &ITimeline::get_TimelineInfo, row);
        const long track = Read(info, &ITimelineRowInfo::get_TrackID);
        const long type = Read(info, &ITimelineRowInfo::get_EventType);
        rows.emplace(track, type);
        std::vector<bool> expected(columns);
        for (const Recording& file : files)
            if (file.channel == track && TimelineRowMatches(type, file))
                for (long c = 0; c < columns; ++c)
                    if (std::max(SecondsOf(file.start), e) < e + 13LL * (c + 1) &&
                        std::min(SecondsOf(file.end), f) >= e + 13LL * c)
                        expected[c] = true;
        std::vector<bool> actual(columns);
        for (long c = 0; c < columns; ++c)
            actual[c] = Read(timeline, &ITimeline::GetCell, row, c + 1);
        ASSERT_EQ(actual, expected) << "track " << track << ", type " << type;
        if (track == 0 && type == eteVideoRecorded)
        {
            EXPECT_TRUE(actual.back()) << "the fixture records into the last, partial column";
        }
    }
    EXPECT_EQ(rows.size(), 24u);
    ASSERT_GT(std::ranges::count(files, 0, &Recording::channel), 2000);
    EXPECT_EQ(m_recorder.Requests("action=findNext").size(), 4u) << "two pages for channel 0, none for channel 2";
    EXPECT_EQ(m_recorder.OpenFinds(), 0);
}

TEST_P(Searches, EventSearchReportsEachChosenEventOfEachRecordingInTheWindow)
{
    const auto session = CreateSession(steEvent);
    for (const EventTypeEnum type : {eteMotion, eteContact, eteProtected})
        session->AddEventFilter(type);
    const auto events = Run(session);

    std::vector<SHit> expected;
    for (const Recording& file : FilesInWindow(1))
    {
        if (file.trigger == Trigger::Motion)
            expected.push_back(Clamped(file, eteMotion));
        if (file.trigger == Trigger::Alarm)
            expected.push_back(Clamped(file, eteContact));
        if (file.isProtected)
            expected.push_back(Clamped(file, eteProtected));
    }
    std::ranges::sort(expected);
    ASSERT_GT(expected.size(), 900u);
    EXPECT_EQ(HitsOf(*events), expected);
    EXPECT_EQ(ProgressOf(*events).back(), 100);
    EXPECT_EQ(m_recorder.OpenFinds(), 0);
}

TEST_P(Searches, EventSearchJoinsTouchingRecordingsIntoOneSpan)
{
    const auto session = CreateSession(steEvent);
    session->AddEventFilter(eteVideoRecorded);
    session->AddIdentifierFilter(0);
    session->AddIdentifierFilter(3);
    const auto events = Run(session);

    // Only scheduled recordings answer a find of recorded video.
    std::vector<SHit> expected;
    for (const Recording& file : FilesInWindow(1))
    {
        if (file.trigger != Trigger::Schedule || file.channel == 1)
            continue;
        const SHit hit = Clamped(file, eteVideoRecorded);
        if (!expected.empty() && expected.back().track == hit.track && expected.back().end == hit.start)
            expected.back().end = hit.end;
        else
            expected.push_back(hit);
    }
    std::ranges::sort(expected);
    ASSERT_GT(expected.size(), 500u);
    EXPECT_EQ(HitsOf(*events), expected);
}

TEST_P(Searches, EventSearchGivesTheFirstAndLastTimeOfEachKind)
{
    const auto session = CreateSession(steEvent);
    ASSERT_EQ(session->put_FirstAndLastOnly(VARIANT_TRUE), S_OK);
    const auto events = Run(session);

    std::map<std::pair<long, long>, SHit> bounds;
    const auto extend = [&](const Recording& file, long type) {
        const SHit hit = Clamped(file, type);
        auto [entry, added] = bounds.try_emplace({file.channel, type}, hit);
        entry->second.start = std::min(entry->second.start, hit.start);
        entry->second.end = std::max(entry->second.end, hit.end);
    };
    for (const Recording& file : FilesInWindow(1))
    {
        if (file.trigger == Trigger::VideoLoss)
            continue;
        extend(file, eteVideoRecorded);
        if (file.trigger == Trigger::Motion)
            extend(file, eteMotion);
        if (file.trigger == Trigger::Alarm)
            extend(file, eteContact);
    }
    std::vector<SHit> expected;
    expected.reserve(bounds.size());
    for (const auto& [key, hit] : bounds)
        expected.push_back(hit);
    std::ranges::sort(expected);
    EXPECT_EQ(HitsOf(*events), expected);
    EXPECT_TRUE(m_recorder.Requests("getBoundFile").size() == 4);
}

TEST_P(Searches, DataSizeCountsEachChannelsShareOfItsFilesIn64Bits)
{
    const auto session = CreateSession(steDataSize);
    const auto events = Run(session);

    std::map<long, int64_t> expected;
    for (const Recording& file : FilesInWindow())
    {
        const int64_t inside =
            std::min(SecondsOf(file.end), SecondsOf(m_end)) - std::max(SecondsOf(file.start), SecondsOf(m_start));
        const auto kilobytes = static_cast<__int128>(file.bytes / 1024);
        expected[file.channel] +=
            static_cast<int64_t>(kilobytes * inside / (SecondsOf(file.end) - SecondsOf(file.start)));
    }
    std::map<long, int64_t> sizes;
    for (const rig::FiredEvent& event : events->Events(kDataSizeAvailable))
    {
        const auto result = event.Object<IDataSizeResult>(1);
        EXPECT_EQ(SecondsOf(Read(result, &IDataSizeResult::get_StartTime)), SecondsOf(m_start));
        EXPECT_EQ(SecondsOf(Read(result, &IDataSizeResult::get_EndTime)), SecondsOf(m_end));
        EXPECT_EQ(Read(result, &IDataSizeResult::get_ResultCode), 0);
        sizes[Read(result, &IDataSizeResult::get_TrackID)] = Read(result, &IDataSizeResult::get_DataSize);
    }
    EXPECT_EQ(sizes, expected);
    EXPECT_GT(expected.at(3), int64_t{4} << 20) << "the fixture holds files of 2 GiB and more";
    EXPECT_TRUE(IsComplete(session));
}

TEST_P(Searches, SmartSearchFindsTheMotionThatTouchesTheRegion)
{
    // A block, a lone cell in the grid's last row, and the last cell of all.
    std::vector<std::pair<int, int>> cells = {{16, 0}, {17, 21}};
    for (int row = 3; row <= 6; ++row)
        for (int column = 4; column <= 9; ++column)
            cells.emplace_back(row, column);
    const auto session = CreateSession(steVca);
    ASSERT_EQ(session->put_VcaConfigDataFilter(MakeVcaConfig(VcaConfigBytes(cells)).Get()), S_OK);
    const auto events = Run(session);

    std::vector<SHit> expected;
    for (const Recording& file : FilesInWindow())
        if (file.trigger == Trigger::Motion && std::ranges::any_of(cells, [&](const auto& cell) {
                return file.motion.top <= cell.first && cell.first <= file.motion.bottom &&
                       file.motion.left <= cell.second && cell.second <= file.motion.right;
            }))
            expected.push_back({SecondsOf(file.start), SecondsOf(file.end), eteMotion, file.channel});
    std::ranges::sort(expected);
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(HitsOf(*events), expected);
    EXPECT_EQ(events->Events(kResultAvailable)[0].Object<ISearchResult>(1)->get_AlgorithmID(&m_algorithm), S_OK);
    EXPECT_EQ(m_algorithm, static_cast<long>(0xB0C20606));
    EXPECT_TRUE(IsComplete(session));

    const auto request = m_recorder.Requests("startMotionFind").at(0);
    EXPECT_THAT(request.path, testing::HasSubstr("&motionRegion.senseLevel=1&motionRegion.rects[0][0]=4"
                                                 "&motionRegion.rects[0][1]=3&motionRegion.rects[0][2]=9"
                                                 "&motionRegion.rects[0][3]=6&motionRegion.rects[0][0]=0"));
    EXPECT_EQ(m_recorder.OpenFinds(), 0);
}
} // namespace
