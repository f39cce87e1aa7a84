/// The bytes that a socket has received and its reader has not yet consumed, in one piece. One thread uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

class CReceiveBuffer
{
public:
    std::span<const uint8_t> Bytes() const { return {m_storage.get() + m_begin, m_end - m_begin}; }
    std::span<uint8_t> Bytes() { return {m_storage.get() + m_begin, m_end - m_begin}; }

    /// Drops bytes from the front; more than there are drops all.
    void Consume(size_t count);

    /// Room for `size` more bytes, of which `Commit` then adds those that were filled in.
    std::span<uint8_t> Prepare(size_t size);
    void Commit(size_t count) { m_end += count; }

private:
    std::unique_ptr<uint8_t[]> m_storage;
    size_t m_capacity = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
};
