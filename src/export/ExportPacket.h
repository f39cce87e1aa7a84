/// Finds the recorder's media packets in the bytes of an export stream and applies the export's rules to them. A
/// function of the bytes alone; the reader thread calls it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

enum class PacketKind : std::uint8_t
{
    Audio = 0x10,
    Video = 0x20,
};

struct SExportPacket
{
    PacketKind kind = PacketKind::Video;
    int channel = 0;
    std::uint32_t sequence = 0;
    std::int64_t unixMilliseconds = 0;
    int frameType = 0; ///< Of a picture: 1 I, 2 P, 3 B.
    int width = 0;
    int height = 0;
    std::uint32_t eventFlags = 0;
    int audioEncoding = 0;
    std::span<const std::uint8_t> payload; ///< Inside the bytes that were scanned.
};

/// A longer extended header is refused before it is read.
inline constexpr std::size_t kMaxExtendedHeader = 512;
inline constexpr std::size_t kMaxAudioPayload = 262144;
inline constexpr std::size_t kMaxVideoPayload = 16 * 1024 * 1024;

struct SPacketScan
{
    /// Bytes that the caller may drop: those before a packet that is still incomplete, of whatever type, or up to
    /// the end of the packet found.
    std::size_t consumed = 0;
    std::optional<SExportPacket> packet;
    /// Packets that were found and refused.
    int refused = 0;
};

/// Scans `bytes` for the next packet that the export takes.
SPacketScan ScanExportPacket(std::span<const std::uint8_t> bytes);

/// The wrapping sum of the payload's little-endian 32-bit words, a last partial word zero-extended.
std::uint32_t PayloadChecksum(std::span<const std::uint8_t> payload);
