// Runs the soak for some minutes in rounds: host threads come and go while recorders reboot, and at the quiet point
// after each round the process's memory, handles and threads are taken. scripts/soak starts it.
//
//     soak [MINUTES [SEED]]
//
// The seed decides the plan of every round; the timing of the threads still varies from run to run.

#include "rig/host/ShippedPlugin.h"
#include "rig/soak/Figures.h"
#include "rig/soak/Soak.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <thread>

namespace rig::soak
{
namespace
{
using namespace std::chrono_literals;

// Drives the whole run from the main thread. Each round starts host threads, disturbs the
// recorders while they work and joins them; the quiet point after it releases what they left and
// measures the process. The samples of all rounds but the first go to Figures. Failures from the
// threads, the tallies, the figures and the unloading gather in one list, and the run passes only
// if that stays empty.
constexpr auto kHangLimit = 120s;
/// How long the plug-in's threads may take to end once everything has been released.
constexpr auto kSettleLimit = 60s;
// The counts have to cover kRecorders and kChannels, since the rounds and activities pick
// recorders and channels by index up to those limits.
constexpr const char* kRecorderOptions =
    "--recorders 4 --channels 4 --recordings 16 --recording-length 3600 --alarm-interval 1000";

// Global because the crash and terminate handlers take no argument that could carry it. It stays 0
// until main has read the arguments.
std::uint64_t g_seed = 0;

void SayFailure(const std::string& cause)
{
    // Flushed first, so that progress lines come out ahead of the failure where both streams share
    // a terminal.
    std::cout << std::flush;
    std::cerr << "soak: FAILED (seed " << g_seed << "): " << cause << '\n' << std::flush;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* exception)
{
    char text[128];
    std::snprintf(text, sizeof text, "CRASH: exception 0x%08lx at %p",
                  static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                  exception->ExceptionRecord->ExceptionAddress);
    SayFailure(text);
    // Ends the process at once, without running destructors, so the return below only satisfies
    // the signature.
    TerminateProcess(GetCurrentProcess(), 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

/// Takes a recorder down now and then, and brings it back as from a restart.
class Reboots
{
public:
    Reboots(const RecorderProcess& recorders, Random& random) : m_recorders(recorders), m_random(random) {}

    // Ends the outages that are due, then starts at most one new disturbance: either a reboot at
    // once, or an outage of 200 to 3000 ms that a later call ends.
    void Tick()
    {
        const auto now = Clock::now();
        for (int recorder = 0; recorder < kRecorders; ++recorder)
            if (m_down[recorder] && now >= *m_down[recorder])
                BringUp(recorder);
        if (now < m_next)
            return;
        // Set before the recorder is picked, so a turn that falls on one already down is used up
        // and not counted.
        m_next = now + MillisecondsBetween(m_random, 1000, 6000);
        const int recorder = Between(m_random, 0, kRecorders - 1);
        if (m_down[recorder])
            return;
        ++m_count;
        if (Chance(m_random, 0.5))
            m_recorders.Reboot(recorder);
        else
        {
            m_recorders.GoDown(recorder);
            m_down[recorder] = now + MillisecondsBetween(m_random, 200, 3000);
        }
    }

    // Has to run before this object goes: the next round's Reboots starts with no outages on
    // record and wouldn't know which recorders to bring back.
    void BringAllUp()
    {
        for (int recorder = 0; recorder < kRecorders; ++recorder)
            if (m_down[recorder])
                BringUp(recorder);
    }

    long Count() const { return m_count; }

private:
    void BringUp(int recorder)
    {
        m_recorders.Reboot(recorder);
        m_down[recorder].reset();
    }

    const RecorderProcess& m_recorders;
    Random& m_random;
    // When each recorder is due back; empty while it is up.
    std::array<std::optional<Clock::time_point>, kRecorders> m_down{};
    Clock::time_point m_next = Clock::now() + 500ms;
    long m_count = 0;
};

void ReleaseOrphans(Run& run, Random& random)
{
    Held orphans;
    {
        // The lock covers only the swap. The releases run outside it, so host threads that end
        // meanwhile can still leave their objects.
        const std::scoped_lock lock(run.orphansLock);
        orphans.swap(run.orphans);
    }
    ReleaseInRandomOrder(orphans, random);
}

/// Host threads that begin and end at random moments of the round; gives how many.
int RunRound(Run& run, Random& random, Watchdog::Watch& watch, Clock::duration length, long& threadsBegun)
{
    const auto start = Clock::now();
    const int count = Between(random, 3, 8);
    std::atomic<int> ended = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
    {
        // Each thread gets a seed for a generator of its own, as the main thread goes on drawing
        // from this one while they run.
        ThreadPlan plan{.index = threadsBegun++, .recorder = Between(random, 0, kRecorders - 1), .seed = random()};
        // With a length of 10 s, a thread starts within the first 4 s and is given 3 to 10 s, cut
        // off at the end of the round. Starting at 4 s with a share of 0.9 would mean 13 s, so it
        // stops at 10. Every thread gets at least 3 s.
        plan.start = start + std::chrono::duration_cast<Clock::duration>(
                                 length * std::uniform_real_distribution(0.0, 0.4)(random));
        plan.stop =
            std::min(start + length, plan.start + std::chrono::duration_cast<Clock::duration>(
                                                      length * std::uniform_real_distribution(0.3, 1.0)(random)));
        // The plan is copied because it ends with this turn of the loop; run and ended outlive the
        // threads, which are joined below.
        threads.emplace_back([&run, &ended, plan] {
            try
            {
                RunHostThread(run, plan);
            }
            catch (...)
            {
                // An exception that left the thread's function would end the whole process, so it
                // becomes a failure of the run instead.
                run.Fail("host thread " + std::to_string(plan.index) + ": " + CurrentExceptionText());
            }
            // Outside the try, so that a failed thread counts too; otherwise the loop below would
            // wait for it forever.
            ++ended;
        });
    }
    Reboots reboots(run.recorders, random);
    while (ended < count)
    {
        watch.Beat("rebooting recorders while the host threads work");
        reboots.Tick();
        // At about 50 ms a turn, this comes to one release every 2.5 s on average, while other
        // host threads are still at work.
        if (Chance(random, 0.02))
            ReleaseOrphans(run, random);
        PumpFor(50ms);
    }
    reboots.BringAllUp();
    for (std::thread& thread : threads)
        thread.join();
    return count;
}

/// Once everything is released, waits until the thread and handle counts hold still, and no more threads are left
/// than at the first quiet point.
Sample QuietPoint(Run& run, Random& random, Watchdog::Watch& watch, const Figures& figures)
{
    watch.Beat("releasing what host threads left");
    ReleaseOrphans(run, random);
    watch.Beat("settling");
    const auto deadline = Clock::now() + kSettleLimit;
    Sample before = Measure();
    for (;;)
    {
        PumpFor(500ms);
        std::error_code ignored;
        // Files that can't be removed yet are passed over, and the next turn tries them again.
        for (const auto& file : std::filesystem::directory_iterator(ExportFolder(), ignored))
            std::filesystem::remove(file.path(), ignored);
        const Sample now = Measure();
        const bool still = now.threads == before.threads && now.handles == before.handles;
        // If the first kept sample had 12 threads, a steady 13 isn't enough: the wait goes on
        // until 12 or fewer hold still, or the limit passes. In the first two rounds there is no
        // kept sample, so holding still is enough. Past the limit the sample is given as it
        // stands, and a leak shows up in the figures.
        if ((still && (figures.Empty() || now.threads <= figures.First().threads)) || Clock::now() > deadline)
            return now;
        before = now;
    }
}

int Soak(std::chrono::duration<double> duration, std::uint64_t seed)
{
    Random random(seed);
    Watchdog watchdog(seed, std::chrono::duration_cast<std::chrono::seconds>(kHangLimit));
    const auto watch = watchdog.Add("the main thread");
    const ComApartment apartment;
    const WinsockUse winsock;
    std::filesystem::create_directories(ExportFolder());

    watch->Beat("starting the recorders");
    const RecorderProcess recorders(std::filesystem::absolute(R"(build\native\bin\recorder)").string(),
                                    kRecorderOptions);
    watch->Beat("starting the plug-in");
    ShippedPlugin plugin;
    Run run{.recorders = recorders, .watchdog = watchdog};
    Figures figures;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(duration);
    long threadsBegun = 0;
    for (int round = 0; round == 0 || Clock::now() < end; ++round)
    {
        // At least 3 s, even when the time is nearly up: with 1 s left, the last round still runs
        // for 3 s and ends a little late.
        const auto left = std::max<Clock::duration>(end - Clock::now(), 3s);
        const auto length = std::min<Clock::duration>(MillisecondsBetween(random, 6000, 16000), left);
        const int threads = RunRound(run, random, *watch, length, threadsBegun);
        const Sample sample = QuietPoint(run, random, *watch, figures);
        // The first round loads and makes what stays for the process's life: the class factories, Winsock's and
        // OpenSSL's tables, the type libraries, the heap's arenas.
        std::cout << "soak: round " << round << (round == 0 ? " (warm-up)" : "") << ", " << threads
                  << " host threads: " << Describe(sample) << '\n'
                  << std::flush;
        if (round > 0)
            figures.Add(sample);
    }

    std::vector<std::string> failures;
    {
        const std::scoped_lock lock(run.failuresLock);
        failures = run.failures;
    }
    for (size_t kind = 0; kind < kKindNames.size(); ++kind)
    {
        const long begun = run.tally.BegunOf(Kind(kind));
        const long worked = run.tally.WorkedOf(Kind(kind));
        std::cout << "soak." << kKindNames[kind] << " begun " << begun << " worked " << worked << '\n';
        // Flat figures prove nothing about a kind of work that never succeeded, so that alone
        // fails the run.
        if (worked == 0)
            failures.push_back(std::string("no ") + kKindNames[kind] + " ever worked");
    }
    // Report takes the lowest of at least one sample, so it must not be called without any. That
    // happens when only the warm-up round fitted in.
    if (figures.Empty())
        failures.emplace_back("the run was too short for a second quiet point");
    else
        for (std::string& failure : figures.Report())
            failures.push_back(std::move(failure));

    watch->Beat("unloading the plug-in");
    try
    {
        // Comes after the last quiet point, when the host threads' objects have been released. A
        // failure here joins the list, so the earlier ones are still printed.
        plugin.Unload();
        std::cout << "soak: the core is shut down, and DllCanUnloadNow said S_OK\n";
    }
    catch (const std::exception& error)
    {
        failures.emplace_back(error.what());
    }
    for (const std::string& failure : failures)
        SayFailure(failure);
    if (!failures.empty())
        return 1;
    std::cout << "soak: passed (seed " << seed << ")\n";
    return 0;
}
} // namespace
} // namespace rig::soak

// Exits with 0 for a pass, 1 for failures or an exception, 2 for bad arguments, and 4 after a
// crash or std::terminate.
int main(int argc, char** argv)
{
    using namespace rig::soak;
    // The output goes to a Unix terminal or script.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetUnhandledExceptionFilter(OnCrash);
    std::set_terminate([] {
        SayFailure("terminated: " + rig::CurrentExceptionText());
        TerminateProcess(GetCurrentProcess(), 4);
    });

    double minutes = 30;
    try
    {
        if (argc > 3)
            throw std::invalid_argument("too many arguments");
        if (argc > 1)
            minutes = std::stod(argv[1]);
        // Without a given seed, two 32-bit draws make one of 64 bits: the multiplication moves the
        // first into the upper half. The line printed below shows it, so it can be passed in
        // again.
        g_seed = argc > 2 ? std::stoull(argv[2]) : std::random_device()() * 0x1'0000'0000ULL + std::random_device()();
    }
    catch (const std::exception&)
    {
        std::cerr << "Usage: soak [MINUTES [SEED]]\n";
        return 2;
    }
    std::cout << "soak: seed " << g_seed << ", " << minutes << " minutes\n" << std::flush;
    try
    {
        return Soak(std::chrono::duration<double>(minutes * 60), g_seed);
    }
    catch (...)
    {
        SayFailure(rig::CurrentExceptionText());
        return 1;
    }
}
