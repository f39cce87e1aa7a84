/// The frame record that the packet readers fill and the stream items read: what a host item says of its frame.
#pragma once

#include "streaming/packet/MediaPacket.h"

#include <cstdint>

struct SFrameInfo
{
    std::uint8_t channel = 0; ///< 0-based
    /// Video and metadata: 0 I, 1 P, 2 B (the recorder's frame kind minus one); audio: the audio encoding.
    std::uint8_t kind = 0;
    /// Of the packet; filled by the replay reader only.
    std::uint16_t milliseconds = 0;
    std::uint32_t seconds = 0;
    std::uint32_t sequence = 0;
    std::uint32_t reserved1 = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t eventFlags = 0;
};

/// The record of a video packet, or of the metadata that goes with it; `withTime` fills the packet's time.
inline SFrameInfo VideoFrameInfo(const SMediaPacket& packet, bool withTime = false)
{
    return {
        .channel = std::uint8_t(packet.channel),
        .kind = std::uint8_t(packet.frameKind - 1),
        .milliseconds = withTime ? packet.time.milliseconds : std::uint16_t(0),
        .seconds = withTime ? packet.time.seconds : 0,
        .sequence = packet.sequence,
        .width = packet.width,
        .height = packet.height,
        .eventFlags = packet.eventFlags,
    };
}

inline SFrameInfo AudioFrameInfo(const SMediaPacket& packet)
{
    return {.channel = std::uint8_t(packet.channel), .kind = packet.audioEncoding};
}
