/// The soak: host threads that connect to several recorders and watch live video, replay, search, export and listen
/// to alarms at once, while the recorders reboot and the threads release everything in a random order, also from
/// inside events. Main.cpp runs it in rounds from one seed and checks between them that nothing grows.
#pragma once

#include "rig/host/Host.h"
#include "rig/recorder/RecorderProcess.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace rig::soak
{
using Clock = std::chrono::steady_clock;
using Random = std::mt19937_64;

/// Each recorder has this many channels, each with `kFiles` files of an hour, back to back from `kRecorded`.
constexpr int kRecorders = 4;
constexpr int kChannels = 4;
constexpr int kFiles = 4;
constexpr std::chrono::sys_seconds kRecorded{std::chrono::sys_days{std::chrono::January / 1 / 2024}};

bool Chance(Random& random, double probability);
/// From `low` to `high`, both included.
int Between(Random& random, int low, int high);
std::chrono::milliseconds MillisecondsBetween(Random& random, int low, int high);
/// A moment of the recordings, or up to an hour after them.
DATE RecordedTime(Random& random);
DATE DateOf(std::chrono::sys_seconds time);

/// What a host thread does with a connected proxy.
enum class Kind
{
    Connect,
    Live,
    Replay,
    Search,
    Export,
    Alarms,
};
constexpr std::array kKindNames = {"connect", "live", "replay", "search", "export", "alarms"};

/// How often each kind was begun and how often it got what it asked for. Any thread adds to it.
class Tally
{
public:
    void Begun(Kind kind) { ++m_begun[static_cast<size_t>(kind)]; }
    void Worked(Kind kind) { ++m_worked[static_cast<size_t>(kind)]; }
    long BegunOf(Kind kind) const { return m_begun[static_cast<size_t>(kind)]; }
    long WorkedOf(Kind kind) const { return m_worked[static_cast<size_t>(kind)]; }

private:
    std::array<std::atomic<long>, kKindNames.size()> m_begun{};
    std::array<std::atomic<long>, kKindNames.size()> m_worked{};
};

/// Objects and sinks that a host thread lets go of one by one: each entry's destructor releases one thing.
using Held = std::vector<std::shared_ptr<void>>;

template <class Value>
void Hold(Held& held, Value&& value)
{
    held.push_back(std::make_shared<std::decay_t<Value>>(std::forward<Value>(value)));
}

/// Releases the entries in a random order, letting events in between as a busy host does.
void ReleaseInRandomOrder(Held& held, Random& random);

/// Runs a host's call inside an event, where a failure is expected while recorders reboot and must not end the run.
void Quietly(const std::function<void()>& call) noexcept;

/// Notices a thread that stops making progress, says what it was doing and ends the process.
class Watchdog
{
public:
    class Watch;

    Watchdog(std::uint64_t seed, std::chrono::seconds limit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    /// Watches the calling thread while the result lives.
    std::unique_ptr<Watch> Add(std::string name);

private:
    struct Slot;
    struct State;
    std::shared_ptr<State> m_state;
};

class Watchdog::Watch
{
public:
    Watch(std::shared_ptr<State> state, std::shared_ptr<Slot> slot);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    /// The thread is alive and about to do `what`, which is a literal.
    void Beat(const char* what);

private:
    std::shared_ptr<State> m_state;
    std::shared_ptr<Slot> m_slot;
};

/// What every thread of a run shares.
struct Run
{
    const RecorderProcess& recorders;
    Watchdog& watchdog;
    Tally tally;
    /// What host threads leave behind for another thread to release once they have ended.
    std::mutex orphansLock;
    Held orphans; // under orphansLock
    /// What went wrong that no reboot explains.
    std::mutex failuresLock;
    std::vector<std::string> failures; // under failuresLock

    void Fail(std::string failure)
    {
        const std::scoped_lock lock(failuresLock);
        failures.push_back(std::move(failure));
    }
};

/// What an activity works with; the proxy is connected.
struct Context
{
    ComPtr<IDeviceProxy> proxy;
    Random& random;
    Tally& tally;
    /// Counts from 0 over the run; names the thread's export files.
    long thread = 0;
};

/// One kind of work on one proxy. Its calls fail while its recorder reboots; a failure that throws makes the host
/// thread hand over all that the activity holds, release it, and begin the kind again.
class Activity
{
public:
    virtual ~Activity() = default;

    /// Does a little more: pulls, seeks, starts the next search or export, stops or starts a stream.
    virtual void Step() = 0;

    /// Hands over everything that it holds; it holds nothing afterwards.
    virtual void Surrender(Held& held) = 0;
};

/// Throws when the recorder cannot be asked.
std::unique_ptr<Activity> MakeLive(const Context& context);
std::unique_ptr<Activity> MakeReplay(const Context& context);
std::unique_ptr<Activity> MakeSearch(const Context& context);
std::unique_ptr<Activity> MakeExport(const Context& context);
std::unique_ptr<Activity> MakeAlarms(const Context& context);

/// A host thread from its start to its end, which are relative to the round's start.
struct ThreadPlan
{
    long index = 0;
    int recorder = 0;
    std::uint64_t seed = 0;
    Clock::time_point start;
    Clock::time_point stop;
};

/// Connects, runs one to three activities until the plan's stop, and releases everything in a random order or, now
/// and then, leaves it all to `run.orphans`.
void RunHostThread(Run& run, const ThreadPlan& plan);

/// Where exports are written; emptied at every quiet point.
std::filesystem::path ExportFolder();
} // namespace rig::soak
