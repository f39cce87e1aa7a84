#pragma once

#include "runtime/time/DateTime.h"

#include <cstdint>

/// The time stamp of the host's media samples: 100-nanosecond units since 2000-01-01.
class CBase2000Time
{
public:
    CBase2000Time() = default;

    /// A date too far away to be counted, or NaN, gives 0.
    explicit constexpr CBase2000Time(DATE date)
    {
        const double units = (date - kEpoch) * kUnitsPerDay;
        if (units >= -0x1p63 && units < 0x1p63)
            m_value = static_cast<std::int64_t>(units);
    }

    constexpr CBase2000Time(int low, int high) : m_value(std::int64_t{high} << 32 | static_cast<std::uint32_t>(low)) {}

    constexpr DATE ToDate() const { return static_cast<double>(m_value) / kUnitsPerDay + kEpoch; }
    constexpr std::int64_t GetValue() const { return m_value; }

private:
    static constexpr DATE kEpoch = 36526;
    static constexpr double kUnitsPerDay = 864e9;

    std::int64_t m_value = 0;
};
