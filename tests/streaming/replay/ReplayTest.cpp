/*
 * Plays recordings of a simulated recorder through the plug-in's COM interfaces, the way a host
 * does. A Player opens a channel's session, starts its video stream, seeks under a transaction
 * number and pulls items, which it keeps with the transaction that they came under. The tests then
 * compare the pictures with the times asked for, the requests that reached the recorder and the
 * log. Players made with the same playback controller form one group. Faults, pauses and slow
 * hosts are brought in through the recorder's options, its Fail calls and the global time limits.
 */
#include "runtime/time/DateTime.h"
#include "streaming/LogicalTypes.h"
#include "tests/support/RecorderTest.h"

#include <map>

using namespace std::chrono_literals;
using rig::FrameTime;
using rig::Read;

namespace
{
// Both recordings of the fixture begin here, at 10:00 UTC. The times in expected requests follow
// from it: kStart + 20s is 10:00:20.
constexpr rig::UtcTime kStart{std::chrono::sys_days{std::chrono::December / 1 / 2026} + 10h};

// These two are coding types of items that carry no picture but a bound of a recorded segment.
// Tests find the bounds in what was pulled by comparing with them.
constexpr GUID kSegmentBegin = {0x22791E86, 0x0936, 0x4545, {0xB8, 0xEC, 0x04, 0xC0, 0xD5, 0x23, 0xE8, 0xD6}};
constexpr GUID kSegmentEnd = {0x703E40DD, 0xAA82, 0x4B1D, {0xB1, 0x52, 0x58, 0xA8, 0x6D, 0x78, 0x56, 0xE7}};

DATE DateOf(FrameTime time)
{
    return UnixMillisecondsToDate(time.time_since_epoch().count());
}

FrameTime TimeOf(DATE date)
{
    // A date that cannot be converted becomes the epoch, so a wrong time fails a comparison
    // instead of ending the test.
    return FrameTime(std::chrono::milliseconds(DateToUnixMilliseconds(date).value_or(0)));
}

/// What the host has pulled: each item with the transaction that it came under.
struct Pulled
{
    // The transaction and these flags belong to the call of Next and are the same for its whole
    // batch. They are not the item's own flags, which tell pictures and key frames.
    uint64_t transaction = 0;
    long flags = 0;
    rig::MediaItem item;

    // Bit 0 marks a key frame and is one of the three picture bits, so a key frame counts as a
    // picture too.
    bool IsPicture() const { return item.hasPayload && (item.flags & 7) != 0; }
    bool IsKeyFrame() const { return item.hasPayload && (item.flags & 1) != 0; }
    FrameTime Time() const { return TimeOf(item.deviceTime); }
};

rig::RecorderOptions Options()
{
    rig::RecorderOptions options;
    options.media.syntheticSize = 256;
    // After a new request the recorder still sends frames of the old one, and it sends frames of
    // the new one ahead of the control reply. Each seek thus tests whether frames are put down to
    // the right transaction.
    options.playback.staleFrames = 3;
    options.playback.framesBeforeReply = 2;
    return options;
}

/// One replayed channel as a host holds it.
struct Player
{
    Player(IMediaDatabase* database, IPlaybackController* controller, long channel)
    {
        rig::Require(database->GetMediaSession(channel, controller, &session));
        Open();
    }

    // For a session that was made elsewhere, such as by a track; the database is not asked.
    explicit Player(ComPtr<IMediaSession> made) : session(std::move(made)) { Open(); }

    void Open()
    {
        dataStream = Read(session, &IMediaSession::GetVideoStream);
        // Stream 0 of the data stream is the video. The metadata is stream 2 of the same data
        // stream, and sound has a data stream of its own.
        video = Query<IOpenReplayStream>(Read(dataStream, &IOpenDataStream3::GetStream, 0L).Get());
    }

    void Start(PlaybackModeEnum mode = pmeComplete, long rate = 100) const
    {
        // Starting sets no position, so pictures need a Seek as well. One test does the seek and
        // the rate before the start to show that they are kept.
        rig::Require(video->StartStreaming());
        rig::Require(video->put_PlaybackMode(mode));
        rig::Require(video->put_PlaybackRate(rate));
    }

    void Seek(FrameTime time, uint64_t transaction) const
    {
        // The time has to be set first: MoveTo takes it as the target under the new transaction. A
        // time set without MoveTo tells where the host is and moves nothing.
        rig::Require(video->put_PlaybackTime(DateOf(time)));
        rig::Require(video->MoveTo(transaction));
    }

    /// Pulls once; gives how many items came.
    size_t Pull(long count = 25)
    {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        uint64_t transaction = 0;
        rig::Require(video->Next(count, &items, &flags, &transaction));
        // No collection means that nothing was ready, which is a normal outcome of a pull.
        if (!items)
            return 0;
        const std::vector<rig::MediaItem> read = rig::ReadItems(items.Get());
        // Each item gets the transaction and flags of its batch, since the batch boundaries are
        // lost once the items are in one list.
        for (const rig::MediaItem& item : read)
            pulled.push_back({transaction, flags, item});
        return read.size();
    }

    /// Pulls until `enough` holds.
    bool PullUntil(const std::function<bool()>& enough, std::chrono::milliseconds timeout = 20s)
    {
        // The condition is looked at before the clock and before a pull, so one that holds already
        // pulls nothing. The pause comes only after an empty pull, to take waiting items without
        // delay.
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!enough())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            if (Pull() == 0)
                Sleep(1);
        }
        return true;
    }

    std::vector<Pulled> Pictures(std::optional<uint64_t> transaction = {}) const
    {
        std::vector<Pulled> pictures;
        // Without a transaction given, the item's number is compared with itself, so pictures of
        // all transactions pass.
        for (const Pulled& item : pulled)
            if (item.IsPicture() && item.transaction == transaction.value_or(item.transaction))
                pictures.push_back(item);
        return pictures;
    }

    ComPtr<IMediaSession> session;
    ComPtr<IDataStream> dataStream;
    ComPtr<IOpenReplayStream> video;
    std::vector<Pulled> pulled;
};

