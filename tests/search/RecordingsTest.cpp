// The searches that ask the recorder nothing, and protecting, restricting and erasing recordings.

#include "tests/search/SearchFixture.h"

using namespace std::chrono_literals;
using namespace search_test;
using rig::Read;
using rig::Recording;
using std::chrono::seconds;
using testing::ElementsAre;

namespace
{
// Its arguments are the transaction, the progress in percent and the result, in that order.
constexpr DISPID kOperationProgress = 1;

// The recorder runs at UTC+2 while the tests reckon in UTC from m_base, so a time sent without
// conversion would be two hours off.
class Recordings : public SearchTest
{
protected:
    Recordings() : SearchTest({.utcOffset = 120min}) {}

    // Runs a search to its end and hands back the sink with the events it collected. The sink is
    // attached before Start, as an event fired earlier would be lost.
    static std::unique_ptr<rig::EventSink> Run(const ComPtr<ISearchSession>& session)
    {
        auto events = std::make_unique<rig::EventSink>(session, __uuidof(_ISearchSessionEvents));
        rig::Require(session->Start(0));
        WaitForEnd(*events);
        return events;
    }

    /// Ten files of ten minutes on channels 0 and 1.
    void AddFiles()
    {
        // File i of a channel runs from 600 * i to 600 * i + 600 seconds after m_base, without
        // gaps. TryQueue and StateOf count on this layout.
        std::vector<Recording> files;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 10; ++i)
                files.push_back(
                    {.channel = channel, .start = m_base + seconds(600 * i), .end = m_base + seconds(600 * i + 600)});
        m_recorder.AddRecordings(files);
    }

    /// From just inside the first file to just inside the last.
    template <class Interface>
    HRESULT TryQueue(HRESULT (STDMETHODCALLTYPE Interface::*operation)(long, ITime64*, ITime64*, int, int*), long track,
                     int firstFile, int lastFile, int& transaction)
    {
        // The interface is deduced from the method, so the same helper serves IMediaDatabase and
        // IMediaDatabase2. Files 1 to 3 give 601 to 2399 seconds; file 0 ends at 600 and file 4
        // starts at 2400, so the second left at both ends keeps the neighbours out of the
        // operation.
        const auto database = Query<Interface>(Database().Get());
        return (database.Get()->*operation)(track, rig::MakeTime(DateOf(m_base + seconds(600 * firstFile + 1))).Get(),
                                            rig::MakeTime(DateOf(m_base + seconds(600 * lastFile + 599))).Get(), 0,
                                            &transaction);
    }

    // For operations that have to be accepted; one that is expected to be refused goes through
    // TryQueue, which returns the result.
    template <class Interface>
    int Queue(HRESULT (STDMETHODCALLTYPE Interface::*operation)(long, ITime64*, ITime64*, int, int*), long track,
              int firstFile, int lastFile)
    {
        int transaction = 0;
        rig::Require(TryQueue(operation, track, firstFile, lastFile, transaction), "queueing an operation");
        return transaction;
    }

    /// The files of the channel, by whether they are protected, restricted or still there.
    std::string StateOf(int channel) const
    {
        // One character per file, at its start divided by 600 seconds: a file that starts at 1800
        // is the fourth. Places without a file keep '-', and a file both protected and restricted
        // shows as 'P'. It suits only the files of AddFiles, whose places are 0 to 9.
        std::string state(10, '-');
        for (const Recording& file : m_recorder.Recordings())
            if (file.channel == channel)
                state[(file.start - m_base).count() / 600] = file.isProtected ? 'P' : file.isRestricted ? 'R' : 'o';
        return state;
    }

    const rig::UtcTime m_base = UtcOf(1'767'225'600); // 2026-01-01 00:00:00 UTC
};

std::vector<uint8_t> BytesOf(const ComPtr<IVcaConfigData>& config)
{
    SAFEARRAY* array = nullptr;
    rig::Require(config->get_Buffer(&array));
    // Takes over the array before anything else can fail; the bytes are copied into the vector
    // before it goes out of scope.
    const SafeArrayPtr owner(array);
    const auto bytes = ::BytesOf(array);
    return {bytes.begin(), bytes.end()};
}
} // namespace

