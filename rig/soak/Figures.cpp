#include "rig/soak/Figures.h"

#include "rig/host/Host.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace rig::soak
{
namespace
{
/// How much each figure may grow from the floor of the first quarter of the quiet points to the floor of the last
/// quarter. A floor, the lowest sample, leaves out what the system's thread pool happens to keep at a quiet point: each
/// of its idle threads, which it ends on its own time, holds a stack of some 3 MiB and a few handles.
///
/// Memory: the heap keeps the pages of its highest use for reuse, and that high water mark rises whenever the random
/// plan happens to have more frames, results and export buffers in flight at once than before: up to eight host
/// threads, each with four live streams, two players with full queues, and a search or an export. Runs of five
/// minutes saw it rise by up to 10 MiB. 32 MiB is well above that, and is passed after half an hour, some 150 rounds,
/// by a leak of about 200 KiB a round: a few frames of each stream.
constexpr double kMemoryMargin = 32;
/// Handles: every object that the plug-in makes has been released at a quiet point, so a kept handle is a leak; one a
/// round passes this margin within ten minutes. What remains is the system's, such as a socket's helper event.
constexpr long kHandleMargin = 8;
/// Threads: every thread of the plug-in ends once its owner has been released, and the settling waits for that.
constexpr long kThreadMargin = 0;

/// Committed memory of this process alone: its heaps, stacks and other allocations, without mapped files.
double PrivateBytes()
{
    double bytes = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const auto* at = static_cast<const char*>(nullptr);
         VirtualQuery(at, &region, sizeof region) == sizeof region && region.RegionSize > 0;
         at = static_cast<const char*>(region.BaseAddress) + region.RegionSize)
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            bytes += double(region.RegionSize);
    return bytes;
}

/// The handle table's entries, as the system lists them for all processes.
struct HandleEntry
{
    ULONG process;
    BYTE type;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};

/// Wine counts no handles in GetProcessHandleCount, but lists them all to NtQuerySystemInformation.
long HandlesOfThisProcess()
{
    DWORD handles = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0)
        return long(handles);
    constexpr auto kSystemHandleInformation = SYSTEM_INFORMATION_CLASS(16);
    std::vector<ULONG_PTR> buffer(1 << 16);
    ULONG size = 0;
    while (NtQuerySystemInformation(kSystemHandleInformation, buffer.data(), ULONG(buffer.size() * sizeof buffer[0]),
                                    &size) != 0)
    {
        if (buffer.size() >= (64 << 20) / sizeof buffer[0])
            return -1;
        buffer.resize(buffer.size() * 2);
    }
    const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
    const auto* entries = reinterpret_cast<const HandleEntry*>(buffer.data() + 1);
    long mine = 0;
    for (ULONG i = 0; i < count; ++i)
        mine += entries[i].process == GetCurrentProcessId();
    return mine;
}

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using HandlePtr = std::unique_ptr<void, HandleCloser>;

/// Whether the system's thread pool started the thread. The pool starts and ends its threads on its own time, for
/// timers, waits and sockets of the whole process, and keeps some for a while when idle.
bool IsPoolThread(DWORD id)
{
    const HandlePtr thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, id));
    void* start = nullptr;
    constexpr auto kThreadStartAddress = THREADINFOCLASS(9);
    if (!thread || NtQueryInformationThread(thread.get(), kThreadStartAddress, &start, sizeof start, nullptr) != 0)
        return false;
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(start), &module) &&
           module == GetModuleHandleW(L"ntdll.dll");
}

/// The threads of this process: those of the host and the plug-in, and those of the pool.
std::pair<long, long> ThreadsOfThisProcess()
{
    const HANDLE made = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (made == INVALID_HANDLE_VALUE)
        return {-1, -1};
    const HandlePtr snapshot(made);
    long own = 0;
    long pool = 0;
    THREADENTRY32 entry{.dwSize = sizeof entry};
    for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++(IsPoolThread(entry.th32ThreadID) ? pool : own);
    return {own, pool};
}

constexpr double kMiB = 1 << 20;
} // namespace

Sample Measure()
{
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    const auto [threads, poolThreads] = ThreadsOfThisProcess();
    return {.privateMiB = PrivateBytes() / kMiB,
            .workingSetMiB = double(memory.WorkingSetSize) / kMiB,
            .handles = HandlesOfThisProcess(),
            .threads = threads,
            .poolThreads = poolThreads,
            .hostObjects = Control().LivingObjects()};
}

std::string Describe(const Sample& sample)
{
    char text[200];
    std::snprintf(
        text, sizeof text,
        "private %.1f MiB, working set %.1f MiB, %ld handles, %ld threads and %ld of the pool, %ld host objects",
        sample.privateMiB, sample.workingSetMiB, sample.handles, sample.threads, sample.poolThreads,
        sample.hostObjects);
    return text;
}

std::vector<std::string> Figures::Report() const
{
    struct Figure
    {
        const char* name;
        std::function<double(const Sample&)> value;
        /// No margin: the figure is only shown.
        std::optional<double> margin;
    };
    const Figure figures[] = {
        {"private_mib", &Sample::privateMiB, kMemoryMargin},
        {"working_set_mib", &Sample::workingSetMiB, {}},
        {"handles", [](const Sample& s) { return double(s.handles); }, double(kHandleMargin)},
        {"threads", [](const Sample& s) { return double(s.threads); }, double(kThreadMargin)},
        {"pool_threads", [](const Sample& s) { return double(s.poolThreads); }, {}},
        {"host_objects", [](const Sample& s) { return double(s.hostObjects); }, 0.0},
    };
    std::vector<std::string> failures;
    std::printf("soak: %zu quiet points\n", m_samples.size());
    const size_t quarter = std::max<size_t>(1, m_samples.size() / 4);
    for (const Figure& figure : figures)
    {
        std::vector<double> values;
        for (const Sample& sample : m_samples)
            values.push_back(figure.value(sample));
        const double firstFloor = *std::min_element(values.begin(), values.begin() + std::ptrdiff_t(quarter));
        const double lastFloor = *std::min_element(values.end() - std::ptrdiff_t(quarter), values.end());
        std::printf("soak.%s first %.1f last %.1f max %.1f", figure.name, values.front(), values.back(),
                    *std::max_element(values.begin(), values.end()));
        if (figure.margin)
            std::printf(", floor %.1f then %.1f (may grow by %.0f)", firstFloor, lastFloor, *figure.margin);
        std::printf("\n");
        if (figure.margin && lastFloor - firstFloor > *figure.margin)
            failures.push_back(std::string(figure.name) + " grew from " + std::to_string(firstFloor) + " to " +
                               std::to_string(lastFloor));
    }
    std::fflush(stdout);
    return failures;
}
} // namespace rig::soak
