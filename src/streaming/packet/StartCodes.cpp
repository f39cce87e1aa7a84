#include "streaming/packet/StartCodes.h"

#include <cstring>

const std::uint8_t* FindStartCode(const std::uint8_t* from, const std::uint8_t* end)
{
    // Looks for the code's last byte, which is rare in coded data, and then checks the three zeros before it.
    if (end - from < 4)
        return end;
    const std::uint8_t* at = from + 3;
    while (at < end)
    {
        const auto* one = static_cast<const std::uint8_t*>(std::memchr(at, 1, std::size_t(end - at)));
        if (one == nullptr)
            break;
        if (one[-1] == 0 && one[-2] == 0 && one[-3] == 0)
            return one - 3;
        at = one + 1;
    }
    return end;
}

EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind)
{
    std::uint8_t* const start = payload.data();
    return ForEachNalUnit(
        payload, frameKind,
        [&](std::uint32_t length, std::span<const std::uint8_t> unit) {
            std::uint8_t* const prefix = start + (unit.data() - start) - 4;
            prefix[0] = std::uint8_t(length >> 24);
            prefix[1] = std::uint8_t(length >> 16);
            prefix[2] = std::uint8_t(length >> 8);
            prefix[3] = std::uint8_t(length);
        },
        [](std::span<const std::uint8_t>) {});
}
