/*
 * Drives a plug-in through connect, live, search, replay, export and disconnect against a
 * simulated recorder, and measures what the process holds before and after. What the plug-in
 * delivers is compared with what the recorder itself says it holds: a step that admits failure
 * adds a shortfall to the list, while one that claims success with wrong data fails the test. The
 * recordings must be added before a Tour is built, since the search window and the replay and
 * export times are worked out from the first of them. The counting half lists handles and threads,
 * leaves out handles that the system and the thread runtime make on their own, and puts new ones
 * into words.
 */
#include "tests/system/Tour.h"

#include "com/ModuleLock.h"
#include "com/SlimLock.h"
#include "module/Module.h"
#include "rig/host/MediaFile.h"
#include "rig/host/ShippedPlugin.h"
#include "runtime/Handles.h"
#include "runtime/time/DateTime.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

#include <tlhelp32.h>
#include <winternl.h>

using namespace std::chrono_literals;
using rig::FrameTime;
using rig::Read;

namespace system_test
{
namespace
{
// The ids count within one event interface each, so 1 can mean the connection state on the proxy's
// events and progress on the search session's.
constexpr DISPID kConnectionStateChanged = 1;
constexpr DISPID kSearchProgress = 1;
constexpr DISPID kResultAvailable = 2;
constexpr DISPID kRecordingProgress = 1;

constexpr long kSearchTimeout = 5000;
constexpr size_t kLivePictures = 10;
constexpr size_t kReplayPictures = 20;
/// Long enough for the plug-in to give up a stalled request, which may stay silent four times its time-out, and try
/// again.
constexpr std::chrono::milliseconds kStepPatience = 20s;

// The plug-in's code inside the test program itself, which lets the test shorten g_durations and
// read the module's own count of objects. The core is started on construction and has to be shut
// down before the object counts can fall to zero.
class LinkedInPlugin final : public Plugin
{
public:
    LinkedInPlugin()
    {
        // Set before the core is created, so that nothing in it starts with the long values. At
        // 1500 ms a request that stays silent four times its time-out is given up after 6 s, which
        // leaves room within kStepPatience's 20 s for another attempt.
        g_durations.defaultRequestTimeout = 1500ms;
        g_durations.alarmOutTimeout = 1000ms;
        g_durations.slowCommandTimeout = 1500ms;
        g_durations.fileManagementTimeout = 1500ms;
        g_durations.pollInterval = 200ms;
        g_durations.reconnectInterval = 200ms;
        g_durations.eventReopenInterval = 200ms;
        g_durations.mediaConnectTimeout = 1000ms;
        g_durations.packetStall = 1000ms;
        g_durations.streamReopenInterval = 200ms;
        m_core = Query<IOpenQRNCore>(Create(__uuidof(CoProxyCore)).Get());
        rig::Require(m_core->Startup(rig::MakeHostCore().Get()), "Startup");
    }

    ~LinkedInPlugin() override
    {
        // Still set only when Unload was not reached or its Shutdown failed, for instance after an
        // exception in the tour. The result is ignored here, because a destructor must not throw.
        if (m_core)
            m_core->Shutdown();
        // The durations are global, so the short ones would otherwise last into whatever runs next
        // in this process.
        g_durations = {};
    }

    ComPtr<IUnknown> CreateProxy() override { return Create(__uuidof(CoProxy)); }
    std::chrono::milliseconds RequestTimeout() const override { return 2s; }

    void Unload() override
    {
        rig::Require(m_core->Shutdown(), "Shutdown");
        // The reference has to go before the wait below: a core still held here is a living object
        // of the plug-in and would keep CanUnloadNow from giving S_OK.
        m_core.Reset();
        // Polled for up to 10 s, as threads and objects may need a moment to end after Shutdown.
        // Both sides have to be clear: the plug-in's module and the host's own objects.
        const bool released = rig::PumpUntil(
            [] { return CTamriNetwork_QRNModule::CanUnloadNow() == S_OK && rig::Control().LivingObjects() == 0; }, 10s);
        if (!released)
            throw std::runtime_error("the plug-in keeps " + std::to_string(CModuleLock::Count()) +
                                     " objects or threads, and the host " +
                                     std::to_string(rig::Control().LivingObjects()) + " objects");
    }

private:
    // Goes through Classes, whose using-declaration makes the fixture's function callable from
    // outside a fixture. It is static, so no HostTest object is made.
    static ComPtr<IUnknown> Create(REFCLSID clsid) { return Classes::CreatePluginObject(clsid); }

    /// The fixture's way into the plug-in's class factories.
    struct Classes : HostTest
    {
        using HostTest::CreatePluginObject;
    };