class Replay : public RecorderTest
{
protected:
    // The log level is set before the connection is made, so the lines of connecting are covered
    // too. The recordings are added before the media database is fetched.
    explicit Replay(rig::RecorderOptions options = Options(), std::optional<LogLevel> logLevel = {})
        : RecorderTest(std::move(options))
    {
        if (logLevel)
            SetLogLevel(*logLevel);
        m_recorder.AddRecordings(
            {{.channel = 0, .start = kStart, .end = kStart + 1h}, {.channel = 1, .start = kStart, .end = kStart + 1h}});
        Connect();
        m_database = Read(m_proxy, &IDeviceProxy::get_MediaDatabase);
    }

    ComPtr<IMediaDatabase> m_database;
    // Shared by the players of a test, which puts them in one group. A player that should stand
    // apart is given a controller of its own.
    ComPtr<IPlaybackController> m_controller = rig::MakePlaybackController();
};

/// The pictures of one transaction follow each other from the key frame at the position asked for, and each is the
/// one that the channel recorded at its time.
void ExpectPlayedFrom(const std::vector<Pulled>& pictures, FrameTime position, int channel = 0)
{
    // A failed ASSERT leaves this function but not the test that called it. The empty check
    // protects the calls of front below.
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures.front().IsKeyFrame());
    // A position between key frames starts at the key frame that belongs to it, so the first
    // picture is not expected at the exact time asked for.
    EXPECT_EQ(pictures.front().Time(), rig::KeyFrameTime(position));
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        if (i > 0)
        {
            // Stops at the first gap or repeat, since one lost picture would shift the comparisons
            // after it.
            ASSERT_EQ(pictures[i].Time(), pictures[i - 1].Time() + rig::kFrameInterval) << "picture " << i;
        }
        const std::optional<rig::FrameStamp> stamp = rig::FrameStamp::Read(pictures[i].item.payload);
        ASSERT_TRUE(stamp) << "picture " << i;
        EXPECT_EQ(stamp->channel, channel);
        // The recorder stamps each payload with its channel and a frame number that is the time
        // since the epoch divided by the frame interval. A picture that was handed out under
        // another picture's time is caught here.
        ASSERT_EQ(stamp->number, pictures[i].Time().time_since_epoch() / rig::kFrameInterval) << "picture " << i;
    }
}
} // namespace

TEST_F(Replay, AfterEachOfManyQuickSeeksTheNewTransactionStartsWithItsKeyFrame)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    std::map<uint64_t, FrameTime> positions;
    for (uint64_t transaction = 1; transaction <= 30; ++transaction)
    {
        // Positions between key frames, each far from the others.
        const FrameTime position = kStart + transaction * 97s + 130ms;
        // Transaction 1 goes to 97.13 seconds after the start and transaction 30 to 2910.13
        // seconds, still inside the recorded hour.
        positions[transaction] = position;
        player.Seek(position, transaction);
        player.Pull();
        // Every fifth seek is played for ten pictures; those between are replaced after a single
        // pull, often before anything of theirs can arrive.
        if (transaction % 5 == 0)
        {
            ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(transaction).size() >= 10; }));
        }
    }
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(30).size() >= 20; }));

    std::optional<uint64_t> previous;
    for (const Pulled& item : player.pulled)
    {
        // Many items share a transaction, so equal numbers are fine; a smaller one would be a
        // frame of an older seek coming late.
        ASSERT_GE(item.transaction, previous.value_or(0)) << "transactions come in order";
        previous = item.transaction;
    }
    int seen = 0;
    for (const auto& [transaction, position] : positions)
    {
        const std::vector<Pulled> pictures = player.Pictures(transaction);
        // A seek that was overtaken may have no pictures at all, which is no error. Those that
        // have some must still begin at their key frame.
        if (pictures.empty())
            continue;
        SCOPED_TRACE(transaction);
        ExpectPlayedFrom(pictures, position);
        ++seen;
    }
    // Transactions 5, 10, 15, 20, 25 and 30 were waited for, so these six must have pictures.
    EXPECT_GE(seen, 6);

    // The recorder did send frames of older requests after each new one, and frames of a new one before its reply.
    const rig::RecorderStreamPtr stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0);
    // The recorder must have sent more pictures than the host received; otherwise no stale frame
    // had to be dropped and the test would have shown nothing.
    EXPECT_GT(stream->Sent(rig::FrameType::Video).size(), player.Pictures().size());
}

TEST_F(Replay, ASlowHostGetsEveryFrameInOrderWhileTheRecorderWaits)
{
    // Large pictures make the data pile up soon when the host takes three items at a time with a
    // pause after each pull.
    m_recorder.Configure([](rig::RecorderOptions& options) { options.media.syntheticSize = size_t{64} * 1024; });
    Player player(m_database.Get(), m_controller.Get(), 1);
    player.Start();
    player.Seek(kStart + 10s, 1);
    while (player.Pictures().size() < 400)
    {
        player.Pull(3);
        Sleep(2);
    }
    ExpectPlayedFrom(player.Pictures(), kStart + 10s, 1);

    // Flat out, the recorder would have sent the whole hour by now; it is held back by what the host has not pulled.
    const rig::RecorderStreamPtr stream = m_recorder.WaitForStream(rig::StreamType::Playback, 1);
    const size_t sent = stream->Sent(rig::FrameType::Video).size();
    // The margin of 1500 pictures is for what may lie in queues and on the way. It tells a
    // recorder that is held back from one that sends on regardless.
    EXPECT_LT(sent, player.Pictures().size() + 1500);
}

TEST_F(Replay, TwoStreamsOfOneChannelInOneGroupEachGetEveryFrameOnce)
{
    Player fast(m_database.Get(), m_controller.Get(), 0);
    Player slow(m_database.Get(), m_controller.Get(), 0);
    for (Player* player : {&fast, &slow})
    {
        player->Start();
        player->Seek(kStart + 15s, 1);
    }
    for (int round = 1; fast.Pictures().size() < 300; ++round)
    {
        // The second stream takes ten items every twentieth round. Without that its queue would
        // fill, the channel would wait for it, and the first stream might not reach its 300
        // pictures.
        if (fast.Pull() == 0)
            Sleep(1);
        if (round % 20 == 0)
            slow.Pull(10);
    }
    ASSERT_TRUE(slow.PullUntil([&] { return slow.Pictures().size() >= 300; }));
    // Both lists must start at the same key frame and run without a gap or repeat, so a frame
    // taken by one stream may not be missing from the other.
    ExpectPlayedFrom(fast.Pictures(), kStart + 15s);
    ExpectPlayedFrom(slow.Pictures(), kStart + 15s);
}

