/// GUIDs written as the text that documents print, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", so that a reader can
/// search for the very text that a constant stands for. The text is read by the compiler; one of another form does not
/// compile.
#pragma once

#include <guiddef.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace guid_text
{
constexpr std::uint32_t Digit(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint32_t>(c - 'a' + 10);
    throw std::invalid_argument("a GUID's text holds a character that is no hexadecimal digit");
}

constexpr std::uint32_t Number(std::string_view text, std::size_t at, std::size_t digits)
{
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + digits; ++i)
        value = value << 4 | Digit(text[i]);
    return value;
}
} // namespace guid_text

consteval GUID MakeGuid(std::string_view text)
{
    if (text.size() != 38 || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
        text[24] != '-' || text[37] != '}')
        throw std::invalid_argument("a GUID is written {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");

    GUID guid{guid_text::Number(text, 1, 8),
              static_cast<unsigned short>(guid_text::Number(text, 10, 4)),
              static_cast<unsigned short>(guid_text::Number(text, 15, 4)),
              {}};
    guid.Data4[0] = static_cast<unsigned char>(guid_text::Number(text, 20, 2));
    guid.Data4[1] = static_cast<unsigned char>(guid_text::Number(text, 22, 2));
    for (std::size_t i = 2; i < 8; ++i)
        guid.Data4[i] = static_cast<unsigned char>(guid_text::Number(text, 25 + 2 * (i - 2), 2));
    return guid;
}
