/*
 * Checks the decisions of replay that need no recorder. They follow the order in which playback
 * uses them: the moves of a group's streams merge into one position, the position and the streams
 * become a snapshot of rate and channel masks, a rate becomes a speed with a key frame switch, and
 * these end up in request texts. The rest covers what comes back: the operate id in a reply, the
 * table that ties the recorder's transaction ids to the host's, and the log lines for packets that
 * were rejected or cut off.
 */
#include "streaming/replay/PlaybackRules.h"
#include "tests/streaming/packet/Packets.h"

#include <gtest/gtest.h>

namespace
{
// A DATE counts days, with the time of day as the fraction, so 9 / 24.0 is nine in the morning.
// The 24.0 matters: 9 / 24 in integers would be 0.
constexpr DATE kNine = 45000 + 9 / 24.0;
constexpr DATE kTen = 45000 + 10 / 24.0;

// Gives an entry that has been told to move. Cases for a stream that never moved build the entry
// by hand and leave its time and transaction at their defaults.
SReplayStreamEntry Moved(int channel, DATE gotoTime, int rate, uint64_t transaction = 7)
{
    return {.channel = channel, .kind = skVideo, .gotoTime = gotoTime, .hostTransactionId = transaction, .rate = rate};
}
} // namespace

TEST(PlaybackRules, TheGroupStartsWhereItsFirstMovedStreamSays)
{
    // The first moved stream gives the transaction, the rate and, by the rate's sign, the
    // direction; the time comes from whichever stream lies furthest back in that direction. In the
    // first case rate 100 plays forwards, so the earlier kNine of stream 2 wins while transaction
    // 7 stays that of stream 1. In the second, rate -200 plays backwards and the later kTen wins.
    // With no moved stream the result is zero throughout, even though the entry has a rate of 100.
    struct Case
    {
        ReplayStreamMap streams;
        SGotoParameters merged;
    } cases[] = {
        {{{1, Moved(0, kTen, 100, 7)}, {2, Moved(1, kNine, 400, 8)}}, {kNine, 7, 100}},
        {{{1, Moved(0, kNine, -200, 7)}, {2, Moved(1, kTen, 100, 8)}}, {kTen, 7, -200}},
        // A stream that never moved neither pulls the time to 0 nor gives the transaction.
        {{{1, {.channel = 0, .rate = 100}}, {2, Moved(1, kTen, 100, 9)}}, {kTen, 9, 100}},
        {{{1, {.channel = 0, .rate = 100}}}, {0, 0, 0}},
    };
    for (const Case& test : cases)
    {
        const SGotoParameters merged = MergeGotoParameters(test.streams);
        EXPECT_EQ(merged.gotoTime, test.merged.gotoTime);
        EXPECT_EQ(merged.hostTransactionId, test.merged.hostTransactionId);
        EXPECT_EQ(merged.rate, test.merged.rate);
    }
}

TEST(PlaybackRules, TheMergeTellsEachTimeItMovesTo)
{
    constexpr DATE kHalfPastNine = 45000 + 9.5 / 24;
    std::vector<DATE> steps;
    // Forwards, kTen is taken first and kNine replaces it as the earlier time; half past nine is
    // no earlier than kNine and adds no step.
    MergeGotoParameters({{1, Moved(0, kTen, 100)}, {2, Moved(1, kNine, 100)}, {3, Moved(2, kHalfPastNine, 100)}},
                        &steps);
    EXPECT_EQ(steps, (std::vector<DATE>{kTen, kNine}));
    steps.clear();
    // The first stream's -100 sets the direction for the others too, so a later time replaces an
    // earlier one, and here the three times rise one after the other.
    MergeGotoParameters({{1, Moved(0, kNine, -100)}, {2, Moved(1, kHalfPastNine, 100)}, {3, Moved(2, kTen, 100)}},
                        &steps);
    EXPECT_EQ(steps, (std::vector<DATE>{kNine, kHalfPastNine, kTen}));
}

