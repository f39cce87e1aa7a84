// The tour, failing one recorder exchange at a time, or refusing the plug-in one class of the host's objects. Each run
// must end truthfully and leave nothing behind.
//
// CI runs a sample that meets each step with each fault. With TAMRI_SWEEP=all the same tests run the whole sweep:
// every exchange of the clean tour with every fault, and every class refused. `ctest -L sweep` runs them; each shard
// is a test of its own, so that they run side by side. TAMRI_SWEEP set to the name of one run, such as
// "exchange 37 stalled", runs only that run, in the shard that has it.

#include "tests/system/Tour.h"

#include <condition_variable>
#include <iostream>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using namespace system_test;

namespace
{
constexpr int kShards = 8;
/// Beyond this a run has hung, and the program ends with its name.
constexpr std::chrono::milliseconds kRunBound = 150s;

enum class FaultKind
{
    Refused,
    CutShort,
    Garbage,
    Stalled,
    StalledMidway,
};

constexpr FaultKind kFaultKinds[] = {FaultKind::Refused, FaultKind::CutShort, FaultKind::Garbage, FaultKind::Stalled,
                                     FaultKind::StalledMidway};

const char* NameOf(FaultKind kind)
{
    switch (kind)
    {
    case FaultKind::Refused: return "refused";
    case FaultKind::CutShort: return "cut short";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::Stalled: return "stalled";
    case FaultKind::StalledMidway: return "stalled midway";
    }
    return "?";
}

rig::Fault FaultOf(FaultKind kind)
{
    switch (kind)
    {
    case FaultKind::Refused: return rig::Fault::Refuse();
    case FaultKind::CutShort: return rig::Fault::CutShort();
    case FaultKind::Garbage: return rig::Fault::Garbage();
    case FaultKind::Stalled: return rig::Fault::Stall();
    case FaultKind::StalledMidway: return rig::Fault::StallMidway();
    }
    return {};
}

/// A stalled exchange is only given up after the protocol's time-outs, which the linked-in build shortens; the
/// other faults are met by the shipped DLL.
Build BuildFor(FaultKind kind)
{
    return kind == FaultKind::Stalled || kind == FaultKind::StalledMidway ? Build::LinkedIn : Build::Shipped;
}

/// The classes of the host's objects that the plug-in creates. The core is the host's own, and handed in.
const std::pair<const char*, CLSID> kHostClasses[] = {
    {"video inputs", __uuidof(HostVideoInputs)},
    {"audio inputs", __uuidof(HostAudioInputs)},
    {"relays", __uuidof(HostRelays)},
    {"alarm inputs", __uuidof(HostAlarmInputs)},
    {"audio outputs", __uuidof(HostAudioOutputs)},
    {"video outputs", __uuidof(HostVideoOutputs)},
    {"time", __uuidof(HostTime64)},
    {"stream items", __uuidof(HostStreamItems)},
    {"metadata record", __uuidof(HostMetadataRecord)},
    {"timeline", __uuidof(HostTimeline)},
    {"timeline row", __uuidof(HostTimelineRowInfo)},
    {"VCA configuration", __uuidof(HostVcaConfigData)},
    {"media-file writer", __uuidof(HostMediaFileWriter)},
    {"media stream info", __uuidof(HostMediaStreamInfo)},
    {"media-file sample", __uuidof(HostMediaFileSample)},
    {"file set", __uuidof(HostFileSet)},
    {"log control", __uuidof(HostLogControl)},
    {"log writer", __uuidof(HostLogWriter)},
    {"buffer", __uuidof(rig::HostBuffer)},
    {"live data stream", __uuidof(rig::HostLiveDataStream)},
};

struct Case
{
    Build build = Build::Shipped;
    int exchange = 0;
    std::optional<FaultKind> fault;
    std::optional<size_t> refusedClass;

    /// Tells the runs apart.
    int Number() const
    {
        if (refusedClass)
            return 10'000 + static_cast<int>(*refusedClass);
        return fault ? exchange * static_cast<int>(std::size(kFaultKinds)) + static_cast<int>(*fault) : 0;
    }

    std::string Name() const
    {
        if (refusedClass)
            return std::string("no ") + kHostClasses[*refusedClass].first;
        if (fault)
            return "exchange " + std::to_string(exchange) + " " + NameOf(*fault);
        return build == Build::Shipped ? "clean, shipped" : "clean, linked in";
    }
};

/// Ends the program, naming the run and its step, when a run takes too long: a hang is a finding, and the program's
/// own time-out would not say where it was.
class Watchdog
{
public:
    Watchdog() : m_thread([this] { Watch(); }) {}

    ~Watchdog()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Arm(std::string name)
    {
        const std::scoped_lock lock(m_mutex);
        m_name = std::move(name);
        m_deadline = std::chrono::steady_clock::now() + kRunBound;
        m_changed.notify_all();
    }

    void Disarm()
    {
        const std::scoped_lock lock(m_mutex);
        m_deadline = std::chrono::steady_clock::time_point::max();
    }

