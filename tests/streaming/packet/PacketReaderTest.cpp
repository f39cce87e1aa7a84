/*
 * Feeds encoded packets, whole, cut into pieces or damaged, to CPacketReader and compares what
 * comes out. Read() takes a span and reports how many of its bytes are used up; the caller offers
 * the rest again at the next call. The outcome is a media packet, a rejection or a request for
 * more bytes, and after a rejection the search for the next packet goes on. Longer streams run
 * through ReadAll(), which gives the results as strings. The checksum and the extended header walk
 * are also tested on their own.
 */
#include "tests/streaming/packet/Packets.h"

#include <gtest/gtest.h>

using namespace packets;

namespace
{

// A repeatable pattern: each byte is 7 more than the one before, modulo 256, so neighbours differ
// and misplaced bytes show. With seed 1 it starts 1, 8, 15.
Bytes Payload(std::size_t size, std::uint8_t seed = 1)
{
    Bytes payload(size);
    for (std::size_t at = 0; at < size; ++at)
        payload[at] = std::uint8_t(seed + at * 7);
    return payload;
}

/// The one result of a stream that holds a single packet, or "none".
std::string ReadOne(const Bytes& stream, const SPacketRules& rules = {})
{
    const std::vector<std::string> results = ReadAll(stream, stream.size(), rules);
    return results.empty() ? "none" : results.front();
}

} // namespace

TEST(PacketHeader, ReadsEachFieldLittleEndianAtItsOwnOffset)
{
    // Every byte of every field differs, so that a field read at a neighbour's offset or in the wrong order shows.
    Packet packet{.type = 0x10,
                  .channel = 0x0102,
                  .sequence = 0x03040506,
                  .seconds = 0x0708090A,
                  .milliseconds = 0x0B0C,
                  .reserved3 = 0x0D,
                  .reserved22 = 0x0E,
                  .items = {Bytes(0x0110, 0x31)},
                  .payload = Bytes(5),
                  .total = 0x11121314};
    const Bytes bytes = packet.Encode();
    const SPacketHeader header{std::span(bytes).first<packet::kHeaderSize>()};
    EXPECT_EQ(header.type(), EPacketType::Audio);
    EXPECT_EQ(header.totalLength(), 0x11121314u);
    EXPECT_EQ(header.channel(), 0x0102);
    EXPECT_EQ(header.sExtendHeaderLen(), 0x0110);
    EXPECT_EQ(header.sequence(), 0x03040506u);
    EXPECT_EQ(header.time(), (SPacketTime{0x0708090A, 0x0B0C}));
    EXPECT_EQ(header.PayloadLength(), 0x11121314 - 24 - 0x0110);
    EXPECT_EQ(header.checksum(), bytes[23]);
    EXPECT_TRUE(header.ChecksumPasses());

    // Overrides the true length in Encode(). A claim of 20 is less than the headers take, and 20 -
    // 24 - 272 = -276 is expected, not a length cut off at zero.
    packet.total = 20;
    const Bytes claimsTooLittle = packet.Encode();
    EXPECT_EQ(SPacketHeader{std::span(claimsTooLittle).first<packet::kHeaderSize>()}.PayloadLength(), 20 - 24 - 0x0110);

    Bytes damaged = bytes;
    // Byte 22 holds the reserved 0x0E. Flipping 0x40 makes it 0x4E, so the sum of the bytes grows
    // by exactly 0x40, modulo 256, while the checksum stored in byte 23 stays.
    damaged[22] ^= 0x40;
    const SPacketHeader bad{std::span(damaged).first<packet::kHeaderSize>()};
    EXPECT_EQ(bad.Sum(), std::uint8_t(bytes[23] + 0x40));
    EXPECT_FALSE(bad.ChecksumPasses());
}

