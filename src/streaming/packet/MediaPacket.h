/// The recorder's media packet as it stands on the wire, and what every reader takes from it. Live, replay and export
/// streams all carry these packets back to back; `CPacketReader` finds and checks them. Plain values, any thread.
#pragma once

#include "streaming/packet/StartCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

enum class EPacketType : std::uint8_t
{
    Audio = 0x10,
    Video = 0x20,
    Segment = 0x21, ///< the bounds of a recording, in replay streams only
};

/// The video frame kinds as the recorder numbers them.
enum class EFrameKind : std::uint8_t
{
    I = 1,
    P = 2,
    B = 3,
};

/// The recorder's names for the video codings.
inline constexpr std::uint8_t kCodecH264 = 2;
inline constexpr std::uint8_t kCodecH265 = 3;

namespace packet
{
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::uint8_t kMagic0 = 'Q';
inline constexpr std::uint8_t kMagic1 = 'Z';

/// The length of the first item of audio, video and segment packets, below which a packet has no description.
inline constexpr std::size_t kDescriptionSize = 16;

/// Extended-header item types.
inline constexpr std::uint8_t kItemAudio = 0x11;
inline constexpr std::uint8_t kItemVideo = 0x21;
inline constexpr std::uint8_t kItemVariable = 0x22;
inline constexpr std::uint8_t kItemEventFlags = 0x23;
inline constexpr std::uint8_t kItemSegment = 0x24;
inline constexpr std::uint8_t kItemFixed = 0x31;
inline constexpr std::uint8_t kItemChecksum = 0x41;
/// In the checksum item's fourth byte: the payload is not checked.
inline constexpr std::uint8_t kChecksumOff = 0xFF;

/// Header times of a segment record that is open towards the past or the future.
inline constexpr std::uint32_t kOpenPast = 0;
inline constexpr std::uint32_t kOpenFuture = 0xFFFFFFFF;

/// Little-endian numbers; the caller has checked that the bytes are there.
inline std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}
} // namespace packet

/// A moment as the recorder gives it: UTC seconds and milliseconds.
struct SPacketTime
{
    std::uint32_t seconds = 0;
    std::uint16_t milliseconds = 0;

    bool operator==(const SPacketTime&) const = default;
};

/// The 24 bytes that begin every packet, read in place: the one reading of the header's fields, for the reader and
/// for the lines that log a packet turned down. Good as long as the bytes that it views.
struct SPacketHeader
{
    std::span<const std::uint8_t, packet::kHeaderSize> bytes;

    EPacketType type() const { return EPacketType(bytes[2]); }
    /// The header, the extended header and the payload.
    std::uint32_t totalLength() const { return packet::ReadU32(bytes, 4); }
    /// 0-based; the log texts print it plus one.
    std::uint16_t channel() const { return packet::ReadU16(bytes, 8); }
    /// The length of the extended header.
    std::uint16_t sExtendHeaderLen() const { return packet::ReadU16(bytes, 10); }
    std::uint32_t sequence() const { return packet::ReadU32(bytes, 12); }
    SPacketTime time() const { return {packet::ReadU32(bytes, 16), packet::ReadU16(bytes, 20)}; }
    /// The sum that the recorder wrote.
    std::uint8_t checksum() const { return bytes[23]; }

    /// The 8-bit sum of the first 23 bytes, the magic and both reserved bytes among them.
    std::uint8_t Sum() const;
    bool ChecksumPasses() const { return Sum() == checksum(); }
    /// What the total length leaves for the payload; below zero when it claims less than the headers.
    std::int64_t PayloadLength() const
    {
        return std::int64_t{totalLength()} - std::int64_t{packet::kHeaderSize} - sExtendHeaderLen();
    }
};

/// The span of a recording that a segment record describes.
struct SSegmentInfo
{
    std::uint32_t transactionId = 0;
    SPacketTime start;
    SPacketTime end;
    /// The record's header time was one of the two reserved values, and it has no item: both ends are minus or plus
    /// infinity.
    bool openPast = false;
    bool openFuture = false;
};

/// One packet that has passed the reader's checks. The spans point into the reader and are good until its next call.
struct SMediaPacket
{
    EPacketType type = EPacketType::Video;
    std::uint16_t channel = 0;
    std::uint32_t sequence = 0;
    SPacketTime time;

    // From the first item; 0 where the packet has no such field.
    std::uint8_t codec = 0;          ///< video: `kCodecH264` or `kCodecH265`, or any other value
    std::uint8_t frameKind = 0;      ///< video: an `EFrameKind` value, or any other
    std::uint8_t audioEncoding = 0;  ///< audio
    std::uint16_t width = 0;         ///< video
    std::uint16_t height = 0;        ///< video
    std::uint32_t transactionId = 0; ///< the playback request that the frame answers; 0 in live streams

    std::uint32_t eventFlags = 0; ///< video: from the event-flag search
    SSegmentInfo segment;         ///< segment records

    SPacketHeader header;
    std::span<const std::uint8_t> extendedHeader;
    std::span<const std::uint8_t> payload; ///< empty for segment records
    /// Video whose checksum was taken: where its start codes may begin.
    SZeroBlocks zeroBlocks;

    bool IsKeyFrame() const { return type == EPacketType::Video && frameKind == std::uint8_t(EFrameKind::I); }
};

/// The payload summed as little-endian 32-bit words, the last partial word zero-extended. With `zeroBlocks`, which it
/// clears first, it also lists the blocks of the payload that hold a zero byte (`SZeroBlocks`), in the same pass.
std::uint32_t PayloadChecksum(std::span<const std::uint8_t> payload, std::vector<std::uint32_t>* zeroBlocks = nullptr);

/// The event flags of a video packet: the first item 0x23, unless an item that the search does not know comes first.
std::uint32_t FindEventFlags(std::span<const std::uint8_t> extendedHeader);

/// What the extended header says about checking the payload.
struct SPayloadCheck
{
    bool enabled = true;
    std::uint32_t expected = 0;
};
SPayloadCheck FindPayloadCheck(std::span<const std::uint8_t> extendedHeader);
