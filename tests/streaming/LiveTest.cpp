/*
 * Runs live streaming from end to end: a plugin connects to a simulated recorder, and the tests
 * compare what a host's sink received with what the recorder sent. A fixture passes its recorder
 * options up to the base, and the test sets faults and time limits before it connects, attaches
 * its sinks, and only then starts the streams. Sinks collect items under a lock, and waiting pumps
 * messages. The recorder either sends by itself, flat out or in real time, or sends only what a
 * test pushes. Its record of requests and open streams shows whether a channel was opened, shared,
 * closed or opened again.
 */
#include "streaming/LogicalTypes.h"
#include "streaming/StreamItem.h"
#include "tests/support/RecorderTest.h"

#include <mutex>
#include <regex>
#include <thread>

using rig::Read;
using namespace std::chrono_literals;

namespace
{

using Bytes = std::vector<std::uint8_t>;

/// The payload with its start codes back in place of the unit lengths, as it left the recorder.
Bytes WithStartCodes(Bytes payload)
{
    // Each unit begins with its length in four bytes, high byte first. For 00 00 00 05 the prefix
    // becomes 00 00 00 01 and the position moves on by 9. A length that points past the end just
    // ends the loop, and fewer than four bytes at the end stay as they are.
    for (std::size_t at = 0; at + 4 <= payload.size();)
    {
        // The length must be read before the prefix is overwritten below. The top byte is widened
        // first, since a value from 0x80 up shifted by 24 would not fit an int.
        const std::size_t length =
            std::size_t(payload[at]) << 24 | payload[at + 1] << 16 | payload[at + 2] << 8 | payload[at + 3];
        payload[at] = payload[at + 1] = payload[at + 2] = 0;
        payload[at + 3] = 1;
        at += 4 + length;
    }
    return payload;
}

/// What a host's sink has received from one live stream.
class Received
{
public:
    // The callback captures this, so the object has to stay where it was built; its mutex already
    // rules out copying and moving.
    template <class Pointer>
    explicit Received(const Pointer& stream, std::function<void(IUnknown*)> inside = {})
        : m_sink(stream, [this, inside](IUnknown* sender, IOpenStreamItems* items) {
              {
                  const std::scoped_lock lock(m_mutex);
                  for (rig::MediaItem& item : rig::ReadItems(items))
                      m_items.push_back(std::move(item));
              }
              // Called after the lock is released, because it may stop and restart the stream or
              // come back to this object, and a std::mutex cannot be locked twice by one thread.
              if (inside)
                  inside(sender);
          })
    {
    }

    // Gives a copy taken under the lock, so a test can examine it while further items arrive. Two
    // calls may return different lengths.
    std::vector<rig::MediaItem> Items() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_items;
    }

    size_t Count() const { return Items().size(); }

