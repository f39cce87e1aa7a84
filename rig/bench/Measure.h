/// Clocks and statistics for the benchmarks.
#pragma once

#include <chrono>
#include <vector>

namespace rig::bench
{
/// Runs from its construction.
class Stopwatch
{
public:
    Stopwatch();

    double Seconds() const;

    /// Of all this process's threads, in user and kernel mode. What Wine's server does for them is not in it.
    double CpuSeconds() const;

    /// Of one core.
    double CpuPercent() const { return 100 * CpuSeconds() / Seconds(); }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const double m_cpuAtStart;
};

/// The smallest sample that `percent` of them do not exceed; throws when there are none.
double Percentile(std::vector<double> samples, double percent);

inline double InMilliseconds(std::chrono::duration<double, std::milli> duration)
{
    return duration.count();
}
} // namespace rig::bench
