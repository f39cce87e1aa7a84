#pragma once

#include "runtime/json/JsonValue.h"

#include <string>

namespace Json
{

/// Writes a value as one line. The spacing and escaping are the bytes that recorders expect.
class JsonWriter
{
public:
    explicit JsonWriter(std::string& target) : m_target(target) {}

    /// Replaces the target's text by the value and a line feed.
    void Write(const JsonValue& value);

private:
    void WriteValue(const JsonValue& value);
    void WriteReal(double value);
    void WriteString(std::string_view text);
    void WriteArray(const JsonValue& array);
    void WriteObject(const JsonValue& object);

    std::string& m_target;
};

/// What `JsonWriter::Write` makes of the value.
std::string ToText(const JsonValue& value);

} // namespace Json