    // More items than asked for also satisfy the wait. A test that needs an exact number must
    // compare the count afterwards.
    [[nodiscard]] bool WaitFor(size_t count) const
    {
        return rig::PumpUntil([&] { return Count() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<rig::MediaItem> m_items;
    // Declared last on purpose: it is built after the mutex and the list that its callback uses,
    // and destroyed before them.
    rig::LiveSink m_sink;
};

rig::RecorderOptions FlatOut(int pictures)
{
    rig::RecorderOptions options;
    options.live.pace = rig::Pace::FlatOut;
    options.live.pictureLimit = pictures;
    // Only the second channel is set to H265. The first keeps the default, which the tests read as
    // H264, so mixing up the channels shows.
    options.channelMedia[1] = {.video = rig::Codec::H265};
    return options;
}

// Nothing is connected until the test calls Connect, which leaves room to set faults, time limits
// and the log level first. Derived fixtures differ mainly in the options they hand up.
class Live : public RecorderTest
{
protected:
    explicit Live(rig::RecorderOptions options = FlatOut(30)) : RecorderTest(std::move(options)) {}

    ComPtr<IDataStream> VideoData(long channel) const { return Read(VideoInput(channel), &IVideoInput::get_Stream); }

    // By COM's rule the returned pointer carries a reference that the caller owns, so it goes into
    // Adopt before it is queried. Index 0 of video data is the picture stream and index 1 its
    // metadata.
    static ComPtr<IOpenLiveStream2> StreamOf(const ComPtr<IDataStream>& data, long index)
    {
        IUnknown* stream = nullptr;
        rig::Require(Query<IOpenDataStream3>(data.Get())->GetStream(index, &stream), "GetStream");
        return Query<IOpenLiveStream2>(Adopt(stream).Get());
    }

    ComPtr<IOpenLiveStream2> VideoStream(long channel, long index = 0) const
    {
        return StreamOf(VideoData(channel), index);
    }

    /// The recorder's pictures of the channel's first live stream, as many as were received.
    std::vector<rig::Frame> SentPictures(int channel, int number = 1) const
    {
        // The number counts the channel's streams from 1: when the plugin opens a channel again,
        // the new stream is number 2.
        return m_recorder.WaitForStream(rig::StreamType::Live, channel, number)->Sent(rig::FrameType::Video);
    }
};

void ExpectSamePictures(const std::vector<rig::MediaItem>& received, const std::vector<rig::Frame>& sent)
{
    // The recorder may have sent more than has arrived yet, so fewer items are allowed. Comparing
    // index by index still finds a gap or a swap. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_LE(received.size(), sent.size());
    for (size_t index = 0; index < received.size(); ++index)
    {
        EXPECT_EQ(WithStartCodes(received[index].payload), sent[index].payload) << index;
        // An item's flag is 1 for a key frame and 2 for a picture that depends on earlier ones.
        EXPECT_EQ(received[index].flags, sent[index].IsKeyFrame() ? 1u : 2u) << index;
    }
}

} // namespace

TEST_F(Live, DeliversEveryPictureOfBothCodingsAsTheRecorderSentIt)
{
    Connect();
    const auto h264 = VideoData(0);
    const auto h265 = VideoData(1);
    EXPECT_EQ(Read(h264, &IDataStream::get_Coding), ceH264);
    // The sinks come before the starts: a recorder that sends flat out would otherwise have
    // pictures on their way before anyone collects them.
    Received first(StreamOf(h264, 0));
    Received second(StreamOf(h265, 0));
    ASSERT_EQ(StreamOf(h264, 0)->StartStreaming(), S_OK);
    ASSERT_EQ(StreamOf(h265, 0)->StartStreaming(), S_OK);
    ASSERT_TRUE(first.WaitFor(30));
    ASSERT_TRUE(second.WaitFor(30));

    const auto h264Items = first.Items();
    const auto h265Items = second.Items();
    ExpectSamePictures(h264Items, SentPictures(0));
    ExpectSamePictures(h265Items, SentPictures(1));
    // The picture limit of FlatOut(30). The wait above accepts more and the comparison accepts
    // fewer, so the exact number is checked here.
    EXPECT_EQ(h264Items.size(), 30u);
    EXPECT_EQ(h264Items[0].codingType, coding::kH264);
    EXPECT_EQ(h265Items[0].codingType, coding::kH265);
    EXPECT_EQ(h264Items[0].flags, 1u);
    // NaN is unequal even to itself, so an equality check could not test for it.
    EXPECT_TRUE(std::isnan(h264Items[0].arrivalTime));
    // Each channel tells its own coding, whichever sent last.
    EXPECT_EQ(Read(h264, &IDataStream::get_Coding), ceH264);
    EXPECT_EQ(Read(h265, &IDataStream::get_Coding), ceH265);
    EXPECT_EQ(Read(StreamOf(h264, 0), &IOpenLiveStream2::get_StreamURL), "URL");
    // One request for each channel, although the streams were fetched several times: fetching
    // gives the same object and opens nothing.
    EXPECT_EQ(m_recorder.Paths("realmonitor").size(), 2u);
    EXPECT_NE(m_recorder.Paths("realmonitor")[0].find("subtype=0"), std::string::npos);
}

TEST_F(Live, InputsHandTheHostItsOwnWrapperWithTheLiveTimingSet)
{
    Connect();
    const auto input = VideoInput(0);
    const auto stream = Read(input, &IVideoInput::get_Stream);
    // A second read returns the same object, and CreateStream makes no further one: an input has
    // one data stream for its lifetime in this test.
    EXPECT_EQ(Read(input, &IVideoInput::get_Stream), stream);
    IDataStream* again = nullptr;
    EXPECT_EQ(input->CreateStream(&again), E_FAIL);
    // What the input returns is the host's object around the plugin's stream. The test asks it
    // both for the timing that was set and for the stream inside.
    const auto content = Query<rig::ILiveDataStreamContent>(stream.Get());
    EXPECT_EQ(content->TimingValue(), 4000);
    EXPECT_EQ(rig::Read(content->WrappedStream(), &IDataStream::get_MediaType), mteVideo);

    const auto audio = Query<rig::ILiveDataStreamContent>(Read(AudioInput(0), &IAudioInput::get_Stream).Get());
    EXPECT_EQ(audio->TimingValue(), 4000);
    EXPECT_EQ(rig::Read(audio->WrappedStream(), &IDataStream::get_MediaType), mteAudio);
}

TEST_F(Live, AccompaniesEachPictureWithMetadataAndKeepsTheChannelWhileEitherStreams)
{
    Connect();
    const auto data = VideoData(0);
    const auto video = StreamOf(data, 0);
    const auto metadata = StreamOf(data, 1);
    EXPECT_EQ(StreamOf(data, 1), metadata);
    EXPECT_EQ(Read(video, &IOpenLiveStream2::get_LogicalType), logical::kVideo);
    EXPECT_EQ(Read(metadata, &IOpenLiveStream2::get_LogicalType), logical::kMetadata);
    IUnknown* none = nullptr;
    // Video data has two streams, 0 and 1. Asking for one past the end succeeds and gives null.
    EXPECT_EQ(Query<IOpenDataStream3>(data.Get())->GetStream(2, &none), S_OK);
    EXPECT_EQ(none, nullptr);

    Received pictures(video);
    Received records(metadata);
    // A stop without a start must not be counted as minus one, or the start that follows would
    // only bring the count back to zero and no records would come.
    ASSERT_EQ(metadata->StopStreaming(), S_OK); // changes nothing
    ASSERT_EQ(metadata->StartStreaming(), S_OK);
    ASSERT_EQ(video->StartStreaming(), S_OK);
    ASSERT_TRUE(records.WaitFor(10));
    // Stopping the metadata halfway must not close the channel, which the pictures still need.
    // They go on to 30 over the one stream that both share.
    ASSERT_EQ(metadata->StopStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(30));
    EXPECT_EQ(m_recorder.OpenStreams(rig::StreamType::Live).size(), 1u);

    const auto items = records.Items();
    EXPECT_EQ(items[0].codingType, coding::kMetadata);
    // The metadata was started before the video, so its first record belongs to the key frame and
    // carries the same flag as that picture; the next one has 2.
    EXPECT_EQ(items[0].flags, 1u);
    EXPECT_EQ(items[1].flags, 2u);
    const rig::Metadata first = rig::ParseMetadata(items[0].payload);
    EXPECT_EQ(first.cameraName, "Camera 1");
    EXPECT_EQ(first.deviceName, "Gatehouse");
    EXPECT_GT(first.compressionRatio, 0.0f);

    // With the metadata already stopped, this is the last user of the channel, so the recorder's
    // stream closes only now.
    ASSERT_EQ(video->StopStreaming(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Live)->WaitUntilClosed());
}

TEST_F(Live, OpensTheSecondStreamForEncoderTwo)
{
    Connect();
    const auto data = VideoData(0);
    // The encoder is chosen before the stream starts, because the request carries it: encoder 2
    // asks for subtype=1, just as the first encoder asks for subtype=0. Live video takes 1 and 2
    // and refuses 3.
    ASSERT_EQ(data->put_Encoder(2), S_OK);
    EXPECT_EQ(data->put_Encoder(3), E_INVALIDARG);
    EXPECT_EQ(Read(data, &IDataStream::get_Encoder), 2);
    const auto stream = StreamOf(data, 0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(5));
    EXPECT_TRUE(m_recorder.WaitForStream(rig::StreamType::Live)->Info().secondStream);
    EXPECT_NE(m_recorder.Paths("realmonitor")[0].find("subtype=1"), std::string::npos);
}

class LiveTls : public Live
{
protected:
    // Static, as it is called to build the base class's argument, when the fixture itself does not
    // exist yet. The other fixtures' option functions are static for the same reason.
    static rig::RecorderOptions OverTls()
    {
        rig::RecorderOptions options = FlatOut(30);
        options.tls = rig::Tls::On;
        return options;
    }
    LiveTls() : Live(OverTls()) {}
};

TEST_F(LiveTls, DeliversThePicturesOverTls)
{
    Connect();
    // Uses the H265 channel, so this path is covered for the coding that is not the default.
    const auto stream = VideoStream(1);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(30));
    ExpectSamePictures(pictures.Items(), SentPictures(1));
    EXPECT_EQ(pictures.Items()[0].codingType, coding::kH265);
}

class LiveAudio : public Live
{
protected:
    static rig::RecorderOptions WithSound()
    {
        rig::RecorderOptions options = FlatOut(20);
        options.media.audio = rig::Codec::MuLaw;
        return options;
    }
    LiveAudio() : Live(WithSound()) {}
};

TEST_F(LiveAudio, ComesWithTheChannelsVideoOnly)
{
    SetLogLevel(LOG_OPERATE);
    Connect();
    const auto audioData = Read(AudioInput(0), &IAudioInput::get_Stream);
    EXPECT_EQ(Read(AudioInput(0), &IAudioInput::get_Stream), audioData);
    EXPECT_EQ(Read(audioData, &IDataStream::get_MediaType), mteAudio);
    EXPECT_EQ(Read(audioData, &IDataStream::get_Coding), ceG711);
    const auto audio = StreamOf(audioData, 0);
    EXPECT_EQ(Read(audio, &IOpenLiveStream2::get_LogicalType), logical::kAudio);
    Received sound(audio);
    ASSERT_EQ(audio->StartStreaming(), S_OK);
    // A started sound stream opens nothing by itself. The pump gives a wrong request time to reach
    // the recorder before its absence is checked.
    rig::PumpFor(200ms);
    EXPECT_TRUE(m_recorder.Paths("realmonitor").empty());

    const auto video = VideoStream(0);
    ASSERT_EQ(video->StartStreaming(), S_OK);
    ASSERT_TRUE(sound.WaitFor(20));
    // The sound is taken from the same recorder stream that the video opened, which shows that
    // both travel together.
    const auto sent = m_recorder.WaitForStream(rig::StreamType::Live)->Sent(rig::FrameType::Audio);
    const auto items = sound.Items();
    ASSERT_LE(items.size(), sent.size());
    // Payloads are compared as they are: sound has no unit lengths, so nothing is turned back into
    // start codes.
    for (size_t index = 0; index < items.size(); ++index)
        EXPECT_EQ(items[index].payload, sent[index].payload) << index;
    EXPECT_EQ(items[0].codingType, coding::kMuLaw);
    EXPECT_EQ(items[0].flags, 1u);
    for (const char* text : {"_Mytest_:Start GetStream - Audio.", "coding=3."})
        EXPECT_THAT(LogText(), testing::HasSubstr(text));
}

TEST_F(LiveAudio, LogsEachPacketThatItHandsOnAndTheSocketThatItCloses)
{
    SetLogLevel(LOG_DEBUG);
    Connect();
    const auto audio = StreamOf(Read(AudioInput(0), &IAudioInput::get_Stream), 0);
    const auto video = VideoStream(0);
    Received sound(audio);
    Received pictures(video);
    ASSERT_EQ(audio->StartStreaming(), S_OK);
    ASSERT_EQ(video->StartStreaming(), S_OK);
    ASSERT_TRUE(sound.WaitFor(2));
    ASSERT_TRUE(pictures.WaitFor(2));
    // The sound is still started here, and yet the recorder's stream closes. Unlike metadata,
    // sound does not keep a channel open.
    ASSERT_EQ(video->StopStreaming(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Live)->WaitUntilClosed());
    ASSERT_TRUE(WaitForLog("delete ssl socket.pSocket="));

    // Each line's message, after the header's tab; a socket is named as a short hexadecimal number.
    const std::string log = LogText();
    // The texts must match to the character, uneven blanks included. The log counts channels from
    // 1, so channel 0 appears as 1.
    for (const char* line : {"\ttest time -  SendAudioItem.\r\n", "\ttest time - RetrieveStreamingData 8,channel:1\r\n",
                             "\tI - Ch: 1 - Sequence : ", "\tP - Ch: 1  - Sequence : "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_TRUE(std::regex_search(log, std::regex("\tdelete ssl socket\\.pSocket=[0-9a-f]{1,8}\\.\r\n")));
}

// With manual pace the recorder sends no pictures of its own, so the order, the gaps and the
// damage are exactly what a test pushes.
static rig::RecorderOptions Manual()
{
    rig::RecorderOptions options;
    options.live.pace = rig::Pace::Manual;
    return options;
}

class LiveManual : public Live
{
protected:
    LiveManual() : Live(Manual()) {}
};

TEST_F(LiveManual, ResumesAtTheNextKeyFrameAfterADamagedOrMissingPacket)
{
    Connect();
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);

    const std::vector<rig::Frame> frames = rig::Media{}.Pictures(0, 15); // key frames at 1, 6 and 11
    rig::Bytes damaged = rig::Encode(frames[2]);
    // Flips bits in the middle but keeps the length, so the reader still finds the end of this
    // packet and the start of the next.
    damaged[damaged.size() / 2] ^= 0x55;
    recorder->Push(rig::Encode(frames[0]));
    recorder->Push(rig::Bytes{'Q'}); // a stray byte just before a magic
    recorder->Push(rig::Encode(frames[1]));
    recorder->Push(damaged);
    // Indices start at 0 while the pictures are numbered from 1. Index 2 is damaged, so 3 and 4
    // are dropped and 5, a key frame, resumes. Index 7 is never pushed, so 8 and 9 are dropped and
    // 10 resumes. Six pictures remain: 0, 1, 5, 6, 10 and 11.
    for (int index : {3, 4, 5, 6, 8, 9, 10, 11})
        recorder->Push(rig::Encode(frames[index])); // 8 is missing: 9 and 10 depend on it
    ASSERT_TRUE(pictures.WaitFor(5));
    // Leaves time for a picture that should have been dropped to arrive, so that comparing the
    // whole list means something.
    rig::PumpFor(100ms);

    std::vector<Bytes> payloads;
    for (const rig::MediaItem& item : pictures.Items())
        payloads.push_back(WithStartCodes(item.payload));
    const std::vector<Bytes> expected = {frames[0].payload, frames[1].payload,  frames[5].payload,
                                         frames[6].payload, frames[10].payload, frames[11].payload};
    EXPECT_EQ(payloads, expected);
}

TEST_F(LiveManual, WaitsForAPacketThatComesSlowlyButNotForOneThatStalls)
{
    SetLogLevel(LOG_DEBUG);
    // The first pause below, 150 ms, stays within this limit and its picture arrives. The second,
    // 900 ms, is past it and its picture is given up.
    g_durations.packetStall = 400ms;
    Connect();
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);
    const std::vector<rig::Frame> frames = rig::Media{}.Pictures(0, 6); // key frames at 1 and 6
    const auto inHalves = [&](const rig::Frame& frame, std::chrono::milliseconds pause) {
        const rig::Bytes bytes = rig::Encode(frame);
        recorder->Push(rig::Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)));
        rig::PumpFor(pause);
        recorder->Push(rig::Bytes(bytes.begin() + std::ptrdiff_t(bytes.size() / 2), bytes.end()));
    };
    inHalves(frames[0], 150ms);
    ASSERT_TRUE(pictures.WaitFor(1));
    inHalves(frames[1], 900ms);
    // The late second half of the stalled packet comes first and has to be skipped. A key frame
    // follows, since a dependent picture would not be delivered after the loss.
    recorder->Push(frames[5]);
    ASSERT_TRUE(pictures.WaitFor(2));
    rig::PumpFor(100ms);
    const auto items = pictures.Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(WithStartCodes(items[1].payload), frames[5].payload);
    // The picture that stalled is named with the length it was waiting for.
    const rig::Bytes stalled = rig::Encode(frames[1]);
    // The payload is what remains after 24 bytes and a further part whose length stands in bytes
    // 10 and 11, low byte first. Bytes 0x20 and 0x01, for example, make 32 + 256 = 288.
    const std::size_t payload = stalled.size() - 24 - (stalled[10] | stalled[11] << 8);
    EXPECT_THAT(LogText(), testing::HasSubstr("\tnRecv != ulVideoBuffLen, nRecv = -1, ulVideoBuffLen = " +
                                              std::to_string(payload) + ".\r\n"));
}

