#include "rig/host/MediaFile.h"
#include "runtime/time/DateTime.h"
#include "tests/support/RecorderTest.h"

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using rig::Read;
using testing::ElementsAre;

namespace
{
constexpr DISPID kRecordingProgress = 1;
constexpr DISPID kEstimationProgress = 2;
constexpr DISPID kSizeEstimation = 3;

DATE DateOf(rig::FrameTime time)
{
    return UnixMillisecondsToDate(time.time_since_epoch().count());
}

rig::FrameTime Minute(rig::FrameTime now)
{
    return std::chrono::floor<std::chrono::minutes>(now);
}

class ArchiveWriter : public RecorderTest
{
protected:
    explicit ArchiveWriter(rig::RecorderOptions options = Options()) : RecorderTest(std::move(options))
    {
        std::filesystem::remove(m_file);
    }

    ~ArchiveWriter() override
    {
        rig::Control().FailSampleWrites(-1);
        std::filesystem::remove(m_file);
    }

    static rig::RecorderOptions Options()
    {
        rig::RecorderOptions options;
        options.channelMedia[0] = {.audio = rig::Codec::ALaw};
        options.channelMedia[2] = {.video = rig::Codec::H265, .audio = rig::Codec::MuLaw};
        return options;
    }

    /// Recordings on every channel from an hour ago to 50 minutes ago.
    void Record()
    {
        const rig::FrameTime start = Minute(m_recorder.Now()) - 60min;
        std::vector<rig::Recording> recordings;
        recordings.reserve(4);
        for (int channel = 0; channel < 4; ++channel)
            recordings.push_back({.channel = channel,
                                  .start = std::chrono::floor<std::chrono::seconds>(start),
                                  .end = std::chrono::floor<std::chrono::seconds>(start + 10min)});
        m_recorder.AddRecordings(recordings);
        m_windowStart = start + 5min + 520ms; // inside a group of pictures
        m_windowEnd = m_windowStart + 3s;
    }

    /// Connects with a window of a minute that the recorder plays in real time, so that an export is still under way
    /// when the test acts on it.
    void ConnectForALongExport()
    {
        m_recorder.Configure([](rig::RecorderOptions& options) { options.playback.pace = rig::Pace::RealTime; });
        Record();
        m_windowEnd = m_windowStart + 60s;
        Connect();
    }

    ComPtr<IArchiveWriter> MakeWriter(ArchiveWriterModeEnum mode, std::initializer_list<long> tracks)
    {
        ComPtr<IArchiveWriter> writer = Read(Query<ITamrixControl>(m_proxy.Get()), &ITamrixControl::GetArchiveWriter);
        EXPECT_EQ(writer->put_Mode(mode), S_OK);
        for (const long track : tracks)
            EXPECT_EQ(writer->AddTrack(track), S_OK);
        EXPECT_EQ(writer->put_StartTime(DateOf(m_windowStart)), S_OK);
        EXPECT_EQ(writer->put_EndTime(DateOf(m_windowEnd)), S_OK);
        EXPECT_EQ(writer->put_Filename(_bstr_t(m_file.c_str())), S_OK);
        return writer;
    }

    [[nodiscard]] static bool WaitForStatus(const ComPtr<IArchiveWriter>& writer, ArchiveWriterStatusEnum status)
    {
        return rig::PumpUntil([&] { return Read(writer, &IArchiveWriter::get_Status) == status; });
    }

    /// The status in which the writer's job ends; initialized when it does not end.
    [[nodiscard]] static ArchiveWriterStatusEnum WaitForEnd(const ComPtr<IArchiveWriter>& writer)
    {
        ArchiveWriterStatusEnum status = awsInitialized;
        (void)rig::PumpUntil([&] {
            status = Read(writer, &IArchiveWriter::get_Status);
            return status != awsInitialized && status != awsEstimating && status != awsRecording;
        });
        return status;
    }

