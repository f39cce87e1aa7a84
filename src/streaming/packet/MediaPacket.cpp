#include "streaming/packet/MediaPacket.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <numeric>

namespace
{

/// How far an item that both searches know reaches; nothing for one that ends the walk, or that is cut off or claims
/// no length, so that no search reads past the extended header or stands still.
std::optional<std::size_t> KnownItemLength(std::span<const std::uint8_t> items, bool eventFlagsKnown)
{
    std::size_t length = 0;
    switch (items[0])
    {
    case packet::kItemAudio:
    case packet::kItemVideo: length = 16; break;
    case packet::kItemFixed: length = 8; break;
    case packet::kItemEventFlags:
        if (!eventFlagsKnown)
            return std::nullopt;
        length = 8;
        break;
    case packet::kItemVariable:
        if (items.size() < 3)
            return std::nullopt;
        length = packet::ReadU16(items, 1);
        if (length == 0 || length > items.size())
            return std::nullopt;
        break;
    default: return std::nullopt;
    }
    return length;
}

/// The item at which a search stops, or an empty span when it runs to the end. A fixed-length item that is cut off
/// by the end ends the walk like running to the end.
std::span<const std::uint8_t> WalkTo(std::span<const std::uint8_t> items, bool eventFlagsKnown)
{
    while (!items.empty())
    {
        const std::optional<std::size_t> length = KnownItemLength(items, eventFlagsKnown);
        if (!length)
            return items;
        if (*length >= items.size())
            return {};
        items = items.subspan(*length);
    }
    return {};
}

template <bool kFindZeros>
std::uint32_t SumWords(std::span<const std::uint8_t> payload, std::vector<std::uint32_t>* zeroBlocks)
{
    // The words are added in four lanes at once; the sum wraps alike in any order.
    static_assert(kZeroBlockSize == 64);
    std::uint32_t sum = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    // Four sums side by side, so that each addition need not wait for the one before. The zero bytes are looked for
    // while the block is at hand, which spares the start-code search a pass of its own over the bytes.
    // Plain variables rather than arrays, which the compiler would keep in memory.
    const auto* const bytes = payload.data();
    const __m128i zero = _mm_setzero_si128();
    __m128i sum0 = zero;
    __m128i sum1 = zero;
    __m128i sum2 = zero;
    __m128i sum3 = zero;
    for (; at + kZeroBlockSize <= payload.size(); at += kZeroBlockSize)
    {
        const auto* const block = reinterpret_cast<const __m128i*>(bytes + at);
        const __m128i block0 = _mm_loadu_si128(block);
        const __m128i block1 = _mm_loadu_si128(block + 1);
        const __m128i block2 = _mm_loadu_si128(block + 2);
        const __m128i block3 = _mm_loadu_si128(block + 3);
        sum0 = _mm_add_epi32(sum0, block0);
        sum1 = _mm_add_epi32(sum1, block1);
        sum2 = _mm_add_epi32(sum2, block2);
        sum3 = _mm_add_epi32(sum3, block3);
        if constexpr (kFindZeros)
            if (BlockHoldsZero(block0, block1, block2, block3))
                zeroBlocks->push_back(std::uint32_t(at / kZeroBlockSize));
    }
    __m128i lanes = _mm_add_epi32(_mm_add_epi32(sum0, sum1), _mm_add_epi32(sum2, sum3));
    for (; at + 16 <= payload.size(); at += 16)
        lanes = _mm_add_epi32(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
    alignas(16) std::uint32_t parts[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
    sum = parts[0] + parts[1] + parts[2] + parts[3];
#else
    if constexpr (kFindZeros)
        ListEveryBlock(payload.size(), *zeroBlocks);
#endif
    const std::size_t whole = payload.size() & ~std::size_t(3);
    for (; at < whole; at += 4)
    {
        std::uint32_t word = 0;
        std::memcpy(&word, payload.data() + at, 4);
        sum += word;
    }
    std::uint32_t rest = 0;
    for (std::size_t end = payload.size(); end > whole; --end)
        rest = rest << 8 | payload[end - 1];
    return sum + rest;
}
} // namespace

std::uint8_t SPacketHeader::Sum() const
{
    return std::uint8_t(std::accumulate(bytes.begin(), bytes.end() - 1, 0u));
}

std::uint32_t PayloadChecksum(std::span<const std::uint8_t> payload, std::vector<std::uint32_t>* zeroBlocks)
{
    if (zeroBlocks == nullptr)
        return SumWords<false>(payload, nullptr);
    zeroBlocks->clear();
    return SumWords<true>(payload, zeroBlocks);
}

std::uint32_t FindEventFlags(std::span<const std::uint8_t> extendedHeader)
{
    const std::span<const std::uint8_t> item = WalkTo(extendedHeader, false);
    if (item.size() >= 8 && item[0] == packet::kItemEventFlags)
        return packet::ReadU32(item, 4);
    return 0;
}

SPayloadCheck FindPayloadCheck(std::span<const std::uint8_t> extendedHeader)
{
    const std::span<const std::uint8_t> item = WalkTo(extendedHeader, true);
    if (item.size() < 4)
        return {};
    SPayloadCheck check{.enabled = item[3] != packet::kChecksumOff};
    if (item[0] == packet::kItemChecksum && item.size() >= 8)
        check.expected = packet::ReadU32(item, 4);
    return check;
}