TEST_F(LiveManual, StreamsUntilAsManyStopsAsStartsHaveCome)
{
    Connect();
    const auto stream = VideoStream(0);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);
    ASSERT_EQ(stream->StopStreaming(), S_OK);
    // One stop against two starts leaves the stream in use. The pump gives a premature close time
    // to show before the recorder is asked.
    rig::PumpFor(200ms);
    EXPECT_TRUE(recorder->Info().open);
    ASSERT_EQ(stream->StopStreaming(), S_OK);
    EXPECT_TRUE(recorder->WaitUntilClosed());
    // The second start shared the stream of the first and sent no request of its own.
    EXPECT_EQ(m_recorder.Paths("realmonitor").size(), 1u);
}

TEST_F(LiveManual, APictureWhoseItemCannotBeMadeCostsNoLaterOne)
{
    Connect();
    const auto data = VideoData(0);
    const auto stream = StreamOf(data, 0);
    Received pictures(stream);
    Received records(StreamOf(data, 1));
    ASSERT_EQ(StreamOf(data, 1)->StartStreaming(), S_OK);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);
    const std::vector<rig::Frame> frames = rig::Media{}.Pictures(0, 6);
    {
        // Making the class fails only while this object lives, so the inner block sets the span of
        // the failure. The pump inside it lets both pictures be handled before it ends.
        const rig::FailingClass noCollections(__uuidof(HostStreamItems));
        recorder->Push(rig::Encode(std::span(frames).first(2)));
        rig::PumpFor(300ms);
    }
    EXPECT_EQ(pictures.Count(), 0u);
    {
        // Without its record a picture still comes.
        const rig::FailingClass noRecords(__uuidof(HostMetadataRecord));
        // This is not a key frame, and still it is delivered. The two pictures before it reached
        // the plugin whole and failed only on the way to the host, so the sequence is unbroken and
        // no key frame is awaited.
        recorder->Push(frames[2]);
        ASSERT_TRUE(pictures.WaitFor(1));
    }
    recorder->Push(rig::Encode(std::span(frames).subspan(3)));
    ASSERT_TRUE(pictures.WaitFor(4));
    EXPECT_EQ(WithStartCodes(pictures.Items()[0].payload), frames[2].payload);
    // Pictures come from indices 2 to 5, which makes four. Records come from 3 to 5 only, as the
    // record for index 2 could not be made.
    ASSERT_TRUE(records.WaitFor(3));
    EXPECT_EQ(pictures.Count(), 4u);
}

