/*
 * Converts between points in time and the recorder's local text, and decides when daylight-saving
 * time holds. Local time is made by adding an offset to the UTC time point, after which the
 * calendar functions of std::chrono read it as if it were UTC. ParseTime relies on FormatTime to
 * check its input, so the two must keep the same layout.
 */
#include "rig/recorder/sim/Calendar.h"

#include "rig/recorder/sim/Http.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace rig::sim
{
namespace
{

using namespace std::chrono;

/// In minutes east of UTC.
constexpr std::array kTimeZones = {0,    60,   120,  180,  210,  240,  270,  300,  330,  345,  360,  390,
                                   420,  480,  540,  570,  600,  660,  720,  780,  -60,  -120, -180, -210,
                                   -240, -300, -360, -420, -480, -540, -600, -660, -720, -270, 630,  840};

// Week 5 stands for the last such weekday of the month. Sunday in week 5 of March 2024 is the
// 31st, in week 2 the 10th.
sys_seconds LocalTimeOf(const ClockChange& change, year inYear)
{
    const year_month inMonth = inYear / change.month;
    const weekday day(change.weekday);
    const sys_days date = change.week == 5 ? sys_days(inMonth / day[last]) : sys_days(inMonth / day[change.week]);
    return date + hours(change.hour) + minutes(change.minute);
}

std::string TwoDigits(std::int64_t number)
{
    return {static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10)};
}

} // namespace

FrameTime ClockNow(const RecorderOptions& options)
{
    return floor<milliseconds>(SendClockNow()) + options.clockAhead;
}

bool IsDaylightTime(const RecorderOptions& options, FrameTime time)
{
    const DaylightSaving& rule = options.daylightSaving;
    if (!rule.enabled)
        return false;
    const FrameTime standard = time + options.utcOffset;
    const year thisYear = year_month_day(floor<days>(standard)).year();
    const sys_seconds start = LocalTimeOf(rule.start, thisYear);
    // The end is given in daylight-saving time, an hour ahead of the standard time compared here:
    // 3:00 becomes 2:00.
    const sys_seconds end = LocalTimeOf(rule.end, thisYear) - 1h;
    // Where the start falls later in the year than the end, as in the south, daylight time covers
    // both ends of the year.
    return start < end ? standard >= start && standard < end : standard >= start || standard < end;
}

// The position in the table is the number itself, so its order must stay: 60 gives 1 and -60 gives
// 20.
int TimeZoneIndex(minutes utcOffset)
{
    const auto* const zone = std::ranges::find(kTimeZones, utcOffset.count());
    if (zone == kTimeZones.end())
        throw std::invalid_argument("Recorders know no time zone with this offset.");
    return static_cast<int>(zone - kTimeZones.begin());
}

std::string FormatTime(FrameTime time, minutes utcOffset)
{
    const FrameTime local = time + utcOffset;
    const year_month_day date(floor<days>(local));
    const hh_mm_ss clock(local - floor<days>(local));
    return std::to_string(int{date.year()}) + "-" + TwoDigits(unsigned{date.month()}) + "-" +
           TwoDigits(unsigned{date.day()}) + " " + TwoDigits(clock.hours().count()) + ":" +
           TwoDigits(clock.minutes().count()) + ":" + TwoDigits(clock.seconds().count());
}

FrameTime ParseTime(std::string_view text, minutes utcOffset)
{
    Require(text.size() == 19 || (text.size() == 23 && text[19] == '.'));
    const auto field = [&](std::size_t at, std::size_t size) { return ParseNumber(text.substr(at, size)); };
    // Fields may overflow here: 30 February 2024 becomes 1 March, and the comparison below then
    // fails.
    const FrameTime local = sys_days(year(field(0, 4)) / field(5, 2) / field(8, 2)) + hours(field(11, 2)) +
                            minutes(field(14, 2)) + seconds(field(17, 2));
    // Whatever is out of range or out of place reads differently when it is written again.
    Require(FormatTime(local, 0min) == text.substr(0, 19));
    return local - utcOffset + milliseconds(text.size() == 23 ? field(20, 3) : 0);
}

} // namespace rig::sim
