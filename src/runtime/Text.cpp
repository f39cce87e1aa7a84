#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace
{

constexpr char ToLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::string Format(const char* format, ...)
{
    // Nearly every text fits here, which saves formatting it twice.
    std::array<char, 256> buffer{};
    va_list arguments{};
    va_start(arguments, format);
    const int result = std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);

    const auto length = static_cast<std::size_t>(std::max(result, 0));
    if (length < buffer.size())
        return {buffer.data(), length};

    std::string text(length, '\0');
    va_start(arguments, format);
    std::vsnprintf(text.data(), length + 1, format, arguments);
    va_end(arguments);
    return text;
}

bool EqualsNoCase(std::string_view left, std::string_view right)
{
    return std::ranges::equal(left, right, [](char a, char b) { return ToLower(a) == ToLower(b); });
}

bool HasControlCharacter(std::string_view text)
{
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::optional<std::int64_t> TakeNumber(std::string_view& text)
{
    std::size_t position = 0;
    while (position < text.size() && IsSpace(text[position]))
        ++position;

    const bool negative = position < text.size() && text[position] == '-';
    if (negative || (position < text.size() && text[position] == '+'))
        ++position;

    const std::size_t firstDigit = position;
    std::int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position)
    {
        const int digit = text[position] - '0';
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, negative ? -digit : digit, &value))
            value = negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    if (position == firstDigit)
        return std::nullopt;

    text.remove_prefix(position);
    return value;
}

int ToInt(std::string_view text)
{
    using Limits = std::numeric_limits<int>;
    return static_cast<int>(std::clamp<std::int64_t>(ToInt64(text), Limits::min(), Limits::max()));
}

std::int64_t ToInt64(std::string_view text)
{
    return TakeNumber(text).value_or(0);
}
