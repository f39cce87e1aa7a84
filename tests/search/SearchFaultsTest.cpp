// How the searches end when the recorder fails them, the host stops them, or their time runs out.

#include "tests/search/SearchFixture.h"

using namespace std::chrono_literals;
using namespace search_test;
using rig::Fault;
using rig::Read;
using std::chrono::seconds;
using testing::ElementsAre;

namespace
{
class SearchFaults : public SearchTest
{
protected:
    SearchFaults() : SearchTest({.utcOffset = 60min}) { m_recorder.AddRecordings(MakeTable(m_base)); }

    ComPtr<ISearchSession> CreateSession(SearchTypeEnum type, long granularity = 60)
    {
        auto session = SearchTest::CreateSession(type);
        SetWindow(session, m_base, m_base + 86'400s);
        if (type == steTimeline)
            rig::Require(session->put_TimelineGranularity(granularity));
        return session;
    }

    static std::unique_ptr<rig::EventSink> Start(const ComPtr<ISearchSession>& session, long timeout = 0)
    {
        auto events = std::make_unique<rig::EventSink>(session, __uuidof(_ISearchSessionEvents));
        rig::Require(session->Start(timeout));
        return events;
    }

    static std::unique_ptr<rig::EventSink> Run(const ComPtr<ISearchSession>& session, long timeout = 0)
    {
        auto events = Start(session, timeout);
        WaitForEnd(*events);
        return events;
    }

    static size_t ResultsOf(const rig::EventSink& events)
    {
        return events.Count(kResultAvailable) + events.Count(kTimelineAvailable) + events.Count(kDataSizeAvailable);
    }

    const rig::UtcTime m_base = UtcOf(1'773'129'600);
};

constexpr SearchTypeEnum kFindingSearches[] = {steTimeline, steEvent, steDataSize};
} // namespace

TEST_F(SearchFaults, AsksInTheRecordersWordsAndOrder)
{
    // The recorder is an hour east of UTC; the window is a day from 08:00 UTC.
    const std::string find = "cgi-bin/FileFindHelper.cgi?action=startFind&condition.channel=2"
                             "&condition.startTime=2026-03-10%2009:00:00&condition.endTime=2026-03-11%2009:00:00"
                             "&condition.streamType=Main";
    const std::string eventFind = "cgi-bin/FileFindHelper.cgi?action=startFind&condition.channel=2"
                                  "&condition.startTime=2026-03-10%2008:59:59&condition.endTime=2026-03-11%2009:00:00"
                                  "&condition.streamType=Main";
    const std::string bound = "cgi-bin/FileFindHelper.cgi?action=getBoundFile&condition.channel=2"
                              "&condition.startTime=2026-03-10%2007:59:59&condition.endTime=2026-03-11%2008:00:00"
                              "&condition.streamType=Main";
    const std::string eventCombine = "&combineMode.granularity=0&combineMode.types[0]=AlarmLocal"
                                     "&combineMode.types[1]=VideoMotion&combineMode.types[2]=VideoLoss"
                                     "&combineMode.types[3]=Timing";
    const struct
    {
        SearchTypeEnum type;
        std::vector<EventTypeEnum> events;
        bool firstAndLast;
        std::string request;
    } cases[] = {
        {steTimeline,
         {},
         false,
         find + "&condition.flags[0]=Timing&condition.flags[1]=Event&condition.events[0]=AlarmLocal"
                "&condition.events[1]=VideoMotion&combineMode.granularity=60&combineMode.types[0]=AlarmLocal"
                "&combineMode.types[1]=VideoMotion&combineMode.types[2]=Timing"},
        {steDataSize,
         {},
         false,
         find + "&combineMode.granularity=0&combineMode.types[0]=AlarmLocal&combineMode.types[1]=VideoMotion"
                "&combineMode.types[2]=Timing"},
        {steEvent,
         {},
         false,
         eventFind +
             "&condition.flags[0]=Timing&condition.flags[1]=Marked&condition.flags[2]=Restrict"
             "&condition.flags[3]=Event&condition.events[0]=VideoMotion&condition.events[1]=AlarmLocal"
             "&condition.events[2]=VideoLoss" +
             eventCombine},
        {steEvent,
         {eteMotion},
         false,
         eventFind + "&condition.flags[0]=Timing&condition.flags[1]=Event&condition.events[0]=VideoMotion" +
             eventCombine},
        {steEvent,
         {eteContact, eteProtected},
         true,
         bound + "&condition.flags[0]=Marked&condition.events[0]=AlarmLocal"},
        {steEvent,
         {eteRestricted, eteVideoRecorded},
         true,
         bound + "&condition.flags[0]=Timing&condition.events[0]=VideoMotion&condition.events[1]=AlarmLocal"},
    };
    for (const auto& [type, eventTypes, firstAndLast, request] : cases)
    {
        m_recorder.ClearJournal();
        const auto session = CreateSession(type);
        rig::Require(session->AddIdentifierFilter(1));
        for (const EventTypeEnum eventType : eventTypes)
            rig::Require(session->AddEventFilter(eventType));
        rig::Require(session->put_FirstAndLastOnly(firstAndLast ? VARIANT_TRUE : VARIANT_FALSE));
        Run(session);
        const auto requests = m_recorder.Paths("FileFindHelper.cgi");
        ASSERT_FALSE(requests.empty()) << request;
        EXPECT_EQ(requests.front(), request);
    }
}

TEST_F(SearchFaults, ARequestThatFailsIsAnErrorNotAnEmptyResult)
{
    const struct
    {
        const char* request;
        Fault fault;
        int skip;
    } cases[] = {
        {"action=startFind", Fault::Refuse(), 0},
        {"action=startFind", Fault::Reply(500, "Internal error\r\n"), 1},
        {"action=findNext", Fault::Refuse(), 1},
        {"action=findNext", Fault::CutShort(), 0},
    };
    for (const SearchTypeEnum type : kFindingSearches)
        for (const auto& c : cases)
        {
            m_recorder.ClearFaults();
            m_recorder.ClearJournal();
            m_recorder.Fail(c.request, c.fault, 1, c.skip);
            const int faultsBefore = m_recorder.FaultsApplied();
            const auto session = CreateSession(type);
            const auto events = Run(session);
            const std::string label = std::to_string(type) + " " + c.request + " " + std::to_string(c.skip);
            EXPECT_FALSE(IsComplete(session)) << label;
            EXPECT_THAT(ProgressOf(*events), testing::Not(testing::Contains(99))) << label;
            EXPECT_EQ(ProgressOf(*events).back(), 100) << label;
            EXPECT_EQ(m_recorder.FaultsApplied(), faultsBefore + 1) << label;
            EXPECT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.OpenFinds() == 0; })) << label;
        }
}

