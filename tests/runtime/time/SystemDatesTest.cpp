// Compares the portable date conversions with those of Windows.

#include "runtime/time/TickTime.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <oleauto.h>

#include <bit>

// Takes what Windows makes of a tick count as the expected value for our conversions, at samples
// from 1601-01-01 00:00:00 to 9999-12-31 23:59:59 UTC.
TEST(SystemDates, AgreeWithOursFromTheYear1601To9999)
{
    constexpr std::int64_t kFirst = -11'644'473'600;
    constexpr std::int64_t kLast = 253'402'300'799;
    // Besides the 97 days, a step moves the time of day by 1:00:07, so that hours, minutes and
    // seconds vary too.
    constexpr std::int64_t kStep = 97 * kSecondsPerDay + 3607;

    for (std::int64_t seconds = kFirst; seconds <= kLast; seconds += kStep)
    {
        const DATE date = UnixTimeToDate(seconds);
        const STickTime ticks = DateToTickTime(date);
        SCOPED_TRACE(FormatDateTime(date));

        // FILETIME stores its low half first, so on little-endian Windows its eight bytes are
        // those of the 64-bit count.
        const auto fileTime = std::bit_cast<FILETIME>(TicksTo100ns(ticks.Ticks()));
        SYSTEMTIME system{};
        ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &system));
        const SCalendarTime expected{system.wYear,   system.wMonth,  system.wDay,         system.wHour,
                                     system.wMinute, system.wSecond, system.wMilliseconds};
        ASSERT_EQ(VariantTimeToSystemTimeMs(date), expected);
        ASSERT_EQ(TickTimeToSystemTime(ticks), expected);
        ASSERT_EQ(HundredNsToTicks(std::bit_cast<std::uint64_t>(fileTime)), ticks.Ticks());

        DATE systemDate = 0;
        ASSERT_TRUE(SystemTimeToVariantTime(&system, &systemDate));
        // Half a millisecond of tolerance, as the two doubles need not agree to the last bit.
        ASSERT_NEAR(date, systemDate, 0.5 / kMillisecondsPerDay);
    }
}
