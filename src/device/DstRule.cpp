#include "device/DstRule.h"

SClockRule ToClockRule(const DstTransition& transition)
{
    const bool last = transition.week < 1 || transition.week > 4;
    return {.weekday = transition.weekday,
            .day = last ? 31 : transition.week * 7 - 6,
            .type = last ? ClockRuleType::WeekdayOnOrBefore : ClockRuleType::WeekdayOnOrAfter,
            .month = transition.month,
            .seconds = transition.hour * kSecondsPerHour + transition.minute * 60};
}

std::optional<std::int64_t> CalcDstTransition(const DstTransition& transition, int year)
{
    return RuleToWallClock(ToClockRule(transition), year);
}

std::optional<DstPeriod> CalcDstPeriod(const DstRule& rule, DATE localStandardTime)
{
    const auto time = rule.on ? VariantTimeToSystemTimeMs(localStandardTime) : std::nullopt;
    if (!time)
        return std::nullopt;

    const auto start = CalcDstTransition(rule.start, time->year);
    const auto end = CalcDstTransition(rule.end, time->year);
    if (!start || !end || (*end >= *start && *end - *start <= kSecondsPerHour))
        return std::nullopt;
    return DstPeriod{*start, *end};
}

bool IsBeInDst(const DstRule& rule, DATE localStandardTime)
{
    const auto period = CalcDstPeriod(rule, localStandardTime);
    if (!period)
        return false;

    // The end is given in daylight-saving time, an hour ahead of the standard clock.
    const std::int64_t now = DateToUnixTime(localStandardTime);
    const bool fromStart = now >= period->start;
    const bool beforeEnd = now < period->end - kSecondsPerHour;

    // In the south the period spans the end of the year.
    return period->start < period->end ? fromStart && beforeEnd : fromStart || beforeEnd;
}