TEST_F(SearchFaults, TheRecordersNothingFoundIsAnEmptyResult)
{
    for (const SearchTypeEnum type : kFindingSearches)
    {
        const auto session = SearchTest::CreateSession(type);
        SetWindow(session, m_base - 86'400s, m_base - 3600s);
        if (type == steTimeline)
            session->put_TimelineGranularity(60);
        const auto events = Run(session);
        EXPECT_TRUE(IsComplete(session)) << type;
        EXPECT_EQ(ProgressOf(*events).back(), 100) << type;
        EXPECT_EQ(ResultsOf(*events), type == steEvent ? 0u : 1u) << "an empty timeline, an empty size";
    }
}

TEST_F(SearchFaults, AnEmptyLastChannelOrAFailedStopKeepsTheResultsOfTheOthers)
{
    for (const bool failStop : {false, true})
        for (const SearchTypeEnum type : {steEvent, steDataSize})
        {
            m_recorder.ClearFaults();
            if (failStop)
                m_recorder.Fail("action=stopFind", Fault::Refuse());
            const auto session = CreateSession(type);
            for (const long channel : {0, 1, 2})
                session->AddIdentifierFilter(channel);
            const auto events = Run(session);
            std::set<long> tracks;
            for (const rig::FiredEvent& event :
                 events->Events(type == steEvent ? kResultAvailable : kDataSizeAvailable))
                tracks.insert(type == steEvent ? Read(event.Object<ISearchResult>(1), &ISearchResult::get_TrackID)
                                               : Read(event.Object<IDataSizeResult>(1), &IDataSizeResult::get_TrackID));
            EXPECT_THAT(tracks, ElementsAre(0, 1)) << type << " " << failStop;
            EXPECT_TRUE(IsComplete(session)) << type << " " << failStop;
        }
}

TEST_F(SearchFaults, TheEventSearchIsCompleteOnlyAfterARunThatWorked)
{
    const auto session = CreateSession(steEvent);
    m_recorder.Fail("action=findNext", Fault::Hold(), 1);
    const auto events = Start(session);
    ASSERT_TRUE(m_recorder.WaitForRequest("action=findNext"));
    EXPECT_FALSE(IsComplete(session));
    m_recorder.Release();
    WaitForEnd(*events);
    EXPECT_TRUE(IsComplete(session));

    m_recorder.Fail("action=startFind", Fault::Refuse(), 1);
    Run(session);
    EXPECT_FALSE(IsComplete(session));
}

TEST_F(SearchFaults, StopATimeOutOrALostConnectionEndsThePagingAndClosesTheFind)
{
    const auto end = [&](const ComPtr<ISearchSession>& session, int way) {
        switch (way)
        {
        case 0: EXPECT_EQ(session->Stop(), S_OK); break;
        case 1: break; // the run's own time is up
        default: m_recorder.GoDown(); break;
        }
    };
    for (const SearchTypeEnum type : kFindingSearches)
        for (int way = 0; way < 3; ++way)
        {
            m_recorder.ClearFaults();
            m_recorder.ClearJournal();
            // A find that the recorder took with it when it went down stays open there.
            const int openBefore = m_recorder.OpenFinds();
            // Channel 0 has two pages; the recorder answers the first after the time-out.
            m_recorder.Fail("action=findNext", Fault::HoldReply(), 1);
            const auto session = CreateSession(type);
            const auto events = Start(session, way == 1 ? 500 : 0);
            ASSERT_TRUE(m_recorder.WaitForRequest("action=findNext"));
            end(session, way);
            if (way == 1)
                rig::PumpFor(700ms);
            m_recorder.Release();
            if (way == 2)
            {
                EXPECT_TRUE(WaitForState(creConnectionLost));
                m_recorder.ComeUp();
                EXPECT_TRUE(WaitForState(creInitialized));
            }
            WaitForEnd(*events);
            const std::string label = std::to_string(type) + " " + std::to_string(way);
            EXPECT_FALSE(IsComplete(session)) << label;
            EXPECT_EQ(m_recorder.Requests("action=findNext").size(), 1u) << label;
            EXPECT_EQ(ResultsOf(*events), 0u) << label;
            if (way != 2)
            {
                EXPECT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.OpenFinds() == openBefore; })) << label;
            }
        }
}

