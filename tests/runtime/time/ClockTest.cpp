#include "runtime/time/Clock.h"

#include <gtest/gtest.h>

namespace
{

constexpr SClockRule kMarch{0, 25, ClockRuleType::WeekdayOnOrAfter, 3, 7200};
constexpr SClockRule kOctober{0, 25, ClockRuleType::WeekdayOnOrAfter, 10, 10800};

CClock ClockAtPlusOne(const SClockRule& start, const SClockRule& end, int offsetUnits = 2)
{
    CClock clock;
    clock.SetTimeZone(4);
    clock.SetDstRules(start, end, offsetUnits);
    return clock;
}

STickTime At(const char* utc)
{
    return DateToTickTime(ParseDateTime(utc));
}

} // namespace

TEST(Clock, ChangesStateAtTheExactSecond)
{
    const std::pair<const char*, DstState> cases[] = {
        {"2012-03-25 00:59:59", DstState::Outside},      {"2012-03-25 01:00:00", DstState::Inside},
        {"2012-10-27 23:59:59", DstState::Inside},       {"2012-10-28 00:00:00", DstState::LastHour},
        {"2012-10-28 00:59:59", DstState::LastHour},     {"2012-10-28 01:00:00", DstState::RepeatedHour},
        {"2012-10-28 01:59:59", DstState::RepeatedHour}, {"2012-10-28 02:00:00", DstState::Outside}};
    for (const auto& [utc, state] : cases)
    {
        const SDaylightTime time = ClockAtPlusOne(kMarch, kOctober).IsDaylightTime(At(utc).Ticks());
        EXPECT_EQ(time.state, state) << utc;
        EXPECT_EQ(time.inDst, state == DstState::Inside || state == DstState::LastHour) << utc;
        EXPECT_FALSE(ClockAtPlusOne(kMarch, kOctober, 0).IsDaylightTime(At(utc).Ticks()).inDst) << utc;
    }
}

TEST(Clock, SouthernRulesSpanTheEndOfTheYear)
{
    const CClock clock = ClockAtPlusOne(kOctober, kMarch);
    EXPECT_TRUE(clock.IsDaylightTime(At("2012-01-15").Ticks()).inDst);
    EXPECT_FALSE(clock.IsDaylightTime(At("2012-07-15").Ticks()).inDst);
    EXPECT_TRUE(clock.IsDaylightTime(At("2012-12-15").Ticks()).inDst);
}

TEST(Clock, GivesTheNextTransitions)
{
    const auto next = ClockAtPlusOne(kMarch, kOctober).GetDstTransitions(At("2012-07-01"));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->start, At("2013-03-31 01:00:00"));
    EXPECT_EQ(next->end, At("2012-10-28 01:00:00"));
    EXPECT_FALSE(CClock().GetDstTransitions(At("2012-07-01")));
}

TEST(Clock, RulesRollOverTheEndsOfMonthAndYear)
{
    const std::pair<SClockRule, const char*> cases[] = {
        {{0, 31, ClockRuleType::WeekdayOnOrAfter, 12, 0}, "2013-01-06 00:00:00"},
        {{6, 1, ClockRuleType::WeekdayOnOrBefore, 1, 0}, "2011-12-31 00:00:00"},
        {{0, 1, ClockRuleType::FixedDate, 3, -3600}, "2012-02-29 23:00:00"}};
    for (const auto& [rule, wallClock] : cases)
        EXPECT_EQ(FormatDateTime(UnixTimeToDate(RuleToWallClock(rule, 2012).value())), wallClock);
}

TEST(Clock, ARuleOutOfRangeMeansNoDaylightSavingTime)
{
    constexpr auto kType = ClockRuleType::WeekdayOnOrAfter;
    for (const SClockRule& bad : {SClockRule{7, 25, kType, 3}, SClockRule{-1, 25, kType, 3}, SClockRule{0, 0, kType, 3},
                                  SClockRule{0, 25, kType, 0}, SClockRule{0, 25, kType, 13}})
    {
        EXPECT_FALSE(ClockAtPlusOne(bad, kOctober).IsDaylightTime(At("2012-07-01").Ticks()).inDst);
        EXPECT_FALSE(ClockAtPlusOne(kMarch, bad).IsDaylightTime(At("2012-07-01").Ticks()).inDst);
    }
}
