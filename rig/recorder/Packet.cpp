/*
 * Lays frames out as the recorder's packets: a fixed header, the extended header's items, then the
 * payload. Packet::Of chooses the items for a frame's type, and Packet::Encode joins them and
 * fills in the header. Between the two calls a caller may alter the packet. The free Encode
 * functions do both steps at once.
 */
#include "rig/recorder/Packet.h"

#include "rig/recorder/sim/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

namespace rig
{
namespace
{

using sim::PutLittleEndian;

Bytes Item(std::uint8_t type, std::size_t length)
{
    // The item starts as zeros, so bytes that a builder does not set go out as zero. A length of 0
    // makes at() throw.
    Bytes item(length);
    item.at(0) = type;
    return item;
}

// Takes six bytes: whole seconds in four, then the remaining milliseconds in two. 5250 ms becomes
// 5 and 250.
void PutTime(Bytes& bytes, std::size_t offset, FrameTime time)
{
    const auto milliseconds = time.time_since_epoch().count();
    PutLittleEndian(bytes, offset, 4, milliseconds / 1000);
    PutLittleEndian(bytes, offset + 4, 2, milliseconds % 1000);
}

std::uint32_t SumOfWords(std::span<const std::uint8_t> bytes)
{
    // memcpy takes words in the machine's own byte order, which has to be that of the wire.
    static_assert(std::endian::native == std::endian::little);
    const std::size_t wholeWords = bytes.size() / 4;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < wholeWords; ++i)
    {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + 4 * i, 4);
        sum += word;
    }
    // The last one to three bytes count as a word filled up with zeros. 01 02 03 04 05 06 gives
    // 0x04030201 + 0x0605 = 0x04030806. The sum wraps at 32 bits.
    for (std::size_t i = 4 * wholeWords; i < bytes.size(); ++i)
        sum += std::uint32_t{bytes[i]} << (8 * (i % 4));
    return sum;
}

Bytes AudioItem(const Frame& frame)
{
    Bytes item = Item(0x11, 16);
    item[4] = static_cast<std::uint8_t>(frame.codec);
    PutLittleEndian(item, 8, 4, frame.operateId);
    return item;
}

Bytes VideoItem(const Frame& frame)
{
    Bytes item = Item(0x21, 16);
    item[4] = static_cast<std::uint8_t>(frame.codec);
    item[5] = static_cast<std::uint8_t>(frame.picture);
    PutLittleEndian(item, 6, 2, frame.width);
    PutLittleEndian(item, 8, 2, frame.height);
    PutLittleEndian(item, 12, 4, frame.operateId);
    return item;
}

Bytes SegmentItem(const Frame& frame)
{
    Bytes item = Item(0x24, 24);
    PutLittleEndian(item, 4, 4, frame.operateId);
    PutTime(item, 8, frame.time);
    PutTime(item, 16, frame.segmentEnd);
    return item;
}

} // namespace

Packet Packet::Of(Frame frame)
{
    // The payload is moved out last, after the description is built. From here on the checksum
    // must be taken from packet.payload, since the frame's own is gone. A later change to the
    // packet's payload does not update the checksum item.
    Packet packet{.type = static_cast<std::uint8_t>(frame.type),
                  .channel = frame.channel,
                  .sequence = frame.sequence,
                  .time = frame.time,
                  .items = {DescriptionItem(frame)},
                  .payload = std::move(frame.payload)};
    if (frame.type == FrameType::Video)
        packet.items.push_back(EventFlagsItem(frame.eventFlags));
    if (frame.type != FrameType::Segment)
        packet.items.push_back(ChecksumItem(packet.payload));
    return packet;
}

Bytes Packet::DescriptionItem(const Frame& frame)
{
    switch (frame.type)
    {
    case FrameType::Audio: return AudioItem(frame);
    case FrameType::Segment: return SegmentItem(frame);
    default: return VideoItem(frame);
    }
}

Bytes Packet::EventFlagsItem(std::uint32_t flags)
{
    Bytes item = Item(0x23, 8);
    PutLittleEndian(item, 4, 4, flags);
    return item;
}

Bytes Packet::ChecksumItem(std::span<const std::uint8_t> payload)
{
    Bytes item = Item(0x41, 8);
    PutLittleEndian(item, 4, 4, SumOfWords(payload));
    return item;
}

Bytes Packet::NoChecksumItem()
{
    Bytes item = Item(0x41, 8);
    item[3] = 0xFF;
    return item;
}

Bytes Packet::VariableItem(std::uint16_t length)
{
    // At least three bytes, to hold the type and the length field. A length of 0 is still written
    // as 0.
    Bytes item = Item(0x22, std::max<std::size_t>(length, 3));
    PutLittleEndian(item, 1, 2, length);
    return item;
}

Bytes Packet::FixedItem()
{
    return Item(0x31, 8);
}

Bytes Packet::Encode() const
{
    // The header's room is set aside first and filled in later, once the lengths are known.
    Bytes bytes(kHeaderSize);
    for (const Bytes& item : items)
        bytes.insert(bytes.end(), item.begin(), item.end());
    const std::size_t itemsLength = bytes.size() - kHeaderSize;
    bytes.insert(bytes.end(), payload.begin(), payload.end());

    bytes[0] = 'Q';
    bytes[1] = 'Z';
    bytes[2] = type;
    // The total counts header, items and payload: a picture of 100 bytes gives 24 + 32 + 100 =
    // 156, with 32 as the items' length.
    PutLittleEndian(bytes, 4, 4, claimedTotalLength.value_or(bytes.size()));
    PutLittleEndian(bytes, 8, 2, channel);
    PutLittleEndian(bytes, 10, 2, claimedItemsLength.value_or(itemsLength));
    PutLittleEndian(bytes, 12, 4, sequence);
    PutTime(bytes, 16, time);
    // The low byte of the sum of the 23 bytes before it. It must be written last, so that it also
    // covers claimed lengths.
    bytes[23] = static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.begin() + 23, 0));
    return bytes;
}

Bytes Encode(Frame frame)
{
    return Packet::Of(std::move(frame)).Encode();
}

Bytes Encode(std::span<const Frame> frames)
{
    Bytes bytes;
    for (const Frame& frame : frames)
    {
        const Bytes packet = Encode(frame);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

} // namespace rig