TEST(PacketReader, ReadsEveryFieldOfAVideoPacket)
{
    Packet video = Video(7, 2, Payload(100), 3);
    video.seconds = 1'700'000'123;
    video.milliseconds = 456;
    video.items[0] = VideoItem(3, 2, 1920, 1080, 99);
    CPacketReader reader;
    const Bytes bytes = Join({video.Encode(), Bytes{'x', 'Q'}});
    std::size_t consumed = 0;
    const auto result = reader.Read(bytes, consumed);
    EXPECT_EQ(consumed, bytes.size() - 2);
    ASSERT_TRUE(std::holds_alternative<SMediaPacket>(result));
    const auto& packet = std::get<SMediaPacket>(result);
    EXPECT_EQ(packet.type, EPacketType::Video);
    EXPECT_EQ(packet.channel, 3);
    EXPECT_EQ(packet.sequence, 7u);
    EXPECT_EQ(packet.time, (SPacketTime{1'700'000'123, 456}));
    EXPECT_EQ(packet.codec, kCodecH265);
    EXPECT_EQ(packet.frameKind, 2);
    EXPECT_FALSE(packet.IsKeyFrame());
    EXPECT_EQ(packet.width, 1920);
    EXPECT_EQ(packet.height, 1080);
    EXPECT_EQ(packet.transactionId, 99u);
    EXPECT_EQ(packet.eventFlags, 5u);
    EXPECT_EQ(Bytes(packet.payload.begin(), packet.payload.end()), video.payload);
    EXPECT_EQ(packet.extendedHeader.size(), 32u);
    // The results point into the caller's buffer instead of holding copies, so the buffer has to
    // outlive the packet. The payload starts at 24 + 32 = 56.
    EXPECT_EQ(packet.header.bytes.data(), bytes.data());
    EXPECT_EQ(packet.payload.data(), bytes.data() + 24 + 32);
}

TEST(PacketReader, ReadsAudioWithItsEncodingAndTransaction)
{
    Packet audio = Audio(4, Payload(320));
    audio.items[0] = AudioItem(8, 1234);
    CPacketReader reader;
    const Bytes bytes = audio.Encode();
    std::size_t consumed = 0;
    const auto packet = std::get<SMediaPacket>(reader.Read(bytes, consumed));
    EXPECT_EQ(packet.type, EPacketType::Audio);
    EXPECT_EQ(packet.audioEncoding, 8);
    EXPECT_EQ(packet.transactionId, 1234u);
    EXPECT_EQ(packet.payload.size(), 320u);
}

TEST(PacketReader, GivesTheSameResultsHoweverTheStreamIsCut)
{
    Packet badSum = Video(3, 2, Payload(50));
    badSum.items[2] = ChecksumItem(1);
    const Bytes stream =
        Join({Bytes{'x', 'Q'}, Video(1, 1, Payload(1000)).Encode(), Audio(1, Payload(9)).Encode(), Bytes{'Q', 'Q'},
              Video(2, 2, Payload(3)).Encode(), badSum.Encode(), Video(4, 1, Payload(70000)).Encode()});
    const std::vector<std::string> whole = ReadAll(stream, stream.size());
    // The stray bytes give no result of their own, so five packets make five results, the one with
    // the wrong checksum among them.
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[0].substr(0, 24), "video ch0 seq1 1000 byte");
    EXPECT_EQ(whole[3], "rejected payload checksum");
    EXPECT_EQ(whole[4].substr(0, 25), "video ch0 seq4 70000 byte");
    // 23, 24 and 25 cut just before, at and just behind the end of a header; 4096 spreads the
    // payload of 70000 bytes over many pieces.
    for (const std::size_t piece : {1u, 2u, 3u, 23u, 24u, 25u, 1000u, 4096u})
    {
        EXPECT_EQ(ReadAll(stream, piece), whole) << "pieces of " << piece;
        EXPECT_EQ(ReadAll(stream, piece, {}, true), whole) << "one a call, pieces of " << piece;
    }
}

TEST(PacketReader, FindsAPacketBehindAStrayMagicByte)
{
    const Bytes packet = Video(1, 1, Payload(10)).Encode();
    // In Q, Q, Z the second Q has to be tried again as the start of the magic, or the packet
    // behind it would be lost.
    for (const Bytes& before : {Bytes{'Q'}, Bytes{'Q', 'Q', 'Q'}, Bytes{'Q', 'x', 'Z'}, Bytes{'Z', 'Q'}})
    {
        const std::vector<std::string> results = ReadAll(Join({before, packet}), 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].substr(0, 14), "video ch0 seq1");
    }
    // A whole stray magic makes a header of the packet's first bytes, which fails its checksum; the packet is still
    // found inside it.
    for (const Bytes& before : {Bytes{'Q', 'Z'}, Bytes{'Q', 'Z', 'Q', 'Z', 'x'}})
    {
        const std::vector<std::string> results = ReadAll(Join({before, packet}), 1);
        // The number of rejections is left open. The packet begins 2 or 5 bytes into the false
        // header, so a rejection must not skip all 24 bytes of it.
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front(), "rejected header checksum");
        EXPECT_EQ(results.back().substr(0, 14), "video ch0 seq1");
    }
}

