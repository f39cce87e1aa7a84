/// Locks, events and the handles behind them. Any thread may use them.
#pragma once

#include "runtime/Handles.h"

#include <chrono>
#include <initializer_list>
#include <optional>

using Milliseconds = std::chrono::milliseconds;

/// In place of a time-out: wait without limit.
inline constexpr Milliseconds kForever = Milliseconds::max();

/// A lock that its holder may enter again.
class CCriticalSection
{
public:
    CCriticalSection() noexcept { InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

private:
    friend class CScopedLock;
    friend class CCondition;

    CRITICAL_SECTION m_section{};
};

class CScopedLock
{
public:
    explicit CScopedLock(CCriticalSection& lock) noexcept : m_lock(&lock) { EnterCriticalSection(&lock.m_section); }
    ~CScopedLock() { Unlock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

    /// Leaves the lock before the end of the scope.
    void Unlock() noexcept
    {
        if (m_lock)
            LeaveCriticalSection(&m_lock->m_section);
        m_lock = nullptr;
    }

private:
    CCriticalSection* m_lock;
};

/// Waits for a change of what a lock guards. Unlike an event it costs no system call while nobody waits.
class CCondition
{
public:
    /// Waits until `ready` holds; false when the time ran out first. The caller holds `lock` exactly once.
    template <class Predicate>
    bool Wait(CCriticalSection& lock, Predicate&& ready, Milliseconds timeout = kForever)
    {
        const auto start = std::chrono::steady_clock::now();
        while (!ready())
        {
            const auto waited = std::chrono::floor<Milliseconds>(std::chrono::steady_clock::now() - start);
            if (waited >= timeout)
                return false;
            Sleep(lock, timeout == kForever ? kForever : timeout - waited);
        }
        return true;
    }

    void NotifyAll() noexcept { WakeAllConditionVariable(&m_condition); }

private:
    void Sleep(CCriticalSection& lock, Milliseconds timeout) noexcept;

    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

class CEvent
{
public:
    enum class Reset
    {
        Auto,
        Manual
    };

    explicit CEvent(Reset reset);

    void Set() const noexcept { SetEvent(Handle()); }
    void Clear() const noexcept { ResetEvent(Handle()); }

    /// False when the time ran out.
    bool Wait(Milliseconds timeout = kForever) const noexcept;
    bool IsSet() const noexcept { return Wait(Milliseconds(0)); }

    HANDLE Handle() const noexcept { return m_event.get(); }

private:
    UniqueHandle m_event;
};

/// The position of the first of `handles` that is signalled; none when the time ran out.
std::optional<size_t> WaitForAny(std::initializer_list<HANDLE> handles, Milliseconds timeout = kForever);

/// A time-out as the system's wait functions take it; one that has already passed is 0.
DWORD ToWaitTime(Milliseconds timeout) noexcept;
