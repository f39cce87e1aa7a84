/*
 * Holds what the soak's threads share: random draws, recording times, release in random order and
 * the watchdog. Every draw comes from the caller's generator, so adding or moving one changes all
 * that follow for the same seed. A watched thread gets a slot from Add, refreshes it through Beat
 * without taking the lock, and loses it when its Watch is destroyed. Meanwhile a detached thread
 * runs Check over the slots about once a second.
 */
#include "rig/soak/Soak.h"

#include <algorithm>
#include <condition_variable>
#include <iostream>
#include <list>
#include <thread>

namespace rig::soak
{
bool Chance(Random& random, double probability)
{
    return std::bernoulli_distribution(probability)(random);
}

int Between(Random& random, int low, int high)
{
    return std::uniform_int_distribution(low, high)(random);
}

std::chrono::milliseconds MillisecondsBetween(Random& random, int low, int high)
{
    return std::chrono::milliseconds(Between(random, low, high));
}

DATE DateOf(std::chrono::sys_seconds time)
{
    // 25569 is the DATE of 1 January 1970. For 1 January 2024, 19723 days later, the result is
    // 45292.0.
    return 25569.0 + static_cast<double>(time.time_since_epoch().count()) / 86400;
}

DATE RecordedTime(Random& random)
{
    // The draw spans 0 to 18000 seconds while the files end at 14400, so about one time in five
    // falls after them.
    return DateOf(kRecorded + std::chrono::seconds(Between(random, 0, (kFiles + 1) * 3600)));
}

void ReleaseInRandomOrder(Held& held, Random& random)
{
    std::ranges::shuffle(held, random);
    while (!held.empty())
    {
        held.pop_back();
        if (Chance(random, 0.3))
            PumpFor(MillisecondsBetween(random, 0, 20));
        else
            PumpPending();
    }
}

void Quietly(const std::function<void()>& call) noexcept
{
    // Only exceptions derived from std::exception are swallowed; any other type would run into
    // noexcept and end the process.
    try
    {
        call();
    }
    catch (const std::exception&)
    {
    }
}

std::filesystem::path ExportFolder()
{
    return std::filesystem::absolute("build\\soak");
}

struct Watchdog::Slot
{
    std::string name;
    std::atomic<Clock::rep> beat = Clock::now().time_since_epoch().count();
    std::atomic<const char*> what = "starting";
};

struct Watchdog::State
{
    std::uint64_t seed = 0;
    std::chrono::seconds limit{};
    std::mutex lock;
    std::condition_variable stopping;
    bool stopped = false;                     // under lock
    std::list<std::shared_ptr<Slot>> slots{}; // under lock

    void Check()
    {
        std::unique_lock held(lock);
        // The wait gives up the lock and returns true only once `stopped` is set. During a scan
        // the lock is held, so no slot comes or goes.
        while (!stopping.wait_for(held, std::chrono::seconds(1), [&] { return stopped; }))
            for (const auto& slot : slots)
            {
                const auto silent = Clock::now() - Clock::time_point(Clock::duration(slot->beat.load()));
                if (silent < limit)
                    continue;
                std::cout << std::flush;
                std::cerr << "soak: HANG: " << slot->name << " has been " << slot->what.load() << " for "
                          << std::chrono::duration_cast<std::chrono::seconds>(silent).count() << " s (seed " << seed
                          << ")\n"
                          << std::flush;
                // This ends the process at once, without destructors or flushing, which is why
                // both streams are flushed first.
                TerminateProcess(GetCurrentProcess(), 3);
            }
    }
};

Watchdog::Watchdog(std::uint64_t seed, std::chrono::seconds limit) : m_state(std::make_shared<State>())
{
    m_state->seed = seed;
    m_state->limit = limit;
    // The thread holds its own reference to the state, so it may outlive the Watchdog and needs no
    // join. Seed and limit are set before it starts and are read without further care.
    std::thread([state = m_state] { state->Check(); }).detach();
}

Watchdog::~Watchdog()
{
    const std::scoped_lock held(m_state->lock);
    m_state->stopped = true;
    m_state->stopping.notify_all();
}

std::unique_ptr<Watchdog::Watch> Watchdog::Add(std::string name)
{
    auto slot = std::make_shared<Slot>();
    slot->name = std::move(name);
    const std::scoped_lock held(m_state->lock);
    m_state->slots.push_back(slot);
    return std::make_unique<Watch>(m_state, slot);
}

Watchdog::Watch::Watch(std::shared_ptr<State> state, std::shared_ptr<Slot> slot)
    : m_state(std::move(state)), m_slot(std::move(slot))
{
}

Watchdog::Watch::~Watch()
{
    const std::scoped_lock held(m_state->lock);
    m_state->slots.remove(m_slot);
}

void Watchdog::Watch::Beat(const char* what)
{
    // Written before the beat, so that whoever sees the new beat also sees what it belongs to.
    m_slot->what = what;
    m_slot->beat = Clock::now().time_since_epoch().count();
}
} // namespace rig::soak