TEST_F(LiveManual, AChannelKeepsItsCodingThroughACodecThatIsNotKnown)
{
    Connect();
    const auto h265Data = VideoData(0);
    const auto h265 = StreamOf(h265Data, 0);
    const auto h264 = VideoStream(1);
    Received h265Pictures(h265);
    Received h264Pictures(h264);
    ASSERT_EQ(h265->StartStreaming(), S_OK);
    ASSERT_EQ(h264->StartStreaming(), S_OK);
    const auto first = m_recorder.WaitForStream(rig::StreamType::Live, 0);
    const auto second = m_recorder.WaitForStream(rig::StreamType::Live, 1);

    const std::vector<rig::Frame> frames = rig::Media{.video = rig::Codec::H265}.Pictures(0, 2);
    first->Push(frames[0]);
    ASSERT_TRUE(h265Pictures.WaitFor(1));
    // An H264 picture on the other channel comes between the two on the first. If the last known
    // coding were kept once for all channels, the unknown packet below would be taken for H264.
    second->Push(rig::Media{}.Pictures(1, 1)[0]);
    ASSERT_TRUE(h264Pictures.WaitFor(1));
    rig::Packet unknown = rig::Packet::Of(frames[1]);
    // Puts a codec value that the plugin does not know into the packet, while the picture data
    // stays intact. The picture must be delivered under the channel's earlier coding.
    unknown.items[0][4] = 9;
    first->Push(unknown.Encode());
    ASSERT_TRUE(h265Pictures.WaitFor(2));

    EXPECT_EQ(h265Pictures.Items()[1].codingType, coding::kH265);
    EXPECT_EQ(Read(h265Data, &IDataStream::get_Coding), ceH265);
    EXPECT_EQ(Read(VideoData(1), &IDataStream::get_Coding), ceH264);
}

