#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rig::sim
{

/// Writes the low `width` bytes of `value` at `offset`, the least significant first.
inline void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width,
                            std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace rig::sim
