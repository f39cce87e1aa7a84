/// The atomic count behind every reference-counted object.
#pragma once

#include <atomic>
#include <climits>

class CReferenceCount
{
public:
    long Increment() noexcept { return ++m_count; }

    /// After the last reference the count is parked far below zero, so that nothing done while the object is being
    /// taken down can make it reach zero a second time.
    long Decrement() noexcept
    {
        const long count = --m_count;
        if (count == 0)
            m_count = LONG_MIN / 2;
        return count;
    }

    /// Fails once the last reference is gone. For code that reaches an object through a pointer that is not counted.
    bool TryIncrement() noexcept
    {
        long count = m_count;
        while (count > 0 && !m_count.compare_exchange_weak(count, count + 1))
        {
        }
        return count > 0;
    }

private:
    std::atomic<long> m_count{1};
};
