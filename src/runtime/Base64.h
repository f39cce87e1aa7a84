#pragma once

#include <string>
#include <string_view>

/// Base64 of RFC 4648, with padding and without line breaks.
class CBase64
{
public:
    static std::string Encode(std::string_view bytes);
};