TEST_F(Replay, SpeedAndPauseAreSentAsTheRecorderTakesThem)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 20s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));

    rig::Require(player.video->put_PlaybackRate(400));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("speed=4&iframe=1"));
    // A batch flag of 1 marks fast play. Waiting for it shows that pictures of the new speed have
    // reached the host, not just that the request was sent.
    ASSERT_TRUE(player.PullUntil([&] { return !player.pulled.empty() && player.pulled.back().flags == 1; }));

    // A rate of 1 stands for a pause, not for a very slow speed.
    rig::Require(player.video->put_PlaybackRate(1));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("cmd=pause"));

    // Playing on at the speed from before the pause is asked for again.
    rig::Require(player.video->put_PlaybackRate(400));
    player.Pull();
    // The 2 asks for the second such request, because the first one from before the pause still
    // matches.
    ASSERT_TRUE(m_recorder.WaitForRequest("speed=4&iframe=1", 2));

    rig::Require(player.video->put_PlaybackRate(50));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("cmd=play&speed=1&iframe=0"));
    const std::vector<std::string> controls = m_recorder.Paths("action=control");
    // The position, speed 4, the pause, speed 4 again and speed 1 make five. One more would mean
    // that a change was sent twice.
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_THAT(controls[0], testing::HasSubstr("cmd=play&seekTime=2026-12-01%2010:00:20.000&speed=1&iframe=0"));
}

class ReplayLogged : public Replay
{
protected:
    // Debug level is needed here for the lines that trace single frames and replies.
    ReplayLogged() : Replay(Options(), LOG_DEBUG) {}
};

TEST_F(ReplayLogged, EachControlReplyAndFailureIsLogged)
{
    using testing::ContainsRegex;
    using testing::HasSubstr;
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 20s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    ASSERT_TRUE(WaitForLog("TransactionId Updated to "));
    EXPECT_THAT(LogText(), HasSubstr("\tCh: 1  - Sequence : 1.\r\n"));
    EXPECT_THAT(LogText(),
                ContainsRegex("Seek Time:\\d+-\\d+-\\d+ \\d+:\\d+:\\d+,operateId is \\d+, channel is 0, speed "
                              "is 1, Seek success\\.\r\n"));

    // In this request the speed follows the command directly, which fits a change of speed alone.
    // A positioning request has the seek time between the two and is not refused.
    m_recorder.Fail("&cmd=play&speed=4", rig::Fault::Refuse(), 1);
    rig::Require(player.video->put_PlaybackRate(400));
    player.Pull();
    ASSERT_TRUE(WaitForLog("DVRSetReplaySpeedAndDirection() failed"));
    EXPECT_THAT(LogText(), HasSubstr("\tSeek failed"));
    EXPECT_THAT(LogText(), ContainsRegex("ID=\\d+, time=2026-12-01 10:00:20\\."));

    rig::Require(player.video->put_PlaybackRate(1));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("cmd=pause"));
    // The refusal was for one request, so the pause after it succeeds, and its line shows that the
    // stream still takes commands.
    ASSERT_TRUE(WaitForLog(", channel is 0, Seek success.\r\n"));
}

TEST_F(ReplayLogged, TheSoundDataStreamKeepsItsPropertiesOutOfTheLog)
{
    ComPtr<IMediaSession> session;
    rig::Require(m_database->GetMediaSession(0, m_controller.Get(), &session));
    const auto sound = Read(session, &IMediaSession::GetAudioStream);
    EXPECT_EQ(Read(sound, &IDataStream::get_Encoder), 1);
    EXPECT_EQ(Read(sound, &IDataStream::get_Coding), ceG711);
    rig::Require(sound->put_Volume(50));
    rig::Require(sound->Stop());
    // The log is at debug level, so these texts are not missing merely because they were filtered
    // out.
    for (const char* text : {"encoder=", "coding=", "volume=", "_Mytest_:Stop Streaming-Audio."})
        EXPECT_THAT(LogText(), testing::Not(testing::HasSubstr(text)));
}

TEST_F(ReplayLogged, SoundAndMetadataStreamsTraceWhatTheyQueueAndHandOut)
{
    // The recorder is given sound before a stream is opened, since the sound stream needs frames
    // to queue.
    m_recorder.Configure([](rig::RecorderOptions& options) { options.media.audio = rig::Codec::MuLaw; });
    Player player(m_database.Get(), m_controller.Get(), 0);
    const auto metadata = Query<IOpenReplayStream>(Read(player.dataStream, &IOpenDataStream3::GetStream, 2L).Get());
    const auto sound = Query<IOpenReplayStream>(
        Read(Read(player.session, &IMediaSession::GetAudioStream), &IOpenDataStream3::GetStream, 0L).Get());
    EXPECT_EQ(Read(metadata, &IOpenReplayStream::get_LogicalType), logical::kMetadata);
    EXPECT_EQ(Read(sound, &IOpenReplayStream::get_LogicalType), logical::kAudio);
    EXPECT_EQ(Read(player.video, &IOpenReplayStream::get_LogicalType), logical::kVideo);
    // The two streams are started but not moved. The seek of the video stream below positions the
    // whole group.
    for (const auto& stream : {metadata, sound})
    {
        rig::Require(stream->StartStreaming());
        rig::Require(stream->put_PlaybackMode(pmeComplete));
    }
    player.Start();
    player.Seek(kStart + 20s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    ComPtr<IOpenStreamItems> items;
    long flags = 0;
    uint64_t transaction = 0;
    // One call is enough to leave the trace of entering Next; what it hands out is not looked at.
    // The sound stream is not pulled, yet its first queued frame must be logged.
    rig::Require(metadata->Next(1, &items, &flags, &transaction));
    EXPECT_TRUE(WaitForLog("\tOnNewAudioFrame - m_cQueue push back, m_cQueue.size() = 1, channel is 0.\r\n"));
    EXPECT_THAT(LogText(),
                testing::HasSubstr("\tulInputNr is 0, m_sConfig.ulInputNr is 0,m_ulStartStreamCount = 1\r\n"));
    EXPECT_THAT(LogText(), testing::HasSubstr("\tReplayStreamMetadata - enter Next 2.\r\n"));
}

TEST_F(Replay, ASpeedChangeRightAfterASeekPlaysOnFromTheNewPosition)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 20s, 1);
    player.Pull();
    Sleep(300); // the queue fills with frames of the first position

    player.Seek(kStart + 10min, 2);
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("seekTime=2026-12-01%2010:10:00.000"));
    // This is the condition under test: the seek has reached the recorder, but the host still
    // takes frames of transaction 1. If pictures of transaction 2 were here already, the speed
    // change would prove nothing.
    ASSERT_TRUE(player.Pictures(2).empty()) << "the host is still pulling frames from before the seek";
    rig::Require(player.video->put_PlaybackRate(400));
    player.Pull();
    const std::optional<rig::Request> speed = m_recorder.WaitForRequest("speed=4");
    ASSERT_TRUE(speed);
    // The position has to come from the seek. Taken from the last picture pulled, it would lie
    // near 10:00:20 and throw playback back by ten minutes.
    EXPECT_THAT(speed->path, testing::HasSubstr("seekTime=2026-12-01%2010:10:00.000&"));
}

