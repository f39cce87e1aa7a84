// The recorder's media packets: a frame as the recorder means it, and the bytes that carry it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rig
{

using Bytes = std::vector<std::uint8_t>;
using FrameTime = std::chrono::sys_time<std::chrono::milliseconds>;
using SendTime = std::chrono::sys_time<std::chrono::microseconds>;

// The values of these three are the bytes on the wire.
enum class FrameType : std::uint8_t
{
    Audio = 0x10,
    Video = 0x20,
    Segment = 0x21,
};

enum class Codec : std::uint8_t
{
    H264 = 2,
    H265 = 3,
    MuLaw = 4,
    ALaw = 8,
};

enum class Picture : std::uint8_t
{
    I = 1,
    P = 2,
    B = 3,
};

/// The times of a segment record which says that nothing is recorded before, or after, this point.
inline constexpr FrameTime kBeforeAllRecordings{};
inline constexpr FrameTime kAfterAllRecordings{std::chrono::seconds(0xFFFFFFFF)};

/// A picture, a piece of sound or a segment record.
struct Frame
{
    FrameType type = FrameType::Video;
    int channel = 0;
    std::uint32_t sequence = 0;
    FrameTime time{};
    /// The playback control request that the frame answers; 0 in a live stream.
    std::uint32_t operateId = 0;
    Codec codec = Codec::H264;
    Picture picture = Picture::I;
    int width = 0;
    int height = 0;
    std::uint32_t eventFlags = 0;
    /// Where a segment record's span ends; it starts at `time`.
    FrameTime segmentEnd{};
    Bytes payload{};

    bool IsKeyFrame() const { return type == FrameType::Video && picture == Picture::I; }
    bool operator==(const Frame&) const = default;
};

/// A packet taken apart, for a test to bend before it is encoded.
struct Packet
{
    std::uint8_t type = 0;
    int channel = 0;
    std::uint32_t sequence = 0;
    FrameTime time{};
    /// The items of the extended header, in order.
    std::vector<Bytes> items{};
    Bytes payload{};
    /// Lengths to claim in place of the true ones; the header checksum is still right.
    std::optional<std::uint32_t> claimedTotalLength{};
    std::optional<std::uint16_t> claimedItemsLength{};

    static constexpr std::size_t kHeaderSize = 24;

    /// The packet as the recorder sends it. Video has the items description, event flags and
    /// checksum; audio has description and checksum; a segment record has its description.
    static Packet Of(Frame frame);

    static Bytes DescriptionItem(const Frame& frame);
    static Bytes EventFlagsItem(std::uint32_t flags);
    static Bytes ChecksumItem(std::span<const std::uint8_t> payload);
    /// A checksum item that switches the check off.
    static Bytes NoChecksumItem();
    /// The two items that readers skip: one that states its own length, and one of eight bytes.
    static Bytes VariableItem(std::uint16_t length);
    static Bytes FixedItem();

    Bytes Encode() const;
};

/// The frame's well-formed packet.
Bytes Encode(Frame frame);
/// The frames' packets, back to back.
Bytes Encode(std::span<const Frame> frames);

} // namespace rig