    rig::MediaFileContent File() const
    {
        const std::optional<rig::MediaFileContent> content = rig::ReadMediaFile(m_file.wstring());
        if (!content)
            throw std::runtime_error("no export file");
        return *content;
    }

    /// The groups of pictures of one stream, in the order of the file.
    static std::vector<rig::ExportGop> Gops(const rig::MediaFileContent& content, long stream)
    {
        std::vector<rig::ExportGop> gops;
        for (const rig::MediaFileSample& sample : content.samples)
            if (sample.stream == stream)
                gops.push_back(rig::ReadExportGop(sample.payload));
        return gops;
    }

    static std::vector<rig::Bytes> Pictures(const std::vector<rig::ExportGop>& gops)
    {
        std::vector<rig::Bytes> pictures;
        for (const rig::ExportGop& gop : gops)
            for (const rig::ExportUnit& unit : gop.units)
                if (unit.type == 8)
                    pictures.push_back(rig::PictureOf(unit));
        return pictures;
    }

    /// What the recorder sent from its first key frame on, before the window's end.
    std::vector<rig::Bytes> SentPictures(const rig::RecorderStreamPtr& stream) const
    {
        std::vector<rig::Bytes> pictures;
        for (const rig::Frame& frame : stream->Sent(rig::FrameType::Video))
            if ((frame.IsKeyFrame() || !pictures.empty()) && frame.time < m_windowEnd)
                pictures.push_back(frame.payload);
        return pictures;
    }

    static std::filesystem::path FileOfTest()
    {
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ranges::replace(name, '/', '-');
        return std::filesystem::temp_directory_path() / ("export-" + name + ".rig");
    }

    const std::filesystem::path m_file = FileOfTest();
    rig::FrameTime m_windowStart;
    rig::FrameTime m_windowEnd;
};

TEST_F(ArchiveWriter, ExportsEveryFrameOfTheWindowOnEveryChannelWithItsSound)
{
    Record();
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0, 2});
    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    ASSERT_EQ(writer->StartRecording(), S_OK);
    ASSERT_TRUE(events.WaitFor(kRecordingProgress, [](const rig::FiredEvent& e) { return e.Number(1) == 100; }));
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Status), awsCompleted);

    const rig::MediaFileContent file = File();
    EXPECT_TRUE(file.stopped);
    ASSERT_EQ(file.streams.size(), 2u);
    EXPECT_EQ(file.streams[1].index, 2);
    EXPECT_EQ(file.streams[1].name, L"Camera 3");
    EXPECT_EQ(file.streams[1].description, L"127.0.0.1");
    for (const long channel : {0L, 2L})
    {
        SCOPED_TRACE(channel);
        const std::vector<rig::ExportGop> gops = Gops(file, channel);
        ASSERT_FALSE(gops.empty());
        EXPECT_EQ(gops[0].recorderName, u"Gatehouse");
        EXPECT_EQ(gops[0].channel, channel);
        EXPECT_EQ(gops[0].units[0].type, 8);
        // The recorder is asked from the start's whole second on, and begins at a key frame.
        const rig::FrameTime asked = rig::KeyFrameTime(std::chrono::floor<std::chrono::seconds>(m_windowStart));
        std::vector<rig::Bytes> source;
        for (const rig::Frame& frame : m_recorder.RecordedVideo(static_cast<int>(channel), asked, m_windowEnd))
            source.push_back(frame.payload);
        EXPECT_EQ(source.size(), 88u);
        const auto first = std::ranges::find(file.samples, channel, &rig::MediaFileSample::stream);
        constexpr std::int64_t k2000 = 946'684'800'000;
        EXPECT_EQ(first->timestamp, (asked.time_since_epoch().count() - k2000) * 10'000) << "its first picture's time";
        EXPECT_THAT(first->flags, ElementsAre(0, -1, -1));
        EXPECT_TRUE(Pictures(gops) == source) << "exported " << Pictures(gops).size() << " of " << source.size();
        const std::vector<rig::Bytes> sent = SentPictures(m_recorder.WaitForStream(rig::StreamType::Playback, channel));

        size_t sounds = 0;
        for (const rig::ExportGop& gop : gops)
            for (const rig::ExportUnit& unit : gop.units)
                if (unit.type == 12)
                    sounds += rig::SoundOf(unit).size() == 320;
        EXPECT_EQ(sounds, sent.size()) << "each picture is followed by its sound";
    }
    std::vector<long> progress = events.Numbers(kRecordingProgress, 1);
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_GT(progress.size(), 10u);
    EXPECT_THAT(m_recorder.Paths("playBack.cgi?action=control"),
                testing::Each(testing::HasSubstr("&cmd=play&speed=4&iframe=0")));
}