    // Empty after a successful Unload, which is how the destructor knows that there is nothing
    // left to shut down.
    ComPtr<IOpenQRNCore> m_core;
};

/// The shipped DLL, as the build leaves it. The plug-in finds it from the project's top folder.
class ShippedBuild final : public Plugin
{
public:
    /// Once: each change of folder opens a handle of its own.
    static bool InTopFolder()
    {
        // A local static is initialised on the first call only, so later ShippedBuild objects in
        // the same process leave the folder alone.
        static const bool moved = [] {
            // The first parent_path takes off the program's file name and the other three go up
            // one folder each: top/a/b/c/test.exe gives top. Moving the test program to another
            // depth means changing this chain.
            const std::filesystem::path testProgram(static_cast<const wchar_t*>(ModulePath()));
            std::filesystem::current_path(testProgram.parent_path().parent_path().parent_path().parent_path());
            return true;
        }();
        return moved;
    }

    ComPtr<IUnknown> CreateProxy() override { return m_plugin.CreateProxy(); }
    std::chrono::milliseconds RequestTimeout() const override { return 5s; }
    void Unload() override { m_plugin.Unload(); }

private:
    // Has to stay above m_plugin: members are initialised in the order of their declaration, and
    // the folder must be right before the plug-in is loaded. Only the effect of the initialiser
    // matters, not the value.
    [[maybe_unused]] bool m_inTopFolder = InTopFolder();
    rig::ShippedPlugin m_plugin{rig::ShippedPlugin::Registration::Kept};
};

// Passes the tick count on as it is, so FrameTime has to count in milliseconds.
DATE DateOf(FrameTime time)
{
    return UnixMillisecondsToDate(time.time_since_epoch().count());
}

// Drops what is below a whole second, since MotionInWindow gives its expected hits in seconds:
// 12,999 ms becomes 12.
int64_t SecondsOf(const ComPtr<ITime64>& time)
{
    return *DateToUnixMilliseconds(Read(time, &ITime64::get_UTC)) / 1000;
}

/// The times that the tour's steps ask for, from the recordings' start.
struct Plan
{
    FrameTime base;

    // Within the first hour, which both channels have recorded. The base lies on a whole minute,
    // so the 520 ms keep the position off a whole second.
    FrameTime ReplayFrom() const { return base + 20min + 520ms; }
    FrameTime ExportStart() const { return base + 40min + 520ms; }
    FrameTime ExportEnd() const { return ExportStart() + 2s; }
    // The window runs from minute 65 to minute 120. It opens after the hour-long recordings have
    // ended at minute 60 and takes in the motion recordings at 70 to 75, 80 to 85 and 90 to 95
    // whole.
    rig::UtcTime SearchStart() const { return std::chrono::floor<std::chrono::seconds>(base + 65min); }
    rig::UtcTime SearchEnd() const { return std::chrono::floor<std::chrono::seconds>(base + 2h); }
};

// Relies on the first recording starting at the base, as AddTourRecordings arranges. Without
// recordings the base is the epoch.
Plan PlanOf(const rig::Recorder& recorder)
{
    const std::vector<rig::Recording> recordings = recorder.Recordings();
    return {recordings.empty() ? FrameTime() : FrameTime(recordings.front().start)};
}

/// The payload with start codes back where the plug-in put unit lengths, as the recorder sent it.
rig::Bytes WithStartCodes(rig::Bytes payload)
{
    // Each unit is a four-byte length, highest byte first, and then that many bytes. With 00 00 00
    // 05 at the front, the prefix becomes 00 00 00 01 and the next one is looked for at 4 + 5 = 9.
    // A damaged length that points past the end just ends the loop, and the comparison with the
    // true picture then fails.
    for (size_t at = 0; at + 4 <= payload.size();)
    {
        const size_t length = size_t(payload[at]) << 24 | size_t(payload[at + 1]) << 16 | size_t(payload[at + 2]) << 8 |
                              size_t(payload[at + 3]);
        // Overwrites the length, so it must have been read in full before this.
        payload[at] = payload[at + 1] = payload[at + 2] = 0;
        payload[at + 3] = 1;
        at += 4 + length;
    }
    return payload;
}

/// Checks that each picture is the one that the channel has at its time, that they run forwards, and that no more
/// than `allowedGaps` of them skip ahead; each run begins with a key frame. Gives the number of gaps.
void ExpectTruePictures(const rig::RecorderOptions& options, int channel, const std::vector<rig::MediaItem>& pictures,
                        size_t allowedGaps, const char* what)
{
    SCOPED_TRACE(std::string(what) + " of channel " + std::to_string(channel));
    std::optional<int64_t> previous;
    size_t gaps = 0;
    for (size_t index = 0; index < pictures.size(); ++index)
    {
        const rig::MediaItem& item = pictures[index];
        // The picture itself carries its channel and number, so the check needs no timestamps from
        // the plug-in and can work out the true frame from the number alone.
        const std::optional<rig::FrameStamp> stamp = rig::FrameStamp::Read(item.payload);
        ASSERT_TRUE(stamp) << "picture " << index << " is no picture of the recorder's";
        ASSERT_EQ(stamp->channel, channel) << "picture " << index;
        const rig::Frame truth =
            options.MediaOf(channel).VideoAt(channel, FrameTime(stamp->number * rig::kFrameInterval));
        ASSERT_TRUE(WithStartCodes(item.payload) == truth.payload) << "picture " << index << " is damaged";
        if (previous)
        {
            ASSERT_GT(stamp->number, *previous) << "picture " << index << " repeats or goes back";
            // Counts jumps, not lost pictures: the numbers 10, 11, 15, 16 make one gap, although
            // three pictures are missing.
            gaps += stamp->number != *previous + 1;
        }
        // The first picture begins a run too, so it must be a key frame, but it is not counted as
        // a gap. In 10, 11, 15, 16 this concerns 10 and 15.
        if (!previous || stamp->number != *previous + 1)
        {
            EXPECT_TRUE(truth.IsKeyFrame()) << "picture " << index << " begins a run without a key frame";
        }
        previous = stamp->number;
    }
    EXPECT_LE(gaps, allowedGaps);
}

// One pass through the steps. The proxy from Connect carries over from step to step, and each step
// makes and drops its own streams, sessions and writers. An ASSERT inside a step leaves only that
// step; the following ones still run.
class TourRun
{
public:
    TourRun(rig::Recorder& recorder, Plugin& plugin, const ComPtr<ITime64> (&window)[2],
            const std::function<void(const char*)>& onStep)
        : m_recorder(recorder), m_plugin(plugin), m_onStep(onStep), m_plan(PlanOf(recorder)),
          m_options(recorder.Options()), m_searchStart(window[0]), m_searchEnd(window[1])
    {
    }

