#include "com/SlimLock.h"

namespace
{
/// A holder leaves within a few hundred instructions, so a thread that finds the lock taken looks again this many
/// times before it sleeps.
constexpr int kSpins = 200;

/// Where threads sleep that found a lock taken, whichever lock it was. Sleeping is rare, as holders leave soon, so
/// one place serves all, and the cost of the system's slim lock here falls only on those who sleep and wake.
SRWLOCK g_sleepersLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_woken = CONDITION_VARIABLE_INIT;
} // namespace

void CSlimLock::TakeSlowly(std::uint32_t blockers, std::uint32_t share) noexcept
{
    for (int round = 0;; ++round)
    {
        std::uint32_t state = m_state.load(std::memory_order_relaxed);
        if ((state & blockers) == 0)
        {
            if (m_state.compare_exchange_weak(state, state + share, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return;
        }
        else if (round < kSpins)
            YieldProcessor();
        else
            WaitWhile(state);
    }
}

void CSlimLock::WakeWaiters() noexcept
{
    // The word has changed already. A sleeper looks at it under the sleepers' lock, so once that lock has been
    // passed, every sleeper that saw the old word is asleep and hears the wake.
    AcquireSRWLockExclusive(&g_sleepersLock);
    ReleaseSRWLockExclusive(&g_sleepersLock);
    WakeAllConditionVariable(&g_woken);
}

void CSlimLock::WaitWhile(std::uint32_t state) noexcept
{
    if ((state & kWaiters) == 0 && !m_state.compare_exchange_strong(state, state | kWaiters, std::memory_order_relaxed))
        return;
    const std::uint32_t waited = state | kWaiters;
    AcquireSRWLockExclusive(&g_sleepersLock);
    while (m_state.load(std::memory_order_relaxed) == waited)
        SleepConditionVariableSRW(&g_woken, &g_sleepersLock, INFINITE, 0);
    ReleaseSRWLockExclusive(&g_sleepersLock);
}
