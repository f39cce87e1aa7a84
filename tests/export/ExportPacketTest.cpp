#include "export/ExportPacket.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// A packet as the recorder sends it, with the extended header given whole.
Bytes Packet(std::uint8_t type, std::uint32_t sequence, Bytes items, Bytes payload)
{
    Bytes packet(24);
    packet[0] = 'Q';
    packet[1] = 'Z';
    packet[2] = type;
    PutWord(packet, 4, static_cast<std::uint32_t>(24 + items.size() + payload.size()), 4);
    PutWord(packet, 8, 2, 2);
    PutWord(packet, 10, static_cast<std::uint32_t>(items.size()), 2);
    PutWord(packet, 12, sequence, 4);
    PutWord(packet, 16, 1'700'000'000, 4);
    PutWord(packet, 20, 250, 2);
    for (int i = 0; i < 23; ++i)
        packet[23] = static_cast<std::uint8_t>(packet[23] + packet[i]);
    packet.insert(packet.end(), items.begin(), items.end());
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

Bytes Picture(std::uint32_t sequence, Bytes extra = {}, Bytes payload = {1, 2, 3})
{
    Bytes items(16);
    items[0] = 0x21;
    items[5] = 1;
    PutWord(items, 6, 320, 2);
    PutWord(items, 8, 192, 2);
    items.insert(items.end(), extra.begin(), extra.end());
    return Packet(0x20, sequence, items, payload);
}

Bytes Checksum(std::uint32_t sum, std::uint8_t check = 0)
{
    Bytes item(8);
    item[0] = 0x41;
    item[3] = check;
    PutWord(item, 4, sum, 4);
    return item;
}

Bytes Sound(Bytes payload, Bytes checksum)
{
    Bytes items(16);
    items[0] = 0x11;
    items[4] = 8;
    items.insert(items.end(), checksum.begin(), checksum.end());
    return Packet(0x10, 1, items, std::move(payload));
}

TEST(ExportPacket, FindsAPictureBehindNoiseAndReadsItsFields)
{
    Bytes bytes = {'Q', 'Q', 'Z', 0, 'Q', 0};
    const Bytes flags = {0x23, 0, 0, 0, 0x05, 0x10, 0, 0};
    const Bytes picture = Picture(9, flags);
    bytes.insert(bytes.end(), picture.begin(), picture.end());

    const SPacketScan scan = ScanExportPacket(bytes);
    ASSERT_TRUE(scan.packet) << "'Q' 'Q' 'Z' is no magic, but the scan goes on";
    EXPECT_EQ(scan.consumed, bytes.size());
    EXPECT_EQ(scan.packet->kind, PacketKind::Video);
    EXPECT_EQ(scan.packet->channel, 2);
    EXPECT_EQ(scan.packet->sequence, 9u);
    EXPECT_EQ(scan.packet->unixMilliseconds, 1'700'000'000'250);
    EXPECT_EQ(scan.packet->frameType, 1);
    EXPECT_EQ(scan.packet->width, 320);
    EXPECT_EQ(scan.packet->eventFlags, 0x005u) << "masked to 12 bits";
    EXPECT_EQ(scan.packet->payload.size(), 3u);
}

TEST(ExportPacket, AnIncompletePacketWaitsFromItsMagic)
{
    const Bytes picture = Picture(1);
    Bytes bytes = {7, 7};
    bytes.insert(bytes.end(), picture.begin(), picture.end() - 1);
    for (std::size_t cut : {bytes.size(), std::size_t{2 + 10}, std::size_t{3}})
    {
        const SPacketScan scan = ScanExportPacket(std::span(bytes).first(cut));
        EXPECT_FALSE(scan.packet) << cut;
        EXPECT_EQ(scan.consumed, 2u) << cut;
    }
}

TEST(ExportPacket, RefusesWhatTheExportDoesNotTake)
{
    Bytes badSum = Picture(1);
    badSum[22] ^= 1;
    Bytes longItems(16 + 8 * 63 + 8, 0x31);
    longItems[0] = 0x21;
    const Bytes payload = {1, 0, 0, 0, 2};
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"header checksum", badSum},
        {"extended header above 512", Packet(0x20, 1, longItems, {1})},
        {"no payload", Picture(1, {}, {})},
        {"sound of 262145 bytes", Sound(Bytes(262145, 0), Checksum(0, 0xFF))},
        {"sound with a wrong checksum", Sound(payload, Checksum(2))},
        {"sound whose first item is a picture's", Packet(0x10, 1, Bytes(16, 0x21), payload)},
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_FALSE(ScanExportPacket(bytes).packet) << name;
    EXPECT_TRUE(ScanExportPacket(Sound(payload, Checksum(3))).packet) << "1 + 2";
    EXPECT_TRUE(ScanExportPacket(Sound(payload, Checksum(7, 0xFF))).packet) << "check switched off";
    EXPECT_TRUE(ScanExportPacket(Sound(Bytes(262144, 0), Checksum(0))).packet);
}
} // namespace