TEST(PacketReader, RejectsWhatTheFormatForbidsAndReadsOnBehindIt)
{
    struct Case
    {
        const char* name;
        Packet packet;
        std::string expected;
    };
    const Bytes payload = Payload(40);
    // Changes one thing in an otherwise valid packet. Encode() runs later and sums the changed
    // header, so the header checksum stays right and the intended fault is the one reported. The
    // payload checksum item is set beforehand, which is why touching a payload byte breaks it.
    const auto with = [&](auto change) {
        Packet packet = Video(9, 1, payload);
        change(packet);
        return packet;
    };
    // Video() makes 32 bytes of extended header, so 513 - 32 more pass the limit of 512 by one. A
    // total of 30 leaves 30 - 24 - 32 = -26 bytes of payload, which counts as empty, and the 16
    // MiB case claims one byte too many.
    const std::vector<Case> cases = {
        {"unknown type", with([](Packet& p) { p.type = 0x30; }), "rejected unknown type"},
        {"extended header of 8", with([](Packet& p) { p.items = {EventItem(0)}; }),
         "rejected extended header too short"},
        {"extended header of 513", with([](Packet& p) { p.items.emplace_back(513 - 32, 0x31); }),
         "rejected extended header too long"},
        {"audio item first in video", with([](Packet& p) { p.items[0] = AudioItem(); }), "rejected wrong first item"},
        {"video item first in audio", with([](Packet& p) { p.type = 0x10; }), "rejected wrong first item"},
        {"no payload", with([](Packet& p) {
             p.payload.clear();
             p.items[2] = ChecksumItem(0);
         }),
         "rejected empty payload"},
        {"total shorter than the headers", with([](Packet& p) { p.total = 30; }), "rejected empty payload"},
        {"payload over 16 MiB", with([](Packet& p) { p.total = 24 + 32 + 16 * 1024 * 1024 + 1; }),
         "rejected payload too long"},
        {"payload checksum", with([](Packet& p) { p.payload[5] ^= 1; }), "rejected payload checksum"},
        {"channel 32", with([](Packet& p) { p.channel = 32; }), "rejected channel out of range"},
    };
    const Bytes next = Video(10, 1, Payload(5, 9)).Encode();
    for (const Case& test : cases)
    {
        const std::vector<std::string> results = ReadAll(Join({test.packet.Encode(), next}), 7);
        ASSERT_FALSE(results.empty()) << test.name;
        EXPECT_EQ(results.front(), test.expected) << test.name;
        // The last result shows that the reader got back in step, even where the claimed length
        // was false and could not be used to skip the packet.
        EXPECT_EQ(results.back().substr(0, 15), "video ch0 seq10") << test.name;
    }
}

TEST(PacketReader, AcceptsAnExtendedHeaderOfExactlyTheLimit)
{
    Packet packet = Video(1, 1, Payload(8));
    // 32 + 480 = 512 is still accepted. The filler stands behind the checksum item, where the walk
    // has already ended.
    packet.items.emplace_back(512 - 32, 0x31);
    EXPECT_EQ(ReadOne(packet.Encode()).substr(0, 5), "video");
    EXPECT_EQ(ReadOne(packet.Encode(), {.maxVideoExtendedHeader = 500}), "rejected extended header too long");
}

