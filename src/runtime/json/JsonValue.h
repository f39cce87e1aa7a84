#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Json
{

enum class JsonValueType : std::uint8_t
{
    Null,
    Int,
    UInt,
    Real,
    String,
    Boolean,
    Array,
    Object
};

/// A JSON value that never fails for being of the wrong kind, so that a reply is read without checking it first: a
/// missing or mistyped member reads as null, 0, false or the empty text, and indexing turns a value into the kind asked
/// for. One thread uses a value at a time.
// NOLINTNEXTLINE(cppcoreguidelines-special-member-functions): a move assigns in place too, through the copy
class JsonValue
{
public:
    JsonValue() = default;
    /// The empty value of a kind.
    JsonValue(JsonValueType type);
    JsonValue(int value) : m_data(value) {}
    JsonValue(unsigned value) : m_data(value) {}
    JsonValue(double value) : m_data(value) {}
    JsonValue(bool value) : m_data(value) {}
    JsonValue(const char* text) : m_data(std::string(text ? text : "")) {}
    JsonValue(std::string_view text) : m_data(std::string(text)) {}
    JsonValue(std::string text) : m_data(std::move(text)) {}
    // NOLINTNEXTLINE(misc-no-recursion): as deep as a tree, which the reader bounds
    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) = default;
    ~JsonValue() = default;

    /// Assigns in place: references to the members and elements that both sides have stay valid. An empty array
    /// assigned to an array leaves null, as `Resize(0)` does.
    JsonValue& operator=(const JsonValue& source);

    JsonValueType GetType() const { return static_cast<JsonValueType>(m_data.index()); }
    bool IsNull() const { return GetType() == JsonValueType::Null; }
    bool IsString() const { return GetType() == JsonValueType::String; }

    /// Null unless the value is a string.
    const char* ToCString() const;
    /// A string's text, "true" or "false" for a boolean, and empty for the rest, numbers included.
    std::string ToString() const;
    /// A number out of range gives 0, and so does an unsigned 2147483647.
    int ToInt() const;
    /// A number out of range gives 0.
    unsigned ToUInt() const;
    double ToDouble() const;
    /// Whether the value is neither zero nor empty.
    bool ToBool() const;

    /// An array's highest index + 1, or the number of an object's members.
    unsigned GetSize() const;
    /// The element or member, or a shared null value.
    const JsonValue& Get(unsigned index) const;
    const JsonValue& Get(std::string_view name) const;
    /// In byte order.
    std::vector<std::string> GetMemberNames() const;

    /// The element or member, added as null when it is missing. A value of another kind is dropped first.
    JsonValue& operator[](unsigned index);
    JsonValue& operator[](std::string_view name);

    /// Sets the size of an array or of null; size 0 leaves null. Other kinds stay as they are.
    void Resize(unsigned size);
    void Clear();
    void Swap(JsonValue& other) noexcept;

private:
    /// Sparse: an index below the highest one that was never stored reads as null.
    using Elements = std::map<unsigned, JsonValue>;
    using Members = std::map<std::string, JsonValue, std::less<>>;

    template <typename Kind>
    Kind& Become();
    template <typename Children, typename Key>
    const JsonValue& GetChild(Key key) const;
    void AssignInPlace(JsonValue&& source);
    template <typename Children>
    static void AssignChildren(Children& children, Children& source);

    /// The alternatives are in the order of `JsonValueType`.
    std::variant<std::monostate, int, unsigned, double, std::string, bool, Elements, Members> m_data;
};

} // namespace Json