TEST_F(Replay, EveryChannelOfAnExportFollowsItsOwnLatestRequest)
{
    Player first(m_database.Get(), m_controller.Get(), 0);
    Player second(m_database.Get(), m_controller.Get(), 1);
    first.Start(pmeExport);
    second.Start(pmeExport);
    // The two positions are 300 and 600 seconds after the start, so pictures left from the first
    // request cannot pass for those of the second.
    for (uint64_t transaction : {1, 2})
    {
        const FrameTime position = kStart + transaction * 300s;
        first.Seek(position, transaction);
        second.Seek(position, transaction);
        // The first channel gets its ten pictures before the second is pulled, so one channel's
        // progress may not depend on the other being read at the same time.
        for (Player* player : {&first, &second})
        {
            ASSERT_TRUE(player->PullUntil([&] { return player->Pictures(transaction).size() >= 10; }));
            ExpectPlayedFrom(player->Pictures(transaction), position, player == &first ? 0 : 1);
        }
    }
}

TEST_F(Replay, AStreamKeepsWhatItIsToldBeforeItAttaches)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    // An audio stream of the group that never moves does not hold the group at time 0.
    const auto audioStream = Read(player.session, &IMediaSession::GetAudioStream);
    const auto audio = Query<IOpenReplayStream>(Read(audioStream, &IOpenDataStream3::GetStream, 0L).Get());
    // The sound stream joins the group first and without a move. If its unset time counted, the
    // merged position would be 0 and not the video's.
    rig::Require(audio->StartStreaming());
    rig::Require(audio->put_PlaybackMode(pmeComplete));

    EXPECT_EQ(player.Pull(), 0u) << "nothing before the attachment";
    player.Seek(kStart + 30s, 4);
    rig::Require(player.video->put_PlaybackTime(DateOf(kStart + 45s))); // where the host is, not where it goes
    rig::Require(player.video->put_PlaybackRate(100));
    rig::Require(player.video->StartStreaming());
    rig::Require(player.video->put_PlaybackMode(pmeComplete));
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(4).size() >= 5; }));
    // Playback starts at 30 seconds, the time of the move, although 45 seconds was set last. The
    // transaction given before the start is kept as well.
    ExpectPlayedFrom(player.Pictures(4), kStart + 30s);
    EXPECT_EQ(Read(player.dataStream, &IDataStream::get_Coding), ceH264);
}

TEST_F(Replay, AChannelBeyondTheLastIsRefused)
{
    // A session for channel 32 can still be made; the refusal comes when its stream starts. A
    // negative channel or a missing controller is refused when the session is asked for.
    Player player(m_database.Get(), m_controller.Get(), 32);
    EXPECT_EQ(player.video->StartStreaming(), E_INVALIDARG);
    EXPECT_EQ(m_database->GetMediaSession(-1, m_controller.Get(), &player.session), E_INVALIDARG);
    EXPECT_EQ(m_database->GetMediaSession(0, nullptr, &player.session), E_POINTER);
}

TEST_F(Replay, AStreamLetGoOfWhilePlayingLeavesItsGroup)
{
    {
        // The player ends with this block without stopping its stream, so releasing the interfaces
        // alone must take the stream out of the group and close its connection.
        Player player(m_database.Get(), m_controller.Get(), 0);
        player.Start();
        player.Seek(kStart + 40s, 1);
        ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    }
    EXPECT_TRUE(m_recorder.WaitForStream(rig::StreamType::Playback, 0)->WaitUntilClosed());
}

TEST_F(Replay, AStreamLetGoOfWhileItsFramesAwaitAControlReplyLeavesAtOnce)
{
    // Another channel of the group keeps its streamer.
    Player other(m_database.Get(), m_controller.Get(), 1);
    other.Start();
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 40s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    // Waits for the control requests of both channels first, so that the reply held back below
    // belongs to the new seek and not to an earlier positioning.
    ASSERT_TRUE(m_recorder.WaitForRequest("action=control", 2)) << "both channels are positioned";

    // The recorder sends the new request's first frames and keeps its reply back, so the plug-in holds those frames
    // until it learns whose they are. Once nothing more comes, the data thread is holding one of them.
    m_recorder.Fail("action=control", rig::Fault::HoldReply(), 1);
    // The hold applies to one control request, which this seek causes. The pull after it keeps the
    // host active while the request goes out.
    player.Seek(kStart + 20min, 2);
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("seekTime=2026-12-01%2010:20:00.000"));
    // Any item sets the count back, so the loop ends after about 300 ms without one. By then the
    // frames of transaction 1 have been taken.
    for (auto quiet = 0ms; quiet < 300ms; quiet += 10ms)
    {
        if (player.Pull() != 0)
            quiet = 0ms;
        Sleep(10);
    }
    // Without the reply the frames cannot be given to a transaction, so none may have been handed
    // out under the new number.
    EXPECT_TRUE(player.Pictures(2).empty());

    // The stream has to stop while a frame of it is held. The three seconds bound the wait, and
    // the reply is not released until the connection has closed.
    rig::Require(player.video->StopStreaming());
    EXPECT_TRUE(m_recorder.WaitForStream(rig::StreamType::Playback, 0)->WaitUntilClosed(3s))
        << "the stream waited for the reply";
    m_recorder.Release();
}

