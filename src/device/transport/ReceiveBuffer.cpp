#include "device/transport/ReceiveBuffer.h"

#include <algorithm>

void CReceiveBuffer::Consume(size_t count)
{
    m_begin += std::min(count, m_end - m_begin);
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
            std::ranges::copy(kept, m_storage.get());
        }
        else
        {
            const size_t capacity = 2 * kept.size() + size;
            auto storage = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::ranges::copy(kept, storage.get());
            m_storage = std::move(storage);
            m_capacity = capacity;
        }
        m_begin = 0;
        m_end = kept.size();
    }
    return {m_storage.get() + m_end, size};
}