TEST_F(LiveManual, LogsWhyEachPacketWasTurnedDown)
{
    SetLogLevel(LOG_DEBUG);
    Connect();
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);
    const std::vector<rig::Frame> frames = rig::Media{}.Pictures(0, 4);

    rig::Packet damaged = rig::Packet::Of(frames[0]);
    damaged.payload.back() ^= 1;
    rig::Packet wrongVideo = rig::Packet::Of(frames[1]);
    // 0x31 is 49 in decimal, the number that the log line for the sound packet with the same
    // change reports.
    wrongVideo.items[0][0] = 0x31;
    rig::Packet wrongAudio = rig::Packet::Of(rig::Media{.audio = rig::Codec::MuLaw}.AudioAt(0, frames[1].time));
    wrongAudio.items[0][0] = 0x31;
    rig::Packet emptyAudio = rig::Packet::Of(rig::Media{.audio = rig::Codec::MuLaw}.AudioAt(0, frames[1].time));
    emptyAudio.payload.clear();
    rig::Packet badHeader = rig::Packet::Of(frames[1]);
    // Values whose bytes all differ show a wrong byte order at once. 0x0102 is 258 and is logged
    // as 259, since the log counts channels from 1; 0x01020304 is 16909060.
    badHeader.channel = 0x0102;
    badHeader.sequence = 0x01020304;
    badHeader.time = rig::FrameTime(std::chrono::milliseconds(1'700'000'000'123));
    rig::Bytes badHeaderBytes = badHeader.Encode();
    // The right sum is kept before the byte is spoilt. The log gives the computed sum first and
    // the received one second: a sum of 53 would be received as 181, because flipping 0x80 adds
    // 128.
    const int headerSum = badHeaderBytes[23];
    badHeaderBytes[23] ^= 0x80;
    for (const rig::Packet* packet : {&damaged, &wrongVideo, &wrongAudio, &emptyAudio})
        recorder->Push(packet->Encode());
    recorder->Push(badHeaderBytes);
    // An undamaged packet after the bad header, though it depends on pictures that were lost and
    // so is not delivered.
    recorder->Push(frames[2]);
    ASSERT_TRUE(WaitForLog("VerifyStreamItem failed."));
    const std::string headerLine = "Head checksum is failed, ret=" + std::to_string(headerSum) +
                                   ", expect check sum=" + std::to_string(headerSum ^ 0x80) +
                                   ", channel=259, sequence number=16909060, UTC time is 2023-11-14 22:13:20.123";
    for (const std::string& text :
         {std::string("Live stream's checksums are not equal.Plugin checksum="), std::string("byExtHead[0] != 21."),
          std::string("extaudio flag is error.flag=49."), std::string("audio len is error.len=0."), headerLine})
        EXPECT_TRUE(WaitForLog(text)) << text;
    EXPECT_EQ(pictures.Count(), 0u); // the key frame was lost, so its successor waits for the next
}