    std::vector<std::string> Run()
    {
        // Connect gives no result: it leaves m_proxy empty when there is no connection, and the
        // steps that need one are then skipped. A later step that falls short does not hold back
        // those after it.
        Step("connect", [&] { Connect(); });
        if (m_proxy)
        {
            Step("live", [&] { TakeLive(); });
            Step("search", [&] { Search(); });
            Step("replay", [&] { Replay(); });
            Step("export", [&] { Export(); });
            Step("disconnect", [&] {
                // A failed disconnect is reported by its result; the proxy is released either way.
                m_proxy->Disconnect();
            });
        }
        else
            m_shortfalls.emplace_back("not connected");
        // Done outside a Step, so that it also follows a disconnect that failed. The plug-in's
        // objects must be let go before the caller unloads it.
        m_proxy.Reset();
        m_states.reset();
        return m_shortfalls;
    }

private:
    // Records a failure that the plug-in admitted. This does not fail the test by itself: the
    // caller decides whether shortfalls are allowed, and Sweep forbids them only in the clean
    // runs.
    void Short(std::string what)
    {
        std::cout << "  " << what << std::endl;
        m_shortfalls.push_back(std::move(what));
    }

    /// A host call that fails has reported its failure, so the step ends there.
    void Step(const char* name, const std::function<void()>& body)
    {
        // Called before the body makes a request, because Sweep reads the recorder's request count
        // at this moment: after 12 requests, the step's first exchange is number 13.
        m_onStep(name);
        try
        {
            body();
        }
        catch (const std::runtime_error& error)
        {
            Short(std::string(name) + ": " + error.what());
        }
    }

    void Connect()
    {
        const ComPtr<IUnknown> proxy = m_plugin.CreateProxy();
        // Attached before the connect, so that changes of state during it are seen as well.
        m_states = std::make_unique<rig::EventSink>(proxy, __uuidof(_IDeviceProxyEvents));
        const rig::ConnectOutcome outcome = rig::TryConnect(proxy.Get(), m_recorder.Url(), m_plugin.RequestTimeout());
        if (FAILED(outcome.status) || outcome.result != creInitialized)
        {
            EXPECT_FALSE(SUCCEEDED(outcome.status) && outcome.result == creInitialized);
            Short(std::string("connect: ") + rig::ResultText(outcome.status) + ", " +
                  rig::ConnectResultText(outcome.result));
            return;
        }
        ASSERT_TRUE(outcome.proxy) << "a connect that succeeded gave no proxy";
        m_proxy = outcome.proxy;
        EXPECT_FALSE(m_recorder.Sessions().empty()) << "connected without a session";
        // A connection that a fault has ended since is told to the host.
        const bool truthful = rig::PumpUntil(
            [&] {
                if (Read(m_proxy, &IDeviceProxy::get_ConnectionState) == creInitialized)
                    return true;
                // Only the latest event counts: an earlier report of a loss would not excuse the
                // silence after a reconnection that was lost again. The wait gives the event up to
                // 5 s to follow the change of state.
                const auto changes = m_states->Events(kConnectionStateChanged);
                return !changes.empty() && changes.back().Number(1) != creInitialized;
            },
            5s);
        EXPECT_TRUE(truthful) << "reported connected, but is not, and says nothing";
    }

    static ComPtr<IOpenLiveStream2> LiveStreamOf(const ComPtr<IDataStream>& data)
    {
        // GetStream hands its reference to the caller, and Adopt takes it over. Require comes
        // between the two, so a failed call throws before there is anything to adopt.
        IUnknown* stream = nullptr;
        rig::Require(Query<IOpenDataStream3>(data.Get())->GetStream(0, &stream), "GetStream");
        return Query<IOpenLiveStream2>(Adopt(stream).Get());
    }