TEST_F(Recordings, TracksAreTheChannelsThatTheUserMayReplay)
{
    // AllRights takes the rights to leave out. Without Replay_02 and Replay_04 the user keeps
    // sources 1 and 3, which are tracks 0 and 2.
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.titles = {"Gate"};
        options.accounts.push_back({"guard", "secret", rig::AllRights({"Replay_02", "Replay_04"})});
    });
    Connect(m_recorder.Url("guard", "secret"));
    const auto session = CreateSession(steTrack);
    // A filter that a track search pays no heed to: track 1 is not among the results, and both
    // others still come.
    session->AddIdentifierFilter(1);
    const auto events = Run(session);
    EXPECT_THAT(ProgressOf(*events), ElementsAre(100));
    EXPECT_TRUE(IsComplete(session));

    ASSERT_EQ(events->Count(kTrackAvailable), 2u);
    const auto first = events->Events(kTrackAvailable)[0].Object<ITrack>(1);
    const auto second = events->Events(kTrackAvailable)[1].Object<ITrack>(1);
    EXPECT_EQ(events->Events(kTrackAvailable)[0].Number(0), steTrack);
    // Track ids count from 0 and source ids from 1. Only the first channel has a title, so the
    // other falls back to "Camera" and its source id.
    EXPECT_EQ(Read(first, &ITrack::get_TrackID), 0);
    EXPECT_EQ(Read(first, &ITrack::get_SourceID), 1);
    EXPECT_EQ(Read(first, &ITrack::get_Name), "Gate");
    EXPECT_EQ(Read(second, &ITrack::get_TrackID), 2);
    EXPECT_EQ(Read(second, &ITrack::get_SourceID), 3);
    EXPECT_EQ(Read(second, &ITrack::get_Name), "Camera 3");
    EXPECT_EQ(Read(second, &ITrack::get_SourceURL), m_recorder.Url("guard", "secret"));

    EXPECT_EQ(Read(first, &ITrack::get_MediaType, 0), mteVideo);
    EXPECT_EQ(Read(first, &ITrack::get_MediaType, 1), mteAudio);
    // Asking past the last media type gives mteNone, which lets a host count up until it sees it,
    // while a negative index is an error.
    EXPECT_EQ(Read(first, &ITrack::get_MediaType, 2), mteNone);
    MediaTypeEnum type{};
    EXPECT_EQ(first->get_MediaType(-1, &type), E_INVALIDARG);
    ComPtr<ITime64> time;
    EXPECT_EQ(first->get_StartTime(&time), E_NOTIMPL);
    EXPECT_EQ(first->get_EndTime(&time), E_NOTIMPL);
    ComPtr<IMediaSession> media;
    EXPECT_EQ(first->GetMediaSession(nullptr, &media), E_POINTER);
}

TEST_F(Recordings, TheVcaConfigurationSelectsTheWholePictureOverTheWindow)
{
    const auto session = CreateSession(steVcaConfig);
    SetWindow(session, m_base, m_base + 3600s);
    session->AddIdentifierFilter(3);
    const auto events = Run(session);
    ASSERT_EQ(events->Count(kVcaConfigAvailable), 1u);
    EXPECT_TRUE(IsComplete(session));
    // The answer is made up from the window and a full grid, so no file search may reach the
    // recorder.
    EXPECT_TRUE(m_recorder.Requests("FileFindHelper").empty());

    const auto result = events->Events(kVcaConfigAvailable)[0].Object<IVcaConfigSearchResult>(1);
    EXPECT_EQ(BytesOf(Read(result, &IVcaConfigSearchResult::get_Configuration)), VcaConfigBytes(AllCells()));
    EXPECT_EQ(Read(Read(result, &IVcaConfigSearchResult::get_ConfigStartTime), &ITime64::get_UTC), DateOf(m_base));
    EXPECT_EQ(Read(Read(result, &IVcaConfigSearchResult::get_ConfigEndTime), &ITime64::get_UTC),
              DateOf(m_base + 3600s));
}

