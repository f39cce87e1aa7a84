/*
 * Cuts a byte stream into checked media packets, one result a call. `Read` skips to the next magic
 * and hands the bytes from there to `ReadPacket`, which tests the header first, then the extended
 * header, then the payload, and passes segment records on to `ReadSegment`. No partial packet is
 * stored: when bytes run out, the caller keeps them and the packet is parsed again from its magic.
 * The methods report through `m_consumed` how far the stream may advance, counted from the magic,
 * and `Read` adds the bytes skipped before it.
 */
#include "streaming/packet/PacketReader.h"

#include <algorithm>
#include <cstring>

namespace
{

// Takes six bytes from `offset` on, four of seconds and two of milliseconds; the caller has made
// sure that the item holds them.
SPacketTime TimeAt(std::span<const std::uint8_t> item, std::size_t offset)
{
    return {packet::ReadU32(item, offset), packet::ReadU16(item, offset + 4)};
}

} // namespace

const char* FaultName(EPacketFault fault)
{
    switch (fault)
    {
    case EPacketFault::HeaderChecksum: return "header checksum";
    case EPacketFault::UnknownType: return "unknown type";
    case EPacketFault::ExtendedHeaderShort: return "extended header too short";
    case EPacketFault::ExtendedHeaderLong: return "extended header too long";
    case EPacketFault::WrongFirstItem: return "wrong first item";
    case EPacketFault::EmptyPayload: return "empty payload";
    case EPacketFault::PayloadTooLong: return "payload too long";
    case EPacketFault::PayloadChecksum: return "payload checksum";
    case EPacketFault::ChannelOutOfRange: return "channel out of range";
    }
    // Reached only by a value outside the enumerators.
    return "fault";
}

CPacketReader::Result CPacketReader::Read(std::span<const std::uint8_t> bytes, std::size_t& consumed)
{
    // Stays 0 when the packet is incomplete, so that only the bytes before the magic are dropped.
    // With 5 stray bytes and then half a packet, `consumed` is 5 and the next call starts at the
    // magic.
    m_consumed = 0;
    const std::size_t magic = FindMagic(bytes);
    consumed = magic;
    // True when no magic was found, and also for a lone "Q" as the last byte, which is not
    // consumed because its "Z" may still arrive.
    if (magic + 1 >= bytes.size())
        return SNeedMore{};
    Result result = ReadPacket(bytes.subspan(magic));
    consumed += m_consumed;
    return result;
}

std::size_t CPacketReader::FindMagic(std::span<const std::uint8_t> bytes)
{
    // Any "Q" may begin the magic, even one that followed another "Q", so a stray byte costs no packet. An empty
    // socket may hold no memory at all, which `memchr` must not be given.
    std::size_t at = 0;
    while (at < bytes.size())
    {
        const auto* first =
            static_cast<const std::uint8_t*>(std::memchr(bytes.data() + at, packet::kMagic0, bytes.size() - at));
        if (first == nullptr)
            return bytes.size();
        at = std::size_t(first - bytes.data());
        if (at + 1 == bytes.size() || bytes[at + 1] == packet::kMagic1)
            return at;
        // Steps over one byte only: in "QQZ" the first "Q" fails and the search finds the magic at
        // 1.
        ++at;
    }
    return bytes.size();
}

SPacketRejection CPacketReader::Reject(EPacketFault fault, std::size_t consumed, SPacketHeader header,
                                       std::span<const std::uint8_t> extendedHeader,
                                       std::span<const std::uint8_t> payload)
{
    // The header is copied because the caller may drop the stream's bytes before it is done with
    // the rejection; the other two spans still point into those bytes.
    std::memcpy(m_rejected.data(), header.bytes.data(), m_rejected.size());
    m_consumed = consumed;
    return {fault, SPacketHeader{m_rejected}, extendedHeader, payload};
}