TEST_F(Replay, ACollectionThatFailsPartWayLosesNoFrame)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 25s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    // Let the queue fill, so that the failing call has many items to take.
    const rig::RecorderStreamPtr stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0);
    // Forty pictures beyond those already pulled are more than the 25 items that the next call
    // asks for.
    ASSERT_TRUE(stream->WaitForPictures(std::int64_t(player.Pictures().size()) + 40));
    Sleep(100);

    // The host gets what its collection took, and then its failure while the collection takes nothing.
    rig::Control().FailItemAdds(3);
    // The collection takes three items and refuses the fourth. The call still succeeds with the
    // three, since they have left the queue and an error would lose them.
    EXPECT_EQ(player.Pull(25), 3u);
    ComPtr<IOpenStreamItems> items;
    long flags = 0;
    uint64_t transaction = 0;
    // Now the first add fails, so there is nothing to hand over, and the error itself comes back
    // with the collection and the transaction left empty.
    EXPECT_EQ(player.video->Next(25, &items, &flags, &transaction), E_OUTOFMEMORY);
    rig::Control().FailItemAdds(-1);
    EXPECT_FALSE(items);
    EXPECT_EQ(transaction, 0u);

    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 100; }));
    // Playing on without a gap shows that an item which the collection refused stayed at the front
    // of the queue.
    ExpectPlayedFrom(player.Pictures(1), kStart + 25s);
}

TEST_F(Replay, AStreamThatLeavesWithAFullQueueDoesNotHoldUpTheOthersOfItsChannel)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    const auto metadata = Query<IOpenReplayStream>(Read(player.dataStream, &IOpenDataStream3::GetStream, 2L).Get());
    rig::Require(metadata->StartStreaming());
    rig::Require(metadata->put_PlaybackMode(pmeComplete));
    player.Start();
    player.Seek(kStart + 45s, 2);
    player.Pull();

    // Video is not pulled, so its queue fills and the channel waits; then the video stream leaves.
    size_t records = 0;
    const auto pull = [&] {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        uint64_t transaction = 0;
        rig::Require(metadata->Next(50, &items, &flags, &transaction));
        // Counts over all calls and returns the total, so callers compare totals to see whether
        // something new came.
        records += items ? rig::ReadItems(items.Get()).size() : 0;
        return records;
    };
    // Quiet tells of a full queue only once records have come; the stream may take a while to open.
    ASSERT_TRUE(rig::PumpUntil([&] { return pull() > 0; }));
    size_t stalled = 0;
    // The count starts again whenever the total grows. Half a second without a new record means
    // that the full video queue has stopped the channel.
    for (auto quiet = 0ms; quiet < 500ms; quiet += 10ms)
    {
        if (pull() != stalled)
            quiet = 0ms;
        stalled = records;
        Sleep(10);
    }
    ASSERT_GT(stalled, 0u);
    rig::Require(player.video->StopStreaming());
    // Records go with key frames, so fifty more stand for fifty groups of pictures, which the
    // recorder has to send after the video stream has left.
    EXPECT_TRUE(player.PullUntil([&] { return pull() >= stalled + 50; }, 10s));
    // The channel plays on for the metadata stream, not only from what was already on its way.
    EXPECT_FALSE(m_recorder.WaitForRequest("speed=0", 1, 200ms));
}

TEST_F(Replay, PlaybackGoesOnAfterTheRecorderComesBack)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 50s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    // Kept to tell the stream that broke off from the one opened after the recorder's return.
    const auto first = m_recorder.WaitForStream(rig::StreamType::Playback);

    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    m_recorder.ComeUp();
    ASSERT_TRUE(WaitForState(creInitialized));
    // The host pulls on meanwhile, so the end of the old stream is read even when its items had filled the queue.
    ASSERT_TRUE(player.PullUntil([&] {
        return std::ranges::any_of(m_recorder.OpenStreams(rig::StreamType::Playback),
                                   [&](const auto& stream) { return stream != first; });
    }));
    // The 2 asks for the second playback stream of channel 0, which must bring pictures by itself
    // without a new seek.
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Playback, 0, 2)->WaitForPictures(1));
    const size_t before = player.Pictures().size();
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures().size() >= before + 150; }));
    // The stream that broke off is named with the way it ended.
    EXPECT_THAT(LogText(), testing::AnyOf(testing::HasSubstr("\tDataCome error.\r\n"),
                                          testing::HasSubstr("\tSocketRecv error.\r\n")));
}

class ReplayWarned : public Replay
{
protected:
    // The line about a silent stream is expected in the log, so warnings have to be let through.
    ReplayWarned() : Replay(Options(), LOG_WARNING) {}
};

