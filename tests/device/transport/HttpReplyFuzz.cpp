#include "device/transport/HttpReply.h"

#include <algorithm>
#include <cstdlib>

/// No position lies outside the reply, and no challenge adds a line to the request that answers it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    ParseHttpStatus(reply);
    ParseContentLength(reply);
    if (const auto end = FindHeaderEnd(reply); end && (*end > size || FindHeaderEnd(reply.substr(0, *end - 1))))
        std::abort();
    if (const auto line = FindStreamId(reply); line && line->end > size)
        std::abort();
    if (const auto challenge = ParseDigestChallenge(reply))
    {
        const auto answer = BuildDigestAuthorization("/path", *challenge, {.user = "user"}, "0123456789abcdef");
        if (std::ranges::count(answer.value(), '\n') != 2)
            std::abort();
    }
    return 0;
}
