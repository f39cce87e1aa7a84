#include "streaming/packet/StartCodes.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
/// Whether any of the eight bytes is zero.
constexpr bool HasZeroByte(std::uint64_t word)
{
    return ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
}

/// `FindStartCode` over the blocks of `begin`'s payload that may hold one, which it drops as the search passes them.
std::uint8_t* FindStartCodeIn(std::uint8_t* begin, std::uint8_t* from, std::uint8_t* end, SZeroBlocks& zeroBlocks)
{
    const auto find = [](std::uint8_t* at, std::uint8_t* until) { return at + (FindStartCode(at, until) - at); };
    if (!zeroBlocks.known)
        return find(from, end);
    for (; !zeroBlocks.blocks.empty(); zeroBlocks.blocks = zeroBlocks.blocks.subspan(1))
    {
        std::uint8_t* const block = begin + std::size_t{zeroBlocks.blocks.front()} * kZeroBlockSize;
        if (from >= block + kZeroBlockSize)
            continue;
        // A code that begins in the block may end in the next one.
        std::uint8_t* const until = std::min(block + kZeroBlockSize + 3, end);
        std::uint8_t* const found = find(std::max(from, block), until);
        if (found != until)
            return found;
    }
    const std::size_t wholeBlocks = std::size_t(end - begin) / kZeroBlockSize * kZeroBlockSize;
    return find(std::max(from, begin + wholeBlocks), end);
}
} // namespace

const std::uint8_t* FindStartCode(const std::uint8_t* from, const std::uint8_t* end)
{
    // A start code begins with a zero byte, which coded data holds rarely: a block of bytes without one is passed at
    // once. The library's byte searches are no faster than a loop on some platforms.
    const std::uint8_t* at = from;
    while (end - at >= 4)
    {
#if defined(__SSE2__)
        // 64 bytes a step: the minimum of four blocks is zero where any of them holds a zero byte.
        if (end - at >= 64)
        {
            const auto* block = reinterpret_cast<const __m128i*>(at);
            if (!BlockHoldsZero(_mm_loadu_si128(block), _mm_loadu_si128(block + 1), _mm_loadu_si128(block + 2),
                                _mm_loadu_si128(block + 3)))
            {
                at += 64;
                continue;
            }
        }
        if (end - at >= 16)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) == 0)
            {
                at += 16;
                continue;
            }
        }
#endif
        if (end - at >= 8)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, at, sizeof word);
            if (!HasZeroByte(word))
            {
                at += 8;
                continue;
            }
        }
        if (at[0] == 0 && at[1] == 0 && at[2] == 0 && at[3] == 1)
            return at;
        ++at;
    }
    return end;
}

SZeroBlocks CopyNotingZeroBlocks(std::span<const std::uint8_t> payload, std::uint8_t* to,
                                 std::vector<std::uint32_t>& blocks)
{
    blocks.clear();
    std::size_t at = 0;
#if defined(__SSE2__)
    for (; at + kZeroBlockSize <= payload.size(); at += kZeroBlockSize)
    {
        const auto* const from = reinterpret_cast<const __m128i*>(payload.data() + at);
        auto* const into = reinterpret_cast<__m128i*>(to + at);
        const __m128i block0 = _mm_loadu_si128(from);
        const __m128i block1 = _mm_loadu_si128(from + 1);
        const __m128i block2 = _mm_loadu_si128(from + 2);
        const __m128i block3 = _mm_loadu_si128(from + 3);
        _mm_storeu_si128(into, block0);
        _mm_storeu_si128(into + 1, block1);
        _mm_storeu_si128(into + 2, block2);
        _mm_storeu_si128(into + 3, block3);
        if (BlockHoldsZero(block0, block1, block2, block3))
            blocks.push_back(std::uint32_t(at / kZeroBlockSize));
    }
#else
    // All is copied below.
    ListEveryBlock(payload.size(), blocks);
#endif
    // An empty payload may have no memory at all, which `memcpy` must not be given.
    if (at < payload.size())
        std::memcpy(to + at, payload.data() + at, payload.size() - at);
    return {blocks, true};
}

EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind, SZeroBlocks zeroBlocks)
{
    EFrameKindMismatch mismatch = EFrameKindMismatch::None;
    std::uint8_t* p = payload.data();
    std::uint8_t* const end = p + payload.size();
    while (end - p > 4)
    {
        std::uint8_t* const q = FindStartCodeIn(payload.data(), p + 4, end, zeroBlocks);
        if (mismatch == EFrameKindMismatch::None)
        {
            if (frameKind == 1 && p[4] == 0x65)
                mismatch = EFrameKindMismatch::IUnitInPFrame;
            else if (frameKind == 0 && p[4] == 0x61)
                mismatch = EFrameKindMismatch::PUnitInIFrame;
        }
        const auto length = std::uint32_t(q - p - 4);
        p[0] = std::uint8_t(length >> 24);
        p[1] = std::uint8_t(length >> 16);
        p[2] = std::uint8_t(length >> 8);
        p[3] = std::uint8_t(length);
        p = q;
    }
    return mismatch;
}
