#include "runtime/time/TickTime.h"

#include <algorithm>

namespace
{

constexpr std::int64_t kTicksPerMillisecond = kTicksPerSecond / 1000;

/// 1601-01-01 in Unix milliseconds.
constexpr std::int64_t kEpoch = -11'644'473'600'000;

std::int64_t ToUnixMilliseconds(STickTime time)
{
    return static_cast<std::int64_t>(time.Ticks()) / kTicksPerMillisecond + kEpoch;
}

} // namespace

std::uint64_t UnixMillisecondsToTicks(std::int64_t milliseconds)
{
    constexpr std::int64_t kLast = std::int64_t{STickTime::kTickMask} / kTicksPerMillisecond + kEpoch;
    return static_cast<std::uint64_t>((std::clamp(milliseconds, kEpoch, kLast) - kEpoch) * kTicksPerMillisecond);
}

SCalendarTime TickTimeToSystemTime(STickTime time)
{
    return UnixMillisecondsToCalendar(ToUnixMilliseconds(time));
}

SCalendarTime TickTimeToLocalSystemTime(STickTime time)
{
    const std::int64_t offset = ZoneOffsetToTicks(time.ZoneUnits()) + DstOffsetToTicks(time.DstUnits());
    return UnixMillisecondsToCalendar(ToUnixMilliseconds(time) + offset / kTicksPerMillisecond);
}

void SystemTimeToTickTime(const SCalendarTime& time, STickTime& tickTime)
{
    const std::uint64_t ticks = UnixMillisecondsToTicks(CalendarToUnixMilliseconds(time));
    tickTime = STickTime::Make(ticks, tickTime.DstUnits(), tickTime.ZoneUnits());
}

STickTime DateToTickTime(DATE date)
{
    return STickTime::Make(UnixMillisecondsToTicks(DateToUnixMilliseconds(date).value_or(kEpoch)));
}

DATE TickTimeToDate(STickTime time)
{
    return UnixMillisecondsToDate(ToUnixMilliseconds(time));
}
