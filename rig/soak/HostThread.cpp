// A host thread of the soak: it connects, works, and lets go of everything in a random order.

#include "rig/soak/Soak.h"

#include <algorithm>
#include <thread>

namespace rig::soak
{
namespace
{
using namespace std::chrono_literals;

using Maker = std::unique_ptr<Activity> (*)(const Context&);
// Takes one host thread through its life: connect to a recorder, run one to three kinds of
// activity by turns until the plan's stop time, then gather their objects and let go of them. The
// activities share the thread's proxy and its random generator. Objects to be released travel in a
// Held list, so their order of release can be shuffled instead of following the order of members.
constexpr std::pair<Kind, Maker> kMakers[] = {
    {Kind::Live, MakeLive},     {Kind::Replay, MakeReplay}, {Kind::Search, MakeSearch},
    {Kind::Export, MakeExport}, {Kind::Alarms, MakeAlarms},
};

// Gives null when the stop time comes before a connection does. Each try makes a new proxy, so
// nothing of a failed one carries over.
ComPtr<IDeviceProxy> ConnectBefore(Run& run, const ThreadPlan& plan, Watchdog::Watch& watch)
{
    CLSID clsid;
    Require(CLSIDFromProgID(L"QMV.TamriNetwork.DeviceProxy", &clsid), "looking up the device proxy");
    while (Clock::now() < plan.stop)
    {
        watch.Beat("connecting");
        run.tally.Begun(Kind::Connect);
        ComPtr<IUnknown> proxy;
        Require(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(proxy.GetAddressOf())),
                "creating a device proxy");
        ConnectOutcome outcome = TryConnect(proxy.Get(), run.recorders.Urls().at(size_t(plan.recorder)));
        if (SUCCEEDED(outcome.status) && outcome.result == creInitialized && outcome.proxy)
        {
            run.tally.Worked(Kind::Connect);
            // The move is spelled out because a plain return doesn't move from a member of a
            // local.
            return std::move(outcome.proxy);
        }
        PumpFor(200ms);
    }
    return nullptr;
}

/// An activity of one kind, begun again whenever it fails.
struct Slot
{
    std::pair<Kind, Maker> kind;
    std::unique_ptr<Activity> activity;
    Clock::time_point retry;
};

void Work(const Context& context, std::vector<Slot>& slots, const ThreadPlan& plan, Watchdog::Watch& watch)
{
    while (Clock::now() < plan.stop)
    {
        for (Slot& slot : slots)
        {
            watch.Beat(kKindNames[static_cast<size_t>(slot.kind.first)]);
            // The try stands inside the loop, so one failing activity leaves the others running.
            // When a maker throws, the slot stays empty, and the handler below only sets the time
            // of the next try.
            try
            {
                if (slot.activity)
                    slot.activity->Step();
                else if (Clock::now() >= slot.retry)
                    slot.activity = slot.kind.second(context);
            }
            catch (const std::exception&)
            {
                Held held;
                if (slot.activity)
                    slot.activity->Surrender(held);
                slot.activity.reset();
                watch.Beat("releasing a failed activity");
                ReleaseInRandomOrder(held, context.random);
                slot.retry = Clock::now() + MillisecondsBetween(context.random, 100, 1000);
            }
        }
        watch.Beat("waiting for messages");
        PumpFor(MillisecondsBetween(context.random, 5, 50));
    }
}
} // namespace

void RunHostThread(Run& run, const ThreadPlan& plan)
{
    const auto watch = run.watchdog.Add("host thread " + std::to_string(plan.index));
    Random random(plan.seed);
    std::this_thread::sleep_until(plan.start);
    const ComApartment apartment;
    // Declared after the apartment, so that whatever is left in it goes before the apartment does,
    // also when an exception unwinds.
    Held held;
    if (ComPtr<IDeviceProxy> proxy = ConnectBefore(run, plan, *watch))
    {
        Context context{std::move(proxy), random, run.tally, plan.index};
        std::vector<Slot> slots;
        std::vector kinds(std::begin(kMakers), std::end(kMakers));
        std::ranges::shuffle(kinds, random);
        // Takes from the front of the shuffled list, so the kinds differ: a count of 2 gives
        // kinds[1], then kinds[0].
        for (int count = Between(random, 1, 3); count > 0; --count)
            slots.push_back({kinds[size_t(count - 1)], nullptr, Clock::now()});
        Work(context, slots, plan, *watch);

        watch->Beat("disconnecting");
        for (Slot& slot : slots)
            if (slot.activity)
                slot.activity->Surrender(held);
        if (Chance(random, 0.5))
            context.proxy->Disconnect();
        Hold(held, std::move(context.proxy));
    }
    // The thread ends with its objects still alive, and another thread releases them later.
    if (Chance(random, 0.15))
    {
        std::ranges::shuffle(held, random);
        const std::scoped_lock lock(run.orphansLock);
        // The list gets copies; this thread's own references go when held is destroyed, after the
        // lock.
        run.orphans.insert(run.orphans.end(), held.begin(), held.end());
        return;
    }
    watch->Beat("releasing");
    ReleaseInRandomOrder(held, random);
}
} // namespace rig::soak
