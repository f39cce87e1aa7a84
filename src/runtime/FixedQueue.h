/// A first-in, first-out queue of at most `Capacity` values whose room is part of it, so that a queue that fills and
/// empties with every frame takes nothing from the process heap, whose lock the host's buffers take as often. It has
/// no lock of its own: its owner's guards it.
#pragma once

#include <array>
#include <cstddef>

template <class T, std::size_t Capacity>
class CFixedQueue
{
public:
    static_assert(Capacity > 0);

    std::size_t Size() const noexcept { return m_size; }
    bool IsFull() const noexcept { return m_size == Capacity; }

    /// From the front; the caller keeps `index` below `Size()`.
    const T& operator[](std::size_t index) const noexcept { return m_values[(m_first + index) % Capacity]; }
    const T& Front() const noexcept { return (*this)[0]; }

    /// False, and the queue unchanged, when it is full.
    [[nodiscard]] bool PushBack(const T& value)
    {
        if (IsFull())
            return false;
        m_values[(m_first + m_size) % Capacity] = value;
        ++m_size;
        return true;
    }

    /// The value left behind is a default one, so that what the front held is let go of at once.
    void PopFront()
    {
        if (m_size == 0)
            return;
        m_values[m_first] = T();
        m_first = (m_first + 1) % Capacity;
        --m_size;
    }

    void Clear()
    {
        while (m_size != 0)
            PopFront();
    }

private:
    std::array<T, Capacity> m_values{};
    std::size_t m_first = 0;
    std::size_t m_size = 0;
};
