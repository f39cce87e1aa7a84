#pragma once

// The 90 kHz time of the media units, counted from 1601-01-01 UTC.

#include "runtime/time/DateTime.h"

#include <cstdint>

constexpr std::int64_t kTicksPerSecond = 90000;
constexpr int kSecondsPerZoneUnit = 15 * 60;
constexpr int kSecondsPerDstUnit = 30 * 60;

/// An instant with the offsets of its local time, packed as export files store it: 55 bits of ticks, 2 bits of
/// daylight-saving offset in 30-minute units, and 7 bits of signed zone offset in 15-minute units.
struct STickTime
{
    static constexpr int kDstShift = 55;
    static constexpr int kZoneShift = 57;
    static constexpr std::uint64_t kTickMask = (std::uint64_t{1} << kDstShift) - 1;

    /// Each part is cut to its bits.
    static constexpr STickTime Make(std::uint64_t ticks, int dstUnits = 0, int zoneUnits = 0)
    {
        return {(ticks & kTickMask) | static_cast<std::uint64_t>(dstUnits & 3) << kDstShift |
                static_cast<std::uint64_t>(zoneUnits) << kZoneShift};
    }

    constexpr std::uint64_t Ticks() const { return value & kTickMask; }
    constexpr int DstUnits() const { return static_cast<int>(value >> kDstShift & 3); }
    constexpr int ZoneUnits() const { return static_cast<int>(static_cast<std::int64_t>(value) >> kZoneShift); }

    bool operator==(const STickTime&) const = default;

    std::uint64_t value = 0;
};

// The next two divide first, so that no 55-bit count overflows.
constexpr std::uint64_t TicksTo100ns(std::uint64_t ticks)
{
    return ticks / 9 * 1000 + ticks % 9 * 1000 / 9;
}

constexpr std::uint64_t HundredNsToTicks(std::uint64_t units)
{
    return units / 1000 * 9 + units % 1000 * 9 / 1000;
}

constexpr std::int64_t SecondsToTicks(int seconds)
{
    return seconds * kTicksPerSecond;
}

constexpr std::int64_t MinutesToTicks(int minutes)
{
    return minutes * SecondsToTicks(60);
}

constexpr std::int64_t ZoneOffsetToTicks(int units)
{
    return units * SecondsToTicks(kSecondsPerZoneUnit);
}

constexpr std::int64_t DstOffsetToTicks(int units)
{
    return units * SecondsToTicks(kSecondsPerDstUnit);
}

/// A time before 1601 gives 0.
std::uint64_t UnixMillisecondsToTicks(std::int64_t milliseconds);

/// In UTC: the offsets are ignored.
SCalendarTime TickTimeToSystemTime(STickTime time);

/// With the time's own zone and daylight-saving offsets applied.
SCalendarTime TickTimeToLocalSystemTime(STickTime time);

/// Replaces the ticks of `tickTime` and keeps its offsets.
void SystemTimeToTickTime(const SCalendarTime& time, STickTime& tickTime);

/// To the millisecond, with both offsets 0. An invalid DATE gives 0.
STickTime DateToTickTime(DATE date);

DATE TickTimeToDate(STickTime time);