class LiveLowBandwidth : public Live
{
protected:
    static rig::RecorderOptions Options()
    {
        rig::RecorderOptions options = Manual();
        options.bandwidthLimited = true;
        return options;
    }
    LiveLowBandwidth() : Live(Options()) {}
};

TEST_F(LiveLowBandwidth, AQuietStreamOfKeyFramesOnlyIsHeldToTheLongerLimitOfLowBandwidth)
{
    // Pictures come a second apart: past the limit of a stream at full bandwidth, within that of low bandwidth.
    g_durations.streamSilence = 500ms;
    // The pauses of 1000 ms below lie between the two limits, so the stream survives only if the
    // longer one is applied.
    g_durations.streamSilenceLowBandwidth = 1500ms;
    Connect();
    // Makes sure that the connection counts as one of low bandwidth. Otherwise a failure further
    // down would say nothing about the limits.
    ASSERT_TRUE(Read(Query<ITamrixControl>(m_proxy.Get()), &ITamrixControl::GetLobanStatus));
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    const auto recorder = m_recorder.WaitForStream(rig::StreamType::Live);
    const std::vector<rig::Frame> frames = rig::Media{}.Pictures(0, 21);
    // Four seconds in all, far past the limit, but never a second without a picture.
    for (const int key : {0, 5, 10, 15, 20})
    {
        // Only key frames are sent. They depend on nothing, so the pictures left out between them
        // do not make the plugin wait. Key 10, for example, must bring the count to 10 / 5 + 1 =
        // 3.
        recorder->Push(frames[key]);
        ASSERT_TRUE(pictures.WaitFor(size_t(key / 5 + 1)));
        rig::PumpFor(key == 20 ? 0ms : 1000ms);
    }
    EXPECT_TRUE(recorder->Info().open);
    // A single request proves that the stream was never closed and opened again in between.
    EXPECT_EQ(m_recorder.Paths("realmonitor").size(), 1u);
    EXPECT_EQ(pictures.Count(), 5u);
}

class LiveRealTime : public Live
{
protected:
    // Default options: the recorder sends at its natural pace, reckoned as 25 pictures a second
    // further down.
    LiveRealTime() : Live(rig::RecorderOptions{}) {}

    /// The first channel's stream, which the recorder is told to mistreat, and the second's, both started.
    struct SStartedPair
    {
        SStartedPair(ComPtr<IOpenLiveStream2> troubledStream, ComPtr<IOpenLiveStream2> healthyStream)
            : troubled(std::move(troubledStream)), healthy(std::move(healthyStream))
        {
        }

        // The order of the members matters: the sinks are built from the streams declared above
        // them, and are destroyed before those streams are released.
        ComPtr<IOpenLiveStream2> troubled;
        ComPtr<IOpenLiveStream2> healthy;
        Received troubledPictures{troubled};
        Received healthyPictures{healthy};
    };

    // Returned through a pointer because the sinks cannot be moved. EXPECT is used as ASSERT can
    // only stand in a function that returns void.
    std::unique_ptr<SStartedPair> StartPair() const
    {
        auto pair = std::make_unique<SStartedPair>(VideoStream(0), VideoStream(1));
        EXPECT_EQ(pair->troubled->StartStreaming(), S_OK);
        EXPECT_EQ(pair->healthy->StartStreaming(), S_OK);
        return pair;
    }
};

TEST_F(LiveRealTime, OpensTheStreamAgainAfterItEndsAndAfterTheRecorderReturns)
{
    Connect();
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(3));

    // Ends the stream from the recorder's side. The host does nothing, and still a second stream
    // has to be opened.
    m_recorder.WaitForStream(rig::StreamType::Live, 0, 1)->End();
    m_recorder.WaitForStream(rig::StreamType::Live, 0, 2);
    const size_t beforeOutage = pictures.Count();
    ASSERT_TRUE(pictures.WaitFor(beforeOutage + 3));

    m_recorder.GoDown();
    // The loss has to be seen before the recorder comes back; otherwise the wait for
    // creInitialized could be met by the state from before the outage.
    ASSERT_TRUE(WaitForState(creConnectionLost));
    m_recorder.ComeUp();
    ASSERT_TRUE(WaitForState(creInitialized));
    m_recorder.WaitForStream(rig::StreamType::Live, 0, 3);
    // Counted once the third stream exists, so pictures received earlier cannot satisfy the wait.
    const size_t afterOutage = pictures.Count();
    ASSERT_TRUE(pictures.WaitFor(afterOutage + 3));
    ASSERT_EQ(stream->StopStreaming(), S_OK);
}

