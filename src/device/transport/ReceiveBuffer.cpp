/*
 * Keeps the unread bytes between `m_begin` and `m_end` of one block; `Prepare` may move them,
 * which invalidates earlier spans.
 */
#include "device/transport/ReceiveBuffer.h"

#include <algorithm>
#include <cstring>

void CReceiveBuffer::Consume(size_t count)
{
    m_begin += std::min(count, m_end - m_begin);
    // Once empty, the whole block is free again without a move.
    if (m_begin == m_end)
        m_begin = m_end = 0;
}

std::span<uint8_t> CReceiveBuffer::Prepare(size_t size)
{
    if (m_capacity - m_end < size)
    {
        const std::span<const uint8_t> kept = Bytes();
        if (m_capacity - kept.size() >= size)
        {
            // A block move: MinGW's GCC makes a loop of single bytes of `std::ranges::copy` over spans.
            std::memmove(m_storage.get(), kept.data(), kept.size());
        }
        else
        {
            // With 100 bytes kept and 50 wanted this gives 250, which leaves 100 spare, so growing
            // copies stay rare.
            const size_t capacity = 2 * kept.size() + size;
            auto storage = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            if (!kept.empty())
                std::memcpy(storage.get(), kept.data(), kept.size());
            m_storage = std::move(storage);
            m_capacity = capacity;
        }
        m_begin = 0;
        m_end = kept.size();
    }
    return {m_storage.get() + m_end, size};
}
