#include "device/transport/URL.h"
#include "runtime/Text.h"

#include <cstdlib>

/// A URL is taken whole or not at all, and no part of the credentials ends up in the host, which is logged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CURL url = CURL::Parse(text);
    if (!url.IsValid())
        return 0;
    if (url.text != text || url.port < 0 || url.port > 65535 || HasControlCharacter(url.user + url.host) ||
        (url.scheme != "file" && Contains(url.host, "@")))
        std::abort();
    return 0;
}
