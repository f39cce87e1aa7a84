#pragma once

// The Gregorian calendar, without time zones.

#include <cstdint>

constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerDay = 24 * kSecondsPerHour;
constexpr int kMillisecondsPerDay = 1000 * kSecondsPerDay;

/// What SYSTEMTIME holds, for code that does without Windows.
struct SCalendarTime
{
    int year = 0;
    int month = 0; ///< 1 to 12
    int day = 0;   ///< 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;

    bool operator==(const SCalendarTime&) const = default;
};

bool IsLeapYear(int year);

/// 0 for a month outside 1 to 12.
int GetDaysInMonth(int year, int month);

/// 0 is Sunday.
int GetDayOfWeek(int year, int month, int day);

/// Milliseconds since 1970-01-01. A day or a time of day beyond its range carries over, as 30 February does into
/// March; a year or month beyond its range is taken as the nearest valid one.
std::int64_t CalendarToUnixMilliseconds(const SCalendarTime& time);

/// The inverse, for the years that `std::chrono::year` holds.
SCalendarTime UnixMillisecondsToCalendar(std::int64_t milliseconds);
