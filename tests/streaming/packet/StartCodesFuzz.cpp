#include "streaming/packet/MediaPacket.h"
#include "streaming/packet/StartCodes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

/// The rewriting done the slow and obvious way, a byte at a time.
std::vector<std::uint8_t> Plainly(std::vector<std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    std::size_t p = 0;
    while (size > 4 && p < size - 4)
    {
        std::size_t q = p + 4;
        while (q + 4 <= size && !(bytes[q] == 0 && bytes[q + 1] == 0 && bytes[q + 2] == 0 && bytes[q + 3] == 1))
            ++q;
        if (q + 4 > size)
            q = size;
        const std::size_t length = q - p - 4;
        for (int at = 0; at < 4; ++at)
            bytes[p + at] = std::uint8_t(length >> (8 * (3 - at)));
        p = q;
    }
    return bytes;
}

} // namespace

// The first byte is the frame kind.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    const std::vector<std::uint8_t> expected = Plainly(bytes);
    // Also searched only where the checksum saw zero bytes.
    std::vector<std::uint8_t> hinted = bytes;
    std::vector<std::uint32_t> zeroBlocks;
    PayloadChecksum(hinted, &zeroBlocks);
    PatchVideoNalDelimiters(bytes, data[0] % 4);
    PatchVideoNalDelimiters(hinted, data[0] % 4, {zeroBlocks, true});
    if (bytes != expected || hinted != expected)
        std::abort();
    return 0;
}
