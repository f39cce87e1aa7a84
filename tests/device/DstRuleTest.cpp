#include "device/DstRule.h"

#include "tests/device/DstRules.h"

#include <gtest/gtest.h>

TEST(DstRule, FindsTheNthOrLastWeekdayWithinTheMonth)
{
    const std::tuple<DstTransition, int, const char*> cases[] = {
        {{.month = 3, .week = 5, .hour = 2}, 2013, "2013-03-31 02:00:00"},
        {{.month = 3, .week = 5, .hour = 2}, 2012, "2012-03-25 02:00:00"},
        {{.month = 3, .week = 0}, 2013, "2013-03-31 00:00:00"},
        {{.month = 3, .week = 255}, 2013, "2013-03-31 00:00:00"},
        {{.month = 3, .week = 4}, 2013, "2013-03-24 00:00:00"},
        {{.month = 2, .week = 5, .weekday = 3, .minute = 30}, 2012, "2012-02-29 00:30:00"},
        {{.month = 2, .week = 5, .weekday = 5}, 2013, "2013-02-22 00:00:00"},
        {{.month = 11, .week = 1}, 2015, "2015-11-01 00:00:00"}};
    for (const auto& [transition, year, wallClock] : cases)
        EXPECT_EQ(FormatDateTime(UnixTimeToDate(CalcDstTransition(transition, year).value())), wallClock);
}

TEST(DstRule, EachChangeBelongsToTheTimeThatItBegins)
{
    // By the standard clock: the European end at 03:00 daylight-saving time is 02:00, the southern one likewise.
    const std::tuple<DstRule, const char*, bool> cases[] = {
        {kEuropeanRule, "2012-03-25 01:59:59", false}, {kEuropeanRule, "2012-03-25 02:00:00", true},
        {kEuropeanRule, "2012-10-28 01:59:59", true},  {kEuropeanRule, "2012-10-28 02:00:00", false},
        {kSouthernRule, "2012-01-15 00:00:00", true},  {kSouthernRule, "2012-04-01 01:59:59", true},
        {kSouthernRule, "2012-04-01 02:00:00", false}, {kSouthernRule, "2012-10-07 01:59:59", false},
        {kSouthernRule, "2012-10-07 02:00:00", true}};
    for (const auto& [rule, standardTime, inDst] : cases)
        EXPECT_EQ(IsBeInDst(rule, ParseDateTime(standardTime)), inDst) << standardTime;
}

TEST(DstRule, ARuleThatIsOffEmptyOrOutOfRangeIsNeverInForce)
{
    const DstTransition start = kEuropeanRule.start;
    const DstTransition end = kEuropeanRule.end;
    for (const DstRule& rule :
         {DstRule{false, start, end}, DstRule{true, start, start}, DstRule{true, {.month = 0}, end},
          DstRule{true, start, {.month = 13}}, DstRule{true, {.month = 3, .weekday = 7}, end}})
        EXPECT_FALSE(IsBeInDst(rule, ParseDateTime("2012-07-01")));
}