    std::atomic<const char*> step{"start"};

private:
    void Watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop)
        {
            if (std::chrono::steady_clock::now() >= m_deadline)
            {
                std::cerr << "The run \"" << m_name << "\" hangs in its step \"" << step.load() << "\"." << std::endl;
                TerminateProcess(GetCurrentProcess(), 3);
            }
            m_changed.wait_until(lock, m_deadline);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    bool m_stop = false;
    std::thread m_thread;
};

/// Where each step's exchanges begin in the clean tour, counted from 1.
using StepStarts = std::vector<std::pair<std::string, int>>;

class Sweep : public HostTest, public testing::WithParamInterface<int>
{
protected:
    /// Runs the case, checks that it leaves nothing, and gives the step starts that it saw.
    StepStarts Run(const Case& run)
    {
        SCOPED_TRACE(run.Name());
        std::cout << run.Name() << std::endl;
        m_watchdog.Arm(run.Name());
        const ProcessCounts start = CountProcess();
        StepStarts starts;
        {
            rig::Recorder recorder(TourRecorderOptions());
            AddTourRecordings(recorder);
            Tour tour(recorder);
            std::optional<rig::FailingClass> refused;
            if (run.refusedClass)
                refused.emplace(kHostClasses[*run.refusedClass].second);
            if (run.fault)
                recorder.FailExchange(run.exchange, FaultOf(*run.fault));
            try
            {
                m_watchdog.step = "start";
                const std::unique_ptr<Plugin> plugin = StartPlugin(run.build);
                const std::vector<std::string> shortfalls = tour.Run(*plugin, [&](const char* step) {
                    m_watchdog.step = step;
                    starts.emplace_back(step, static_cast<int>(recorder.Requests().size()) + 1);
                });
                if (!run.fault && !run.refusedClass)
                {
                    EXPECT_THAT(shortfalls, testing::IsEmpty()) << "the clean tour falls short";
                }
                m_watchdog.step = "unload";
                recorder.ClearFaults();
                plugin->Unload();
            }
            catch (const std::runtime_error& error)
            {
                ADD_FAILURE() << error.what();
            }
            starts.emplace_back("end", static_cast<int>(recorder.Requests().size()) + 1);
            m_watchdog.step = "recorder";
        }
        m_watchdog.step = "counting";
        if (m_baseline)
        {
            ProcessCounts now;
            const auto isBack = [&] {
                now = CountProcess();
                return now.handles <= start.handles && std::ranges::includes(m_baseline->threads, now.threads);
            };
            // Threads of the system's own pools may take a few seconds to end once idle.
            const bool back = rig::PumpUntil(isBack, 15s);
            std::vector<DWORD> threads;
            std::ranges::set_difference(now.threads, m_baseline->threads, std::back_inserter(threads));
            EXPECT_TRUE(back) << "left " << static_cast<long>(now.handles) - static_cast<long>(start.handles)
                              << " handles (" << DescribeNewHandles(start, now) << ") and " << threads.size()
                              << " threads";
        }
        m_watchdog.Disarm();
        return starts;
    }

    /// The clean tour of each build, which also brings the process to its resting counts of handles and threads.
    void RunClean()
    {
        for (const Build build : {Build::Shipped, Build::LinkedIn})
            m_starts[build] = Run({.build = build});
        m_baseline = CountProcess();
        std::cout << "At rest: " << m_baseline->handles << " handles and " << m_baseline->threads.size() << " threads"
                  << std::endl;
    }

    std::vector<Case> Cases() const
    {
        const char* const mode = std::getenv("TAMRI_SWEEP"); // NOLINT(concurrency-mt-unsafe): nothing sets it
        const std::string_view chosen = mode ? mode : "";
        const bool all = !chosen.empty();
        std::vector<Case> cases;
        for (const FaultKind kind : kFaultKinds)
        {
            const StepStarts& starts = m_starts.at(BuildFor(kind));
            if (all)
            {
                for (int exchange = 1; exchange < starts.back().second; ++exchange)
                    cases.push_back({.build = BuildFor(kind), .exchange = exchange, .fault = kind});
                continue;
            }
            // Each step meets each fault once, at a place within the step that differs from fault to fault.
            for (size_t step = 0; step + 1 < starts.size(); ++step)
            {
                const int first = starts[step].second;
                const int count = starts[step + 1].second - first;
                if (count > 0)
                    cases.push_back({.build = BuildFor(kind),
                                     .exchange = first + static_cast<int>(kind) * 3 % count,
                                     .fault = kind});
            }
        }
        for (size_t index = 0; index < std::size(kHostClasses); ++index)
            cases.push_back({.build = Build::Shipped, .refusedClass = index});
        if (all && chosen != "all")
            std::erase_if(cases, [&](const Case& run) { return run.Name() != chosen; });
        return cases;
    }

    Watchdog m_watchdog;
    std::map<Build, StepStarts> m_starts;
    std::optional<ProcessCounts> m_baseline;
};

TEST_P(Sweep, EveryRunEndsTruthfullyAndLeavesNothing)
{
    RunClean();
    ASSERT_FALSE(HasFailure()) << "the clean tour fails";
    for (const auto& [build, starts] : m_starts)
    {
        std::string steps;
        for (const auto& [step, start] : starts)
            steps += " " + step + "@" + std::to_string(start);
        std::cout << (build == Build::Shipped ? "shipped:" : "linked in:") << steps << std::endl;
    }
    // Each shard has counted the exchanges of its own clean tour, which may differ by a poll or two, so a run goes to
    // the shard that its own number names, and none runs twice.
    for (const Case& run : Cases())
        if (run.Number() % kShards == GetParam())
            Run(run);
}

INSTANTIATE_TEST_SUITE_P(, Sweep, testing::Range(0, kShards));
} // namespace