/// What is done to an export while it runs, and what it then ends as.
struct Interruption
{
    const char* name;
    std::function<void(ArchiveWriter&, const ComPtr<IArchiveWriter>&)> act;
    ArchiveWriterStatusEnum status;
    bool fileKept;
    const char* logged = nullptr;
};

class ArchiveWriterInterrupted : public ArchiveWriter, public testing::WithParamInterface<Interruption>
{
public:
    void Stall() { m_recorder.Fail("getOutState", rig::Fault::Stall()); }
    void Break() { m_recorder.WaitForStream(rig::StreamType::Playback, 2)->Reset(); }
    void End()
    {
        for (const int channel : {1, 2})
            m_recorder.WaitForStream(rig::StreamType::Playback, channel)->End();
    }
};

TEST_P(ArchiveWriterInterrupted, EndsWithItsStatusAndKeepsOrDeletesTheFile)
{
    g_durations.alarmOutTimeout = 400ms;
    ConnectForALongExport();
    const auto writer = MakeWriter(awmPlayback, {1, 2});
    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    ASSERT_EQ(writer->StartRecording(), S_OK);
    const auto stream = m_recorder.WaitForStream(rig::StreamType::Playback, 1);
    ASSERT_TRUE(stream->WaitForPictures(18));
    // What the recorder has sent may still be on its way, and an export that has written no frame keeps no file.
    ASSERT_TRUE(events.WaitFor(kRecordingProgress, [](const rig::FiredEvent& e) { return e.Number(1) > 0; }));

    GetParam().act(*this, writer);
    // The first status after recording is the last, and the file is finished or gone by then.
    ASSERT_EQ(WaitForEnd(writer), GetParam().status);
    EXPECT_EQ(std::filesystem::exists(m_file), GetParam().fileKept);
    const rig::MediaFileContent file = GetParam().fileKept ? File() : rig::MediaFileContent{};
    ASSERT_TRUE(events.WaitFor(kRecordingProgress, [](const rig::FiredEvent& e) { return e.Number(1) == 100; }));
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Status), GetParam().status);
    if (GetParam().logged)
    {
        EXPECT_THAT(LogText(), testing::HasSubstr(GetParam().logged));
    }
    if (!GetParam().fileKept)
        return;
    EXPECT_TRUE(file.stopped);
    const std::vector<rig::Bytes> exported = Pictures(Gops(file, 1));
    const std::vector<rig::Bytes> sent = SentPictures(stream);
    ASSERT_GE(exported.size(), 12u) << "the group that was open is written too";
    ASSERT_LE(exported.size(), sent.size());
    EXPECT_TRUE(std::equal(exported.begin(), exported.end(), sent.begin()));
    if (GetParam().status == awsCompleted)
    {
        EXPECT_EQ(exported.size(), sent.size()) << "a stream that ended between packets is written whole";
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ArchiveWriterInterrupted,
    testing::Values(Interruption{"Cancel", [](auto&, const auto& writer) { EXPECT_EQ(writer->Cancel(), S_OK); },
                                 awsCancelled, true},
                    Interruption{"LostConnection",
                                 [](auto& test, const auto&) { static_cast<ArchiveWriterInterrupted&>(test).Stall(); },
                                 awsConnectionLost, false},
                    Interruption{"FailingWriter", [](auto&, const auto&) { rig::Control().FailSampleWrites(0); },
                                 awsFailure, false},
                    Interruption{"CancelWithAFailingWriter",
                                 [](auto&, const auto& writer) {
                                     rig::Control().FailSampleWrites(0);
                                     EXPECT_EQ(writer->Cancel(), S_OK);
                                 },
                                 awsFailure, false},
                    Interruption{"EndedBetweenPackets",
                                 [](auto& test, const auto&) { static_cast<ArchiveWriterInterrupted&>(test).End(); },
                                 awsCompleted, true,
                                 "ArchiveWriter: Too many errors encountered while searching for header packet. Quit "
                                 "streaming for now..."},
                    Interruption{"BrokenStream",
                                 [](auto& test, const auto&) { static_cast<ArchiveWriterInterrupted&>(test).Break(); },
                                 awsFailure, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveWriter, LeavesOutAndLogsSoundWhosePayloadFailsItsChecksum)
{
    ConnectForALongExport();
    const auto writer = MakeWriter(awmPlayback, {0});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    const auto stream = m_recorder.WaitForStream(rig::StreamType::Playback, 0);
    ASSERT_TRUE(stream->WaitForPictures(8));

    rig::Packet damaged = rig::Packet::Of({.type = rig::FrameType::Audio,
                                           .sequence = 4242,
                                           .time = m_windowStart + 1s,
                                           .codec = rig::Codec::ALaw,
                                           .payload = rig::Bytes(320, 0x55)});
    damaged.payload[7] ^= 0x10; // after the checksum was taken
    stream->Push(damaged.Encode());
    ASSERT_TRUE(stream->WaitUntilDrained());
    ASSERT_TRUE(WaitForLog("Live stream's checksums are not equal."));
    EXPECT_THAT(LogText(), testing::HasSubstr("Stream type=10, channel=1, sequence=4242."));

    ASSERT_EQ(writer->Cancel(), S_OK);
    ASSERT_EQ(WaitForEnd(writer), awsCancelled);
    // A-law 0x55 is -8, and the flipped 0x45 is -264.
    std::vector<std::int16_t> damagedSound(320, -8);
    damagedSound[7] = -264;
    size_t sounds = 0;
    for (const rig::ExportGop& gop : Gops(File(), 0))
        for (const rig::ExportUnit& unit : gop.units)
            if (unit.type == 12)
            {
                ++sounds;
                EXPECT_NE(rig::SoundOf(unit), damagedSound);
            }
    EXPECT_GT(sounds, 0u) << "the rest of the sound is written";
}

TEST_F(ArchiveWriter, ReleasingTheWriterWhileItRecordsFinishesTheFile)
{
    ConnectForALongExport();
    auto writer = MakeWriter(awmPlayback, {0});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Playback)->WaitForPictures(8));
    // The file as the writer has written it so far, none while it is caught in the middle of a record.
    const auto written = [&]() -> std::optional<rig::MediaFileContent> {
        try
        {
            return rig::ReadMediaFile(m_file.wstring());
        }
        catch (const std::exception&)
        {
            return std::nullopt;
        }
    };
    // Once a group of pictures is in the file, what is let go of is a recording under way, not one yet to begin;
    // a busy machine may take a while to read what the recorder sent.
    ASSERT_TRUE(rig::PumpUntil([&] {
        const auto file = written();
        return file && !file->samples.empty();
    }));
    writer.Reset();

    ASSERT_TRUE(rig::PumpUntil([&] {
        const auto file = written();
        return file && file->stopped;
    }));
    EXPECT_GE(Pictures(Gops(File(), 0)).size(), 1u);
}

