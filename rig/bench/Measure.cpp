#include "rig/bench/Measure.h"

#include "com/Com.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace rig::bench
{
namespace
{
double SecondsOf(FILETIME time)
{
    constexpr double kUnitsPerSecond = 1e7;
    return static_cast<double>(ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime) / kUnitsPerSecond;
}

double ProcessCpuSeconds()
{
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
        throw std::runtime_error("cannot read the processor time");
    return SecondsOf(kernel) + SecondsOf(user);
}
} // namespace

Stopwatch::Stopwatch() : m_cpuAtStart(ProcessCpuSeconds()) {}

double Stopwatch::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double Stopwatch::CpuSeconds() const
{
    return ProcessCpuSeconds() - m_cpuAtStart;
}

double Percentile(std::vector<double> samples, double percent)
{
    if (samples.empty())
        throw std::runtime_error("nothing was measured");
    std::ranges::sort(samples);
    const auto rank = static_cast<size_t>(std::ceil(percent * static_cast<double>(samples.size()) / 100));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}
} // namespace rig::bench