TEST(PlaybackRules, TheSnapshotTakesTheFastestRateInTheDirectionOfPlay)
{
    ReplayStreamMap streams{{1, Moved(0, kTen, 100)}, {2, Moved(3, kTen, 400)}};
    streams[3] = {.channel = 3, .kind = skAudio, .rate = 100};
    // The merged rate of 100 tells the direction, and the 400 of stream 2 is the fastest that way.
    // The masks hold one bit per channel: video on channels 0 and 3 gives 0b1001, sound on channel
    // 3 gives 0b1000.
    SReplayParameters snapshot = SnapshotReplayParameters({kTen, 7, 100}, streams);
    EXPECT_EQ(snapshot.rate, 400);
    EXPECT_EQ(snapshot.videoMask, 0b1001u);
    EXPECT_EQ(snapshot.audioMask, 0b1000u);
    EXPECT_EQ(snapshot.keyFrameMask, 0u);

    streams[2].rate = -200;
    streams[2].hostKeyFrames = true;
    // Now the direction is backwards, so -200 wins over the 100 of the other streams. The key
    // frame bit is that of channel 3, whose host asked for key frames.
    snapshot = SnapshotReplayParameters({kTen, 7, -100}, streams);
    EXPECT_EQ(snapshot.rate, -200);
    EXPECT_EQ(snapshot.keyFrameMask, 0b1000u);

    for (const auto& [rate, all] : {std::pair(800, true), {-800, true}, {799, false}, {-799, false}})
    {
        // A fresh entry drops the key frame wish set above, so a full mask can come from the rate
        // alone. The limit lies at 800 in both directions: 799 does not reach it.
        streams[2] = Moved(3, kTen, rate);
        EXPECT_EQ(SnapshotReplayParameters({kTen, 7, rate}, streams).keyFrameMask == ~0u, all) << rate;
    }
}

