/// Finding the recorder's media packets in the bytes of a stream. One thread at a time uses a buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

struct SMediaPacket
{
    uint8_t type = 0;
    uint16_t channel = 0;
    uint32_t sequence = 0;
    uint32_t seconds = 0;
    uint16_t milliseconds = 0;
    std::span<const uint8_t> extendedHeader;
    std::span<const uint8_t> payload;
};

struct SPacketScan
{
    size_t consumed = 0;                ///< Bytes to drop from the front, the packet's own included.
    std::optional<SMediaPacket> packet; ///< None when more bytes are needed, or the bytes were skipped.
    bool needsMore = false;
};

SPacketScan ScanMediaPacket(std::span<const uint8_t> bytes);

/// The event flags of item 0x23, 0 without.
uint32_t PacketEventFlags(std::span<const uint8_t> extendedHeader);

/// Whether the payload matches its checksum item.
bool VerifyPacketPayload(std::span<const uint8_t> extendedHeader, std::span<const uint8_t> payload);

inline uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

inline uint16_t ReadU16(std::span<const uint8_t> bytes, size_t at)
{
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