// The operations build on each other and so must run in the order queued. On channel 0, files 1 to
// 3 are protected and 3 is released again, 5 and 6 are restricted and 6 is released, then all ten
// are erased. Only 1 and 2 survive: being restricted does not save file 5.
TEST_F(Recordings, ProtectsRestrictsAndErasesInTheRecordersTimeReportingEachOnce)
{
    AddFiles();
    rig::EventSink events(Database(), __uuidof(_IMediaDatabaseEvents));
    const std::vector<long> transactions = {
        Queue(&IMediaDatabase::ProtectTrack, 0, 1, 3),     Queue(&IMediaDatabase::ProtectTrack, 1, 0, 0),
        Queue(&IMediaDatabase::UnprotectTrack, 0, 3, 3),   Queue(&IMediaDatabase2::RestrictTrack, 0, 5, 6),
        Queue(&IMediaDatabase2::UnrestrictTrack, 0, 6, 6), Queue(&IMediaDatabase::EraseTrack, 0, 0, 9)};
    ASSERT_TRUE(events.WaitFor(kOperationProgress, transactions.size()));
    // Leaves time for a second report of the same operation to show up; the comparison of the
    // transactions below would then fail.
    rig::PumpFor(100ms);

    EXPECT_EQ(events.Numbers(kOperationProgress, 0), transactions);
    // A set drops duplicates, so equal sizes mean that no transaction number was given out twice.
    EXPECT_EQ(std::set(transactions.begin(), transactions.end()).size(), transactions.size());
    EXPECT_THAT(events.Numbers(kOperationProgress, 1), testing::Each(100));
    EXPECT_THAT(events.Numbers(kOperationProgress, 2), testing::Each(0));
    EXPECT_EQ(StateOf(0), "-PP-------") << "erasing spares protected files, and nothing else is left";
    EXPECT_EQ(StateOf(1), "Pooooooooo");
    // The second request is the protection of file 0 on track 1. Its 1 and 599 seconds after 00:00
    // UTC become 02:00:01 and 02:09:59 at UTC+2, and track 1 becomes channel 2.
    EXPECT_EQ(m_recorder.Requests("FileManager.cgi").at(1).path,
              "cgi-bin/FileManager.cgi?action=addConditionList&condition.Types[0]=RecordProtect"
              "&condition.StartTime=2026-01-01%2002:00:01&condition.EndTime=2026-01-01%2002:09:59"
              "&condition.Channel[0]=2");
}

TEST_F(Recordings, ReportsTheFailureOfAnOperationThatTheRecorderDidNotConfirm)
{
    AddFiles();
    rig::EventSink events(Database(), __uuidof(_IMediaDatabaseEvents));
    // Three ways of not confirming: an error text with status 200, a refused connection, and an
    // "OK" with status 500. Each fault is used up by one request, so the fourth operation shows
    // that the queue goes on after failures.
    m_recorder.Fail("action=cancelConditionList", rig::Fault::Reply(200, "Error\r\n"), 1);
    m_recorder.Fail("action=addConditionList&condition.Types[0]=RecordRestrict", rig::Fault::Refuse(), 1);
    m_recorder.Fail("action=removeConditionList", rig::Fault::Reply(500, "OK\r\n"), 1);
    Queue(&IMediaDatabase::UnprotectTrack, 0, 0, 0);
    Queue(&IMediaDatabase2::RestrictTrack, 0, 0, 0);
    Queue(&IMediaDatabase::EraseTrack, 0, 0, 0);
    Queue(&IMediaDatabase2::UnrestrictTrack, 0, 0, 0);
    ASSERT_TRUE(events.WaitFor(kOperationProgress, 4));
    // The code tells the kind of operation that failed; undoing a protection reports the same one
    // as protecting.
    EXPECT_THAT(events.Numbers(kOperationProgress, 2),
                ElementsAre(hrProtectFailed, hrRestrictFailed, hrEraseFailed, 0));

    int transaction = 0;
    // Bad arguments are refused by the call itself, with no need for the host to wait for an
    // event.
    EXPECT_EQ(TryQueue(&IMediaDatabase::ProtectTrack, -1, 0, 0, transaction), E_INVALIDARG);
    EXPECT_EQ(Database()->ProtectTrack(0, nullptr, nullptr, 0, &transaction), E_INVALIDARG);
    EXPECT_EQ(Database()->CancelOperation(transaction), E_FAIL);
}

