/// A whole tour of one recorder as a host makes it: connect, live video of two channels, an event search, replay,
/// a short export, disconnect and unload. Every step either reports its failure through the host's interfaces or
/// gives what the recorder holds; the tour checks that as test expectations, whatever fault the recorder was told
/// to make. It runs on a thread that has entered COM and pumps messages.
#pragma once

#include "rig/recorder/Recorder.h"
#include "tests/support/PluginTest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

namespace system_test
{
/// Which build of the plug-in a tour drives.
enum class Build
{
    /// The DLL that is shipped, registered and created by ProgID, with the protocol's own durations.
    Shipped,
    /// The plug-in's code linked into the test, with shortened durations, for faults that would otherwise take
    /// minutes to be noticed.
    LinkedIn,
};

/// A started plug-in.
class Plugin
{
public:
    virtual ~Plugin() = default;

    virtual ComPtr<IUnknown> CreateProxy() = 0;

    /// What the host gives `Connect`, which the plug-in also takes for its requests.
    virtual std::chrono::milliseconds RequestTimeout() const = 0;

    /// Shuts the core down and waits until the plug-in holds nothing: no object, thread, module lock or host object.
    /// Throws what is left.
    virtual void Unload() = 0;
};

std::unique_ptr<Plugin> StartPlugin(Build build);

/// The recorder that every tour meets: two channels of made-up pictures, recordings and motion that the steps find.
rig::RecorderOptions TourRecorderOptions();
void AddTourRecordings(rig::Recorder& recorder);

/// The tour of a recorder that holds the tour's recordings.
class Tour
{
public:
    /// Makes the host objects that the tour itself needs, so that a test may then refuse their class to the plug-in.
    explicit Tour(rig::Recorder& recorder);

    /// Runs the steps, calling `onStep` with the name of each as it begins. A step whose call fails has reported its
    /// failure and ends there; the tour goes on as a host would. Nothing throws. Gives what fell short of a clean
    /// tour, each reported to the host as a failure.
    std::vector<std::string> Run(Plugin& plugin, const std::function<void(const char*)>& onStep);

private:
    rig::Recorder& m_recorder;
    ComPtr<ITime64> m_searchWindow[2];
};

/// The handles and threads of this process.
struct ProcessCounts
{
    DWORD handles = 0;
    std::set<DWORD> threads;
    /// The values of the handles.
    std::set<USHORT> handleValues;
};

/// Counts every handle but the semaphores and events of the test's thread runtime and the events of `WinsockEventsOf`.
ProcessCounts CountProcess();

/// Winsock gives each thread that makes a call which waits an event of its own, which it closes when the thread ends.
/// On a thread of the system's pool, which may outlive every run, that event is the system's, not the plug-in's.
std::set<USHORT> WinsockEventsOf(const std::set<DWORD>& threads);

/// "2 Event, 1 Thread": the types of the handles that are open now and were not in `before`.
std::string DescribeNewHandles(const ProcessCounts& before, const ProcessCounts& now);
} // namespace system_test