TEST_F(ArchiveWriter, AFailedExportDeletesTheFileThatItWroteAndNoOther)
{
    ConnectForALongExport();
    const auto writer = MakeWriter(awmPlayback, {0});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Playback)->WaitForPictures(8));
    std::filesystem::path other = m_file;
    other += ".host";
    std::ofstream(other) << "the host's own";
    ASSERT_EQ(writer->put_Filename(_bstr_t(other.c_str())), S_OK);
    rig::Control().FailSampleWrites(0);

    EXPECT_EQ(WaitForEnd(writer), awsFailure);
    EXPECT_FALSE(std::filesystem::exists(m_file));
    EXPECT_TRUE(std::filesystem::exists(other));
    std::filesystem::remove(other);
}

struct ChannelAnswer
{
    const char* name;
    rig::Fault fault;
    ArchiveWriterStatusEnum status;
    bool fileKept;
    const char* logged = nullptr;
};

class ArchiveWriterAnswered : public ArchiveWriter, public testing::WithParamInterface<ChannelAnswer>
{
};

TEST_P(ArchiveWriterAnswered, AChannelThatHasNothingToPlayIsNoFailureUnlikeARefusalOrABrokenStream)
{
    g_durations.streamSilence = 1s;
    Record();
    m_recorder.Fail("action=getStream&channel=2&", GetParam().fault);
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0, 1});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    EXPECT_EQ(WaitForEnd(writer), GetParam().status);
    EXPECT_EQ(std::filesystem::exists(m_file), GetParam().fileKept);
    if (GetParam().logged)
    {
        EXPECT_THAT(LogText(), testing::HasSubstr(GetParam().logged));
    }
}