TEST(PacketReader, CoversBothReservedBytesWithTheHeaderChecksum)
{
    for (const std::size_t at : {3u, 22u, 2u, 12u})
    {
        Bytes bytes = Video(1, 1, Payload(8)).Encode();
        bytes[at] ^= 0x40;
        const std::vector<std::string> results = ReadAll(bytes, bytes.size());
        ASSERT_FALSE(results.empty()) << at;
        EXPECT_EQ(results.front(), "rejected header checksum") << at;
    }
    // Encode() includes these values in its sum: reserved bytes need not be zero, they must just
    // match the checksum.
    Packet reserved = Video(1, 1, Payload(8));
    reserved.reserved3 = 0x12;
    reserved.reserved22 = 0x34;
    EXPECT_EQ(ReadOne(reserved.Encode()).substr(0, 5), "video");
}

TEST(PacketReader, RejectsAnOversizedPayloadWithoutWaitingForIt)
{
    Packet huge = Video(1, 1, Payload(8));
    // Less 56 bytes of headers, this claims 4294967224 bytes of payload. In a signed 32-bit number
    // that would be -72 and pass for an empty payload, so the length needs a wider type.
    huge.total = 0xFFFFFFF0;
    // Only the headers have come, and the claimed length is never waited for.
    const Bytes bytes = huge.Encode();
    CPacketReader reader;
    std::size_t consumed = 0;
    const auto result = reader.Read(std::span(bytes).first(24 + 32), consumed);
    EXPECT_EQ(std::get<SPacketRejection>(result).fault, EPacketFault::PayloadTooLong);
    EXPECT_EQ(consumed, 24u + 32u);
}

TEST(PacketReader, AppliesEachReadersOwnBounds)
{
    const Bytes audio = Audio(1, Payload(300)).Encode();
    // The bound is inclusive: 300 bytes pass at 300 and fail at 299.
    EXPECT_EQ(ReadOne(audio, {.maxAudioPayload = 299}), "rejected payload too long");
    EXPECT_EQ(ReadOne(audio, {.maxAudioPayload = 300}).substr(0, 5), "audio");

    Packet video = Video(1, 1, Payload(30));
    video.items[2] = ChecksumItem(1);
    EXPECT_EQ(ReadOne(video.Encode()), "rejected payload checksum");
    EXPECT_EQ(ReadOne(video.Encode(), {.checkVideoPayload = false}).substr(0, 5), "video");
}

TEST(PacketReader, ChecksTheWordsOfThePayloadAndItsLastPartialWord)
{
    const Bytes five = {1, 2, 3, 4, 5};
    EXPECT_EQ(PayloadChecksum(five), 0x04030201u + 5u);
    EXPECT_EQ(PayloadChecksum(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 3}), 0u + 0x0302u);
    EXPECT_EQ(PayloadChecksum({}), 0u);
    for (std::size_t size = 0; size < 140; ++size)
        EXPECT_EQ(PayloadChecksum(Payload(size, 0xF0)), Sum(Payload(size, 0xF0))) << size;
}

