#include "export/ExportPacket.h"

namespace
{
constexpr std::size_t kHeaderSize = 24;

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint32_t{bytes[at + i]} << (8 * i);
    return value;
}

/// The length of the item at `at`, or none when the walk of that search ends there.
std::optional<std::size_t> ItemLength(std::span<const std::uint8_t> items, std::size_t at, bool eventFlagSearch)
{
    switch (items[at])
    {
    case 0x11:
    case 0x21: return 16;
    case 0x22: {
        if (at + 3 > items.size())
            return {};
        const std::size_t length = Word(items, at + 1, 2);
        return length == 0 ? std::nullopt : std::optional(length);
    }
    case 0x23: return eventFlagSearch ? std::nullopt : std::optional<std::size_t>(8);
    case 0x31: return 8;
    default: return {};
    }
}

std::uint32_t EventFlags(std::span<const std::uint8_t> items)
{
    std::size_t at = 0;
    while (at < items.size())
    {
        if (items[at] == 0x23)
            return at + 8 <= items.size() ? Word(items, at + 4, 4) : 0;
        const std::optional<std::size_t> length = ItemLength(items, at, true);
        if (!length)
            return 0;
        at += *length;
    }
    return 0;
}

bool ChecksumHolds(std::span<const std::uint8_t> items, std::span<const std::uint8_t> payload)
{
    std::size_t at = 0;
    while (at < items.size())
    {
        const std::optional<std::size_t> length = ItemLength(items, at, false);
        if (!length)
            break;
        at += *length;
    }
    std::uint32_t expected = 0;
    if (at < items.size())
    {
        if (at + 4 <= items.size() && items[at + 3] == 0xFF)
            return true;
        if (items[at] == 0x41 && at + 8 <= items.size())
            expected = Word(items, at + 4, 4);
    }
    return PayloadChecksum(payload) == expected;
}

enum class Verdict
{
    Taken,
    Refused,
    Incomplete
};

/// Judges the packet whose header starts `bytes`, which has passed its checksum.
Verdict Judge(std::span<const std::uint8_t> bytes, SExportPacket& packet, std::size_t& length)
{
    const std::uint32_t total = Word(bytes, 4, 4);
    const std::size_t itemsLength = Word(bytes, 10, 2);
    packet.kind = static_cast<PacketKind>(bytes[2]);
    const bool audio = packet.kind == PacketKind::Audio;
    if (itemsLength < 16 || itemsLength > kMaxExtendedHeader || total <= kHeaderSize + itemsLength)
        return Verdict::Refused;
    const std::size_t payloadLength = total - kHeaderSize - itemsLength;
    if (payloadLength > (audio ? kMaxAudioPayload : kMaxVideoPayload))
        return Verdict::Refused;
    length = total;
    if (bytes.size() < length)
        return Verdict::Incomplete;

    const auto items = bytes.subspan(kHeaderSize, itemsLength);
    packet.payload = bytes.subspan(kHeaderSize + itemsLength, payloadLength);
    packet.channel = static_cast<int>(Word(bytes, 8, 2));
    packet.sequence = Word(bytes, 12, 4);
    packet.unixMilliseconds = std::int64_t{Word(bytes, 16, 4)} * 1000 + Word(bytes, 20, 2);
    if (audio)
    {
        if (items[0] != 0x11 || !ChecksumHolds(items, packet.payload))
            return Verdict::Refused;
        packet.audioEncoding = items[4];
        return Verdict::Taken;
    }
    if (items[0] != 0x21)
        return Verdict::Refused;
    packet.frameType = items[5];
    packet.width = static_cast<int>(Word(items, 6, 2));
    packet.height = static_cast<int>(Word(items, 8, 2));
    packet.eventFlags = EventFlags(items) & 0xFFF;
    return Verdict::Taken;
}
} // namespace

std::uint32_t PayloadChecksum(std::span<const std::uint8_t> payload)
{
    std::uint32_t sum = 0;
    std::size_t at = 0;
    for (; at + 4 <= payload.size(); at += 4)
        sum += Word(payload, at, 4);
    return sum + Word(payload, at, payload.size() - at);
}

SPacketScan ScanExportPacket(std::span<const std::uint8_t> bytes)
{
    SPacketScan scan;
    std::size_t at = 0;
    while (at < bytes.size())
    {
        if (bytes[at] != 'Q')
        {
            ++at;
            continue;
        }
        if (at + 1 >= bytes.size())
            break;
        if (bytes[at + 1] != 'Z')
        {
            at += 2; // the byte that failed is not taken as a new first byte
            continue;
        }
        if (bytes.size() - at < kHeaderSize)
            break;
        const auto packet = bytes.subspan(at);
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < kHeaderSize - 1; ++i)
            sum = static_cast<std::uint8_t>(sum + packet[i]);
        const auto type = static_cast<PacketKind>(packet[2]);
        if (sum != packet[kHeaderSize - 1])
        {
            at += 2;
            continue;
        }
        if (type != PacketKind::Audio && type != PacketKind::Video)
        {
            // Other packets are not taken, but one that is cut short still tells that the stream broke inside it.
            const std::size_t total = Word(packet, 4, 4);
            if (total > packet.size() && total <= kHeaderSize + kMaxExtendedHeader + kMaxVideoPayload)
                break;
            at += 2;
            continue;
        }
        SExportPacket found;
        std::size_t length = 0;
        switch (Judge(packet, found, length))
        {
        case Verdict::Taken:
            scan.consumed = at + length;
            scan.packet = found;
            return scan;
        case Verdict::Refused:
            ++scan.refused;
            at += 2;
            break;
        case Verdict::Incomplete: scan.consumed = at; return scan;
        }
    }
    scan.consumed = at;
    return scan;
}
