// A host that lets COM unload the idle plug-in and load it again, for months, from threads that outlive each load.

#include "runtime/Sync.h"
#include "tests/system/Tour.h"

#include <barrier>
#include <mutex>
#include <semaphore>
#include <thread>

using namespace system_test;
using namespace std::chrono_literals;

namespace
{
constexpr int kLoads = 100;
constexpr int kHostThreads = 4;

/// The thread-local slot that the system would give next: one that a load takes and its unload does not give back
/// is lost for good, and a process has only a thousand or so.
DWORD NextLocalSlot()
{
    const DWORD slot = TlsAlloc();
    TlsFree(slot);
    return slot;
}

/// What one host thread does with a load: asks an unconnected proxy for its cameras, which fails inside the plug-in on
/// this thread, and when `connects`, connects, reads the recorder's cameras, fails a call on purpose and disconnects.
/// Whatever a connection answers, the proxy is disconnected before it is released, as a host does.
void UseThePlugin(Plugin& plugin, const std::string& url, bool connects, std::atomic<int>& failures)
{
    try
    {
        const ComPtr<IDeviceProxy> idle = Query<IDeviceProxy>(plugin.CreateProxy().Get());
        ComPtr<IVideoInputs> none;
        if (SUCCEEDED(idle->get_VideoInputs(&none)))
            ++failures;
        if (!connects)
            return;
        const rig::ConnectOutcome outcome = rig::TryConnect(plugin.CreateProxy().Get(), url);
        const auto disconnect = [&] {
            if (outcome.proxy)
                outcome.proxy->Disconnect();
        };
        if (outcome.result != creInitialized)
        {
            ++failures;
            disconnect();
            return;
        }
        const ComPtr<IVideoInputs> inputs = rig::Read(outcome.proxy, &IDeviceProxy::get_VideoInputs);
        if (rig::Read(inputs, &IVideoInputs::get_Count) < 1)
            ++failures;
        ComPtr<IVideoInput> missing;
        if (SUCCEEDED(inputs->get_Item(_variant_t(1000L), &missing)))
            ++failures;
        disconnect();
    }
    catch (const std::exception&)
    {
        ++failures;
    }
}
} // namespace

class Unloading : public HostTest
{
};

TEST_F(Unloading, LeavesNoHandleOrThreadLocalSlotOfTheHostThreadsThatCalledIn)
{
    rig::Recorder recorder;
    const std::string url = recorder.Url();
    std::unique_ptr<Plugin> plugin;
    std::atomic<int> failures = 0;
    // Three times a load: when the plug-in is ready for the host threads, when they have let go of it, and when it is
    // unloaded.
    std::barrier<> step(kHostThreads + 1);
    std::vector<std::jthread> threads;
    threads.reserve(kHostThreads);
    for (int thread = 0; thread < kHostThreads; ++thread)
        threads.emplace_back([&, thread] {
            for (int load = 0; load < kLoads; ++load)
            {
                step.arrive_and_wait();
                {
                    // An apartment of each load's own, which the thread pumps until COM has unloaded the DLL from
                    // every apartment, as a host that frees unused libraries does.
                    const rig::ComApartment apartment;
                    // One connection a load, from each thread in turn.
                    UseThePlugin(*plugin, url, load % kHostThreads == thread, failures);
                    step.arrive_and_wait();
                    if (!rig::PumpUntil([] {
                            CoFreeUnusedLibrariesEx(0, 0);
                            return !GetModuleHandleW(L"TamriNetwork_QRN.dll");
                        }))
                        ++failures;
                }
                step.arrive_and_wait();
            }
        });

    std::optional<ProcessCounts> first;
    DWORD firstSlot = 0;
    for (int load = 0; load < kLoads; ++load)
    {
        plugin = StartPlugin(Build::Shipped);
        step.arrive_and_wait();
        step.arrive_and_wait();
        try
        {
            plugin->Unload();
        }
        catch (const std::runtime_error& error)
        {
            ADD_FAILURE() << "load " << load << ": " << error.what();
        }
        step.arrive_and_wait();
        plugin.reset();
        // The first load brings the process to its resting count: the system's own first uses.
        if (!first)
        {
            first = CountProcess();
            firstSlot = NextLocalSlot();
        }
    }
    EXPECT_EQ(NextLocalSlot(), firstSlot) << "a load keeps a thread-local slot";
    EXPECT_EQ(failures, 0);
    ProcessCounts last;
    // Threads of the system's own pools may take a few seconds to end once idle.
    const bool flat = rig::PumpUntil(
        [&] {
            last = CountProcess();
            return last.handles <= first->handles;
        },
        15s);
    EXPECT_TRUE(flat) << "left " << last.handles - first->handles << " handles (" << DescribeNewHandles(*first, last)
                      << ") over " << kLoads - 1 << " loads";
}

TEST(ProcessCounts, LeaveOutTheEventThatWinsockGivesALivingThread)
{
    const rig::WinsockUse winsock;
    std::binary_semaphore waited{0};
    std::binary_semaphore counted{0};
    std::set<DWORD> thread;
    ProcessCounts before;
    std::jthread waiter([&] {
        thread = {GetCurrentThreadId()};
        before = CountProcess();
        const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        fd_set readable{};
        FD_SET(socket, &readable);
        timeval brief{0, 1000};
        select(0, &readable, nullptr, nullptr, &brief); // a call that waits
        closesocket(socket);
        waited.release();
        counted.acquire();
    });
    waited.acquire();
    const std::set<USHORT> events = WinsockEventsOf(thread);
    const ProcessCounts after = CountProcess();
    counted.release();
    ASSERT_EQ(events.size(), 1u) << "Winsock's event of the thread is not where it is looked for";
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(uintptr_t{*events.begin()}), &flags));
    EXPECT_EQ(after.handles, before.handles) << DescribeNewHandles(before, after);
}

namespace
{
/// Has another thread hold `mutex` for a while, as this thread asks for it.
void WaitFor(std::mutex& mutex)
{
    const CEvent held{CEvent::Reset::Manual};
    std::jthread holder([&] {
        const std::scoped_lock lock(mutex);
        held.Set();
        CEvent(CEvent::Reset::Manual).Wait(200ms); // long enough that this thread waits
    });
    held.Wait();
    const std::scoped_lock lock(mutex);
}
} // namespace

TEST(ProcessCounts, LeaveOutTheEventsThatTheTestsThreadRuntimeMakesForItsMutexes)
{
    static std::mutex kept; // as the runtime's own mutexes are, which a thread may first have to wait for at any time
    std::mutex first;
    WaitFor(first); // whatever a first thread and a first wait make once for good
    const ProcessCounts before = CountProcess();
    WaitFor(kept);
    ProcessCounts after;
    EXPECT_TRUE(rig::PumpUntil([&] { return (after = CountProcess()).handles <= before.handles; }, 5s))
        << "left " << after.handles - before.handles << " handles: " << DescribeNewHandles(before, after);
}