    // What one channel's sink has gathered. The mutex guards the pictures, which the sink's
    // callback adds while the step counts them.
    struct LiveChannel
    {
        std::mutex mutex;
        std::vector<rig::MediaItem> pictures;
        ComPtr<IOpenLiveStream2> stream;
        // Declared last and so destroyed first: when an exception ends the step, the sink goes
        // before the mutex and the pictures that its callback uses.
        std::unique_ptr<rig::LiveSink> sink;

        size_t Count()
        {
            const std::scoped_lock lock(mutex);
            return pictures.size();
        }
    };

    void TakeLive()
    {
        const auto inputs = Read(m_proxy, &IDeviceProxy::get_VideoInputs);
        LiveChannel channels[2];
        // The recorder's channels count from 0, while the host's collection and the channel in the
        // request's address count from 1.
        for (long channel = 0; channel < 2; ++channel)
        {
            LiveChannel& live = channels[channel];
            live.stream = LiveStreamOf(Read(rig::ItemOf(inputs, channel + 1), &IVideoInput::get_Stream));
            live.sink = std::make_unique<rig::LiveSink>(live.stream, [&live](IUnknown*, IOpenStreamItems* items) {
                // The items are copied before the lock is taken, which keeps the lock short and
                // Count from waiting on the copying.
                std::vector<rig::MediaItem> copies = rig::ReadItems(items);
                const std::scoped_lock lock(live.mutex);
                // Keeps items that have a payload and at least one of the three lowest flag bits:
                // flags of 4 pass, flags of 8 do not. Replay filters in the same way.
                for (rig::MediaItem& item : copies)
                    if (item.hasPayload && (item.flags & 7) != 0)
                        live.pictures.push_back(std::move(item));
            });
            // Started only once the sink is in place, so that the first pictures, the key frame
            // among them, are not missed.
            rig::Require(live.stream->StartStreaming(), "StartStreaming");
        }
        const bool enough =
            rig::PumpUntil([&] { return channels[0].Count() >= kLivePictures && channels[1].Count() >= kLivePictures; },
                           kStepPatience);
        // Both channels are stopped whether or not enough pictures came, and the sinks are dropped
        // before the pictures are judged.
        for (LiveChannel& live : channels)
        {
            live.stream->StopStreaming();
            live.sink.reset();
        }
        // Too few pictures do not end the step: those that did come must still be true.
        if (!enough)
            Short("live: " + std::to_string(channels[0].Count()) + " and " + std::to_string(channels[1].Count()) +
                  " pictures");
        for (int channel = 0; channel < 2; ++channel)
        {
            // Each stream that was opened again may skip ahead to its latest key frame, and no further.
            const size_t opened =
                m_recorder.Requests("realmonitor.cgi?action=getStream&channel=" + std::to_string(channel + 1) + "&")
                    .size();
            const std::scoped_lock lock(channels[channel].mutex);
            // A stream opened three times may have two gaps. The test for 0 is needed because
            // opened is unsigned, and 0 - 1 would allow any number of them.
            ExpectTruePictures(m_options, channel, channels[channel].pictures, opened > 0 ? opened - 1 : 0,
                               "live pictures");
        }
    }

    // A motion recording as the search should report it, with times in whole seconds. The
    // defaulted comparison goes through the members in the order of their declaration, so hits
    // sort by start, then end, then track. The track is compared with the recorder's channel,
    // counted from 0.
    struct Hit
    {
        int64_t start = 0;
        int64_t end = 0;
        long track = 0;
        // NOLINTNEXTLINE(modernize-use-nullptr): the analyser takes the defaulted comparison's 0 for a pointer
        auto operator<=>(const Hit&) const = default;
    };

    // Works out the expected hits from the recorder's own list, cut to the search window.
    std::vector<Hit> MotionInWindow() const
    {
        const int64_t start = m_plan.SearchStart().time_since_epoch().count();
        const int64_t end = m_plan.SearchEnd().time_since_epoch().count();
        std::vector<Hit> hits;
        for (const rig::Recording& file : m_recorder.Recordings())
        {
            const int64_t fileStart = file.start.time_since_epoch().count();
            const int64_t fileEnd = file.end.time_since_epoch().count();
            // In whole seconds, `fileEnd > start - 1` means that a file ending exactly at the
            // window's start still counts, while one beginning exactly at its end does not. With a
            // start of 1000, a file that ends at 1000 is a hit from 1000 to 1000, and one that
            // ends at 999 is none.
            if (file.trigger == rig::Trigger::Motion && fileStart < end && fileEnd > start - 1)
                hits.push_back({std::max(fileStart, start), std::min(fileEnd, end), file.channel});
        }
        std::ranges::sort(hits);
        return hits;
    }

