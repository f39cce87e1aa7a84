#include "runtime/time/Clock.h"

#include <algorithm>

std::optional<std::int64_t> RuleToWallClock(const SClockRule& rule, int year)
{
    const int daysInMonth = GetDaysInMonth(year, rule.month);
    if (daysInMonth == 0 || rule.day < 1 || rule.day > 31)
        return std::nullopt;
    if (rule.type != ClockRuleType::FixedDate && (rule.weekday < 0 || rule.weekday > 6))
        return std::nullopt;

    int day = rule.day;
    if (rule.type == ClockRuleType::WeekdayOnOrAfter)
    {
        day += (rule.weekday - GetDayOfWeek(year, rule.month, day) + 7) % 7;
    }
    else if (rule.type == ClockRuleType::WeekdayOnOrBefore)
    {
        day = std::min(day, daysInMonth);
        day -= (GetDayOfWeek(year, rule.month, day) - rule.weekday + 7) % 7;
    }
    return CalendarToUnixMilliseconds({.year = year, .month = rule.month, .day = day, .second = rule.seconds}) / 1000;
}

void CClock::SetTimeZone(int units)
{
    m_zoneUnits = units;
}

void CClock::SetDstRules(const SClockRule& start, const SClockRule& end, int offsetUnits)
{
    m_start = start;
    m_end = end;
    m_dstUnits = offsetUnits;
}

SDaylightTime CClock::IsDaylightTime(std::uint64_t ticks) const
{
    SDaylightTime result{.adjustedTicks = ticks};
    if (m_dstUnits == 0)
        return result;
    const auto transitions = TransitionsOfYear(TickTimeToSystemTime(STickTime::Make(ticks)).year);
    if (!transitions || transitions->start == transitions->end)
        return result;

    const std::uint64_t start = transitions->start.Ticks();
    const std::uint64_t end = transitions->end.Ticks();
    const auto offset = static_cast<std::uint64_t>(GetDstOffsetTicks());
    const auto within = [ticks](std::uint64_t from, std::uint64_t to) { return from <= ticks && ticks < to; };

    // In the south the period spans the end of the year.
    result.inDst = start < end ? within(start, end) : !within(end, start);
    if (within(start, start + offset))
        result.adjustedTicks = start + offset;
    if (result.inDst)
    {
        result.offsetUnits = m_dstUnits;
        result.state = within(end - offset, end) ? DstState::LastHour : DstState::Inside;
    }
    else if (within(end, end + offset))
    {
        result.state = DstState::RepeatedHour;
    }
    return result;
}

std::optional<SDstTransitions> CClock::GetDstTransitions(STickTime time) const
{
    const int year = TickTimeToSystemTime(time).year;
    const auto thisYear = TransitionsOfYear(year);
    const auto nextYear = TransitionsOfYear(year + 1);
    if (!thisYear || !nextYear)
        return std::nullopt;
    return SDstTransitions{.start = time.Ticks() > thisYear->start.Ticks() ? nextYear->start : thisYear->start,
                           .end = time.Ticks() > thisYear->end.Ticks() ? nextYear->end : thisYear->end};
}

std::optional<STickTime> CClock::RuleToTicks(const SClockRule& rule, int year, bool isStart) const
{
    const auto wallClock = RuleToWallClock(rule, year);
    if (!wallClock)
        return std::nullopt;

    // The end is given in daylight-saving time.
    const std::int64_t offset = ZoneOffsetToTicks(m_zoneUnits) + (isStart ? 0 : GetDstOffsetTicks());
    return STickTime::Make(UnixMillisecondsToTicks((*wallClock - offset / kTicksPerSecond) * 1000));
}

std::optional<SDstTransitions> CClock::TransitionsOfYear(int year) const
{
    const auto start = RuleToTicks(m_start, year, true);
    const auto end = RuleToTicks(m_end, year, false);
    if (!start || !end)
        return std::nullopt;
    return SDstTransitions{*start, *end};
}