CPacketReader::Result CPacketReader::ReadPacket(std::span<const std::uint8_t> bytes)
{
    using namespace packet;
    if (bytes.size() < kHeaderSize)
        return SNeedMore{};
    const SPacketHeader header{bytes.first<kHeaderSize>()};
    // A header that fails may be a stray magic in front of a real one, which is then searched for behind its magic.
    if (!header.ChecksumPasses())
        return Reject(EPacketFault::HeaderChecksum, 2, header);

    SMediaPacket media{
        .type = header.type(),
        .channel = header.channel(),
        .sequence = header.sequence(),
        .time = header.time(),
        .header = header,
    };
    const bool audio = media.type == EPacketType::Audio;
    if (media.type == EPacketType::Segment && m_rules.segments)
        return ReadSegment(bytes, media);
    if (!audio && media.type != EPacketType::Video)
        return Reject(EPacketFault::UnknownType, kHeaderSize, header);

    const std::size_t itemsLength = header.sExtendHeaderLen();
    // The fixed offsets read below, up to byte 15 of the first item, rely on this minimum.
    if (itemsLength < kDescriptionSize)
        return Reject(EPacketFault::ExtendedHeaderShort, kHeaderSize, header);
    if (itemsLength > (audio ? m_rules.maxAudioExtendedHeader : m_rules.maxVideoExtendedHeader))
        return Reject(EPacketFault::ExtendedHeaderLong, kHeaderSize, header);
    const std::size_t headers = kHeaderSize + itemsLength;
    const std::uint32_t total = header.totalLength();
    // `total > headers` must come first, as the unsigned subtraction would otherwise wrap to a
    // huge length. The result is used only after the first item has been checked, but still before
    // the payload is waited for.
    const bool payloadFits =
        total > headers && total - headers <= (audio ? m_rules.maxAudioPayload : m_rules.maxVideoPayload);
    if (bytes.size() < headers)
        return SNeedMore{};
    const std::span<const std::uint8_t> items = bytes.subspan(kHeaderSize, itemsLength);
    if (items[0] != (audio ? kItemAudio : kItemVideo))
        return Reject(EPacketFault::WrongFirstItem, headers, header, items);
    if (total <= headers)
        return Reject(EPacketFault::EmptyPayload, headers, header);
    // Only the headers are consumed, so the search for the next magic goes on inside the payload
    // instead of trusting the claimed length.
    if (!payloadFits)
        return Reject(EPacketFault::PayloadTooLong, headers, header);
    if (bytes.size() < total)
        return SNeedMore{};
    media.extendedHeader = items;
    media.payload = bytes.subspan(headers, total - headers);
    if (const SPayloadCheck check = FindPayloadCheck(items); check.enabled && (audio || m_rules.checkVideoPayload))
    {
        // Audio needs no start-code search, so its zero blocks are not listed. For video the list
        // is kept in `m_zeroBlocks`, which the packet merely views and the next checked video
        // packet overwrites.
        if (PayloadChecksum(media.payload, audio ? nullptr : &m_zeroBlocks) != check.expected)
            return Reject(EPacketFault::PayloadChecksum, total, header, items, media.payload);
        if (!audio)
            media.zeroBlocks = {m_zeroBlocks, true};
    }
    // Tested last, when the whole packet is at hand, so that its full length can be skipped. With
    // a `channelCount` of 32, channels 0 to 31 pass.
    if (media.channel >= m_rules.channelCount)
        return Reject(EPacketFault::ChannelOutOfRange, total, header);

    if (audio)
    {
        media.audioEncoding = items[4];
        media.transactionId = packet::ReadU32(items, 8);
    }
    else
    {
        media.codec = items[4];
        media.frameKind = items[5];
        media.width = packet::ReadU16(items, 6);
        media.height = packet::ReadU16(items, 8);
        media.transactionId = packet::ReadU32(items, 12);
        media.eventFlags = FindEventFlags(items);
    }
    m_consumed = total;
    return media;
}

CPacketReader::Result CPacketReader::ReadSegment(std::span<const std::uint8_t> bytes, SMediaPacket& media)
{
    using namespace packet;
    // The payload of a segment record is never read: the search for the next magic passes over it.
    if (media.time.seconds == kOpenPast || media.time.seconds == kOpenFuture)
    {
        media.segment.openPast = media.time.seconds == kOpenPast;
        media.segment.openFuture = !media.segment.openPast;
        m_consumed = kHeaderSize;
        return media;
    }
    const SPacketHeader header = media.header;
    const std::size_t itemsLength = header.sExtendHeaderLen();
    if (itemsLength < kDescriptionSize)
        return Reject(EPacketFault::ExtendedHeaderShort, kHeaderSize, header);
    if (itemsLength > m_rules.maxVideoExtendedHeader)
        return Reject(EPacketFault::ExtendedHeaderLong, kHeaderSize, header);
    const std::size_t headers = kHeaderSize + itemsLength;
    if (bytes.size() < headers)
        return SNeedMore{};
    const std::span<const std::uint8_t> items = bytes.subspan(kHeaderSize, itemsLength);
    if (items[0] != kItemSegment)
        return Reject(EPacketFault::WrongFirstItem, headers, header, items);
    media.segment.start = TimeAt(items, 8);
    // An item cut short holds no end: the segment then ends where it starts.
    media.segment.end = itemsLength >= 22 ? TimeAt(items, 16) : media.segment.start;
    media.segment.transactionId = packet::ReadU32(items, 4);
    media.transactionId = media.segment.transactionId;
    media.extendedHeader = items;
    if (media.channel >= m_rules.channelCount)
        return Reject(EPacketFault::ChannelOutOfRange, headers, header);
    // Stops behind the extended header, whatever total length the header claims.
    m_consumed = headers;
    return media;
}
