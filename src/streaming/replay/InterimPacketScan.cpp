/*
 * Cuts media packets out of a byte stream. The scan looks for "QZ", checks the byte sum and the
 * lengths of the header behind it, and tells the caller how many bytes to drop before the next
 * call. The packet's spans point into the caller's bytes, so they end with them. The other two
 * functions walk the items of an extended header, stepping by what ItemLength returns.
 */
#include "streaming/replay/InterimPacketScan.h"

#include <algorithm>

namespace
{
constexpr size_t kHeaderSize = 24;
constexpr size_t kMaxExtendedHeader = 512;

/// The length of the item at `at`, or none where a search ends.
std::optional<size_t> ItemLength(std::span<const uint8_t> items, size_t at, bool flagsSearch)
{
    switch (items[at])
    {
    case 0x11:
    case 0x21: return 16;
    case 0x31: return 8;
    case 0x23: return flagsSearch ? std::nullopt : std::optional<size_t>(8);
    case 0x22:
        // A length of 0 would hold the callers' loops at the same item for ever, so it ends the
        // walk.
        if (at + 3 > items.size() || ReadU16(items, at + 1) == 0)
            return std::nullopt;
        return ReadU16(items, at + 1);
    default: return std::nullopt;
    }
}
} // namespace

SPacketScan ScanMediaPacket(std::span<const uint8_t> bytes)
{
    const auto magic = std::ranges::search(bytes, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("QZ"), 2));
    const size_t start = static_cast<size_t>(magic.begin() - bytes.begin());
    // A last byte 'Q' may be the first half of a magic whose 'Z' is still to come, so it is kept:
    // ten bytes ending in 'Q' consume nine.
    if (magic.empty())
        return {bytes.empty() || bytes.back() != 'Q' ? bytes.size() : bytes.size() - 1, {}, true};
    const std::span<const uint8_t> rest = bytes.subspan(start);
    if (rest.size() < kHeaderSize)
        return {start, {}, true};
    uint8_t sum = 0;
    for (size_t i = 0; i < kHeaderSize - 1; ++i)
        sum = static_cast<uint8_t>(sum + rest[i]);
    // Only the two magic bytes are skipped, since a real packet may begin inside what looked like
    // a header.
    if (sum != rest[23])
        return {start + 2, {}, false};
    const uint32_t total = ReadU32(rest, 4);
    const uint16_t extended = ReadU16(rest, 10);
    SMediaPacket packet{rest[2], ReadU16(rest, 8), ReadU32(rest, 12), ReadU32(rest, 16), ReadU16(rest, 20)};
    const bool timeless = packet.type == 0x21 && (packet.seconds == 0 || packet.seconds == 0xFFFFFFFF);
    // The second test also keeps the payload length below from wrapping: total 100 with 16
    // extended bytes leaves 60. Timeless packets skip both tests because they are taken as a bare
    // header, whatever their lengths say.
    if (!timeless && (extended > kMaxExtendedHeader || total < kHeaderSize + extended))
        return {start + kHeaderSize, {}, false};
    const size_t size = timeless ? kHeaderSize : total;
    // Drops what precedes the magic but keeps the packet's beginning, so the next call finds it at
    // the front.
    if (rest.size() < size)
        return {start, {}, true};
    if (!timeless)
    {
        packet.extendedHeader = rest.subspan(kHeaderSize, extended);
        packet.payload = rest.subspan(kHeaderSize + extended, total - kHeaderSize - extended);
    }
    return {start + size, packet, false};
}

uint32_t PacketEventFlags(std::span<const uint8_t> items)
{
    for (size_t at = 0; at < items.size();)
    {
        if (items[at] == 0x23)
            return at + 8 <= items.size() ? ReadU32(items, at + 4) : 0;
        const std::optional<size_t> length = ItemLength(items, at, true);
        if (!length)
            return 0;
        at += *length;
    }
    return 0;
}

bool VerifyPacketPayload(std::span<const uint8_t> items, std::span<const uint8_t> payload)
{
    uint32_t expected = 0;
    for (size_t at = 0; at < items.size();)
    {
        const std::optional<size_t> length = ItemLength(items, at, false);
        if (!length)
        {
            if (at + 8 <= items.size() && items[at + 3] == 0xFF)
                return true;
            // Without item 0x41 the expected sum is 0, which an empty payload meets.
            expected = items[at] == 0x41 && at + 8 <= items.size() ? ReadU32(items, at + 4) : 0;
            break;
        }
        at += *length;
    }
    uint32_t sum = 0;
    size_t at = 0;
    for (; at + 4 <= payload.size(); at += 4)
        sum += ReadU32(payload, at);
    // The last one to three bytes count as a little-endian number padded with zeros: 01 00 00 00
    // 02 sums to 1 + 2 = 3.
    uint32_t tail = 0;
    for (size_t i = at; i < payload.size(); ++i)
        tail |= static_cast<uint32_t>(payload[i]) << (8 * (i - at));
    return sum + tail == expected;
}
