#include "runtime/time/DateTime.h"

#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace
{

constexpr std::int64_t kUnixEpochDay = 25569;
constexpr DATE kFirstValidDay = -657434; // 0100-01-01
constexpr DATE kLastValidDay = 2958465;  // 9999-12-31
constexpr DATE kMaxUnixDate = 50406;     // 2038-01-01

/// The six numbers of "%d-%d-%d %d:%d:%d" as scanf would read them, or nothing when one is out of its range.
std::optional<SCalendarTime> ScanDateTime(std::string_view text)
{
    struct Field
    {
        int SCalendarTime::*member;
        std::string_view separator;
        int max;
    };
    // 24:00:00 and a leap second carry over into what follows them.
    constexpr std::array<Field, 6> kFields = {{{&SCalendarTime::year, "", 9999},
                                               {&SCalendarTime::month, "-", 12},
                                               {&SCalendarTime::day, "-", 31},
                                               {&SCalendarTime::hour, "", 24},
                                               {&SCalendarTime::minute, ":", 59},
                                               {&SCalendarTime::second, ":", 60}}};
    SCalendarTime time;
    for (const Field& field : kFields)
    {
        if (!text.starts_with(field.separator))
            break;
        text.remove_prefix(field.separator.size());
        const auto number = TakeNumber(text);
        if (!number)
            break;
        if (*number < 0 || *number > field.max)
            return std::nullopt;
        time.*field.member = static_cast<int>(*number);
    }
    return time;
}

std::string FormatSeconds(DATE date, const char* blank)
{
    const SCalendarTime time = VariantTimeToSystemTimeMs(date).value_or(SCalendarTime{});
    return Format("%04d-%02d-%02d%s%02d:%02d:%02d", time.year, time.month, time.day, blank, time.hour, time.minute,
                  time.second);
}

} // namespace

std::optional<std::int64_t> DateToUnixMilliseconds(DATE date)
{
    const bool valid = date > kFirstValidDay - 1 && date < kLastValidDay + 1;
    if (!valid)
        return std::nullopt;

    // Before 1899-12-30 the day counts backwards, but the time of day still counts forwards.
    const auto day = static_cast<std::int64_t>(date);
    const double timeOfDay = std::abs(date - static_cast<double>(day));
    return (day - kUnixEpochDay) * kMillisecondsPerDay + std::llround(timeOfDay * kMillisecondsPerDay);
}

DATE UnixMillisecondsToDate(std::int64_t milliseconds)
{
    std::int64_t day = milliseconds / kMillisecondsPerDay + kUnixEpochDay;
    std::int64_t sinceMidnight = milliseconds % kMillisecondsPerDay;
    if (sinceMidnight < 0)
    {
        --day;
        sinceMidnight += kMillisecondsPerDay;
    }
    const double timeOfDay = static_cast<double>(sinceMidnight) / kMillisecondsPerDay;
    return static_cast<double>(day) + (day < 0 ? -timeOfDay : timeOfDay);
}

std::optional<SCalendarTime> VariantTimeToSystemTimeMs(DATE date)
{
    const auto milliseconds = DateToUnixMilliseconds(date);
    return milliseconds ? std::optional(UnixMillisecondsToCalendar(*milliseconds)) : std::nullopt;
}

int GetDateMilliseconds(DATE date)
{
    return VariantTimeToSystemTimeMs(date).value_or(SCalendarTime{}).milliseconds;
}

DATE GetCurrentUtcDate()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return UnixMillisecondsToDate(std::chrono::floor<std::chrono::milliseconds>(now).count());
}

DATE UnixTimeToDate(std::int64_t seconds)
{
    // Far beyond any valid DATE, and small enough to be multiplied.
    constexpr std::int64_t kLimit = std::int64_t{1} << 48;
    return UnixMillisecondsToDate(std::clamp(seconds, -kLimit, kLimit) * 1000);
}

std::uint32_t DateToUnixTime(DATE date)
{
    if (date > kMaxUnixDate)
        return kMaxUnixTime;
    auto milliseconds = DateToUnixMilliseconds(date);
    if (!milliseconds)
        return kMinUnixTime;

    // The year that decides is that of the nearest second.
    constexpr int kHalfSecond = 500;
    if (*milliseconds + kHalfSecond < std::int64_t{kMinUnixTime} * 1000)
    {
        SCalendarTime time = UnixMillisecondsToCalendar(*milliseconds + kHalfSecond);
        time.year = 2000;
        milliseconds = CalendarToUnixMilliseconds(time) - kHalfSecond;
    }
    return static_cast<std::uint32_t>(*milliseconds / 1000);
}

void ClampUnixTimeRange(std::uint32_t& start, std::uint32_t& end)
{
    start = std::clamp(start, kMinUnixTime, kMaxUnixTime);
    end = std::clamp(end, kMinUnixTime, kMaxUnixTime);
}

DATE ParseDateTime(std::string_view text)
{
    auto time = ScanDateTime(text);
    if (!time || time->month == 0 || time->day == 0)
        return 0.0;

    // Automation reads a two-digit year as 1950 to 2049.
    if (time->year < 100)
        time->year += time->year < 50 ? 2000 : 1900;
    return UnixMillisecondsToDate(CalendarToUnixMilliseconds(*time));
}

std::string FormatDateTime(DATE date, bool withMilliseconds)
{
    std::string text = FormatSeconds(date, " ");
    if (withMilliseconds)
        text += Format(".%03d", GetDateMilliseconds(date));
    return text;
}

std::string FormatDateTimeForUrl(DATE date)
{
    return FormatSeconds(date, "%20");
}
