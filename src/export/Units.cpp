#include "export/Units.h"

#include "streaming/packet/StartCodes.h"

#include <algorithm>
#include <stdexcept>

namespace
{
constexpr std::uint8_t kVideoMarker[kVideoMarkerSize] = {'R', 'Z', 'U', 'N', 'I', 'T'};

template <class Value>
void Put(std::span<std::uint8_t> bytes, std::size_t at, Value value)
{
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

template <class Value>
Value Take(std::span<const std::uint8_t> bytes, std::size_t at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(Value); ++i)
        value |= std::uint64_t{bytes[at + i]} << (8 * i);
    return static_cast<Value>(value);
}

void PutName(std::span<std::uint8_t> bytes, std::size_t at, const std::u16string& name, std::size_t most)
{
    const std::size_t count = std::min(name.size(), most);
    for (std::size_t i = 0; i < count; ++i)
        Put<std::uint16_t>(bytes, at + 2 * i, name[i]);
}

std::u16string TakeName(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t most)
{
    std::u16string name;
    for (std::size_t i = 0; i < most; ++i)
    {
        const auto character = Take<std::uint16_t>(bytes, at + 2 * i);
        if (character == 0)
            break;
        name.push_back(static_cast<char16_t>(character));
    }
    return name;
}

/// Appends the header and room for the rest of the unit, which the caller fills in; gives the unit's place.
std::span<std::uint8_t> AppendUnit(Bytes& out, const SUnitHeader& header)
{
    const std::size_t at = out.size();
    out.resize(at + header.length);
    std::ranges::copy(WriteUnitHeader(header), out.begin() + static_cast<std::ptrdiff_t>(at));
    return {out.data() + at, header.length};
}
} // namespace

std::array<std::uint8_t, kUnitHeaderSize> WriteUnitHeader(const SUnitHeader& header)
{
    std::array<std::uint8_t, kUnitHeaderSize> bytes{};
    Put<std::uint16_t>(bytes, 0, kUnitHeaderSize);
    Put<std::uint64_t>(bytes, 2, header.time.value);
    bytes[26] = static_cast<std::uint8_t>(header.type);
    bytes[27] = header.flags;
    Put<std::uint32_t>(bytes, 30, header.length);
    return bytes;
}

std::optional<SUnitHeader> ParseUnitHeader(std::span<const std::uint8_t> unit)
{
    if (unit.size() < kUnitHeaderSize || Take<std::uint16_t>(unit, 0) != kUnitHeaderSize)
        return {};
    SUnitHeader header{.time = {Take<std::uint64_t>(unit, 2)},
                       .type = static_cast<UnitType>(unit[26]),
                       .flags = unit[27],
                       .length = Take<std::uint32_t>(unit, 30)};
    if (header.length < kUnitHeaderSize || header.length > unit.size())
        return {};
    return header;
}

std::array<std::uint8_t, kGovHeaderSize> WriteGovHeader(const SGovHeader& header)
{
    std::array<std::uint8_t, kGovHeaderSize> bytes{};
    Put<std::uint32_t>(bytes, 4, kGovMagic);
    Put<std::uint16_t>(bytes, 8, kGovHeaderSize);
    Put<std::uint32_t>(bytes, 10, header.byteCount);
    PutName(bytes, 20, header.recorderName, 15);
    bytes[52] = header.channel;
    PutName(bytes, 53, header.cameraName, 16);
    Put<std::uint32_t>(bytes, 101, header.flags);
    Put<std::uint64_t>(bytes, 105, header.lastVideoTime.value);
    constexpr std::uint8_t kFixed[] = {0x02, 0x01, 0x00, 0x02, 0x02, 0x00};
    std::ranges::copy(kFixed, bytes.begin() + 113);
    return bytes;
}

std::optional<SGovHeader> ParseGovHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kGovHeaderSize || Take<std::uint32_t>(bytes, 0) != 0 ||
        Take<std::uint32_t>(bytes, 4) != kGovMagic)
        return {};
    return SGovHeader{.byteCount = Take<std::uint32_t>(bytes, 10),
                      .recorderName = TakeName(bytes, 20, 16),
                      .channel = bytes[52],
                      .cameraName = TakeName(bytes, 53, 16),
                      .flags = Take<std::uint32_t>(bytes, 101),
                      .lastVideoTime = {Take<std::uint64_t>(bytes, 105)}};
}