TEST_F(Recordings, SendsWhatWasAcceptedAlsoWhenTheHostLetsGoAtOnce)
{
    AddFiles();
    Database();
    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    int transaction = 0;
    // While the connection is lost an operation is refused at once and not kept for later: after
    // the recorder is back, only the three queued below are waited for.
    EXPECT_EQ(TryQueue(&IMediaDatabase::ProtectTrack, 0, 0, 0, transaction), E_FAIL);
    EXPECT_NE(transaction, 0) << "the host still learns the transaction";
    m_recorder.ComeUp();
    ASSERT_TRUE(WaitForState(creInitialized));

    for (int file = 0; file < 3; ++file)
        Queue(&IMediaDatabase::ProtectTrack, 0, file, file);
    // Lets go of the database and the proxy right after queueing, when requests may still be
    // waiting. All three must reach the recorder all the same.
    m_database.Reset();
    m_proxy.Reset();
    EXPECT_TRUE(m_recorder.WaitForRequest("FileManager.cgi", 3));
    EXPECT_EQ(StateOf(0), "PPPooooooo");
}

TEST_F(Recordings, ADataSizeBeyondWhatTheHostCanTakeStopsAtItsLargestValue)
{
    // 5 TiB is 5,368,709,120 even when counted in KiB, more than the 2,147,483,647 that a long
    // holds. The result must stop there and not wrap round to a small or negative size.
    m_recorder.AddRecordings({{.channel = 1, .start = m_base, .end = m_base + 3600s, .bytes = 5ULL << 40}});
    const auto session = CreateSession(steDataSize);
    SetWindow(session, m_base - 60s, m_base + 7200s);
    const auto events = Run(session);
    // No identifier filter is set, yet there is just one result: channels without recordings in
    // the window are not reported.
    ASSERT_EQ(events->Count(kDataSizeAvailable), 1u);
    const auto result = events->Events(kDataSizeAvailable)[0].Object<IDataSizeResult>(1);
    EXPECT_EQ(Read(result, &IDataSizeResult::get_TrackID), 1);
    EXPECT_EQ(Read(result, &IDataSizeResult::get_DataSize), std::numeric_limits<long>::max());
}

TEST_F(Recordings, TheMediaDatabaseMakesOnlyTheSearchesThatItKnows)
{
    for (const int type : {3, 8, 9, 10, 100, 103})
    {
        ComPtr<ISearchSession> session;
        EXPECT_EQ(Database()->CreateSearchSession(static_cast<SearchTypeEnum>(type), &session), E_NOTIMPL) << type;
        // A refused search must leave the host's pointer null, not just return an error.
        EXPECT_FALSE(session);
    }
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.accounts.push_back({"guard", "secret", rig::AllRights({"Record"})});
    });
    // Dropped so that Database() fetches the one of the new connection, whose user lacks the
    // "Record" right.
    m_database.Reset();
    Connect(m_recorder.Url("guard", "secret"));
    ComPtr<ISearchSession> session;
    EXPECT_EQ(Database()->CreateSearchSession(steDataSize, &session), E_NOTIMPL) << "exporting is not allowed";
    EXPECT_EQ(Database()->CreateSearchSession(steEvent, &session), S_OK);
}