    void Search()
    {
        ComPtr<ISearchSession> session;
        rig::Require(Read(m_proxy, &IDeviceProxy::get_MediaDatabase)->CreateSearchSession(steEvent, &session),
                     "CreateSearchSession");
        rig::Require(session->put_StartTimeFilter(m_searchStart.Get()));
        rig::Require(session->put_EndTimeFilter(m_searchEnd.Get()));
        rig::Require(session->AddEventFilter(eteMotion));
        // Attached before Start, so that results that come at once are not lost.
        rig::EventSink events(session, __uuidof(_ISearchSessionEvents));
        rig::Require(session->Start(kSearchTimeout), "Start");
        const bool ended =
            events.WaitFor(kSearchProgress, [](const rig::FiredEvent& event) { return event.Number(0) == 100; });
        ASSERT_TRUE(ended) << "the search did not end";
        // The line between a shortfall and a failure: a search that says it is incomplete has told
        // the truth, while one that says it is complete must have found exactly the expected
        // recordings.
        if (!Read(session, &ISearchSession::get_IsComplete))
        {
            Short("search: incomplete");
            return;
        }
        std::vector<Hit> hits;
        for (const rig::FiredEvent& event : events.Events(kResultAvailable))
        {
            const auto result = event.Object<ISearchResult>(1);
            hits.push_back({SecondsOf(Read(result, &ISearchResult::get_StartTime)),
                            SecondsOf(Read(result, &ISearchResult::get_EndTime)),
                            Read(result, &ISearchResult::get_TrackID)});
        }
        // Results may come in another order than the recorder's list, so both sides are sorted. A
        // hit reported twice still shows, because the lists then differ in length.
        std::ranges::sort(hits);
        EXPECT_TRUE(hits == MotionInWindow())
            << "a complete search found " << hits.size() << " of " << MotionInWindow().size() << " motion recordings";
    }

    void Replay()
    {
        const ComPtr<IPlaybackController> controller = rig::MakePlaybackController();
        ComPtr<IMediaSession> session;
        rig::Require(Read(m_proxy, &IDeviceProxy::get_MediaDatabase)->GetMediaSession(0, controller.Get(), &session),
                     "GetMediaSession");
        const auto data = Read(session, &IMediaSession::GetVideoStream);
        const auto video = Query<IOpenReplayStream>(Read(data, &IOpenDataStream3::GetStream, 0L).Get());
        rig::Require(video->StartStreaming(), "StartStreaming");
        rig::Require(video->put_PlaybackMode(pmeComplete));
        rig::Require(video->put_PlaybackRate(100));
        // The position is set first; MoveTo then goes there under a transaction number, by which
        // the pictures that belong to it can be told.
        rig::Require(video->put_PlaybackTime(DateOf(m_plan.ReplayFrom())));
        constexpr uint64_t kTransaction = 1;
        rig::Require(video->MoveTo(kTransaction), "MoveTo");

        std::vector<rig::MediaItem> pictures;
        // Here the step fetches the pictures itself instead of being called back, so it needs its
        // own time limit.
        const auto end = std::chrono::steady_clock::now() + kStepPatience;
        while (pictures.size() < kReplayPictures && std::chrono::steady_clock::now() < end)
        {
            ComPtr<IOpenStreamItems> items;
            long flags = 0;
            uint64_t transaction = 0;
            rig::Require(video->Next(25, &items, &flags, &transaction), "Next");
            // Nothing is ready yet. Pumping for 2 ms lets calls to this thread through and keeps
            // the loop from spinning.
            if (!items)
            {
                rig::PumpFor(2ms);
                continue;
            }
            // Streaming began before the MoveTo, so only items under its transaction number count.
            // The last batch is taken whole, so there may be more than kReplayPictures in the end.
            for (rig::MediaItem& item : rig::ReadItems(items.Get()))
                if (transaction == kTransaction && item.hasPayload && (item.flags & 7) != 0)
                    pictures.push_back(std::move(item));
        }
        video->StopStreaming();
        if (pictures.size() < kReplayPictures)
            Short("replay: " + std::to_string(pictures.size()) + " pictures");
        // No gaps are allowed here, unlike in live: a replay may end early, but what it gives must
        // be without holes.
        ExpectTruePictures(m_options, 0, pictures, 0, "replayed pictures");
        if (!pictures.empty())
        {
            const auto stamp = rig::FrameStamp::Read(pictures.front().payload);
            EXPECT_EQ(FrameTime(stamp->number * rig::kFrameInterval), rig::KeyFrameTime(m_plan.ReplayFrom()))
                << "replay began elsewhere than at the position's key frame";
        }
    }

