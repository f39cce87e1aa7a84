// What a camera sees and hears. Its frames are a function of channel and time alone, live and
// recorded alike, so a test can work out every byte that it should receive.
#pragma once

#include "rig/recorder/Packet.h"

#include <string>

namespace rig
{

/// There is a picture at every multiple of this time since 1970, and every `kPicturesPerGroup`th is a
/// key frame: so is the one at each whole second.
inline constexpr std::chrono::milliseconds kFrameInterval{40};
inline constexpr int kPicturesPerGroup = 5;

struct Media
{
    Codec video = Codec::H264;
    /// With a codec here, each picture is followed by 40 ms of sound.
    std::optional<Codec> audio{};
    /// 0 for real encoded pictures, which decode. Otherwise each picture is made up, of this many bytes
    /// (at least `FrameStamp::kSize`), and begins with a stamp.
    std::size_t syntheticSize = 0;
    /// Made-up pictures carry the moment they were sent, and so cannot be foretold.
    bool stampSendTime = false;
    /// The smaller pictures of the second stream; the recorder sets it as the request asks.
    bool secondStream = false;
    std::uint32_t eventFlags = 0;

    /// The picture, or the sound, that is current at `time`. Its sequence is 0.
    Frame VideoAt(int channel, FrameTime time) const;
    Frame AudioAt(int channel, FrameTime time) const;
    /// The pictures from the one current at `start` to the last before `end`, with sequences from 1.
    std::vector<Frame> VideoBetween(int channel, FrameTime start, FrameTime end) const;
    /// `count` pictures from a key frame on, with sequences from 1, for a test that needs just any.
    std::vector<Frame> Pictures(int channel, int count) const;
};

/// The time of the key frame at or before `time`.
FrameTime KeyFrameTime(FrameTime time);

/// The file that the build encoded for a codec: a raw stream that ffmpeg can read.
std::string MediaFile(Codec codec, bool secondStream = false);

/// What a made-up picture says about itself.
struct FrameStamp
{
    int channel = 0;
    /// The picture's time in frame intervals: it grows by one from each picture to the next.
    std::int64_t number = 0;
    SendTime sentAt{};

    static constexpr std::size_t kSize = 48;

    /// Ignores the first four bytes, which a receiver may have turned from a start code into a length.
    static std::optional<FrameStamp> Read(std::span<const std::uint8_t> payload);
};

/// The clock of send times, which native and Windows processes of one machine read alike.
SendTime SendClockNow();

} // namespace rig
