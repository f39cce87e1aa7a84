#include "runtime/time/Calendar.h"

#include <algorithm>
#include <chrono>

namespace chrono = std::chrono;

namespace
{

chrono::year_month ToYearMonth(int year, int month)
{
    return chrono::year(std::clamp(year, int{chrono::year::min()}, int{chrono::year::max()})) /
           std::clamp(month, 1, 12);
}

chrono::sys_days ToDays(int year, int month, int day)
{
    return chrono::sys_days(ToYearMonth(year, month) / 1) + chrono::days(std::int64_t{day} - 1);
}

} // namespace

bool IsLeapYear(int year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

int GetDaysInMonth(int year, int month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int GetDayOfWeek(int year, int month, int day)
{
    return static_cast<int>(chrono::weekday(ToDays(year, month, day)).c_encoding());
}

std::int64_t CalendarToUnixMilliseconds(const SCalendarTime& time)
{
    const auto instant = ToDays(time.year, time.month, time.day) + chrono::hours(time.hour) +
                         chrono::minutes(time.minute) + chrono::seconds(time.second) +
                         chrono::milliseconds(time.milliseconds);
    return instant.time_since_epoch().count();
}

SCalendarTime UnixMillisecondsToCalendar(std::int64_t milliseconds)
{
    constexpr chrono::sys_time<chrono::milliseconds> kFirst = chrono::sys_days(chrono::year::min() / 1 / 1);
    constexpr chrono::sys_time<chrono::milliseconds> kLast = chrono::sys_days(chrono::year::max() / 12 / 31);

    const auto instant =
        std::clamp(chrono::sys_time<chrono::milliseconds>(chrono::milliseconds(milliseconds)), kFirst, kLast);
    const auto midnight = chrono::floor<chrono::days>(instant);
    const chrono::year_month_day date(midnight);
    const chrono::hh_mm_ss time(instant - midnight);
    return {.year = int{date.year()},
            .month = static_cast<int>(unsigned{date.month()}),
            .day = static_cast<int>(unsigned{date.day()}),
            .hour = static_cast<int>(time.hours().count()),
            .minute = static_cast<int>(time.minutes().count()),
            .second = static_cast<int>(time.seconds().count()),
            .milliseconds = static_cast<int>(time.subseconds().count())};
}
