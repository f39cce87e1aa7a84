/*
 * Measures elapsed time, processor time and memory, and picks percentiles from samples. A
 * stopwatch keeps the readings taken at its construction, and each query takes a new one and
 * subtracts. Its processor time adds this process's own to that of the Wine server, so both
 * environment variables must be set before a stopwatch is made. A reading that fails throws rather
 * than counting as 0.
 */
#include "rig/bench/Measure.h"

#include "com/Com.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace rig::bench
{
namespace
{
double SecondsOf(FILETIME time)
{
    // A FILETIME counts units of 100 nanoseconds in two halves of 32 bits.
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

/// scripts/bench names the server's Linux process, whose account this program reads through Wine's drive of the
/// Unix root.
double WineServerCpuSeconds()
{
    // The environment is read at the first call and kept. If that throws, the next call tries
    // again.
    static const auto [path, ticksPerSecond] = [] {
        const char* pid = std::getenv("TAMRI_WINE_SERVER_PID"); // NOLINT(concurrency-mt-unsafe): nothing sets it
        const char* ticks = std::getenv("TAMRI_CLOCK_TICKS");   // NOLINT(concurrency-mt-unsafe): nothing sets it
        if (!pid || !ticks)
            throw std::runtime_error("scripts/bench names no Wine server, whose processor time counts too");
        return std::pair{std::string(R"(Z:\proc\)") + pid + R"(\stat)", std::stod(ticks)};
    }();
    // Opened anew for each reading, since the figures are made when the file is read.
    std::ifstream file(path);
    std::string line;
    // The last bracket is sought because the process's name may itself hold brackets or spaces,
    // which would shift the fields.
    if (!std::getline(file, line) || line.rfind(')') == std::string::npos)
        throw std::runtime_error("cannot read the Wine server's processor time from " + path);
    // After the name in brackets: the state, then ten numbers, then the user and the system time in ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string skipped;
    for (int field = 0; field < 11; ++field)
        fields >> skipped;
    double user = 0;
    double system = 0;
    if (!(fields >> user >> system))
        throw std::runtime_error("cannot read the Wine server's processor time from " + path);
    return (user + system) / ticksPerSecond;
}

double CpuSecondsWithServer()
{
    return ProcessCpuSeconds() + WineServerCpuSeconds();
}
} // namespace

Stopwatch::Stopwatch() : m_cpuAtStart(CpuSecondsWithServer()) {}

double Stopwatch::Seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

double Stopwatch::CpuSeconds() const
{
    return CpuSecondsWithServer() - m_cpuAtStart;
}

double PrivateMiB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        throw std::runtime_error("cannot read the process's memory");
    return static_cast<double>(counters.PagefileUsage) / (1 << 20);
}

double Percentile(std::vector<double> samples, double percent)
{
    if (samples.empty())
        throw std::runtime_error("nothing was measured");
    std::ranges::sort(samples);
    // The nearest rank, counted from 1: 50 percent of 21 samples gives 10.5, rounded up to 11, so
    // index 10. At 0 percent the rank of 0 is raised to 1.
    const auto rank = static_cast<size_t>(std::ceil(percent * static_cast<double>(samples.size()) / 100));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}
} // namespace rig::bench
