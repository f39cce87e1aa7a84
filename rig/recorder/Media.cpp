/*
 * Turns a channel and a time into the frame that a recorder would send for them. VideoAt and
 * AudioAt divide the time by the frame interval to get a picture number. The payload for that
 * number comes from a clip loaded from the media files or, when a synthetic size is set, is built
 * around a stamp that FrameStamp::Read takes apart again. VideoBetween and Pictures run over
 * VideoAt. Loaded clips stay in one cache, shared between threads behind a mutex.
 */
#include "rig/recorder/Media.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

#ifdef _WIN32
// The precise clock is newer than the oldest Windows that the plug-in runs on.
#undef _WIN32_WINNT
// 0x0602 is Windows 8, the first to have GetSystemTimePreciseAsFileTime. It must be set before
// windows.h, which declares the function or not by this value.
#define _WIN32_WINNT 0x0602
#include <windows.h>
#endif

namespace rig
{
namespace
{

using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 4> kStartCode = {0, 0, 0, 1};
// At one byte a sample, 320 bytes in 40 ms make 8000 samples a second.
constexpr std::size_t kSamplesPerFrame = 320;

// The stamp follows the start code and a unit header. It is hexadecimal text, which holds no start code.
constexpr std::size_t kStampOffset = 6;
// Fourteen hexadecimal digits hold 56 bits. Three fields take 42 bytes, so the stamp ends at 6 +
// 42 = 48.
constexpr std::size_t kStampFieldSize = 14;
static_assert(kStampOffset + 3 * kStampFieldSize == FrameStamp::kSize);

using Clip = std::vector<Bytes>;

std::int64_t NumberAt(FrameTime time)
{
    // The division drops the remainder: 1234 ms gives number 30, the picture of 1200 ms.
    return time.time_since_epoch() / kFrameInterval;
}

bool IsSlice(Codec codec, std::uint8_t unitHeader)
{
    // H.265 keeps the unit type above the lowest bit, and types below 32 are slices: 0x26 gives
    // 19, while parameter sets start at 32.
    if (codec == Codec::H265)
        return (unitHeader >> 1) < 32;
    // H.264 keeps the type in the low five bits: 0x65 gives 5, a key picture's slice, and 0x41
    // gives 1, another picture's.
    const int type = unitHeader & 0x1F;
    return type == 1 || type == 5;
}

/// A picture is one slice with the parameter sets before it. Encoders also write three-byte start
/// codes, which a recorder never sends.
Clip SplitIntoPictures(const Bytes& stream, Codec codec)
{
    // Without the first byte of kStartCode the search is for 00 00 01, which finds three-byte and
    // four-byte codes alike.
    const auto nextStartCode = [&](Bytes::const_iterator from) {
        return std::search(from, stream.end(), kStartCode.begin() + 1, kStartCode.end());
    };
    Clip clip;
    Bytes picture;
    for (auto code = nextStartCode(stream.begin()); code != stream.end();)
    {
        const auto unit = code + 3;
        code = nextStartCode(unit);
        picture.insert(picture.end(), kStartCode.begin(), kStartCode.end());
        // The search finds the last three bytes of a four-byte code, so that code's first zero
        // would be left at the end of this unit. It is cut off here.
        picture.insert(picture.end(), unit, code[-1] == 0 ? code - 1 : code);
        if (IsSlice(codec, *unit))
            clip.push_back(std::exchange(picture, {}));
    }
    // Units after the last slice complete no picture and are dropped.
    return clip;
}

Clip SplitIntoSounds(const Bytes& samples)
{
    Clip clip;
    for (std::size_t at = 0; at + kSamplesPerFrame <= samples.size(); at += kSamplesPerFrame)
        clip.emplace_back(samples.data() + at, samples.data() + at + kSamplesPerFrame);
    return clip;
}

Clip LoadClip(Codec codec, bool secondStream)
{
    const std::string path = MediaFile(codec, secondStream);
    std::ifstream file(path, std::ios::binary);
    const Bytes bytes(std::istreambuf_iterator<char>(file), {});
    const bool isVideo = codec == Codec::H264 || codec == Codec::H265;
    Clip clip = isVideo ? SplitIntoPictures(bytes, codec) : SplitIntoSounds(bytes);
    // A file that cannot be opened reads as empty and ends up here too. The clip must consist of
    // whole groups, or its key frames would no longer fall on multiples of kPicturesPerGroup once
    // it repeats.
    if (clip.empty() || clip.size() % kPicturesPerGroup != 0)
        throw std::runtime_error("The media file " + path + " is missing or damaged.");
    return clip;
}

/// The clip repeats for ever, and each channel is one group further into it than the one before.
Bytes ClipPayload(Codec codec, bool secondStream, int channel, std::int64_t number)
{
    static std::mutex mutex;
    static std::map<std::pair<Codec, bool>, Clip> clips;
    const std::scoped_lock lock(mutex);
    Clip& clip = clips[{codec, secondStream}];
    // If LoadClip throws, the entry stays empty and the next call tries again.
    if (clip.empty())
        clip = LoadClip(codec, secondStream);
    // In a clip of 50, channel 2 at number 103 gets (103 + 10) % 50 = 13. Both 103 and 13 are
    // fourth in their group, so the payload agrees with the picture type that VideoAt sets.
    return clip[(number + std::int64_t{channel} * kPicturesPerGroup) % std::ssize(clip)];
}

/// Noise without a zero byte, and so without a start code.
const Bytes& Filler()
{
    static const Bytes filler = [] {
        Bytes bytes(65521);
        std::ranges::generate(bytes, [random = std::minstd_rand()]() mutable { return 1 + random() % 255; });
        return bytes;
    }();
    return filler;
}

Bytes SyntheticPayload(const Frame& frame, std::size_t size, SendTime sentAt)
{
    const bool isH265 = frame.codec == Codec::H265;
    const std::uint8_t unitHeader = frame.IsKeyFrame() ? (isH265 ? 0x26 : 0x65) : (isH265 ? 0x02 : 0x41);
    Bytes payload = {0, 0, 0, 1, unitHeader, 1};
    payload.reserve(size);

    const std::int64_t number = NumberAt(frame.time);
    for (const std::int64_t field : {std::int64_t{frame.channel}, number, sentAt.time_since_epoch().count()})
        for (int digit = kStampFieldSize - 1; digit >= 0; --digit)
            payload.push_back("0123456789abcdef"[(field >> (4 * digit)) & 0xF]);

    const Bytes& filler = Filler();
    // The starting point moves with the number, so neighbouring pictures differ beyond their
    // stamps; past the filler's end it goes on from 0. A size under 48 skips the loop and leaves
    // the bare 48 bytes.
    for (std::size_t from = number % filler.size(); payload.size() < size; from = 0)
    {
        const std::size_t count = std::min(size - payload.size(), filler.size() - from);
        payload.insert(payload.end(), filler.data() + from, filler.data() + from + count);
    }
    return payload;
}

} // namespace

Frame Media::VideoAt(int channel, FrameTime time) const
{
    const std::int64_t number = NumberAt(time);
    Frame frame{.channel = channel,
                .time = FrameTime(number * kFrameInterval),
                .codec = video,
                .picture = number % kPicturesPerGroup == 0 ? Picture::I : Picture::P,
                .width = secondStream ? 160 : 320,
                .height = secondStream ? 96 : 192,
                .eventFlags = eventFlags};
    // The payload comes last because SyntheticPayload reads the codec, time and picture type from
    // the frame. Without stampSendTime the stamp holds time zero, which keeps the bytes
    // predictable.
    if (syntheticSize == 0)
        frame.payload = ClipPayload(video, secondStream, channel, number);
    else
        frame.payload = SyntheticPayload(frame, syntheticSize, stampSendTime ? SendClockNow() : SendTime{});
    return frame;
}

// Throws std::bad_optional_access when no audio codec is set. Both streams share one sound clip,
// hence the false.
Frame Media::AudioAt(int channel, FrameTime time) const
{
    const std::int64_t number = NumberAt(time);
    return {.type = FrameType::Audio,
            .channel = channel,
            .time = FrameTime(number * kFrameInterval),
            .codec = audio.value(),
            .payload = ClipPayload(audio.value(), false, channel, number)};
}

std::vector<Frame> Media::VideoBetween(int channel, FrameTime start, FrameTime end) const
{
    std::vector<Frame> frames;
    // From 100 ms to 200 ms this gives the pictures of 80, 120 and 160 ms, with sequences 1 to 3.
    for (FrameTime time(NumberAt(start) * kFrameInterval); time < end; time += kFrameInterval)
    {
        frames.push_back(VideoAt(channel, time));
        frames.back().sequence = static_cast<std::uint32_t>(frames.size());
    }
    return frames;
}

std::vector<Frame> Media::Pictures(int channel, int count) const
{
    constexpr FrameTime kStart = std::chrono::sys_days(2024y / 1 / 15) + 12h;
    return VideoBetween(channel, kStart, kStart + count * kFrameInterval);
}

FrameTime KeyFrameTime(FrameTime time)
{
    // A group lasts 200 ms, so 1234 ms gives 1200 ms.
    return time - time.time_since_epoch() % (kPicturesPerGroup * kFrameInterval);
}

std::string MediaFile(Codec codec, bool secondStream)
{
    const std::string folder = RIG_MEDIA_DIR;
    const std::string video = folder + (secondStream ? "/second" : "/main");
    switch (codec)
    {
    case Codec::H264: return video + ".h264";
    case Codec::H265: return video + ".hevc";
    case Codec::MuLaw: return folder + "/sound.mulaw";
    default: return folder + "/sound.alaw";
    }
}

std::optional<FrameStamp> FrameStamp::Read(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kSize)
        return std::nullopt;
    std::array<std::int64_t, 3> fields{};
    const char* text = reinterpret_cast<const char*>(payload.data()) + kStampOffset;
    for (std::int64_t& field : fields)
    {
        // from_chars stops at the first character that does not fit, so a field counts only if its
        // whole width was read. Real encoded pictures normally fail here.
        if (std::from_chars(text, text + kStampFieldSize, field, 16).ptr != text + kStampFieldSize)
            return std::nullopt;
        text += kStampFieldSize;
    }
    return FrameStamp{static_cast<int>(fields[0]), fields[1], SendTime(std::chrono::microseconds(fields[2]))};
}

SendTime SendClockNow()
{
#ifdef _WIN32
    // MinGW's system clock moves in steps of a millisecond or more.
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const std::int64_t ticks = (std::int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // Windows counts 100 ns ticks from 1601. Ten make a microsecond, and adding them to that date
    // moves the result to the 1970 epoch.
    return std::chrono::sys_days(1601y / 1 / 1) + std::chrono::microseconds(ticks / 10);
#else
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
#endif
}

} // namespace rig