TEST_F(LiveRealTime, OpensAStreamWhoseRequestFailedOrThatStartedWhileTheRecorderWasAway)
{
    // The first two requests are answered with 503 and the third goes through, so the pictures
    // arrive only if the plugin keeps trying by itself.
    m_recorder.Fail("realmonitor", rig::Fault::Reply(503), 2);
    Connect();
    const auto refused = VideoStream(0);
    Received refusedPictures(refused);
    ASSERT_EQ(refused->StartStreaming(), S_OK);
    ASSERT_TRUE(refusedPictures.WaitFor(3));
    EXPECT_EQ(m_recorder.FaultsApplied(), 2);

    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    const auto late = VideoStream(1);
    Received latePictures(late);
    // Starting succeeds although the recorder is away. The start is remembered, and the stream
    // opens after the connection returns.
    ASSERT_EQ(late->StartStreaming(), S_OK);
    m_recorder.ComeUp();
    ASSERT_TRUE(latePictures.WaitFor(3));
}

TEST_F(LiveRealTime, StreamsReleasedWhileStartedStopTheirChannels)
{
    Connect();
    std::vector<rig::RecorderStreamPtr> recorded;
    for (long channel : {0, 1, 2})
    {
        // The test's own reference ends with each round of the loop, so from then on the streams
        // live only through the proxy and its inputs.
        auto stream = VideoStream(channel);
        ASSERT_EQ(stream->StartStreaming(), S_OK);
        recorded.push_back(m_recorder.WaitForStream(rig::StreamType::Live, int(channel)));
    }
    ASSERT_TRUE(recorded.back()->WaitForPictures(5));

    // With the proxy go the inputs one by one, and with each its data stream and live streams, while the others'
    // pictures still arrive.
    m_proxy.Reset();
    // The plugin's objects are gone by now, so the recorder is asked whether each stream has
    // closed.
    EXPECT_TRUE(rig::PumpUntil(
        [&] { return std::ranges::none_of(recorded, [](const auto& stream) { return stream->Info().open; }); }));
}

TEST_F(LiveRealTime, AStalledChannelHoldsUpNoOther)
{
    g_durations.packetStall = 300ms;
    // The request counts channels from 1, so this is the first channel; the ampersand keeps
    // channel 10 and the like from matching. No count is given, so opening the stream again does
    // not cure it.
    m_recorder.Fail("channel=1&", rig::Fault::StallMidway());
    Connect();
    const auto pair = StartPair();
    // 25 pictures take about a second, more than three times the stall limit, so the healthy
    // channel has to flow right through the other's stalls.
    ASSERT_TRUE(pair->healthyPictures.WaitFor(25));
    EXPECT_EQ(pair->troubledPictures.Count(), 0u);
}

TEST_F(LiveRealTime, AStreamThatFallsSilentIsOpenedAgainWhileTheOtherChannelsFlow)
{
    SetLogLevel(LOG_WARNING);
    g_durations.streamSilence = 1s;
    // The fault applies once: the first stream stops after five pictures, and the one opened in
    // its place runs normally.
    m_recorder.Fail("realmonitor.cgi?action=getStream&channel=1&", rig::Fault::FallSilent(5), 1);
    Connect();
    const auto pair = StartPair();
    const Received& silentPictures = pair->troubledPictures;
    const Received& healthyPictures = pair->healthyPictures;
    const auto first = m_recorder.WaitForStream(rig::StreamType::Live, 0, 1);
    ASSERT_TRUE(silentPictures.WaitFor(5));
    const auto silenceBegan = std::chrono::steady_clock::now();
    const size_t healthyBefore = healthyPictures.Count();

    ASSERT_TRUE(first->WaitUntilClosed());
    const auto silence = std::chrono::steady_clock::now() - silenceBegan;
    const size_t healthyDuring = healthyPictures.Count() - healthyBefore;
    // The limit is 1 s, but the clock starts only when the test has seen the fifth picture,
    // somewhat after the plugin did. The lower bound leaves room for that.
    EXPECT_GE(silence, 700ms) << "closed before the limit";
    // 25 pictures a second: the other channel did not wait for the silent one.
    EXPECT_GE(double(healthyDuring), 12.0 * std::chrono::duration<double>(silence).count());
    m_recorder.WaitForStream(rig::StreamType::Live, 0, 2);
    // Five pictures came from the stream that fell silent, so at least ten more must come from its
    // successor.
    ASSERT_TRUE(silentPictures.WaitFor(5 + 10)) << "the host gets pictures again";
    EXPECT_EQ(m_recorder.Paths("realmonitor.cgi?action=getStream&channel=2&").size(), 1u);
    // Two requests belong to the one login made at the start; more would mean that the whole
    // connection was renewed because of a single stream.
    EXPECT_EQ(m_recorder.Requests("global.login").size(), 2u) << "the connection was not logged in again";
    EXPECT_TRUE(WaitForLog("Live stream of channel 1 brought nothing for 1000 ms; it is opened again."));
}

TEST_F(LiveRealTime, AStreamThatIsSilentFromItsOpeningIsOpenedAgainAsOftenAsItStaysSo)
{
    // The only stream, so that nothing else wakes the reader while it waits: its silence alone must.
    g_durations.streamSilence = 300ms;
    // Two streams in turn bring nothing at all and the third works, hence exactly three requests
    // at the end.
    m_recorder.Fail("realmonitor.cgi?action=getStream&channel=1&", rig::Fault::FallSilent(0), 2);
    Connect();
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(3)) << "opened " << m_recorder.Paths("realmonitor").size() << " times";
    EXPECT_EQ(m_recorder.Paths("realmonitor").size(), 3u);
}

