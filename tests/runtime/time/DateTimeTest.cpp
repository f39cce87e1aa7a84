#include "runtime/time/DateTime.h"

#include "runtime/time/Base2000Time.h"
#include "runtime/time/TickTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace
{

DATE At(const char* text, double milliseconds = 0)
{
    return ParseDateTime(text) + milliseconds / kMillisecondsPerDay;
}

} // namespace

TEST(DateTime, AgreesWithTheCRuntimeOnEveryDayOfTheRecordersRange)
{
    for (std::time_t seconds = kMinUnixTime; seconds <= kMaxUnixTime; seconds += kSecondsPerDay - 7)
    {
        const std::tm expected = *std::gmtime(&seconds); // NOLINT(concurrency-mt-unsafe): on this thread only
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &expected);

        ASSERT_EQ(FormatDateTime(UnixTimeToDate(seconds)), text);
        ASSERT_EQ(DateToUnixTime(ParseDateTime(text)), seconds);
        ASSERT_EQ(GetDayOfWeek(expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday), expected.tm_wday);
    }
    EXPECT_NEAR(GetCurrentUtcDate(), UnixTimeToDate(std::time(nullptr)), 60.0 / kSecondsPerDay);
}

TEST(DateTime, TruncatesAndClampsUnixTime)
{
    const std::pair<DATE, const char*> cases[] = {{At("2010-05-01 12:00:00", 600), "2010-05-01 12:00:00"},
                                                  {At("2010-05-01 12:00:00", 499.7), "2010-05-01 12:00:00"},
                                                  {At("2010-05-01 12:00:00", 999.7), "2010-05-01 12:00:01"},
                                                  {At("1999-06-15 01:02:03", 600), "2000-06-15 01:02:03"},
                                                  {0.0, "2000-12-30 00:00:00"},
                                                  {At("2040-06-15"), "2038-01-01 00:00:00"},
                                                  {HUGE_VAL, "2038-01-01 00:00:00"}};
    for (const auto& [date, text] : cases)
        EXPECT_EQ(FormatDateTime(UnixTimeToDate(DateToUnixTime(date))), text);

    std::uint32_t start = 0;
    std::uint32_t end = 4000000000;
    ClampUnixTimeRange(start, end);
    EXPECT_EQ(start, 946684800U);
    EXPECT_EQ(end, 2145916800U);
}

TEST(DateTime, FormatsToTheNearestMillisecond)
{
    EXPECT_EQ(FormatDateTimeForUrl(At("2011-02-03 04:05:06", 900)), "2011-02-03%2004:05:06");
    EXPECT_EQ(FormatDateTime(At("2011-02-03 04:05:06", 7.4), true), "2011-02-03 04:05:06.007");
    EXPECT_EQ(FormatDateTime(At("2011-12-31 23:59:59", 999.6), true), "2012-01-01 00:00:00.000");
}

TEST(DateTime, ParsesLooseTextAndRefusesWhatIsNoDate)
{
    EXPECT_EQ(ParseDateTime("2000-1-1 12:0:0 junk"), 36526.5);
    EXPECT_EQ(ParseDateTime("2000-01-01"), 36526.0);
    EXPECT_EQ(ParseDateTime("2000-01-01 24:00:00"), 36527.0);
    for (const char* text : {"", "2011", "2011-02", "2011/02/03", "2011-13-01", "2011-01-32", "2011-01-01 -1:00:00",
                             "2011-01-01 00:60:00", "99999999999999999999-01-01"})
        EXPECT_EQ(ParseDateTime(text), 0.0) << text;
}

TEST(DateTime, TakesValuesThatAreNoDate)
{
    for (const DATE date : {std::nan(""), -HUGE_VAL, -1e300})
    {
        EXPECT_EQ(DateToUnixTime(date), kMinUnixTime);
        EXPECT_EQ(FormatDateTime(date, true), "0000-00-00 00:00:00.000");
        EXPECT_EQ(DateToTickTime(date).value, 0U);
        EXPECT_EQ(DateToTickTime(-date).value, 0U);
        EXPECT_EQ(CBase2000Time(date).GetValue(), 0);
    }
    EXPECT_FALSE(VariantTimeToSystemTimeMs(UnixTimeToDate(INT64_MAX)));
}

TEST(Base2000Time, CountsFromTheYear2000)
{
    EXPECT_EQ(CBase2000Time(36526.5).GetValue(), 432'000'000'000);
    EXPECT_EQ(CBase2000Time(-1, 1).GetValue(), 0x1'FFFF'FFFF);
    EXPECT_EQ(CBase2000Time(36525.75).ToDate(), 36525.75);
}

TEST(TickTime, PacksOffsetsAboveTheTicks)
{
    EXPECT_EQ(STickTime::Make(1, 2, -2).value, 0xFD00'0000'0000'0001);

    const SCalendarTime utc{2012, 7, 1, 23, 0, 0, 250};
    for (const auto& [zoneUnits, local] : {std::pair{4, SCalendarTime{2012, 7, 2, 1, 0, 0, 250}},
                                           std::pair{-14, SCalendarTime{2012, 7, 1, 20, 30, 0, 250}}})
    {
        STickTime time = STickTime::Make(0, 2, zoneUnits);
        SystemTimeToTickTime(utc, time);
        EXPECT_EQ(TickTimeToSystemTime(time), utc);
        EXPECT_EQ(TickTimeToLocalSystemTime(time), local);
        EXPECT_EQ(DateToTickTime(TickTimeToDate(time)).value, time.Ticks());
    }
}