    void Export()
    {
        // The process id keeps test programs that run side by side from writing to the same file.
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("tour-" + std::to_string(GetCurrentProcessId()) + ".rig");
        std::filesystem::remove(file);
        const auto writer = Read(Query<ITamrixControl>(m_proxy.Get()), &ITamrixControl::GetArchiveWriter);
        rig::Require(writer->put_Mode(awmPlayback), "put_Mode");
        rig::Require(writer->AddTrack(0), "AddTrack");
        rig::Require(writer->put_StartTime(DateOf(m_plan.ExportStart())), "put_StartTime");
        rig::Require(writer->put_EndTime(DateOf(m_plan.ExportEnd())), "put_EndTime");
        rig::Require(writer->put_Filename(_bstr_t(file.c_str())), "put_Filename");
        rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
        rig::Require(writer->StartRecording(), "StartRecording");
        ArchiveWriterStatusEnum status = awsInitialized;
        // A status other than these three is taken as final. The export gets twice the patience of
        // the other steps, 40 s.
        const bool ended = rig::PumpUntil(
            [&] {
                status = Read(writer, &IArchiveWriter::get_Status);
                return status != awsInitialized && status != awsEstimating && status != awsRecording;
            },
            kStepPatience * 2);
        ASSERT_TRUE(ended) << "the export did not end";
        if (status != awsCompleted)
        {
            Short("export: status " + std::to_string(status));
            std::filesystem::remove(file);
            return;
        }
        // Read before it is removed, and removed before the first check, so that a failing check
        // leaves no file behind.
        const std::optional<rig::MediaFileContent> content = rig::ReadMediaFile(file.wstring());
        std::filesystem::remove(file);
        ASSERT_TRUE(content) << "an export that completed left no file";
        // Takes the pictures out of the file in three layers: the samples of stream 0, the units
        // within each sample, and the picture within each unit of type 8.
        std::vector<rig::Bytes> exported;
        for (const rig::MediaFileSample& sample : content->samples)
            if (sample.stream == 0)
                for (const rig::ExportUnit& unit : rig::ReadExportGop(sample.payload).units)
                    if (unit.type == 8)
                        exported.push_back(rig::PictureOf(unit));
        // The recorder is asked from the start's whole second on, and begins at a key frame.
        const FrameTime asked = rig::KeyFrameTime(std::chrono::floor<std::chrono::seconds>(m_plan.ExportStart()));
        // With the export from minute 40:00.520 to 40:02.520 after the base, the start is cut to
        // 40:00.000 and the expected pictures run from that second's key frame to the end.
        std::vector<rig::Bytes> recorded;
        for (const rig::Frame& frame : m_recorder.RecordedVideo(0, asked, m_plan.ExportEnd()))
            recorded.push_back(frame.payload);
        // Compares whole payloads in their order, so a missing, added, swapped or altered picture
        // fails even when the two counts are equal.
        EXPECT_TRUE(exported == recorded)
            << "a completed export holds " << exported.size() << " of " << recorded.size() << " pictures";
    }

