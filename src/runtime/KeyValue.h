#pragma once

// Readers of the recorder's text replies. Every result points into the text it was read from. A `size` is the room
// that the protocol gives a value, terminator included: a value of that length or longer counts as missing.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kAnyValueSize = std::string_view::npos;

/// The most entries that a configuration table is believed to have.
constexpr int kMaxTableEntries = 256;

/// The text between the first occurrence of the key (given with its "=") and the next terminator.
std::optional<std::string_view> ParseValue(std::string_view text, std::string_view key, std::string_view terminator,
                                           std::size_t size = kAnyValueSize);

/// The text between the first occurrence of the key (given with its "=") and the nearer of "\r\n" and "\n".
std::optional<std::string_view> ParseLineValue(std::string_view text, std::string_view key,
                                               std::size_t size = kAnyValueSize);

bool IsResponseOK(std::string_view text);

/// One more than the index after the last occurrence of a prefix such as "table.Alarm[", within 0 to
/// `kMaxTableEntries`.
int PluginCountIndexedEntries(std::string_view text, std::string_view prefix);

/// A reply of key=value lines, split in one pass. It does not own the text, which must outlive it.
///
///     const CKeyValueReply page(text);
///     for (const CKeyValueReply& item : page.Table("items[", 2000))
///         Use(item.Find("startTime", 32), item.Find("flags[0]", 32));
class CKeyValueReply
{
public:
    struct Line
    {
        std::string_view key; ///< Without its "=".
        std::string_view value;
        std::size_t index = 0; ///< Of the table entry that it belongs to.
    };

    CKeyValueReply() = default;

    /// A line ends with "\r\n" or "\n". One without an end may have been cut short and is left out, as is one without
    /// "=".
    explicit CKeyValueReply(std::string_view text);
    explicit CKeyValueReply(const char* text) : CKeyValueReply(std::string_view(text)) {}
    explicit CKeyValueReply(std::string&&) = delete;

    std::span<const Line> Lines() const { return m_lines; }

    /// The value of the first line with exactly this key (given without "="). This walks the lines, so the items of a
    /// long reply are read through `Table`.
    std::optional<std::string_view> Find(std::string_view key, std::size_t size = kAnyValueSize) const;

    /// The same value as `ToInt` reads it.
    std::optional<int> FindInt(std::string_view key, std::size_t size = kAnyValueSize) const;

    /// The lines of a table such as "items[" by index, up to the highest one below `maxEntries`; an index without lines
    /// gives an empty entry. An entry's keys are what follows the index: "items[3].length" becomes "length" of entry 3,
    /// "channels[3]" becomes "", and "table.VideoColor[3][1].Contrast" becomes "[1].Contrast".
    std::vector<CKeyValueReply> Table(std::string_view prefix, int maxEntries = kMaxTableEntries) const;

private:
    /// The entries of a table share one block: an allocation for each would cost more than reading them.
    std::shared_ptr<const std::vector<Line>> m_storage;
    std::span<const Line> m_lines;
};
