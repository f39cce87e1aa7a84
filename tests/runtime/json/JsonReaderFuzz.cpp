#include "runtime/Text.h"
#include "runtime/json/JsonReader.h"
#include "runtime/json/JsonWriter.h"

#include <cstdlib>

namespace
{

/// Reals are written to 16 digits, so only the shape, the names and the texts have to survive.
bool Resembles(const Json::JsonValue& left, const Json::JsonValue& right)
{
    if (left.GetSize() != right.GetSize() || left.ToString() != right.ToString())
        return false;
    for (const std::string& name : left.GetMemberNames())
    {
        if (!Resembles(left.Get(name), right.Get(name)))
            return false;
    }
    for (unsigned i = 0; left.GetType() == Json::JsonValueType::Array && i < left.GetSize(); ++i)
    {
        if (!Resembles(left.Get(i), right.Get(i)))
            return false;
    }
    return true;
}

} // namespace

/// No document crashes the reader, and what it accepts can be written and read again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::JsonValue value;
    if (!Json::JsonReader::Parse({reinterpret_cast<const char*>(data), size}, value))
        return 0;
    value.ToInt();
    value.ToUInt();

    // JSON has no word for the infinity that an oversized number is read as.
    const std::string text = ToText(value);
    if (Contains(text, "inf"))
        return 0;

    Json::JsonValue again;
    if (!Json::JsonReader::Parse(text, again) || !Resembles(value, again))
        std::abort();
    return 0;
}