    rig::Recorder& m_recorder;
    Plugin& m_plugin;
    // A reference to the caller's function, which therefore has to outlive this object.
    const std::function<void(const char*)>& m_onStep;
    const Plan m_plan;
    const rig::RecorderOptions m_options;
    const ComPtr<ITime64> m_searchStart;
    const ComPtr<ITime64> m_searchEnd;
    std::unique_ptr<rig::EventSink> m_states;
    // Empty until Connect succeeds; Run takes an empty one to mean that there is no connection.
    ComPtr<IDeviceProxy> m_proxy;
    std::vector<std::string> m_shortfalls;
};
} // namespace

std::unique_ptr<Plugin> StartPlugin(Build build)
{
    if (build == Build::Shipped)
        return std::make_unique<ShippedBuild>();
    return std::make_unique<LinkedInPlugin>();
}

// The checks depend on these options too: TourRun copies them from the recorder and works out from
// their media what each live and replayed picture must be.
rig::RecorderOptions TourRecorderOptions()
{
    rig::RecorderOptions options;
    options.media.syntheticSize = 256;
    options.live.pace = rig::Pace::FlatOut;
    options.live.pictureLimit = 15;
    return options;
}

void AddTourRecordings(rig::Recorder& recorder)
{
    // At 15:42:10 the base is 12:42:00. The plan reaches to two hours after the base, so all that
    // the tour asks for is at least an hour in the past.
    const rig::UtcTime base = std::chrono::floor<std::chrono::minutes>(recorder.Now()) - 3h;
    std::vector<rig::Recording> recordings;
    for (const int channel : {0, 1})
        recordings.push_back({.channel = channel, .start = base, .end = base + 1h});
    // Not in order of time, and with the channels mixed: channel 0 at minutes 70 and 90, channel 1
    // at minute 80, each for five minutes.
    for (const auto& [channel, start] : {std::pair{0, 70min}, {0, 90min}, {1, 80min}})
        recordings.push_back(
            {.channel = channel, .start = base + start, .end = base + start + 5min, .trigger = rig::Trigger::Motion});
    recorder.AddRecordings(recordings);
}

// The window's times are made here and not in the search step, so a class of the host's that is
// refused after the Tour is built, as Sweep does, leaves them unaffected.
Tour::Tour(rig::Recorder& recorder) : m_recorder(recorder)
{
    const Plan plan = PlanOf(recorder);
    for (const auto& [index, time] : {std::pair{0, plan.SearchStart()}, {1, plan.SearchEnd()}})
        m_searchWindow[index] = rig::MakeTime(UnixTimeToDate(time.time_since_epoch().count()));
}

std::vector<std::string> Tour::Run(Plugin& plugin, const std::function<void(const char*)>& onStep)
{
    // The TourRun is a temporary, so its own references to the window's times end with this
    // statement, and the loop below drops the Tour's. A Tour therefore serves for one Run only.
    std::vector<std::string> shortfalls = TourRun(m_recorder, plugin, m_searchWindow, onStep).Run();
    // The host's objects are all gone before the plug-in is unloaded.
    for (ComPtr<ITime64>& time : m_searchWindow)
        time.Reset();
    return shortfalls;
}

namespace
{
// The type's name stands at the front of what the system returns, and its Buffer points into
// `information` itself, so it is copied into a string before the function returns. A handle that
// has been closed meanwhile gives "unknown".
std::string TypeOf(USHORT value)
{
    alignas(8) std::byte information[512] = {};
    ULONG length = 0;
    const auto* const name = reinterpret_cast<const UNICODE_STRING*>(information);
    if (NtQueryObject(reinterpret_cast<HANDLE>(uintptr_t{value}), ObjectTypeInformation, information,
                      sizeof information, &length) < 0 ||
        !name->Buffer)
        return "unknown";
    // Length counts bytes, not characters: "Event" has a Length of 10, so 5 characters are taken.
    return ToUtf8(std::wstring(name->Buffer, name->Length / 2).c_str());
}

/// The basic information of a thread, as the system gives it.
struct SThreadBasics
{
    // The system fills this structure by its layout, so the order and the types of the members
    // must stay as they are, although only the environment is used.
    LONG exitStatus;
    const std::byte* environment; // the thread's environment block
    CLIENT_ID client;
    KAFFINITY affinity;
    LONG priority;
    LONG basePriority;
};

/// Where the thread environment block of a 64-bit thread holds Winsock's data of that thread.
constexpr size_t kWinsockDataOffset = 0x1738;

} // namespace

// Finds the event that Winsock keeps for each thread that has used it, so that CountHandles can
// leave it out: such an event comes with the thread's use of sockets and is not a leak.
std::set<USHORT> WinsockEventsOf(const std::set<DWORD>& threads)
{
    std::set<USHORT> events;
    for (const DWORD id : threads)
    {
        // A thread that has ended since the snapshot cannot be opened and is passed over. The
        // handle closes at the end of each round, so it does not show in the count that follows.
        const UniqueHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
        SThreadBasics basics{};
        if (!thread ||
            NtQueryInformationThread(thread.get(), static_cast<THREADINFOCLASS>(0), &basics, sizeof basics, nullptr) <
                0 ||
            !basics.environment)
            continue;
        // Read so that a thread that ends meanwhile, and takes its memory along, fails the read rather than the test.
        const void* data = nullptr;
        HANDLE event = nullptr;
        // Two steps: the slot in the thread's environment gives the address of Winsock's data, and
        // the first pointer there is the event's handle. An empty slot means that the thread has
        // no such data.
        if (ReadProcessMemory(GetCurrentProcess(), basics.environment + kWinsockDataOffset, &data, sizeof data,
                              nullptr) &&
            data && ReadProcessMemory(GetCurrentProcess(), data, &event, sizeof event, nullptr) && event)
            events.insert(static_cast<USHORT>(reinterpret_cast<uintptr_t>(event)));
    }
    return events;
}

namespace
{
/// The events that the thread runtime of the tests' own threads has made and not closed. It makes one for a mutex the
/// first time that a thread has to wait for it, its own mutexes among them, which live as long as the process: such
/// an event comes into being at any moment of a run. The runtime is linked into this program and reaches the system
/// through the program's own imports, which are watched here; the plug-in and every other module have imports of
/// their own.
class CRuntimeEvents
{
public:
    // Gives a copy, so that the caller can go through it without holding the lock.
    static std::set<USHORT> Open()
    {
        const std::shared_lock lock(s_lock);
        return s_open;
    }

private:
    static HANDLE WINAPI Create(SECURITY_ATTRIBUTES* security, BOOL manual, BOOL initial, const char* name)
    {
        // The system is called outside the lock, and a failed call leaves nothing in the set.
        const HANDLE event = s_create(security, manual, initial, name);
        if (event)
        {
            const std::scoped_lock lock(s_lock);
            s_open.insert(static_cast<USHORT>(reinterpret_cast<uintptr_t>(event)));
        }
        return event;
    }

    static BOOL WINAPI Close(HANDLE handle)
    {
        {
            // Taken out before the handle is closed. Afterwards the system may give the same value
            // to an event that another thread makes at once, and a late erase would remove that
            // one. Handles of other kinds come through here too, and erasing a value that is not
            // in the set does nothing.
            const std::scoped_lock lock(s_lock);
            s_open.erase(static_cast<USHORT>(reinterpret_cast<uintptr_t>(handle)));
        }
        return s_close(handle);
    }

