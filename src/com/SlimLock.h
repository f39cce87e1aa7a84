/// The lock of short sections, which call nothing outside. It cannot be entered twice. Readers that take it shared
/// never wait for each other, which suits what many threads read for every frame.
#pragma once

#include "com/Com.h"

class CSlimLock
{
public:
    constexpr CSlimLock() = default;
    ~CSlimLock() = default;
    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    // Named as std::lock_guard and std::shared_lock need them.
    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }
    void lock_shared() noexcept { AcquireSRWLockShared(&m_lock); }
    void unlock_shared() noexcept { ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