// A rate of 100 is speed 1, and fractions are cut towards zero: -150 gives -1 and -250 gives -2. A
// forward rate below 100, such as 50, still gives speed 1, while 0 stays 0. From speed 2 on key
// frames are asked for, except in export. Low bandwidth raises the speed with the number of
// channels, 200 with three giving 6, and asks for key frames even at speed 1 with one channel.
TEST(PlaybackRules, ARateBecomesASpeedAndAKeyFrameSwitch)
{
    struct Case
    {
        int rate;
        bool lowBandwidth;
        bool exportMode;
        int channels;
        SSpeedRequest request;
    } cases[] = {
        {100, false, false, 1, {1, false}}, {200, false, false, 1, {2, true}},   {-150, false, false, 1, {-1, false}},
        {50, false, false, 1, {1, false}},  {-250, false, false, 1, {-2, true}}, {0, false, false, 1, {0, false}},
        {200, true, false, 3, {6, true}},   {1, true, false, 3, {1, false}},     {-100, true, false, 2, {-4, true}},
        {100, true, false, 1, {1, true}},   {400, false, true, 1, {4, false}},   {200, true, true, 3, {6, false}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(SpeedRequestOf(test.rate, test.lowBandwidth, test.exportMode, test.channels), test.request)
            << test.rate << " " << test.lowBandwidth << " " << test.exportMode << " " << test.channels;
}

TEST(PlaybackRules, RequestsAreWrittenAsTheRecorderReadsThem)
{
    // Channels count from 0 in the code and from 1 in the request. The times go in as they are
    // given, so the caller has to escape the space as %20 beforehand.
    EXPECT_EQ(ReplayStreamRequest(0, "2026-12-29%2010:00:00", "2026-12-30%2010:00:00", "abc"),
              "cgi-bin/playBack.cgi?action=getStream&channel=1&subtype=0&startTime=2026-12-29%2010:00:00"
              "&endTime=2026-12-30%2010:00:00&session=abc");
    EXPECT_EQ(ControlByTimeRequest("5", "2026-12-29%2010:00:00.250", {2, true}),
              "cgi-bin/playBack.cgi?action=control&streamId=5&cmd=play&seekTime=2026-12-29%2010:00:00.250"
              "&speed=2&iframe=1");
    // A control by speed names the position before the command, a control by time after it. Tests
    // that look for a piece of a request can tell the two apart by this order.
    EXPECT_EQ(ControlBySpeedRequest("5", "T", {-1, false}),
              "cgi-bin/playBack.cgi?action=control&streamId=5&seekTime=T&cmd=play&speed=-1&iframe=0");
    EXPECT_EQ(PauseRequest("5"), "cgi-bin/playBack.cgi?action=control&streamId=5&cmd=pause&iframe=0");
    EXPECT_FALSE(IsUsableStreamId("-1"));
    EXPECT_FALSE(IsUsableStreamId(""));
    EXPECT_TRUE(IsUsableStreamId("7"));
}

TEST(PlaybackRules, AControlReplyGivesItsOperateId)
{
    EXPECT_EQ(ParseOperateId("operateId=27\r\n"), 27u);
    // This id is beyond a signed 32-bit number but fits an unsigned one. The forty digits below
    // fit neither and must give no id instead of a wrapped one.
    EXPECT_EQ(ParseOperateId("OK\r\noperateId=4000000000\r\n"), 4000000000u);
    EXPECT_EQ(ParseOperateId("OK\r\n"), std::nullopt);
    EXPECT_EQ(ParseOperateId("operateId=" + std::string(40, '1') + "\r\n"), std::nullopt);
}

TEST(PlaybackRules, TheTransactionTableForgetsTheRecordFurthestBehind)
{
    CTransactionTable table;
    table.Add({.hostTransactionId = 1, .deviceTransactionId = 0});
    for (uint32_t id = 100; id < 138; ++id)
        table.Add({.hostTransactionId = 2, .deviceTransactionId = id});
    // One record with id 0 and 38 with ids 100 to 137 make 39. The next one keeps the count at 39,
    // so a record has to go for it.
    ASSERT_EQ(table.Size(), 39u);
    table.Add({.hostTransactionId = 3, .deviceTransactionId = 138});
    EXPECT_EQ(table.Size(), 39u);
    EXPECT_EQ(table.Find(0), STransactionRecord{}) << "the opening's record goes first";
    EXPECT_EQ(table.Find(138).hostTransactionId, 3u);

    // The recorder has started its ids again: the old ones lie furthest behind.
    table.Add({.hostTransactionId = 4, .deviceTransactionId = 5});
    // As unsigned distances, 5 - 100 wraps to 4294967201, the largest among the ids 100 to 138. So
    // 100 goes, and the newcomer 5 stays although it is the smallest number.
    EXPECT_EQ(table.Find(100), STransactionRecord{});
    EXPECT_EQ(table.Find(101).hostTransactionId, 2u);
    EXPECT_EQ(table.Find(5).hostTransactionId, 4u);
}

TEST(PlaybackRules, EachRejectedPacketIsLoggedAsReplayTellsIt)
{
    using namespace packets;
    // The sum adds little-endian words of four bytes: 0x04030201 and then 5 give 0x04030206. The
    // bad checksum item below claims one more than that.
    const Bytes payload{1, 2, 3, 4, 5};
    Packet badChecksum = Video(3, 2, payload, 1);
    badChecksum.items.back() = ChecksumItem(Sum(payload) + 1);
    Packet audioBadChecksum = Audio(4, payload);
    audioBadChecksum.items.back() = ChecksumItem(7);
    Packet shortAudio = Audio(4, payload);
    // Eight bytes that all hold 0x11 have the type of an audio item but half its size. With the
    // header and the payload the packet is 24 + 8 + 5 = 37 bytes long, as the log line says.
    shortAudio.items = {Bytes(8, 0x11)};
    Packet wrongVideo = Video(5, 1, payload, 2);
    wrongVideo.items = {AudioItem()};
    Packet wrongSegment{.type = 0x21, .sequence = 6, .items = {VideoItem()}};
    Packet shortSegment{.type = 0x21, .sequence = 6, .items = {Bytes(8, 0x24)}};
    Packet emptyVideo = Video(7, 1, {});
    Packet outOfRange = Video(8, 1, payload, 32);
    Bytes badHeader = Video(9, 1, payload).Encode();
    badHeader[23] ^= 1;

    struct Case
    {
        Bytes bytes;
        std::vector<SRejectionLine> lines;
    } cases[] = {
        {badChecksum.Encode(),
         {{false, "Raw data check sum is incorrect. total sum=" + std::to_string(int(Sum(payload))) +
                      ", check sum=" + std::to_string(int(Sum(payload) + 1)) + "."},
          {false, "Verify video stream item failed."}}},
        {audioBadChecksum.Encode(),
         {{false, "Raw data check sum is incorrect. total sum=" + std::to_string(int(Sum(payload))) + ", check sum=7."},
          {false, "Verify raw audio stream item failed."}}},
        {shortAudio.Encode(),
         {{false, "Audio stream header error.Extend header len flag=8 is not equal to 8.Channel=1, sequence=4, "
                  "packet len=37."}}},
        {wrongVideo.Encode(),
         {{true, "___[my test]___Extend video header error.Type flag=17 is not 0x21.Channel=3. seq=5. len=16."}}},
        {wrongSegment.Encode(),
         {{false, "Extend video header error.Type flag=33 is not 0x21.Channel=1. seq=6. len=16."}}},
        {shortSegment.Encode(),
         {{false, "Video stream header error.Extend length=8 is not equal to 16: chn = 1, seq = 6."}}},
        {emptyVideo.Encode(), {{true, "___[my test]___Raw video buffer len=0 is error."}}},
        {outOfRange.Encode(), {{true, "channel is invalid"}}},
        {badHeader,
         {{false, "Stream header checksum is not equal.[Header checksum=" + std::to_string(badHeader[23]) +
                      "] [total sum=" + std::to_string(badHeader[23] ^ 1) +
                      ".][UTC time is 2023-11-14 22:13:20.000]"}}},
        {Packet{.type = 0x30, .items = {VideoItem()}, .payload = payload}.Encode(), {}},
    };
    for (const Case& test : cases)
    {
        // Segments are switched on so that packets of type 0x21 are judged by their content. A new
        // reader for each case keeps one rejection from influencing the next.
        CPacketReader reader({.segments = true, .channelCount = kReplayChannels});
        std::size_t consumed = 0;
        const CPacketReader::Result result = reader.Read(test.bytes, consumed);
        // A result of another kind gives a null pointer here, and the assertion then prints what
        // came instead.
        const auto* rejection = std::get_if<SPacketRejection>(&result);
        ASSERT_NE(rejection, nullptr) << Describe(result);
        EXPECT_EQ(DescribeReplayRejection(*rejection), test.lines) << Describe(result);
    }
}

TEST(PlaybackRules, APacketThatABrokenStreamCutOffIsLoggedByThePartThatNeverCameWhole)
{
    using namespace packets;
    const Bytes payload{1, 2, 3, 4, 5};
    const Bytes video = Video(3, 1, payload).Encode();
    const Bytes audio = Audio(4, payload).Encode();
    const Bytes segment = Packet{.type = 0x21, .sequence = 6, .items = {SegmentItem(1, 2, 3, 4, 5)}}.Encode();
    const auto cut = [](const Bytes& bytes, std::ptrdiff_t size) { return Bytes(bytes.begin(), bytes.begin() + size); };
    // Reads the length of the items from bytes 10 and 11 of the header, low byte first. A video
    // packet holds 16 + 8 + 8 = 32 bytes of items, an audio packet 16 + 8 = 24.
    const auto itemsOf = [](const Bytes& bytes) { return std::to_string(bytes[10] | bytes[11] << 8); };

    // The cuts walk through a packet: nothing or one byte of the magic, 23 of the header's 24
    // bytes, 30 bytes, which end 6 into the items, and one byte short of the whole payload.
    const std::pair<Bytes, SRejectionLine> cases[] = {
        {{}, {true, "Read stream data header failed."}},
        {{'Q'}, {true, "Read stream data header failed."}},
        {cut(video, 23), {true, "Packet header: Read error! recv=-1."}},
        {cut(video, 30),
         {true, "___[my test]___Read extend video header error: read len=-1. expect len=" + itemsOf(video) + "."}},
        {cut(video, std::ssize(video) - 1), {true, "Read video raw buffer failed. Read len=-1. expect len=5."}},
        {cut(audio, 30),
         {false, "Read audio extern header error, read len=-1, expect extend len=" + itemsOf(audio) + "."}},
        {cut(audio, std::ssize(audio) - 1), {false, "Read raw audio data error, recv len=-1, expect raw audio len=5."}},
        {cut(segment, 30),
         {false, "Read extend video header error: read len=-1. expect len=" + itemsOf(segment) + "."}},
    };
    for (const auto& [held, line] : cases)
        EXPECT_EQ(DescribeCutReplayPacket(held), line) << line.text;
}
