#include "tests/streaming/packet/Packets.h"

#include <cstdlib>

// The first byte gives the size of the pieces, and the second the rules; the results must not depend on the pieces,
// nor on whether the reader is asked for one packet a call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const SPacketRules rules{.maxVideoExtendedHeader = data[1] & 1 ? 512u : 0xFFFFu,
                             .maxAudioPayload = data[1] & 2 ? 0x40000u : SPacketRules::kMaxPayload,
                             .checkVideoPayload = (data[1] & 4) == 0,
                             .segments = (data[1] & 8) != 0};
    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    const auto whole = packets::ReadAll(stream, stream.size() + 1, rules);
    if (packets::ReadAll(stream, data[0] + 1u, rules) != whole ||
        packets::ReadAll(stream, data[0] + 1u, rules, true) != whole)
        std::abort();
    return 0;
}