TEST(PacketReader, ListsTheBlocksThatHoldAZeroByteWhileItSumsAPayload)
{
    Bytes payload(300, 0x5A);
    // Blocks have 64 bytes: 0 and 63 are the ends of block 0, which is listed once, and 133 lies
    // in block 2. 300 bytes hold four whole blocks, up to 256.
    for (const std::size_t at : {0, 63, 64 * 2 + 5, 64 * 4 + 1})
        payload[at] = 0;
    // The old entry must be gone afterwards: the list is replaced, not added to.
    std::vector<std::uint32_t> blocks = {99};
    EXPECT_EQ(PayloadChecksum(payload, &blocks), Sum(payload));
    // The zero at 257 lies behind the last whole block, where no block is listed.
    EXPECT_EQ(blocks, (std::vector<std::uint32_t>{0, 2}));

    // What the reader found goes with the video packet whose checksum it took, and only with that.
    const auto zeroBlocksOf = [](const Packet& packet, const SPacketRules& rules = {}) {
        CPacketReader reader(rules);
        std::size_t consumed = 0;
        const Bytes bytes = packet.Encode();
        const auto media = std::get<SMediaPacket>(reader.Read(bytes, consumed));
        // 1000 marks a list that is not known, which is not the same as a known list without
        // entries, where no whole block holds a zero.
        return media.zeroBlocks.known ? std::vector(media.zeroBlocks.blocks.begin(), media.zeroBlocks.blocks.end())
                                      : std::vector<std::uint32_t>{1000};
    };
    Packet video = Video(1, 1, payload);
    EXPECT_EQ(zeroBlocksOf(video), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(zeroBlocksOf(video, {.checkVideoPayload = false}), std::vector<std::uint32_t>{1000});
    video.items[2] = ChecksumItem(0, packet::kChecksumOff);
    EXPECT_EQ(zeroBlocksOf(video), std::vector<std::uint32_t>{1000});
}

TEST(PacketReader, WalksTheExtendedHeaderAsTheRecorderDefinesIt)
{
    // As the reader judges a payload whose check it is asked to make.
    const auto passes = [](std::span<const std::uint8_t> extended, std::span<const std::uint8_t> payload) {
        const SPayloadCheck check = FindPayloadCheck(extended);
        return !check.enabled || PayloadChecksum(payload) == check.expected;
    };
    const Bytes payload = {9, 0, 0, 0, 1};
    struct Case
    {
        const char* name;
        std::vector<Bytes> items;
        bool passes;
        std::uint32_t flags;
    };
    // The payload sums to 9 + 1 = 10. The length in a 0x22 item counts the whole item, here five
    // bytes. A length of 0 would keep the walk in place, so it ends the search, as do unknown
    // items and those cut short. Without a checksum item the expected sum is 0, so 10 fails. An
    // unknown item with 0xFF as its fourth byte switches the check off.
    const std::vector<Case> cases = {
        {"checksum item, no flags", {VideoItem(), ChecksumItem(10)}, true, 0},
        {"checksum item, wrong sum", {VideoItem(), ChecksumItem(11)}, false, 0},
        {"only the description", {VideoItem()}, false, 0},
        {"check switched off", {VideoItem(), ChecksumItem(123, 0xFF)}, true, 0},
        {"flags hidden behind the checksum", {VideoItem(), ChecksumItem(10), EventItem(7)}, true, 0},
        {"flags, skipped items, checksum",
         {VideoItem(), Bytes{0x22, 5, 0, 0, 0}, Bytes(8, 0x31), EventItem(7), ChecksumItem(10)},
         true,
         7},
        {"unknown item stops the search", {VideoItem(), Bytes{0x55, 0, 0, 0, 1, 0, 0, 0}, ChecksumItem(10)}, false, 0},
        {"unknown item switching the check off", {VideoItem(), Bytes{0x55, 0, 0, 0xFF}}, true, 0},
        {"variable item of length 0", {VideoItem(), Bytes{0x22, 0, 0, 0}, ChecksumItem(10)}, false, 0},
        {"variable item past the end", {VideoItem(), Bytes{0x22, 200, 0, 0}}, false, 0},
        {"flag item cut short", {VideoItem(), Bytes{0x23, 0, 0, 0, 7}}, false, 0},
        {"checksum item cut short", {VideoItem(), Bytes{0x41, 0, 0, 0, 10}}, false, 0},
    };
    for (const Case& test : cases)
    {
        Bytes extended;
        for (const Bytes& item : test.items)
            extended.insert(extended.end(), item.begin(), item.end());
        EXPECT_EQ(passes(extended, payload), test.passes) << test.name;
        EXPECT_EQ(FindEventFlags(extended), test.flags) << test.name;
    }
    // 1 + 0xFFFFFFFF wraps to 0, the sum expected when there is no checksum item, so this payload
    // passes without one.
    const Bytes zeroSum = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(passes(VideoItem(), zeroSum));
}

TEST(PacketReader, ReadsSegmentRecordsOnlyWhenAsked)
{
    Packet segment{.type = 0x21, .seconds = 1'700'000'000};
    segment.items = {SegmentItem(77, 1'700'000'000, 5, 1'700'000'600, 6)};
    segment.payload = Payload(10);
    const Bytes bytes = segment.Encode();

    CPacketReader reader({.segments = true});
    std::size_t consumed = 0;
    const auto packet = std::get<SMediaPacket>(reader.Read(bytes, consumed));
    EXPECT_EQ(packet.type, EPacketType::Segment);
    EXPECT_EQ(packet.segment.transactionId, 77u);
    EXPECT_EQ(packet.segment.start, (SPacketTime{1'700'000'000, 5}));
    EXPECT_EQ(packet.segment.end, (SPacketTime{1'700'000'600, 6}));
    EXPECT_FALSE(packet.segment.openPast || packet.segment.openFuture);
    EXPECT_TRUE(packet.payload.empty());

    EXPECT_EQ(ReadOne(bytes), "rejected unknown type");
}

TEST(PacketReader, LeavesTheItemsOfAnOpenSegmentUnread)
{
    // Seconds of 0 in the header mark a segment open to the past, and the highest value one open
    // to the future; for both, just the 24 bytes of the header are consumed.
    for (const std::uint32_t seconds : {0u, 0xFFFFFFFFu})
    {
        Packet segment{.type = 0x21, .seconds = seconds};
        segment.items = {Bytes(4, 0xEE)}; // not even a segment item
        const Bytes bytes = Join({segment.Encode(), Video(1, 1, Payload(4)).Encode()});
        CPacketReader reader({.segments = true});
        std::size_t consumed = 0;
        const auto packet = std::get<SMediaPacket>(reader.Read(bytes, consumed));
        EXPECT_EQ(packet.segment.openPast, seconds == 0);
        EXPECT_EQ(packet.segment.openFuture, seconds != 0);
        EXPECT_EQ(consumed, 24u);
        // The four bytes of 0xEE still lie ahead of the video packet and are passed over as
        // garbage. subspan() reads consumed before Read() writes its new value.
        EXPECT_EQ(std::get<SMediaPacket>(reader.Read(std::span(bytes).subspan(consumed), consumed)).type,
                  EPacketType::Video);
    }
}

TEST(PacketReader, DropsWhatCannotBeginAPacketAndKeepsHalfAPacket)
{
    // What is left after "need more" tells a stall in the middle of a packet from a quiet stream.
    const Bytes packet = Video(1, 1, Payload(100)).Encode();
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::size_t consumed;
    };
    // Garbage is consumed, and an unfinished packet is kept whole for the next call. A Q at the
    // end must stay, since the next piece may begin with Z; a Q followed by y can go.
    const std::vector<Case> cases = {
        {"half a packet", Bytes(packet.begin(), packet.begin() + 50), 0},
        {"garbage, then half a packet", Join({Bytes{'x', 'Q', 'y'}, Bytes(packet.begin(), packet.begin() + 30)}), 3},
        {"half a header", Bytes(packet.begin(), packet.begin() + 10), 0},
        {"only garbage", Bytes{'x', 'Z', 'y'}, 3},
        {"a first magic byte at the end", Bytes{'x', 'y', 'Q'}, 2},
        {"nothing", Bytes{}, 0},
    };
    for (const Case& test : cases)
    {
        CPacketReader reader;
        // Starts at a value that no case expects, so that a call that leaves it unset shows, even
        // for an empty span.
        std::size_t consumed = 99;
        EXPECT_TRUE(std::holds_alternative<CPacketReader::SNeedMore>(reader.Read(test.bytes, consumed))) << test.name;
        EXPECT_EQ(consumed, test.consumed) << test.name;
    }
}
