#include "runtime/json/JsonWriter.h"

#include "runtime/json/JsonEscapes.h"

#include <array>
#include <charconv>

namespace Json
{

void JsonWriter::Write(const JsonValue& value)
{
    m_target.clear();
    WriteValue(value);
    m_target += '\n';
}

// NOLINTBEGIN(misc-no-recursion): as deep as a tree, which the reader bounds
void JsonWriter::WriteValue(const JsonValue& value)
{
    switch (value.GetType())
    {
    case JsonValueType::Null: m_target += "null"; break;
    case JsonValueType::Int: m_target += std::to_string(value.ToInt()); break;
    case JsonValueType::UInt: m_target += std::to_string(value.ToUInt()); break;
    case JsonValueType::Real: WriteReal(value.ToDouble()); break;
    case JsonValueType::String: WriteString(value.ToString()); break;
    case JsonValueType::Boolean: m_target += value.ToString(); break;
    case JsonValueType::Array: WriteArray(value); break;
    case JsonValueType::Object: WriteObject(value); break;
    }
}

void JsonWriter::WriteReal(double value)
{
    // "%.16g", but with a decimal point whatever locale the host has set.
    std::array<char, 32> text{};
    char* end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::general, 16).ptr;
    m_target.append(text.data(), end);
}

void JsonWriter::WriteString(std::string_view text)
{
    m_target += '"';
    for (const char c : text)
    {
        const std::size_t escape = kEscapedCharacters.find(c);
        if (escape == std::string_view::npos)
            m_target += c;
        else
            m_target += {'\\', kEscapeLetters[escape]};
    }
    m_target += '"';
}

void JsonWriter::WriteArray(const JsonValue& array)
{
    m_target += "[ ";
    for (unsigned index = 0; index < array.GetSize(); ++index)
    {
        if (index > 0)
            m_target += ", ";
        WriteValue(array.Get(index));
    }
    m_target += " ]";
}

void JsonWriter::WriteObject(const JsonValue& object)
{
    m_target += "{ ";
    std::string_view separator;
    for (const std::string& name : object.GetMemberNames())
    {
        m_target += separator;
        WriteString(name);
        m_target += " : ";
        WriteValue(object.Get(name));
        separator = ", ";
    }
    m_target += " }";
}
// NOLINTEND(misc-no-recursion)

std::string ToText(const JsonValue& value)
{
    std::string text;
    JsonWriter(text).Write(value);
    return text;
}

} // namespace Json
