#pragma once

// The recorder's daylight-saving rule and what follows from it.

#include "runtime/time/Clock.h"
#include "runtime/time/DateTime.h"

#include <cstdint>
#include <optional>

/// One of the year's two changes, by the wall clock in force just before it.
struct DstTransition
{
    int year = 0; ///< Only logged.
    std::uint8_t month = 0;
    std::uint8_t week = 0;    ///< 1 to 4 for the n-th such weekday of the month; anything else for the last.
    std::uint8_t weekday = 0; ///< 0 is Sunday.
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;

    bool operator==(const DstTransition&) const = default;
};

/// With a month or weekday out of range, daylight-saving time is never in force.
struct DstRule
{
    bool on = false;
    DstTransition start;
    DstTransition end;

    bool operator==(const DstRule&) const = default;
};

/// A year's two changes as wall-clock seconds since 1970.
struct DstPeriod
{
    std::int64_t start = 0;
    std::int64_t end = 0;
};

SClockRule ToClockRule(const DstTransition& transition);

/// The wall-clock time of the change in a year, as seconds since 1970; nothing for a month or weekday out of range.
std::optional<std::int64_t> CalcDstTransition(const DstTransition& transition, int year);

/// The changes in the year of the date. Nothing when the rule is off, is out of range, or ends within an hour of its
/// start.
std::optional<DstPeriod> CalcDstPeriod(const DstRule& rule, DATE localStandardTime);

/// Whether daylight-saving time is in force at a time of the recorder's standard clock. The moment of a change belongs
/// to the time that it begins: the start's to daylight-saving time, the end's to standard time.
bool IsBeInDst(const DstRule& rule, DATE localStandardTime);