STickTime UnitTime(std::int64_t unixMilliseconds, int zoneSeconds, bool inDst)
{
    return STickTime::Make(UnixMillisecondsToTicks(unixMilliseconds), inDst ? 2 : 0, zoneSeconds / kSecondsPerZoneUnit);
}

std::uint8_t VideoUnitFlags(std::uint32_t eventFlags)
{
    std::uint8_t flags = 0x01;
    if (eventFlags & 1)
        flags |= 0x04;
    if (eventFlags & 2)
        flags |= 0x10;
    if (eventFlags & 4)
        flags |= 0x40;
    return flags;
}

std::uint8_t AppendVideoUnit(Bytes& out, STickTime time, std::uint32_t eventFlags, int frameKind,
                             std::span<const std::uint8_t> payload, std::vector<std::uint32_t>& zeroBlocks)
{
    const std::size_t length = kUnitHeaderSize + kVideoMarkerSize + payload.size();
    if (length > UINT32_MAX)
        throw std::length_error("picture too large for a unit");
    const std::uint8_t flags = VideoUnitFlags(eventFlags);
    const std::span<std::uint8_t> unit = AppendUnit(
        out, {.time = time, .type = UnitType::Video, .flags = flags, .length = static_cast<std::uint32_t>(length)});
    std::ranges::copy(kVideoMarker, unit.begin() + kUnitHeaderSize);
    // The copy notes where zero bytes are, so that the search for start codes reads only those blocks again.
    const std::span<std::uint8_t> picture = unit.subspan(kUnitHeaderSize + kVideoMarkerSize);
    PatchVideoNalDelimiters(picture, frameKind, CopyNotingZeroBlocks(payload, picture.data(), zeroBlocks));
    return flags;
}

std::uint8_t AppendAudioUnit(Bytes& out, STickTime time, std::uint32_t rate, AudioLaw law,
                             std::span<const std::uint8_t> g711)
{
    if (g711.size() > kMaxAudioSamples)
        throw std::length_error("sound too long for a unit");
    constexpr std::uint8_t kFlags = 0x02;
    const auto length = static_cast<std::uint32_t>(kUnitHeaderSize + kAudioDescriptorSize + 2 * g711.size());
    const std::span<std::uint8_t> unit =
        AppendUnit(out, {.time = time, .type = UnitType::Audio, .flags = kFlags, .length = length});
    const std::span<std::uint8_t> descriptor = unit.subspan(kUnitHeaderSize, kAudioDescriptorSize);
    for (int i = 0; i < 4; ++i)
        descriptor[i] = static_cast<std::uint8_t>(rate >> (24 - 8 * i));
    descriptor[4] = 2;
    descriptor[5] = 1;
    descriptor[6] = 0xC0;
    descriptor[7] = 0;
    const auto expand = law == AudioLaw::ALaw ? G711ALawToLinear : G711MuLawToLinear;
    const std::span<std::uint8_t> samples = unit.subspan(kUnitHeaderSize + kAudioDescriptorSize);
    for (std::size_t i = 0; i < g711.size(); ++i)
        Put<std::uint16_t>(samples, 2 * i, static_cast<std::uint16_t>(expand(g711[i])));
    return kFlags;
}

std::int16_t G711ALawToLinear(std::uint8_t value)
{
    value ^= 0x55;
    const int segment = (value >> 4) & 7;
    int magnitude = (value & 0x0F) << 4 | 8;
    if (segment > 0)
        magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<std::int16_t>(value & 0x80 ? magnitude : -magnitude);
}

std::int16_t G711MuLawToLinear(std::uint8_t value)
{
    constexpr int kBias = 0x84;
    value = static_cast<std::uint8_t>(~value);
    const int magnitude = (((value & 0x0F) << 3) + kBias) << ((value >> 4) & 7);
    return static_cast<std::int16_t>(value & 0x80 ? kBias - magnitude : magnitude - kBias);
}