TEST_F(Recordings, ARunStartsOnceAtATimeAndOnlyWhileConnected)
{
    AddFiles();
    // Five at once: one waits for a free thread, and the one stopped while it waits never runs.
    m_recorder.Fail("action=findNext", rig::Fault::Hold(), 4);
    std::vector<ComPtr<ISearchSession>> sessions;
    std::vector<std::unique_ptr<rig::EventSink>> events;
    for (int i = 0; i < 5; ++i)
    {
        sessions.push_back(CreateSession(steDataSize));
        SetWindow(sessions.back(), m_base, m_base + 3600s);
        sessions.back()->AddIdentifierFilter(0);
        events.push_back(std::make_unique<rig::EventSink>(sessions.back(), __uuidof(_ISearchSessionEvents)));
        ASSERT_EQ(sessions.back()->Start(0), S_OK);
        // Succeeds without starting a second run, which the count of startFind requests further
        // down confirms.
        ASSERT_EQ(sessions.back()->Start(0), S_OK) << "ignored while the run is under way";
    }
    // Once four searches are held in findNext, the fifth is sure to be still waiting when it is
    // stopped.
    ASSERT_TRUE(m_recorder.WaitForRequest("action=findNext", 4));
    ASSERT_EQ(sessions[4]->Stop(), S_OK);
    ASSERT_TRUE(events[4]->WaitFor(kProgress));
    // A run that never got a thread still reports its end with 100, so a host that waits for it is
    // not left hanging. Whether it really finished is told by IsComplete alone.
    EXPECT_THAT(ProgressOf(*events[4]), ElementsAre(100));
    EXPECT_FALSE(IsComplete(sessions[4]));
    m_recorder.Release();
    for (int i = 0; i < 4; ++i)
    {
        WaitForEnd(*events[i]);
        EXPECT_EQ(events[i]->Count(kDataSizeAvailable), 1u) << i;
        EXPECT_TRUE(IsComplete(sessions[i])) << i;
    }
    // Four for the four runs that went ahead: neither the repeated calls of Start nor the stopped
    // session sent one.
    EXPECT_EQ(m_recorder.Requests("action=startFind").size(), 4u);

    // While the recorder is away a run ends at once, and says why.
    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    // Removes the events of the first run; otherwise its end would satisfy the wait for the
    // second.
    events[0]->Clear();
    ASSERT_EQ(sessions[0]->Start(0), S_OK);
    WaitForEnd(*events[0]);
    EXPECT_THAT(ProgressOf(*events[0]), ElementsAre(100));
    EXPECT_FALSE(IsComplete(sessions[0]));
    m_recorder.ComeUp();
}

TEST_F(Recordings, TheContinuousTimelineFollowsTheRecordingsUntilStopped)
{
    // Shortened so that the three timelines waited for come within a fraction of a second.
    g_durations.continuousTimelineInterval = 200ms;
    AddFiles();
    const auto session = CreateSession(steContinuousTimeline);
    SetWindow(session, m_base, m_base + 6000s);
    session->put_TimelineGranularity(600);
    rig::EventSink events(session, __uuidof(_ISearchSessionEvents));
    ASSERT_EQ(session->Start(0), S_OK);
    ASSERT_TRUE(events.WaitFor(kTimelineAvailable, 3));
    EXPECT_EQ(session->Stop(), S_OK);
    WaitForEnd(events);
    // Counted after the end has come, since a pass under way at Stop may still deliver. Two
    // intervals of 200 ms then go by, in which a run that had not stopped would add another
    // timeline.
    const size_t timelines = events.Count(kTimelineAvailable);
    rig::PumpFor(400ms);
    EXPECT_EQ(events.Count(kTimelineAvailable), timelines);
    EXPECT_EQ(events.Events(kTimelineAvailable)[2].Number(0), steContinuousTimeline);
    const auto timeline = events.Events(kTimelineAvailable)[2].Object<ITimeline>(1);
    // 6000 seconds at a granularity of 600 make ten columns.
    EXPECT_EQ(Read(timeline, &ITimeline::get_ColCount), 10);
    EXPECT_EQ(Read(Read(timeline, &ITimeline::get_TimelineInfo, 3), &ITimelineRowInfo::get_EventType),
              eteVideoRecorded);
    // Columns count from 1, so 10 is the last one, which covers the last of the ten files.
    EXPECT_TRUE(Read(timeline, &ITimeline::GetCell, 3, 10)) << "channel 0 records throughout";

    // A window without recordings gives one empty timeline, and the run ends.
    SetWindow(session, m_base - 6000s, m_base - 600s);
    events.Clear();
    ASSERT_EQ(session->Start(0), S_OK);
    WaitForEnd(events);
    EXPECT_EQ(events.Count(kTimelineAvailable), 1u);
    EXPECT_TRUE(IsComplete(session));
}
