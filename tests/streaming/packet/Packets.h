// Packets built byte by byte for the reader's tests, and the reader's results in a form that compares.
#pragma once

#include "streaming/packet/PacketReader.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace packets
{

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = std::uint8_t(value);
    bytes[at + 1] = std::uint8_t(value >> 8);
}

inline void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    PutU16(bytes, at, value);
    PutU16(bytes, at + 2, value >> 16);
}

inline Bytes VideoItem(std::uint8_t codec = 2, std::uint8_t kind = 1, std::uint16_t width = 320,
                       std::uint16_t height = 192, std::uint32_t transaction = 0)
{
    Bytes item(16);
    item[0] = 0x21;
    item[4] = codec;
    item[5] = kind;
    PutU16(item, 6, width);
    PutU16(item, 8, height);
    PutU32(item, 12, transaction);
    return item;
}

inline Bytes AudioItem(std::uint8_t encoding = 4, std::uint32_t transaction = 0)
{
    Bytes item(16);
    item[0] = 0x11;
    item[4] = encoding;
    PutU32(item, 8, transaction);
    return item;
}

inline Bytes EventItem(std::uint32_t flags)
{
    Bytes item(8);
    item[0] = 0x23;
    PutU32(item, 4, flags);
    return item;
}

inline Bytes ChecksumItem(std::uint32_t checksum, std::uint8_t checkSwitch = 0)
{
    Bytes item(8);
    item[0] = 0x41;
    item[3] = checkSwitch;
    PutU32(item, 4, checksum);
    return item;
}

inline Bytes SegmentItem(std::uint32_t transaction, std::uint32_t start, std::uint16_t startMs, std::uint32_t end,
                         std::uint16_t endMs)
{
    Bytes item(24);
    item[0] = 0x24;
    PutU32(item, 4, transaction);
    PutU32(item, 8, start);
    PutU16(item, 12, startMs);
    PutU32(item, 16, end);
    PutU16(item, 20, endMs);
    return item;
}

struct Packet
{
    std::uint8_t type = 0x20;
    std::uint16_t channel = 0;
    std::uint32_t sequence = 1;
    std::uint32_t seconds = 1'700'000'000;
    std::uint16_t milliseconds = 0;
    std::uint8_t reserved3 = 0;
    std::uint8_t reserved22 = 0;
    std::vector<Bytes> items;
    Bytes payload;
    /// Claimed in place of the true total length.
    std::optional<std::uint32_t> total;

    Bytes Encode() const
    {
        Bytes extended;
        for (const Bytes& item : items)
            extended.insert(extended.end(), item.begin(), item.end());
        Bytes bytes(24);
        bytes[0] = 'Q';
        bytes[1] = 'Z';
        bytes[2] = type;
        bytes[3] = reserved3;
        PutU32(bytes, 4, total.value_or(std::uint32_t(24 + extended.size() + payload.size())));
        PutU16(bytes, 8, channel);
        PutU16(bytes, 10, std::uint32_t(extended.size()));
        PutU32(bytes, 12, sequence);
        PutU32(bytes, 16, seconds);
        PutU16(bytes, 20, milliseconds);
        bytes[22] = reserved22;
        std::uint8_t sum = 0;
        for (std::size_t at = 0; at < 23; ++at)
            sum = std::uint8_t(sum + bytes[at]);
        bytes[23] = sum;
        bytes.insert(bytes.end(), extended.begin(), extended.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }
};

/// The checksum that the recorder computes, done plainly.
inline std::uint32_t Sum(const Bytes& payload)
{
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < payload.size(); ++at)
        sum += std::uint32_t(payload[at]) << (8 * (at % 4));
    return sum;
}

/// A checked video packet as the recorder sends it.
inline Packet Video(std::uint32_t sequence, std::uint8_t kind, Bytes payload, std::uint16_t channel = 0)
{
    Packet packet{.type = 0x20, .channel = channel, .sequence = sequence};
    packet.items = {VideoItem(2, kind), EventItem(5), ChecksumItem(Sum(payload))};
    packet.payload = std::move(payload);
    return packet;
}

inline Packet Audio(std::uint32_t sequence, Bytes payload, std::uint16_t channel = 0)
{
    Packet packet{.type = 0x10, .channel = channel, .sequence = sequence};
    packet.items = {AudioItem(), ChecksumItem(Sum(payload))};
    packet.payload = std::move(payload);
    return packet;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// One result of the reader, as text that a test compares: "video ch0 seq1 12 bytes #sum".
inline std::string Describe(const SMediaPacket& packet)
{
    const char* kind = packet.type == EPacketType::Audio   ? "audio"
                       : packet.type == EPacketType::Video ? "video"
                                                           : "segment";
    std::string text = std::string(kind) + " ch" + std::to_string(packet.channel) + " seq" +
                       std::to_string(packet.sequence) + " " + std::to_string(packet.payload.size()) + " bytes";
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : packet.payload)
        sum = sum * 31 + byte;
    return text + " #" + std::to_string(sum);
}

/// "rejected payload checksum".
inline std::string Describe(const SPacketRejection& rejection)
{
    return std::string("rejected ") + FaultName(rejection.fault);
}

/// "more": the bytes end inside a packet or before the next magic.
inline std::string Describe(const CPacketReader::SNeedMore&)
{
    return "more";
}

inline std::string Describe(const CPacketReader::Result& result)
{
    return std::visit([](const auto& alternative) { return Describe(alternative); }, result);
}

/// Bytes that arrive in pieces and are dropped as the reader says, as a socket holds them.
class CHeldBytes
{
public:
    void Append(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    std::span<const std::uint8_t> Peek() const { return std::span(m_bytes).subspan(m_front); }
    void Consume(std::size_t count)
    {
        // Dropping more than is held would be the reader's fault, which the fuzz target must see.
        if (count > m_bytes.size() - m_front)
            std::abort();
        m_front += count;
        if (m_front == m_bytes.size())
            m_bytes.clear(), m_front = 0;
    }

private:
    Bytes m_bytes;
    std::size_t m_front = 0;
};

/// Every result of a stream that arrives in pieces of one size, read as the socket's readers do: all that is held
/// at once (live, export), or one packet or rejection a call (replay).
inline std::vector<std::string> ReadAll(std::span<const std::uint8_t> stream, std::size_t pieceSize,
                                        const SPacketRules& rules = {}, bool oneAtATime = false)
{
    CPacketReader reader(rules);
    CHeldBytes held;
    std::vector<std::string> results;
    const auto keep = [&](const auto& result) {
        results.push_back(Describe(result));
        return !oneAtATime;
    };
    for (std::size_t start = 0; start < stream.size(); start += pieceSize)
    {
        held.Append(stream.subspan(start, std::min(pieceSize, stream.size() - start)));
        while (!reader.ReadFrom(held, keep, keep))
        {
        }
    }
    return results;
}

} // namespace packets
