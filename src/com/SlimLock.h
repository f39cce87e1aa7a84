/// The lock of this layer's short sections, which call nothing outside. It cannot be entered twice.
#pragma once

#include "com/Com.h"

class CSlimLock
{
public:
    constexpr CSlimLock() = default;
    ~CSlimLock() = default;
    CSlimLock(const CSlimLock&) = delete;
    CSlimLock& operator=(const CSlimLock&) = delete;

    // Named as std::lock_guard needs them.
    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