TEST_F(ReplayWarned, AStreamThatFallsSilentWhilePlayingIsClosedAndTheHostsNextMoveOpensItAgain)
{
    g_durations.streamSilence = 1s;
    // Channel 0 is channel=1 in the request, and the & behind it keeps channels 10 to 19 from
    // matching. The fault hits one stream after a few pictures; the next one opened is healthy.
    m_recorder.Fail("playBack.cgi?action=getStream&channel=1&", rig::Fault::FallSilent(10), 1);
    Player silent(m_database.Get(), m_controller.Get(), 0);
    Player healthy(m_database.Get(), m_controller.Get(), 1);
    for (Player* player : {&silent, &healthy})
    {
        player->Start();
        player->Seek(kStart + 20s, 1);
    }
    ASSERT_TRUE(silent.PullUntil([&] { return silent.Pictures(1).size() >= 10; }));
    const auto first = m_recorder.WaitForStream(rig::StreamType::Playback, 0, 1);
    // Taken once the tenth picture has been pulled, a little after the stream's last data. The
    // wait measured from here can be shorter than the full second, hence the lower bound of 700
    // ms.
    const auto silenceBegan = std::chrono::steady_clock::now();
    const size_t healthyBefore = healthy.Pictures().size();
    // Pulling goes on through the other channel while waiting, which also shows that a silent
    // neighbour in the group does not stop it.
    ASSERT_TRUE(healthy.PullUntil([&] { return !first->Info().open; }));
    EXPECT_GE(std::chrono::steady_clock::now() - silenceBegan, 700ms) << "closed before the limit";
    EXPECT_GE(healthy.Pictures().size(), healthyBefore + 100) << "the other channel played on meanwhile";

    // It brought pictures, so opening it again by itself would show them twice: the host's next move does.
    rig::PumpFor(300ms);
    // Still one request for this channel: the stream was closed and has not been opened again
    // without a move.
    EXPECT_EQ(m_recorder.Paths("playBack.cgi?action=getStream&channel=1&").size(), 1u);
    for (Player* player : {&silent, &healthy})
        player->Seek(kStart + 40s, 2);
    ASSERT_TRUE(silent.PullUntil([&] { return silent.Pictures(2).size() >= 10; }));
    ExpectPlayedFrom(silent.Pictures(2), kStart + 40s);
    // The first connection accounts for two login requests, so a count still at two means that one
    // silent stream did not bring the whole connection down.
    EXPECT_EQ(m_recorder.Requests("global.login").size(), 2u) << "the connection was not logged in again";
    EXPECT_TRUE(WaitForLog("Replay stream of channel 1 brought nothing for 1000 ms while it played; it is closed."));
}

TEST_F(Replay, AStreamThatIsPausedOrAtTheEndOfTheRecordingsStaysOpenPastTheLimit)
{
    g_durations.streamSilence = 500ms;
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start(pmeComplete, 400);
    player.Seek(kStart + 20s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    const auto stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0, 1);
    // Goes on pulling for the whole time, so the silence comes from the recorder and not from a
    // full queue. At 1500 ms it is three times the limit.
    const auto quietFor = [&](std::chrono::milliseconds quiet) {
        for (const auto end = std::chrono::steady_clock::now() + quiet; std::chrono::steady_clock::now() < end;)
            if (player.Pull() == 0)
                Sleep(10);
    };

    rig::Require(player.video->put_PlaybackRate(1));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("cmd=pause"));
    quietFor(1500ms);
    // Counted after the quiet time, so the five further pictures below have come since playback
    // was resumed.
    const size_t beforeResuming = player.Pictures().size();
    rig::Require(player.video->put_PlaybackRate(400));
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures().size() >= beforeResuming + 5; }));
    EXPECT_TRUE(stream->Info().open);

    // Near the end the recorder plays out the last pictures, marks the end, and waits.
    player.Seek(kStart + 1h - 1s, 2);
    ASSERT_TRUE(player.PullUntil([&] {
        return std::ranges::any_of(player.pulled, [](const Pulled& item) {
            // Dates in 2026 lie near 46,000 days. A begin marker beyond a million is no real time
            // but the sign for the end of the recordings.
            return item.transaction == 2 && item.item.codingType == kSegmentBegin && item.item.deviceTime > 1e6;
        });
    }));
    quietFor(1500ms);
    EXPECT_TRUE(stream->Info().open);
    // One request in the whole test shows that the stream was not closed and quietly opened again,
    // neither in the pause nor at the end.
    EXPECT_EQ(m_recorder.Paths("playBack.cgi?action=getStream").size(), 1u);
}

TEST_F(Replay, AStreamWhoseHostStopsPullingStaysOpenPastTheLimitAndPlaysOnWithoutAGap)
{
    g_durations.streamSilence = 500ms;
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 20s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    const auto stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0, 1);
    // The recorder sends flat out: the queue fills at once, and then nothing is read until the host pulls again.
    rig::PumpFor(1500ms);
    // Silence counts against the recorder only while the plug-in reads. Here the plug-in has
    // stopped reading because its queue is full, so the limit must not close the stream.
    EXPECT_TRUE(stream->Info().open);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 300; }));
    EXPECT_TRUE(stream->Info().open);
    EXPECT_EQ(m_recorder.Paths("playBack.cgi?action=getStream").size(), 1u);
    // The 300 pictures cover both what was queued and what came after reading went on; a gap
    // between the two would show here.
    ExpectPlayedFrom(player.Pictures(1), kStart + 20s);
}

TEST_F(Replay, AStreamPositionedWithoutARateRestsPastTheLimitAndPlaysOnOnceGivenOne)
{
    g_durations.streamSilence = 500ms;
    Player player(m_database.Get(), m_controller.Get(), 0);
    // With rate 0 the stream is started and positioned, but the request carries speed 0 and asks
    // for no movement.
    player.Start(pmeComplete, 0);
    player.Seek(kStart + 20s, 1);
    player.Pull();
    // Speed 0 holds the recorder still, as a pause does.
    ASSERT_TRUE(m_recorder.WaitForRequest("&speed=0&"));
    const auto stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0, 1);
    for (const auto end = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < end;)
        if (player.Pull() == 0)
            Sleep(10);
    EXPECT_TRUE(stream->Info().open);

    // The rate alone sets it going, on the stream that is already open and from the position
    // already given.
    rig::Require(player.video->put_PlaybackRate(100));
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    EXPECT_EQ(m_recorder.Paths("playBack.cgi?action=getStream").size(), 1u);
}

TEST_F(Replay, AStreamThatFailsBeforeItsFirstFrameIsOpenedOrPositionedAgain)
{
    SetLogLevel(LOG_WARNING);
    // Shortens the wait for the rest of a packet, which the stalled stream below would otherwise
    // use up in full.
    g_durations.packetStall = 300ms;
    const std::pair<const char*, rig::Fault> faults[] = {
        {"playBack.cgi?action=getStream", rig::Fault::Refuse()},
        {"playBack.cgi?action=getStream", rig::Fault::StallMidway()},
        {"playBack.cgi?action=getStream", rig::Fault::CutShort()},
        {"playBack.cgi?action=control", rig::Fault::Garbage()},
    };
    // The transaction number also counts the rounds: round 1 seeks to 100.52 seconds, round 4 to
    // 400.52. Each round has a new player, so no stream is left over from the fault before.
    for (uint64_t transaction = 1; const auto& [request, fault] : faults)
    {
        SCOPED_TRACE(request + std::to_string(transaction));
        Player player(m_database.Get(), m_controller.Get(), 0);
        m_recorder.Fail(request, fault, 1);
        player.Start();
        const FrameTime position = kStart + transaction * 100s + 520ms;
        player.Seek(position, transaction);
        ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(transaction).size() >= 10; }));
        ExpectPlayedFrom(player.Pictures(transaction), position);
        // One fault more per round shows that it really struck and that the pictures came from a
        // second attempt.
        EXPECT_EQ(m_recorder.FaultsApplied(), static_cast<int>(transaction));
        ++transaction;
    }
    // Both streams broke off inside their first packet, the bounds of the recording, after its header.
    EXPECT_NE(LogText().find("\tRead extend video header error: read len=-1. expect len=24.\r\n"), std::string::npos);
}