INSTANTIATE_TEST_SUITE_P(, ArchiveWriterAnswered,
                         testing::Values(ChannelAnswer{"NotFound", rig::Fault::Reply(404), awsCompleted, true},
                                         ChannelAnswer{"NoStreamId", rig::Fault::Reply(200, ""), awsCompleted, true},
                                         ChannelAnswer{"Forbidden", rig::Fault::Reply(403), awsFailure, false},
                                         ChannelAnswer{"RecorderFault", rig::Fault::Reply(503), awsFailure, false},
                                         ChannelAnswer{"CutInsideAPacket", rig::Fault::CutShort(), awsFailure, false},
                                         ChannelAnswer{"CutInsideAHeader", rig::Fault::CutShort(10), awsFailure, false,
                                                       "Packet header: Read error! recv=-1"},
                                         ChannelAnswer{"StalledInsideAPacket", rig::Fault::StallMidway(), awsFailure,
                                                       false},
                                         ChannelAnswer{"SilentBetweenPackets", rig::Fault::FallSilent(10), awsFailure,
                                                       false, "Stream of channel 2 brought nothing for 1000 ms"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveWriter, LeavesEveryFileOfAWriterThatSplitsItsOutputOrDeletesThemAll)
{
    Record();
    m_windowEnd = m_windowStart + 10s;
    Connect();
    const auto partName = [&](size_t part) { return rig::MediaFilePartName(m_file.wstring(), static_cast<int>(part)); };
    const auto exportWithTinyFiles = [&] {
        // Every group of pictures passes one byte, so each goes into a file of its own.
        const auto writer = MakeWriter(awmPlayback, {0});
        EXPECT_EQ(writer->put_MaxFileSize(1), S_OK);
        EXPECT_EQ(writer->StartRecording(), S_OK);
        return WaitForEnd(writer);
    };

    ASSERT_EQ(exportWithTinyFiles(), awsCompleted);
    std::vector<rig::MediaFileContent> files;
    while (const std::optional<rig::MediaFileContent> file = rig::ReadMediaFile(partName(files.size())))
        files.push_back(*file);
    ASSERT_GE(files.size(), 3u);
    std::vector<rig::Bytes> exported;
    for (const rig::MediaFileContent& file : files)
    {
        EXPECT_TRUE(file.stopped);
        EXPECT_EQ(file.samples.size(), 1u);
        ASSERT_EQ(file.streams.size(), 1u);
        const std::vector<rig::Bytes> pictures = Pictures(Gops(file, 0));
        exported.insert(exported.end(), pictures.begin(), pictures.end());
    }
    EXPECT_TRUE(exported == SentPictures(m_recorder.WaitForStream(rig::StreamType::Playback, 0)));
    for (size_t part = 0; part < files.size(); ++part)
        std::filesystem::remove(partName(part));

    rig::Control().FailSampleWrites(2);
    ASSERT_EQ(exportWithTinyFiles(), awsFailure);
    for (size_t part = 0; part < files.size(); ++part)
        EXPECT_FALSE(std::filesystem::exists(partName(part))) << part;
}

TEST_F(ArchiveWriter, AGroupTooLargeForOneSampleFailsTheExportRatherThanLoseItsPictures)
{
    m_recorder.Configure([](rig::RecorderOptions& options) { options.channelMedia[3] = {.syntheticSize = 5 << 20}; });
    Record();
    m_windowStart = std::chrono::floor<std::chrono::seconds>(m_windowStart);
    m_windowEnd = m_windowStart + 5 * rig::kFrameInterval;
    Connect();
    const auto writer = MakeWriter(awmPlayback, {3});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    EXPECT_EQ(WaitForEnd(writer), awsFailure);
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(ArchiveWriter, DoesOneJobAndRefusesWhatItCannotHold)
{
    Record();
    Connect();
    const auto writer = MakeWriter(awmPlayback, {});
    ArchiveWriterStatusEnum* const noStatus = nullptr;
    EXPECT_EQ(writer->get_Status(noStatus), E_INVALIDARG);
    DATE* const noTime = nullptr;
    EXPECT_EQ(writer->get_StartTime(noTime), E_INVALIDARG);
    EXPECT_EQ(writer->AddTrack(32), E_INVALIDARG);
    EXPECT_EQ(writer->AddTrack(-1), E_INVALIDARG);
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Mode), awmPlayback);
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Filename), m_file.string());

    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    EXPECT_EQ(writer->StartRecording(), S_OK);
    EXPECT_EQ(writer->StartRecording(), E_FAIL) << "before the first was taken";
    ASSERT_TRUE(events.WaitFor(kRecordingProgress, [](const rig::FiredEvent& e) { return e.Number(1) == 100; }));
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Status), awsCompleted);
    EXPECT_FALSE(std::filesystem::exists(m_file)) << "no track, no frame, no file";
    EXPECT_EQ(writer->StartSizeEstimation(), E_FAIL);
    EXPECT_EQ(writer->StartRecording(), E_FAIL);
}

