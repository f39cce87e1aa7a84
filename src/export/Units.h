/// The formats of an export file's samples: each sample is one group of pictures (GOP), a 124-byte GOV header
/// followed by its units, each a 36-byte unit header and its data. Plain functions of values; any thread may call.
#pragma once

#include "runtime/time/TickTime.h"
#include "streaming/packet/StartCodes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

/// Leaves the bytes that a vector grows by as they are, for a caller that writes each of them once.
template <class Value>
struct SUninitialisedAllocator : std::allocator<Value>
{
    SUninitialisedAllocator() = default;
    template <class Other>
    explicit(false) SUninitialisedAllocator(const SUninitialisedAllocator<Other>&) noexcept
    {
    }

    template <class Other>
    void construct(Other* at) noexcept
    {
        ::new (static_cast<void*>(at)) Other;
    }

    template <class Other, class... Arguments>
    void construct(Other* at, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(at)) Other(std::forward<Arguments>(arguments)...);
    }
};

/// A resize leaves the new bytes unwritten.
using Bytes = std::vector<std::uint8_t, SUninitialisedAllocator<std::uint8_t>>;

inline constexpr std::size_t kUnitHeaderSize = 36;
inline constexpr std::size_t kGovHeaderSize = 124;
inline constexpr std::size_t kVideoMarkerSize = 6;
inline constexpr std::size_t kAudioDescriptorSize = 8;
/// The most G.711 bytes that one audio unit carries; a longer packet is split over several.
inline constexpr std::size_t kMaxAudioSamples = 98304;
inline constexpr std::uint32_t kGovMagic = 0x09450945;

enum class UnitType : std::uint8_t
{
    Video = 8,
    Audio = 12,
};

enum class AudioLaw
{
    MuLaw = 4,
    ALaw = 8,
};

struct SUnitHeader
{
    STickTime time;
    UnitType type = UnitType::Video;
    std::uint8_t flags = 0;
    std::uint32_t length = 0; ///< The whole unit, header included.
};

struct SGovHeader
{
    std::uint32_t byteCount = kGovHeaderSize; ///< The header and all units behind it.
    std::u16string recorderName;              ///< Cut to 15 characters.
    std::uint8_t channel = 0;
    std::u16string cameraName; ///< Cut to 16 characters.
    std::uint32_t flags = 0;   ///< The OR of the units' flag bytes.
    STickTime lastVideoTime;
};

std::array<std::uint8_t, kUnitHeaderSize> WriteUnitHeader(const SUnitHeader& header);
/// Valid when `unit` holds a header of the right length and the whole unit that it announces.
std::optional<SUnitHeader> ParseUnitHeader(std::span<const std::uint8_t> unit);

std::array<std::uint8_t, kGovHeaderSize> WriteGovHeader(const SGovHeader& header);
std::optional<SGovHeader> ParseGovHeader(std::span<const std::uint8_t> bytes);

/// A picture's time carries the recorder's zone, and the daylight-saving offset while that is in force; sound's
/// carries neither.
STickTime UnitTime(std::int64_t unixMilliseconds, int zoneSeconds = 0, bool inDst = false);

/// The unit flags of a picture with the recorder's event flags.
std::uint8_t VideoUnitFlags(std::uint32_t eventFlags);

/// Appends a picture behind its unit header and marker, its start codes turned into lengths; `frameKind` is 0 I,
/// 1 P, 2 B. `zeroBlocks` is room for what the copy notes on the way, kept from call to call. Gives the unit's flags.
std::uint8_t AppendVideoUnit(Bytes& out, STickTime time, std::uint32_t eventFlags, int frameKind,
                             std::span<const std::uint8_t> payload, std::vector<std::uint32_t>& zeroBlocks);

/// Appends at most `kMaxAudioSamples` G.711 bytes, expanded to 16-bit samples behind the audio descriptor. Gives the
/// unit's flags.
std::uint8_t AppendAudioUnit(Bytes& out, STickTime time, std::uint32_t rate, AudioLaw law,
                             std::span<const std::uint8_t> g711);

std::int16_t G711ALawToLinear(std::uint8_t value);
std::int16_t G711MuLawToLinear(std::uint8_t value);
