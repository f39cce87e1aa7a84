#pragma once

#include <string_view>

namespace Json
{

/// The characters that have a two-character escape and, in the same order, what follows the backslash for each.
constexpr std::string_view kEscapedCharacters = "\"\\/\b\f\n\r\t";
constexpr std::string_view kEscapeLetters = "\"\\/bfnrt";

} // namespace Json