TEST_F(ArchiveWriter, ExportsTheLiveStreamUpToTheEndTime)
{
    Connect();
    m_windowStart = m_recorder.Now() - 1min;
    m_windowEnd = m_recorder.Now() + 1500ms;
    const auto writer = MakeWriter(awmLive, {0});
    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    ASSERT_EQ(writer->StartRecording(), S_OK);
    ASSERT_TRUE(WaitForStatus(writer, awsCompleted));
    const std::vector<rig::ExportGop> gops = Gops(File(), 0);
    ASSERT_FALSE(gops.empty());
    const std::vector<rig::Bytes> sent = SentPictures(m_recorder.WaitForStream(rig::StreamType::Live));
    EXPECT_GT(sent.size(), 20u);
    EXPECT_TRUE(Pictures(gops) == sent);
    EXPECT_THAT(m_recorder.Paths("realmonitor.cgi"), ElementsAre(testing::HasSubstr("channel=1&subtype=0")));
}

TEST_F(ArchiveWriter, ALiveExportEndsItsLengthAfterItsFirstFrame)
{
    g_durations.liveExportLength = 4s;
    m_recorder.Configure([](rig::RecorderOptions& options) { options.live.pace = rig::Pace::FlatOut; });
    Connect();
    m_windowStart = m_recorder.Now() - 1min;
    m_windowEnd = m_recorder.Now() + 1h;
    const auto writer = MakeWriter(awmLive, {1});
    ASSERT_EQ(writer->StartRecording(), S_OK);
    ASSERT_TRUE(WaitForStatus(writer, awsCompleted));
    const std::vector<rig::ExportGop> gops = Gops(File(), 1);
    EXPECT_EQ(Pictures(gops).size(), 100u) << "four seconds of pictures";
}