TEST_F(LiveRealTime, ARequestThatHangsHoldsUpNoStreamThatFlows)
{
    m_recorder.Fail("channel=1&", rig::Fault::Stall());
    Connect();
    const auto healthy = VideoStream(1);
    Received pictures(healthy);
    ASSERT_EQ(healthy->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(3));

    const auto hanging = VideoStream(0);
    ASSERT_EQ(hanging->StartStreaming(), S_OK);
    // Waits until the request has reached the recorder, so that the pictures counted from here
    // arrive while it hangs.
    ASSERT_TRUE(m_recorder.WaitForRequest("channel=1&"));
    const size_t before = pictures.Count();
    EXPECT_TRUE(pictures.WaitFor(before + 20));
    EXPECT_EQ(hanging->StopStreaming(), S_OK);
}

TEST_F(LiveRealTime, ARequestThatHangsEndsWhenItsStreamStops)
{
    m_recorder.Fail("channel=1&", rig::Fault::Stall());
    Connect();
    const auto flowing = VideoStream(2); // keeps the streamer
    ASSERT_EQ(flowing->StartStreaming(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForStream(rig::StreamType::Live, 2)->WaitForPictures(1));
    const auto hanging = VideoStream(0);
    ASSERT_EQ(hanging->StartStreaming(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("channel=1&"));
    ASSERT_EQ(hanging->StopStreaming(), S_OK);

    // The next channel need not wait until the request that hangs times out.
    const auto started = std::chrono::steady_clock::now();
    const auto next = VideoStream(1);
    Received pictures(next);
    ASSERT_EQ(next->StartStreaming(), S_OK);
    // A first picture within half the request timeout is possible only if stopping the stream
    // ended its hanging request; waiting that request out would take the whole timeout.
    ASSERT_TRUE(pictures.WaitFor(1));
    EXPECT_LT(std::chrono::steady_clock::now() - started, g_durations.defaultRequestTimeout / 2);
}

TEST_F(LiveRealTime, AConfigurationThatTimesOutHoldsTheStreamsUntilTheNextConnection)
{
    m_recorder.Fail("name=Web", rig::Fault::Stall(), 1);
    // Connects directly and not through the fixture's Connect, so as to pass 500 ms. The pump of
    // 1500 ms below is three times that, time enough for the stalled request to have been given
    // up.
    m_proxy = rig::Connect(CreateProxy().Get(), m_recorder.Url(), 500ms);
    const auto stream = VideoStream(0);
    Received pictures(stream);
    ASSERT_EQ(stream->StartStreaming(), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("name=Web"));
    rig::PumpFor(1500ms);
    // The stream was started, yet nothing is requested for it as long as the configuration is
    // missing.
    EXPECT_TRUE(m_recorder.Paths("realmonitor").empty());

    // The fault was good for one request, so the configuration is answered on the new connection
    // and the waiting stream opens without another start.
    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    m_recorder.ComeUp();
    ASSERT_TRUE(pictures.WaitFor(3));
}

TEST_F(LiveRealTime, ASinkMayStopItsStreamFromInsideWhileAnotherThreadStartsAndStops)
{
    Connect();
    const auto busyData = VideoData(1);
    const auto busy = {StreamOf(busyData, 0), StreamOf(busyData, 1)};
    std::atomic<bool> done = false;
    std::thread other([&] {
        // COM has to be set up on each thread that uses it, and stays so here until the thread's
        // function ends.
        const rig::ComApartment apartment;
        while (!done)
            for (const auto& stream : busy)
            {
                stream->StartStreaming();
                stream->StopStreaming();
            }
    });
    const auto data = VideoData(0);
    std::atomic<int> stops = 0;
    const auto restart = [&](IUnknown* sender) {
        // Both sinks share this counter, so there are six restarts in all and not six for each.
        // Every stop is paired with a start, so each stream still has one start left for the final
        // stop.
        if (stops++ < 6)
        {
            Query<IOpenLiveStream2>(sender)->StopStreaming();
            Query<IOpenLiveStream2>(sender)->StartStreaming();
        }
    };
    Received pictures(StreamOf(data, 0), restart);
    Received records(StreamOf(data, 1), restart);
    ASSERT_EQ(StreamOf(data, 1)->StartStreaming(), S_OK);
    ASSERT_EQ(StreamOf(data, 0)->StartStreaming(), S_OK);
    // EXPECT and not ASSERT, so a failed wait still gets to the join below: destroying a thread
    // that is still joinable ends the process.
    EXPECT_TRUE(pictures.WaitFor(10));
    EXPECT_TRUE(records.WaitFor(10));
    done = true;
    other.join();
    EXPECT_EQ(StreamOf(data, 0)->StopStreaming(), S_OK);
    EXPECT_EQ(StreamOf(data, 1)->StopStreaming(), S_OK);
}

class LiveWithoutRight : public Live
{
protected:
    static rig::RecorderOptions Limited()
    {
        rig::RecorderOptions options = FlatOut(5);
        // Monitor_02 is the right withheld, and rights count channels from 1, so it concerns
        // channel 1 of the test.
        options.accounts[0].rights = rig::AllRights({"Monitor_02"});
        return options;
    }
    LiveWithoutRight() : Live(Limited()) {}
};

TEST_F(LiveWithoutRight, OpensNothingForAChannelWithoutTheRight)
{
    Connect();
    const auto forbidden = VideoStream(1);
    const auto allowed = VideoStream(0);
    Received pictures(allowed);
    // Starting succeeds even without the right; what tells is that no request follows. The
    // forbidden stream starts first, so a wrong request would have had the whole test to appear.
    ASSERT_EQ(forbidden->StartStreaming(), S_OK);
    ASSERT_EQ(allowed->StartStreaming(), S_OK);
    ASSERT_TRUE(pictures.WaitFor(5));
    rig::PumpFor(200ms);
    EXPECT_EQ(m_recorder.Paths("realmonitor").size(), 1u);
}