TEST_F(SearchFaults, AnErrorInsideARunFailsOnlyThatRun)
{
    {
        const rig::FailingClass noTimelines(__uuidof(HostTimeline));
        std::vector<ComPtr<ISearchSession>> sessions;
        std::vector<std::unique_ptr<rig::EventSink>> events;
        // More than the scheduler has threads.
        for (int i = 0; i < 6; ++i)
        {
            sessions.push_back(CreateSession(steTimeline));
            events.push_back(Run(sessions.back()));
            EXPECT_FALSE(IsComplete(sessions.back()));
        }
    }
    const auto session = CreateSession(steTimeline);
    const auto events = Run(session);
    EXPECT_TRUE(IsComplete(session));
    EXPECT_EQ(events->Count(kTimelineAvailable), 1u);
}

TEST_F(SearchFaults, TheSmartSearchNeedsAWholeRegionAndReadsEveryPage)
{
    const auto full = VcaConfigBytes(AllCells());
    auto otherTag = full;
    otherTag[5] = 9;
    auto otherGrid = full;
    otherGrid[17] = 16;
    for (const auto& region :
         {std::vector<uint8_t>(full.begin(), full.begin() + 60), otherTag, otherGrid, std::vector<uint8_t>()})
    {
        const auto session = CreateSession(steVca);
        if (!region.empty())
            session->put_VcaConfigDataFilter(MakeVcaConfig(region).Get());
        Run(session);
        EXPECT_FALSE(IsComplete(session));
    }
    EXPECT_TRUE(m_recorder.Requests("startMotionFind").empty());

    // Channel 2 is empty in the table.
    std::vector<rig::Recording> hits;
    hits.reserve(2500);
    for (int i = 0; i < 2500; ++i)
        hits.push_back({.channel = 2,
                        .start = m_base + seconds(10 * i),
                        .end = m_base + seconds(10 * i + 5),
                        .trigger = rig::Trigger::Motion,
                        .motion = {21, 17, 21, 17}});
    m_recorder.AddRecordings(hits);
    const auto session = CreateSession(steVca);
    session->AddIdentifierFilter(2);
    session->AddIdentifierFilter(0);
    session->put_VcaConfigDataFilter(MakeVcaConfig(VcaConfigBytes({{17, 21}})).Get());
    const auto events = Run(session);
    EXPECT_TRUE(IsComplete(session));
    EXPECT_EQ(events->Count(kResultAvailable), 2500u);
    EXPECT_EQ(m_recorder.Requests("action=findNext").size(), 2u);
}

