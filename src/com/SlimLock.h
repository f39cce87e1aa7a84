/// The lock of short sections, which call nothing outside. It cannot be entered twice. Readers that take it shared
/// never wait for each other, which suits what many threads read for every frame.
///
/// It is one word of its own rather than the system's slim lock, because some systems call into their wait tables
/// on every release of that lock, waiters or not, and serialise many threads that share one on those tables. Here
/// taking and leaving a free lock is one atomic operation; a thread that finds it taken looks again for a moment, and
/// only then sleeps until a holder that saw it waiting leaves.
#pragma once

#include "com/Com.h"

#include <atomic>
#include <cstdint>

class CSlimLock
{
public:
    constexpr CSlimLock() = default;
    ~CSlimLock() = default;
    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    // Named as std::lock_guard and std::shared_lock need them.
    void lock() noexcept
    {
        std::uint32_t free = 0;
        if (!m_state.compare_exchange_strong(free, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
            TakeSlowly(kHolders, kWriter);
    }

    void unlock() noexcept
    {
        if (m_state.exchange(0, std::memory_order_release) & kWaiters)
            WakeWaiters();
    }

    void lock_shared() noexcept
    {
        std::uint32_t state = m_state.load(std::memory_order_relaxed);
        if ((state & (kWriter | kWaiters)) != 0 ||
            !m_state.compare_exchange_strong(state, state + 1, std::memory_order_acquire, std::memory_order_relaxed))
            TakeSlowly(kWriter | kWaiters, 1);
    }

    void unlock_shared() noexcept
    {
        // The sleepers' mark stays: only a writer waiting for the readers can have set it, and it takes the lock
        // with the mark, so that new readers cannot slip in before it wakes. Its leaving wakes the rest.
        if (m_state.fetch_sub(1, std::memory_order_release) == (kWaiters | 1))
            WakeWaiters();
    }

private:
    /// Held by a writer; when clear, the low bits count the readers.
    static constexpr std::uint32_t kWriter = 0x80000000;
    /// Someone sleeps on the word, so whoever leaves it wakes them. New readers wait too, so that a writer gets in.
    static constexpr std::uint32_t kWaiters = 0x40000000;

    /// Any holder keeps a writer out; sleepers only mark the word, so a writer that finds only them takes it and
    /// keeps the mark, and its leaving wakes them.
    static constexpr std::uint32_t kHolders = ~kWaiters;

    /// Adds `share` to the word once none of `blockers` is set in it.
    void TakeSlowly(std::uint32_t blockers, std::uint32_t share) noexcept;
    static void WakeWaiters() noexcept;
    /// Marks the word as waited on, unless it changed from `state`, and sleeps while it stays so.
    void WaitWhile(std::uint32_t state) noexcept;

    std::atomic<std::uint32_t> m_state = 0;
};
