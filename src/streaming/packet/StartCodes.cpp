#include "streaming/packet/StartCodes.h"

#include <cstring>

namespace
{

/// The first start code at or after `from` that begins no later than four bytes before the end, else the end.
std::uint8_t* NextStartCode(std::uint8_t* from, std::uint8_t* end)
{
    // Looks for the code's last byte, which is rare in coded data, and then checks the three zeros before it.
    std::uint8_t* at = from + 3;
    while (at < end)
    {
        auto* one = static_cast<std::uint8_t*>(std::memchr(at, 1, std::size_t(end - at)));
        if (one == nullptr)
            break;
        if (one[-1] == 0 && one[-2] == 0 && one[-3] == 0)
            return one - 3;
        at = one + 1;
    }
    return end;
}

} // namespace

EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind)
{
    EFrameKindMismatch mismatch = EFrameKindMismatch::None;
    if (payload.size() <= 4)
        return mismatch;
    std::uint8_t* p = payload.data();
    std::uint8_t* const end = p + payload.size();
    while (p < end - 4)
    {
        std::uint8_t* const q = NextStartCode(p + 4, end);
        const auto length = std::uint32_t(q - p - 4);
        p[0] = std::uint8_t(length >> 24);
        p[1] = std::uint8_t(length >> 16);
        p[2] = std::uint8_t(length >> 8);
        p[3] = std::uint8_t(length);
        if (mismatch == EFrameKindMismatch::None)
        {
            if (frameKind == 1 && p[4] == 0x65)
                mismatch = EFrameKindMismatch::IUnitInPFrame;
            else if (frameKind == 0 && p[4] == 0x61)
                mismatch = EFrameKindMismatch::PUnitInIFrame;
        }
        p = q;
    }
    return mismatch;
}
