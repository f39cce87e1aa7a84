#include "runtime/json/JsonReader.h"

#include "runtime/json/JsonEscapes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

namespace Json
{
namespace
{

constexpr auto kNotFound = std::string_view::npos;

/// Nothing when the token is not all digits, or comes so near the end of the 32-bit range that it is read as a real.
std::optional<JsonValue> DecodeInteger(std::string_view token)
{
    const bool negative = token.starts_with('-');
    const unsigned limit = (negative ? 2147483648U : 4294967295U) / 10;
    unsigned value = 0;
    for (const char digit : token.substr(negative ? 1 : 0))
    {
        if (digit < '0' || digit > '9' || value >= limit)
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value > unsigned{std::numeric_limits<int>::max()})
        return JsonValue(value);
    return JsonValue(negative ? -static_cast<int>(value) : static_cast<int>(value));
}

std::optional<JsonValue> DecodeReal(std::string_view token)
{
    // from_chars, because the host may have set a locale with a decimal comma.
    double value = 0;
    const std::errc error = std::from_chars(token.data(), token.data() + token.size(), value).ec;
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    // It does not say which end of the range was passed; strtod gives infinity or zero.
    if (error == std::errc::result_out_of_range)
        value = std::strtod(std::string(token).c_str(), nullptr);
    return JsonValue(value);
}

void AppendUtf8(std::string& text, unsigned codePoint)
{
    constexpr unsigned kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};

    const int trailBytes = (codePoint >= 0x80) + (codePoint >= 0x800) + (codePoint >= 0x10000);
    text += static_cast<char>(kLeadMarks[trailBytes] | codePoint >> (6 * trailBytes));
    for (int i = trailBytes - 1; i >= 0; --i)
        text += static_cast<char>(0x80 | (codePoint >> (6 * i) & 0x3F));
}

/// The UTF-16 unit of the \uXXXX escape that the text starts with.
std::optional<unsigned> TakeUnicodeEscape(std::string_view& text)
{
    constexpr std::size_t kLength = 6;

    if (!text.starts_with("\\u") || text.size() < kLength)
        return std::nullopt;
    unsigned unit = 0;
    const char* end = text.data() + kLength;
    if (std::from_chars(text.data() + 2, end, unit, 16).ptr != end)
        return std::nullopt;
    text.remove_prefix(kLength);
    return unit;
}

/// The character of one \uXXXX escape, or of two that form a surrogate pair. Half a pair gives U+FFFD, so that the
/// text stays valid UTF-8.
std::optional<unsigned> TakeCodePoint(std::string_view& text)
{
    constexpr unsigned kHighSurrogates = 0xD800;
    constexpr unsigned kLowSurrogates = 0xDC00;
    constexpr unsigned kSurrogatesEnd = 0xE000;

    const auto first = TakeUnicodeEscape(text);
    if (!first || *first < kHighSurrogates || *first >= kSurrogatesEnd)
        return first;

    std::string_view rest = text;
    const auto second = TakeUnicodeEscape(rest);
    if (*first >= kLowSurrogates || !second || *second < kLowSurrogates || *second >= kSurrogatesEnd)
        return 0xFFFD;
    text = rest;
    return 0x10000 + ((*first - kHighSurrogates) << 10) + (*second - kLowSurrogates);
}

/// Recursive descent; every `Read` returns false on a syntax error.
class CParser
{
public:
    explicit CParser(std::string_view document) : m_rest(document) {}

    // NOLINTBEGIN(misc-no-recursion): the depth is bounded by kMaxDepth
    /// `depth` counts the arrays and objects around the value.
    bool ReadValue(JsonValue& value, int depth)
    {
        value.Clear();
        if (Take("{"))
            return depth < JsonReader::kMaxDepth && ReadObject(value, depth + 1);
        if (Take("["))
            return depth < JsonReader::kMaxDepth && ReadArray(value, depth + 1);

        auto scalar = ReadScalar();
        if (scalar)
            value.Swap(*scalar);
        return scalar.has_value();
    }

private:
    bool ReadObject(JsonValue& object, int depth)
    {
        object = JsonValueType::Object;
        if (Take("}"))
            return true;
        do
        {
            std::string name;
            if (!Take("\"") || !ReadRestOfString(name) || !Take(":") || !ReadValue(object[name], depth))
                return false;
        } while (Take(","));
        return Take("}");
    }

    bool ReadArray(JsonValue& array, int depth)
    {
        array = JsonValueType::Array;
        if (Take("]"))
            return true;
        do
        {
            if (!ReadValue(array[array.GetSize()], depth))
                return false;
        } while (Take(","));
        return Take("]");
    }
    // NOLINTEND(misc-no-recursion)

    std::optional<JsonValue> ReadScalar()
    {
        if (Take("null"))
            return JsonValue();
        if (Take("true"))
            return JsonValue(true);
        if (Take("false"))
            return JsonValue(false);
        if (!Take("\""))
            return ReadNumber();

        std::string text;
        if (!ReadRestOfString(text))
            return std::nullopt;
        return JsonValue(std::move(text));
    }

    std::optional<JsonValue> ReadNumber()
    {
        if (m_rest.find_first_of("-0123456789") != 0)
            return std::nullopt;
        const std::string_view token = TakeUpTo(m_rest.find_first_not_of("0123456789+-.eE"));
        if (auto integer = DecodeInteger(token))
            return integer;
        return DecodeReal(token);
    }

    bool ReadRestOfString(std::string& text)
    {
        do
        {
            text += TakeUpTo(m_rest.find_first_of("\"\\"));
        } while (m_rest.starts_with('\\') && ReadEscape(text));
        return TakeUpTo(1) == "\"";
    }

    bool ReadEscape(std::string& text)
    {
        if (const auto codePoint = TakeCodePoint(m_rest))
        {
            AppendUtf8(text, *codePoint);
            return true;
        }
        const std::size_t escape = m_rest.size() < 2 ? kNotFound : kEscapeLetters.find(m_rest[1]);
        if (escape == kNotFound)
            return false;
        text += kEscapedCharacters[escape];
        m_rest.remove_prefix(2);
        return true;
    }

    /// Takes the token when it is the next one.
    bool Take(std::string_view token)
    {
        SkipSpaceAndComments();
        if (!m_rest.starts_with(token))
            return false;
        m_rest.remove_prefix(token.size());
        return true;
    }

    std::string_view TakeUpTo(std::size_t end)
    {
        const std::string_view taken = m_rest.substr(0, end);
        m_rest.remove_prefix(taken.size());
        return taken;
    }

    void SkipSpaceAndComments()
    {
        for (;;)
        {
            TakeUpTo(m_rest.find_first_not_of(" \t\r\n"));
            if (m_rest.starts_with("//"))
                TakeUpTo(m_rest.find_first_of("\r\n"));
            else if (m_rest.starts_with("/*"))
                TakeUpTo(std::min(m_rest.find("*/", 2), m_rest.size()) + 2);
            else
                return;
        }
    }

    std::string_view m_rest;
};

} // namespace

bool JsonReader::Parse(std::string_view document, JsonValue& root)
{
    return CParser(document).ReadValue(root, 0);
}

} // namespace Json
