#pragma once

// Text functions that every folder shares. None depends on the host's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// Has the compiler check a printf-style call. GCC for Windows would otherwise check against the old C runtime's rules.
#ifdef __clang__
#define PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define PRINTF_LIKE(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#endif

/// printf into a string of whatever length it takes.
std::string Format(const char* format, ...) PRINTF_LIKE(1, 2);

/// Equality that ignores the case of ASCII letters.
bool EqualsNoCase(std::string_view left, std::string_view right);

inline bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

/// Whether the text holds a byte below 0x20 or 0x7F, with which it could break out of a request line or header.
bool HasControlCharacter(std::string_view text);

/// Takes white space, an optional sign and decimal digits off the front of the text; a number too large saturates.
/// Without a digit the text is left as it was.
std::optional<std::int64_t> TakeNumber(std::string_view& text);

/// The number at the front of the text as atoi reads it (0 when there is none), but saturating.
int ToInt(std::string_view text);
std::int64_t ToInt64(std::string_view text);