TEST_F(ArchiveWriter, AnEstimationWhoseSearchFailsFails)
{
    Record();
    m_recorder.Fail("FileFindHelper.cgi?action=startFind", rig::Fault::Refuse());
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0, 1});
    ASSERT_EQ(writer->StartSizeEstimation(), S_OK);
    EXPECT_EQ(WaitForEnd(writer), awsFailure);
}

TEST_F(ArchiveWriter, AWriterOfALostConnectionSaysSoAtOnce)
{
    g_durations.alarmOutTimeout = 400ms;
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0});
    m_recorder.Fail("getOutState", rig::Fault::Stall());
    ASSERT_TRUE(WaitForStatus(writer, awsConnectionLost));
    EXPECT_EQ(writer->StartRecording(), E_FAIL);
}

TEST_F(ArchiveWriter, EstimatesTheSizeOfTheSelectedChannelsInBytes)
{
    const rig::FrameTime start = Minute(m_recorder.Now()) - 60min;
    const auto second = [](rig::FrameTime time) { return std::chrono::floor<std::chrono::seconds>(time); };
    m_recorder.AddRecordings({{.channel = 0, .start = second(start), .end = second(start + 1h), .bytes = 3'600'000},
                              {.channel = 1, .start = second(start), .end = second(start + 1h), .bytes = 3'600'000},
                              {.channel = 3, .start = second(start), .end = second(start + 1h), .bytes = 7'200'000}});
    m_windowStart = start + 30min;
    m_windowEnd = start + 2h;
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0, 3});
    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    ASSERT_EQ(writer->StartSizeEstimation(), S_OK);
    ASSERT_TRUE(events.WaitFor(kSizeEstimation));
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Status), awsCompleted);
    EXPECT_EQ(events.Events(kSizeEstimation)[0].arguments.at(1).ullVal, (1757u + 3515u) * 1024);
    const std::vector<rig::FiredEvent> all = events.Events();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].id, kEstimationProgress);
    EXPECT_EQ(all[all.size() - 2].Number(1), 100);
    EXPECT_EQ(writer->StartRecording(), E_FAIL);
}

TEST_F(ArchiveWriter, LettingGoOfAWriterThatEstimatesStopsItsSearch)
{
    Record();
    m_recorder.Fail("FileFindHelper.cgi?action=startFind", rig::Fault::HoldReply());
    Connect();
    auto writer = MakeWriter(awmPlayback, {0});
    ASSERT_EQ(writer->StartSizeEstimation(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("FileFindHelper.cgi?action=startFind"));
    writer.Reset();
    m_recorder.Release();
    // The fixture then finds every thread and object gone.
}

TEST_F(ArchiveWriter, AnEstimationThatCannotSearchFails)
{
    m_recorder.Configure(
        [](rig::RecorderOptions& options) { options.accounts[0].rights = rig::AllRights({"Record"}); });
    Connect();
    const auto writer = MakeWriter(awmPlayback, {0});
    rig::EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    ASSERT_EQ(writer->StartSizeEstimation(), S_OK);
    ASSERT_TRUE(events.WaitFor(kEstimationProgress, [](const rig::FiredEvent& e) { return e.Number(1) == 100; }));
    EXPECT_EQ(Read(writer, &IArchiveWriter::get_Status), awsFailure);
    EXPECT_EQ(events.Count(kSizeEstimation), 0u);
}
} // namespace
