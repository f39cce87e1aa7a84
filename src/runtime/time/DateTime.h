#pragma once

// Conversions between the host's automation DATE, Unix seconds and the recorder's time texts. None applies a time zone.
// A DATE is valid from the year 100 to the year 9999; every function takes any other value too, NaN included.

#include "runtime/time/Calendar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Days since 1899-12-30; the fraction is the time of day. The same type as the one that Windows declares.
using DATE = double;

/// The times that a recorder is asked about lie between 2000-01-01 and 2038-01-01.
constexpr std::uint32_t kMinUnixTime = 946684800;
constexpr std::uint32_t kMaxUnixTime = 2145916800;

/// Milliseconds since 1970-01-01, to the nearest one; nothing for an invalid DATE.
std::optional<std::int64_t> DateToUnixMilliseconds(DATE date);
DATE UnixMillisecondsToDate(std::int64_t milliseconds);

/// Nothing for an invalid DATE.
std::optional<SCalendarTime> VariantTimeToSystemTimeMs(DATE date);

/// 0 for an invalid DATE.
int GetDateMilliseconds(DATE date);

DATE GetCurrentUtcDate();

DATE UnixTimeToDate(std::int64_t seconds);

/// The date's whole seconds. A date after 2038-01-01 gives that day; one before 2000 is moved into the year 2000 with
/// its month, day and time; what is no date at all gives 2000-01-01.
std::uint32_t DateToUnixTime(DATE date);

/// Brings both ends of a search window into the range that a recorder is asked about.
void ClampUnixTimeRange(std::uint32_t& start, std::uint32_t& end);

/// Reads "%d-%d-%d %d:%d:%d"; fields missing from the end are 0. Gives 0.0 when that is no date.
DATE ParseDateTime(std::string_view text);

/// "2011-02-03 04:05:06" or "2011-02-03 04:05:06.789"; all zeros for an invalid DATE.
std::string FormatDateTime(DATE date, bool withMilliseconds = false);

/// "2011-02-03%2004:05:06"
std::string FormatDateTimeForUrl(DATE date);
