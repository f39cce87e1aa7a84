#include "runtime/json/JsonValue.h"

#include <limits>

namespace Json
{
namespace
{

const JsonValue kNull;

/// Every 32-bit integer is exact as a double, so one range check serves all the kinds of number.
template <typename Integer>
Integer TruncateOrZero(double value)
{
    using Limits = std::numeric_limits<Integer>;
    return value >= Limits::min() && value <= Limits::max() ? static_cast<Integer>(value) : 0;
}

} // namespace

template <typename Kind>
Kind& JsonValue::Become()
{
    Kind* current = std::get_if<Kind>(&m_data);
    return current ? *current : m_data.emplace<Kind>();
}

template <typename Children, typename Key>
const JsonValue& JsonValue::GetChild(Key key) const
{
    const auto* children = std::get_if<Children>(&m_data);
    if (!children)
        return kNull;
    const auto child = children->find(key);
    return child == children->end() ? kNull : child->second;
}

// NOLINTBEGIN(misc-no-recursion): as deep as a tree, which the reader bounds
template <typename Children>
void JsonValue::AssignChildren(Children& children, Children& source)
{
    for (auto& [key, child] : source)
        children[key].AssignInPlace(std::move(child));
}

JsonValue::JsonValue(JsonValueType type)
{
    switch (type)
    {
    case JsonValueType::Null: break;
    case JsonValueType::Int: Become<int>(); break;
    case JsonValueType::UInt: Become<unsigned>(); break;
    case JsonValueType::Real: Become<double>(); break;
    case JsonValueType::String: Become<std::string>(); break;
    case JsonValueType::Boolean: Become<bool>(); break;
    case JsonValueType::Array: Become<Elements>(); break;
    case JsonValueType::Object: Become<Members>(); break;
    }
}

JsonValue& JsonValue::operator=(const JsonValue& source)
{
    // Through a copy, because the source may be a part of this value or this value a part of it.
    if (this != &source)
        AssignInPlace(JsonValue(source));
    return *this;
}

void JsonValue::AssignInPlace(JsonValue&& source)
{
    const bool sameKind = GetType() == source.GetType();
    if (sameKind && GetType() == JsonValueType::Array)
    {
        Resize(source.GetSize());
        if (IsNull())
            return;
        auto& elements = Become<Elements>();
        auto& sourceElements = source.Become<Elements>();
        for (auto& [index, element] : elements)
        {
            if (!sourceElements.contains(index))
                element.Clear();
        }
        AssignChildren(elements, sourceElements);
    }
    else if (sameKind && GetType() == JsonValueType::Object)
    {
        auto& members = Become<Members>();
        auto& sourceMembers = source.Become<Members>();
        std::erase_if(members, [&](const auto& member) { return !sourceMembers.contains(member.first); });
        AssignChildren(members, sourceMembers);
    }
    else
    {
        Swap(source);
    }
}
// NOLINTEND(misc-no-recursion)

const char* JsonValue::ToCString() const
{
    return IsString() ? std::get<std::string>(m_data).c_str() : nullptr;
}

std::string JsonValue::ToString() const
{
    if (GetType() == JsonValueType::Boolean)
        return ToBool() ? "true" : "false";
    return IsString() ? std::get<std::string>(m_data) : std::string();
}

int JsonValue::ToInt() const
{
    const int value = TruncateOrZero<int>(ToDouble());
    return GetType() == JsonValueType::UInt && value == std::numeric_limits<int>::max() ? 0 : value;
}

unsigned JsonValue::ToUInt() const
{
    return TruncateOrZero<unsigned>(ToDouble());
}

double JsonValue::ToDouble() const
{
    switch (GetType())
    {
    case JsonValueType::Int: return std::get<int>(m_data);
    case JsonValueType::UInt: return std::get<unsigned>(m_data);
    case JsonValueType::Real: return std::get<double>(m_data);
    case JsonValueType::Boolean: return std::get<bool>(m_data) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

bool JsonValue::ToBool() const
{
    if (IsString())
        return !std::get<std::string>(m_data).empty();
    return ToDouble() != 0.0 || GetSize() != 0;
}

unsigned JsonValue::GetSize() const
{
    if (const auto* elements = std::get_if<Elements>(&m_data))
        return elements->empty() ? 0 : elements->rbegin()->first + 1;
    if (const auto* members = std::get_if<Members>(&m_data))
        return static_cast<unsigned>(members->size());
    return 0;
}

const JsonValue& JsonValue::Get(unsigned index) const
{
    return GetChild<Elements>(index);
}

const JsonValue& JsonValue::Get(std::string_view name) const
{
    return GetChild<Members>(name);
}

std::vector<std::string> JsonValue::GetMemberNames() const
{
    std::vector<std::string> names;
    if (const auto* members = std::get_if<Members>(&m_data))
    {
        for (const auto& member : *members)
            names.push_back(member.first);
    }
    return names;
}

JsonValue& JsonValue::operator[](unsigned index)
{
    return Become<Elements>()[index];
}

JsonValue& JsonValue::operator[](std::string_view name)
{
    // The name may point into the text that is about to be dropped.
    std::string key(name);
    return Become<Members>()[std::move(key)];
}

void JsonValue::Resize(unsigned size)
{
    if (!IsNull() && GetType() != JsonValueType::Array)
        return;
    if (size == 0)
    {
        Clear();
        return;
    }
    auto& elements = Become<Elements>();
    elements.erase(elements.lower_bound(size), elements.end());
    elements.try_emplace(size - 1);
}

void JsonValue::Clear()
{
    Become<std::monostate>();
}

void JsonValue::Swap(JsonValue& other) noexcept
{
    m_data.swap(other.m_data);
}

} // namespace Json
