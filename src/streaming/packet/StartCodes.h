/// Shapes a video payload for the host: its NAL units, which the recorder sends each behind the start code
/// 00 00 00 01, each behind its length instead. Plain values, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/// A payload whose units contradict the frame kind that its packet claims.
enum class EFrameKindMismatch
{
    None,
    IUnitInPFrame, ///< a unit of an I frame in what the packet calls a P frame
    PUnitInIFrame,
};

/// Where the next start code begins, at `from` or later and no later than four bytes before `end`; else `end`.
const std::uint8_t* FindStartCode(const std::uint8_t* from, const std::uint8_t* end);

/// The blocks, counted from a payload's start, in which its zero bytes are noted while its checksum is taken.
inline constexpr std::size_t kZeroBlockSize = 64;

#if defined(__SSE2__)
/// Whether a block, loaded as its four quarters, holds a zero byte: the least of the four is zero where any is.
inline bool BlockHoldsZero(__m128i quarter0, __m128i quarter1, __m128i quarter2, __m128i quarter3)
{
    const __m128i least = _mm_min_epu8(_mm_min_epu8(quarter0, quarter1), _mm_min_epu8(quarter2, quarter3));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
}
#else
/// Lists every whole block of a payload of `size` bytes, as if each held a zero byte.
inline void ListEveryBlock(std::size_t size, std::vector<std::uint32_t>& blocks)
{
    for (std::size_t block = 0; block < size / kZeroBlockSize; ++block)
        blocks.push_back(std::uint32_t(block));
}
#endif

/// Which blocks of a payload hold a zero byte. A start code begins with one, so none begins in another block; the
/// bytes behind the last whole block are never listed and always searched.
struct SZeroBlocks
{
    std::span<const std::uint32_t> blocks; ///< ascending
    /// Without, the whole payload is searched.
    bool known = false;
};

/// Copies a payload to `to`, which has room for it, and notes the blocks that hold a zero byte on the way, so that
/// the start-code search of the copy need not pass over its bytes again. The blocks are kept in `blocks`.
SZeroBlocks CopyNotingZeroBlocks(std::span<const std::uint8_t> payload, std::uint8_t* to,
                                 std::vector<std::uint32_t>& blocks);

/// Rewrites the payload in place; `frameKind` is 0 I, 1 P, 2 B. The first four bytes are taken as a start code,
/// whatever they hold; a start code that begins four bytes or fewer before the end is left as it is. The payload's
/// bytes are the same whatever the mismatch says. `zeroBlocks`, where known, are those of the payload as it came.
EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind, SZeroBlocks zeroBlocks = {});