TEST_F(Replay, BackwardsTheRecorderSendsKeyFramesGroupByGroup)
{
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kStart + 60s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));

    rig::Require(player.video->put_PlaybackRate(-200));
    player.Pull();
    ASSERT_TRUE(m_recorder.WaitForRequest("cmd=play&speed=-2&iframe=1"));
    // The forward frames that were on their way come first, as many as the queues held; then the backward request's
    // bounds, and enough of its pictures after them.
    std::vector<std::pair<bool, FrameTime>> bounds;
    // The list below is built anew from everything pulled on each look, so this index stays right
    // as items are added.
    size_t lastBound = 0;
    ASSERT_TRUE(player.PullUntil([&] {
        bounds.clear();
        for (size_t i = 0; i < player.pulled.size(); ++i)
        {
            const Pulled& item = player.pulled[i];
            if (item.item.codingType != kSegmentBegin && item.item.codingType != kSegmentEnd)
                continue;
            bounds.emplace_back(item.item.codingType == kSegmentBegin, item.Time());
            if (bounds.size() == 4)
                lastBound = i;
        }
        // Sixty items behind the fourth bound leave the last twenty, which are examined below,
        // well inside the backward part.
        return bounds.size() >= 4 && player.pulled.size() >= lastBound + 60;
    }));

    // Each request begins with the bounds of the recording that it plays in; backwards its end comes first.
    const rig::FrameTime start = kStart;
    const rig::FrameTime end = kStart + 1h;
    // The first pair belongs to the forward request, the second to the backward one. There the
    // marker of the end carries the recording's start and the marker of the beginning carries its
    // end.
    EXPECT_THAT(std::vector(bounds.begin(), bounds.begin() + 4),
                testing::ElementsAre(std::pair(true, start), std::pair(false, end), std::pair(false, start),
                                     std::pair(true, end)));

    // Once the frames that were on their way have gone, each picture is a key frame a group before the last.
    std::vector<Pulled> backwards(player.pulled.end() - 20, player.pulled.end());
    // The last twenty items may include records and other items between the pictures, so at least
    // ten pictures are asked for, not twenty.
    std::erase_if(backwards, [](const Pulled& item) { return !item.IsPicture(); });
    ASSERT_GE(backwards.size(), 10u);
    for (size_t i = 0; i < backwards.size(); ++i)
    {
        EXPECT_TRUE(backwards[i].IsKeyFrame());
        EXPECT_EQ(backwards[i].flags, 1) << "fast";
        if (i > 0)
        {
            // The distance is a whole group of pictures, which shows that no group was skipped or
            // repeated on the way back.
            EXPECT_EQ(backwards[i].Time(), backwards[i - 1].Time() - rig::kPicturesPerGroup * rig::kFrameInterval);
        }
    }
}

TEST_F(Replay, MetadataAndSoundComeOnTheirOwnStreamsOfTheGroup)
{
    m_recorder.Configure([](rig::RecorderOptions& options) { options.media.audio = rig::Codec::MuLaw; });
    Player player(m_database.Get(), m_controller.Get(), 0);
    const auto metadata = Query<IOpenReplayStream>(Read(player.dataStream, &IOpenDataStream3::GetStream, 2L).Get());
    const auto audioStream = Read(player.session, &IMediaSession::GetAudioStream);
    const auto audio = Query<IOpenReplayStream>(Read(audioStream, &IOpenDataStream3::GetStream, 0L).Get());
    // Neither stream is moved itself. Their items must still come under transaction 3, the number
    // given to the video stream's seek.
    for (const auto& stream : {metadata, audio})
    {
        rig::Require(stream->StartStreaming());
        rig::Require(stream->put_PlaybackMode(pmeComplete));
    }
    player.Start();
    player.Seek(kStart + 70s, 3);

    std::vector<rig::MediaItem> records;
    std::vector<rig::MediaItem> sounds;
    const auto pull = [](const ComPtr<IOpenReplayStream>& stream, std::vector<rig::MediaItem>& into) {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        uint64_t transaction = 0;
        rig::Require(stream->Next(50, &items, &flags, &transaction));
        for (const rig::MediaItem& item : rig::ReadItems(items.Get()))
            if (item.hasPayload && transaction == 3)
                into.push_back(item);
    };
    ASSERT_TRUE(player.PullUntil([&] {
        pull(metadata, records);
        pull(audio, sounds);
        return records.size() >= 3 && sounds.size() >= 10;
    }));

    // A record goes with each key frame, and sound with each picture played forwards.
    EXPECT_EQ(TimeOf(records[0].deviceTime), rig::KeyFrameTime(kStart + 70s));
    // Successive records lie one group apart, while successive sounds lie one frame apart.
    EXPECT_EQ(TimeOf(records[1].deviceTime) - TimeOf(records[0].deviceTime),
              rig::kPicturesPerGroup * rig::kFrameInterval);
    EXPECT_EQ(rig::ParseMetadata(records[0].payload).cameraName, "Camera 1");
    EXPECT_EQ(TimeOf(sounds[0].deviceTime), rig::KeyFrameTime(kStart + 70s));
    EXPECT_EQ(TimeOf(sounds[1].deviceTime) - TimeOf(sounds[0].deviceTime), rig::kFrameInterval);
}

