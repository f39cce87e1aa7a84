/// Picks apart a recorder's HTTP reply. Each function is given all the bytes that have arrived so far.
#pragma once

#include "device/transport/HttpRequest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SStreamIdLine
{
    std::string id;
    size_t end; ///< The position after the line.
};

/// The header's size with the empty line that ends it; none while that has not arrived.
std::optional<size_t> FindHeaderEnd(std::string_view reply);

/// 0 unless the reply begins with a status line.
int ParseHttpStatus(std::string_view reply);

/// None when the header names no length; negative when what it names is no length.
std::optional<int64_t> ParseContentLength(std::string_view header);

/// None when a field is missing, too long, or could not be sent back safely.
std::optional<SDigestChallenge> ParseDigestChallenge(std::string_view header);

/// None while the line that holds "streamId" has not arrived whole.
std::optional<SStreamIdLine> FindStreamId(std::string_view reply);