    /// Points the program's import of `name` at `replacement` and gives what it pointed at.
    template <class Function>
    static Function* Redirect(const char* name, Function* replacement)
    {
        // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-pro-bounds-pointer-arithmetic)
        auto* const base = reinterpret_cast<std::byte*>(GetModuleHandleW(nullptr));
        const auto* const headers =
            reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // Walks the import table of the running program; a descriptor without a name ends the
        // list.
        for (const auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             module->Name != 0; ++module)
        {
            // Two tables run side by side: one keeps the names of the imports, the other holds the
            // addresses that calls go through. The name is looked up in the first and the address
            // replaced in the second.
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
            auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slot)
            {
                // An import by ordinal has no name, so this is tested first; otherwise its number
                // would be read as the place of a name.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal) ||
                    std::strcmp(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name,
                                name) != 0)
                    continue;
                // The slot may be write-protected, so it is made writable for this one change and
                // then given its former protection back. If that is refused, nothing has been
                // changed.
                DWORD protection = 0;
                if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection))
                    return nullptr;
                auto* const original = reinterpret_cast<Function*>(slot->u1.Function);
                slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
                return original;
            }
        }
        // Without such an import nothing is redirected, so the replacement is not called and the
        // null pointer is not used.
        return nullptr;
        // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast, cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }

    // Declared with the set ahead of the two pointers below, whose initialisers put the
    // replacements in place: from then on, calls need both. It is no mutex of the thread runtime,
    // since waiting for one could make an event and so come back into Create.
    static inline CSlimLock s_lock;
    static inline std::set<USHORT> s_open; // under s_lock
    // Redirected while the program's statics are initialised, before main. Events made earlier
    // than that are not in the set.
    static inline decltype(&CreateEventA) s_create = Redirect("CreateEventA", &Create);
    static inline decltype(&CloseHandle) s_close = Redirect("CloseHandle", &Close);
};

/// The plug-in makes no semaphore; the thread runtime makes them for the test's own threads and frees them lazily.
/// Every value is tried in turn: asking for the system's list of all handles can crash Wine's server while other
/// programs start and end.
DWORD CountHandles(std::set<USHORT>& values, const std::set<USHORT>& systems)
{
    const std::set<USHORT> runtime = CRuntimeEvents::Open();
    // Handle values are multiples of 4.
    constexpr uintptr_t kStep = 4;
    constexpr uintptr_t kPastTheLast = 0x1000; // values tried beyond the last one in use
    DWORD ours = 0;
    // The end moves along with each handle found: if the last one in use is 0x2A4, the search
    // stops at 0x12A4. The upper limit is there because the values are kept as USHORT.
    for (uintptr_t value = kStep, end = kPastTheLast; value < end && value <= 0xFFFF; value += kStep)
    {
        DWORD flags = 0;
        if (!GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            continue;
        // Moved before the exclusions below, so that a handle that is not counted still carries
        // the search onwards.
        end = value + kPastTheLast;
        if (!systems.contains(static_cast<USHORT>(value)) && !runtime.contains(static_cast<USHORT>(value)) &&
            TypeOf(static_cast<USHORT>(value)) != "Semaphore")
        {
            ++ours;
            values.insert(static_cast<USHORT>(value));
        }
    }
    return ours;
}
} // namespace

ProcessCounts CountProcess()
{
    ProcessCounts counts;
    // The snapshot is open during the count and is among the handles counted. Each call holds one,
    // so it cancels out when two counts are compared.
    const UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    // Thread32First fails unless the size is set beforehand.
    THREADENTRY32 entry{.dwSize = sizeof entry};
    // The snapshot holds the threads of the whole system, hence the test of the owner.
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            counts.threads.insert(entry.th32ThreadID);
    // The threads have to be known by now, since their Winsock events are looked up from their
    // ids.
    counts.handles = CountHandles(counts.handleValues, WinsockEventsOf(counts.threads));
    return counts;
}

namespace
{
/// An event's kind and state, which tell its owner apart.
std::string DescribeEvent(USHORT value)
{
    struct SEventBasics
    {
        int type; // 0 resets by hand, 1 by itself
        LONG state;
    } basics{};
    using QueryEvent = NTSTATUS(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    // Looked up at run time in ntdll, which each Windows process has loaded. If the function is
    // missing or the query fails, the plain "Event" is given.
    const auto query = reinterpret_cast<QueryEvent>( // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryEvent")));
    if (!query || query(reinterpret_cast<HANDLE>(uintptr_t{value}), 0, &basics, sizeof basics, nullptr) < 0)
        return "Event";
    return std::string("Event (") + (basics.type == 0 ? "manual" : "auto") + (basics.state ? ", set)" : ", unset)");
}
} // namespace

// Compares by value alone, so a new handle that took over an earlier value is not listed. The
// types are asked for now and not at the time of the count. The text reads like "2 Event (auto,
// unset), 1 File", and is empty when there is nothing new.
std::string DescribeNewHandles(const ProcessCounts& before, const ProcessCounts& now)
{
    std::map<std::string, int> types;
    for (const USHORT value : now.handleValues)
        if (!before.handleValues.contains(value))
        {
            const std::string type = TypeOf(value);
            ++types[type == "Event" ? DescribeEvent(value) : type];
        }
    std::string text;
    for (const auto& [type, count] : types)
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + type;
    return text;
}
} // namespace system_test