TEST_F(Replay, WithLimitedBandwidthTheChannelsShareItInKeyFrames)
{
    m_recorder.Configure([](rig::RecorderOptions& options) { options.bandwidthLimited = true; });
    // The old connection was made without the limit. Both objects are dropped and a new connection
    // is made, so that the limit is known when the players open.
    m_proxy.Reset();
    m_database.Reset();
    Connect();
    m_database = Read(m_proxy, &IDeviceProxy::get_MediaDatabase);
    Player first(m_database.Get(), m_controller.Get(), 0);
    Player second(m_database.Get(), m_controller.Get(), 1);
    first.Start();
    second.Start();
    first.Seek(kStart + 80s, 5);
    second.Seek(kStart + 80s, 5);
    ASSERT_TRUE(first.PullUntil([&] { return first.Pictures(5).size() >= 5; }));
    // Two channels at rate 100 share the bandwidth at speed 4 with key frames. The 2 asks for this
    // request twice, once for each channel.
    EXPECT_TRUE(m_recorder.WaitForRequest("speed=4&iframe=1", 2)) << "two channels in play";
    // This bit stands in the item's own flags, beside the picture bits, and not in those of the
    // batch.
    EXPECT_EQ(first.Pictures(5).front().item.flags & 0x10000, 0x10000u) << "marked";

    // Another playback controller is another group, with its own playback streams.
    Player apart(m_database.Get(), rig::MakePlaybackController().Get(), 0);
    apart.Start();
    apart.Seek(kStart + 90s, 1);
    ASSERT_TRUE(apart.PullUntil([&] { return apart.Pictures(1).size() >= 5; }));
    EXPECT_EQ(m_recorder.WaitForStream(rig::StreamType::Playback, 0, 2)->Info().channel, 0);
    // In a group with one channel the speed stays at 1, though key frames are still asked for. Had
    // the two other channels been counted, the speed would be higher.
    EXPECT_EQ(m_recorder.Paths("speed=1&iframe=1").size(), 1u) << "one channel in its group";
}

class ReplayEastOfUtc : public Replay
{
protected:
    static rig::RecorderOptions EastOptions()
    {
        rig::RecorderOptions options = Options();
        // Two hours ahead of UTC with daylight saving on, so that summer time and standard time
        // give different texts.
        options.utcOffset = 2h;
        options.daylightSaving.enabled = true;
        return options;
    }

    ReplayEastOfUtc() : Replay(EastOptions()) {}
};

TEST_F(ReplayEastOfUtc, RequestsNameTheRecordersStandardTimeAlsoInSummer)
{
    constexpr rig::UtcTime kSummer{std::chrono::sys_days{std::chrono::July / 1 / 2026} + 10h};
    m_recorder.AddRecordings({{.channel = 0, .start = kSummer, .end = kSummer + 1h}});
    Player player(m_database.Get(), m_controller.Get(), 0);
    player.Start();
    player.Seek(kSummer + 20s + 250ms, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    ExpectPlayedFrom(player.Pictures(1), kSummer + 20s + 250ms);
    // 10:00:20 UTC is 12:00:20 in standard time; with the hour of daylight saving it would be
    // 13:00:20. The opening request drops the 250 ms and ends a day later, and the control request
    // keeps them.
    EXPECT_THAT(m_recorder.Paths("action=getStream"),
                testing::ElementsAre(testing::HasSubstr(
                    "channel=1&subtype=0&startTime=2026-07-01%2012:00:20&endTime=2026-07-02%2012:00:20&session=")));
    EXPECT_THAT(m_recorder.Paths("action=control"),
                testing::ElementsAre(testing::HasSubstr("seekTime=2026-07-01%2012:00:20.250&speed=1&iframe=0")));
}

TEST_F(Replay, EachChannelReportsTheCodingOfItsOwnPictures)
{
    m_recorder.Configure([](rig::RecorderOptions& options) {
        // Channel 1 gets its own coding and picture size; channel 0 keeps the general settings.
        options.channelMedia[1] = {.video = rig::Codec::H265, .syntheticSize = 256};
    });
    Player h265(m_database.Get(), m_controller.Get(), 1);
    Player h264(m_database.Get(), m_controller.Get(), 0);
    h265.Start();
    h264.Start();
    h265.Seek(kStart + 100s, 1);
    h264.Seek(kStart + 100s, 1);
    ASSERT_TRUE(h265.PullUntil([&] { return h265.Pictures(1).size() >= 5; }));
    ASSERT_TRUE(h264.PullUntil([&] { return h264.Pictures(1).size() >= 5; }));
    // The pulls alternate so that a coding kept for the group as a whole would show the other
    // channel's value.
    for (int round = 0; round < 3; ++round)
    {
        h265.Pull();
        EXPECT_EQ(Read(h265.dataStream, &IDataStream::get_Coding), ceH265);
        h264.Pull();
        EXPECT_EQ(Read(h264.dataStream, &IDataStream::get_Coding), ceH264);
    }
}

TEST_F(Replay, ATrackThatTheSearchFindsPlaysBack)
{
    ComPtr<ISearchSession> search;
    rig::Require(m_database->CreateSearchSession(steTrack, &search));
    rig::EventSink events(search, __uuidof(_ISearchSessionEvents));
    rig::Require(search->Start(0));
    constexpr DISPID kTrackAvailable = 4;
    // The recorder has two channels with recordings, so two tracks are waited for before the
    // second is taken.
    ASSERT_TRUE(events.WaitFor(kTrackAvailable, 2));
    const auto track = events.Events(kTrackAvailable)[1].Object<ITrack>(1);
    ASSERT_EQ(Read(track, &ITrack::get_TrackID), 1);

    // Uses the session that the track makes instead of one from the database, and then runs the
    // same steps as for a channel.
    Player player(Read(track, &ITrack::GetMediaSession, m_controller.Get()));
    EXPECT_EQ(Read(player.video, &IOpenReplayStream::get_PlaybackController).Get(), m_controller.Get());
    player.Start();
    player.Seek(kStart + 110s, 1);
    ASSERT_TRUE(player.PullUntil([&] { return player.Pictures(1).size() >= 5; }));
    // The track with id 1 must play channel 1, which the stamps in the pictures confirm.
    ExpectPlayedFrom(player.Pictures(1), kStart + 110s, 1);
}
