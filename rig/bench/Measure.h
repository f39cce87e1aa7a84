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

    /// Of all this process's threads, in user and kernel mode, and of Wine's server, which does much of a socket's
    /// and an event's work on their behalf. This process is the only Windows program that keeps the server busy.
    double CpuSeconds() const;

    /// Of one core.
    double CpuPercent() const { return 100 * CpuSeconds() / Seconds(); }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    const double m_cpuAtStart;
};

/// The smallest sample that `percent` of them do not exceed; throws when there are none.
double Percentile(std::vector<double> samples, double percent);

/// The process's private bytes. Windows gives them twice, as the commit charge and as private usage, of which Wine
/// fills only the first.
double PrivateMiB();

inline double InMilliseconds(std::chrono::duration<double, std::milli> duration)
{
    return duration.count();
}
} // namespace rig::bench