TEST_F(SearchFaults, APageOfMoreThanFullSizeEndsOnlyAMotionFind)
{
    // Channel 0 holds 2600 files, all of them in the window and in the region.
    const struct
    {
        SearchTypeEnum type;
        size_t pages;
    } cases[] = {{steVca, 1}, {steDataSize, 3}, {steEvent, 3}};
    for (const auto& [type, pages] : cases)
    {
        m_recorder.ClearJournal();
        m_recorder.Fail("action=findNext", Fault::Reply(200, "found=2001\r\n"), 1);
        const auto session = CreateSession(type);
        session->AddIdentifierFilter(0);
        session->put_VcaConfigDataFilter(MakeVcaConfig(VcaConfigBytes(AllCells())).Get());
        Run(session);
        EXPECT_TRUE(IsComplete(session)) << type;
        EXPECT_EQ(m_recorder.Requests("action=findNext").size(), pages) << type;
        EXPECT_EQ(m_recorder.Requests("action=stopFind").size(), 1u) << type;
    }
}

TEST_F(SearchFaults, LosesNoResultWhileTheHostIsSlowToTakeThem)
{
    std::vector<rig::Recording> files;
    files.reserve(12'000);
    for (int i = 0; i < 12'000; ++i)
        files.push_back({.channel = 2,
                         .start = m_base + seconds(6 * i),
                         .end = m_base + seconds(6 * i + 5),
                         .trigger = rig::Trigger::Motion});
    m_recorder.AddRecordings(files);
    const auto session = CreateSession(steEvent);
    session->AddIdentifierFilter(2);
    session->AddEventFilter(eteMotion);
    session->AddEventFilter(eteVideoLoss);
    rig::EventSink events(session, __uuidof(_ISearchSessionEvents));
    ASSERT_EQ(session->Start(0), S_OK);

    // No message is taken until the recorder has been read to the end.
    ASSERT_TRUE(m_recorder.WaitForRequest("action=stopFind"));
    ASSERT_TRUE(rig::PumpUntil([&] { return events.Count(kProgress) > 0 && ProgressOf(events).back() == 100; }));
    EXPECT_EQ(events.Count(kResultAvailable), 12'000u);
    EXPECT_THAT(ProgressOf(events), ElementsAre(25, 99, 100));
}
