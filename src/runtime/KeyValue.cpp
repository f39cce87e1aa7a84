#include "runtime/KeyValue.h"

#include "runtime/Text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{

constexpr auto kNotFound = std::string_view::npos;

std::optional<std::string_view> IfItFits(std::string_view value, std::size_t size)
{
    return value.size() < size ? std::optional(value) : std::nullopt;
}

std::string_view WithoutCarriageReturn(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

/// `text.find(wanted)`, eight bytes at a time: the system's C runtime may search byte by byte.
std::size_t FindByte(std::string_view text, char wanted)
{
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kLowBits = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;

    std::size_t position = 0;
    for (std::uint64_t word = 0; position + sizeof word <= text.size(); position += sizeof word)
    {
        std::memcpy(&word, text.data() + position, sizeof word);
        word ^= kLowBits * static_cast<std::uint8_t>(wanted);
        if (const std::uint64_t zeroBytes = (word - kLowBits) & ~word & kHighBits)
            return position + static_cast<std::size_t>(std::countr_zero(zeroBytes)) / 8;
    }
    return text.find(wanted, position);
}

/// Takes a prefix such as "items[", the index, its "]" and a following "." off the front of the key.
std::optional<std::size_t> TakeIndex(std::string_view& key, std::string_view prefix, int maxEntries)
{
    if (!key.starts_with(prefix))
        return std::nullopt;
    key.remove_prefix(prefix.size());

    const auto index = TakeNumber(key);
    if (!index || *index < 0 || *index >= maxEntries || !key.starts_with(']'))
        return std::nullopt;
    key.remove_prefix(key.starts_with("].") ? 2 : 1);
    return static_cast<std::size_t>(*index);
}

} // namespace

std::optional<std::string_view> ParseValue(std::string_view text, std::string_view key, std::string_view terminator,
                                           std::size_t size)
{
    const std::size_t start = text.find(key);
    if (start == kNotFound)
        return std::nullopt;
    text.remove_prefix(start + key.size());

    const std::size_t end = text.find(terminator);
    return end == kNotFound ? std::nullopt : IfItFits(text.substr(0, end), size);
}

std::optional<std::string_view> ParseLineValue(std::string_view text, std::string_view key, std::size_t size)
{
    const auto value = ParseValue(text, key, "\n");
    return value ? IfItFits(WithoutCarriageReturn(*value), size) : std::nullopt;
}

bool IsResponseOK(std::string_view text)
{
    return Contains(text, "OK");
}

int PluginCountIndexedEntries(std::string_view text, std::string_view prefix)
{
    const std::size_t last = text.rfind(prefix);
    if (last == kNotFound)
        return 0;
    return std::clamp(ToInt(text.substr(last + prefix.size())), -1, kMaxTableEntries - 1) + 1;
}

CKeyValueReply::CKeyValueReply(std::string_view text)
{
    constexpr std::size_t kShortLineLength = 24;

    const auto lines = std::make_shared<std::vector<Line>>();
    lines->reserve(text.size() / kShortLineLength);
    for (std::size_t end = FindByte(text, '\n'); end != kNotFound; end = FindByte(text, '\n'))
    {
        const std::string_view line = WithoutCarriageReturn(text.substr(0, end));
        if (const std::size_t equals = FindByte(line, '='); equals != kNotFound)
            lines->push_back({line.substr(0, equals), line.substr(equals + 1)});
        text.remove_prefix(end + 1);
    }
    m_storage = lines;
    m_lines = *lines;
}

std::optional<std::string_view> CKeyValueReply::Find(std::string_view key, std::size_t size) const
{
    const auto line = std::ranges::find(m_lines, key, &Line::key);
    return line == m_lines.end() ? std::nullopt : IfItFits(line->value, size);
}

std::optional<int> CKeyValueReply::FindInt(std::string_view key, std::size_t size) const
{
    const auto value = Find(key, size);
    return value ? std::optional(ToInt(*value)) : std::nullopt;
}

std::vector<CKeyValueReply> CKeyValueReply::Table(std::string_view prefix, int maxEntries) const
{
    const auto lines = std::make_shared<std::vector<Line>>();
    lines->reserve(m_lines.size());
    for (Line line : m_lines)
    {
        if (const auto index = TakeIndex(line.key, prefix, maxEntries))
            lines->push_back({line.key, line.value, *index});
    }
    if (!std::ranges::is_sorted(*lines, {}, &Line::index))
        std::ranges::stable_sort(*lines, {}, &Line::index);

    std::vector<CKeyValueReply> entries(lines->empty() ? 0 : lines->back().index + 1);
    for (auto first = lines->begin(); first != lines->end();)
    {
        const auto last =
            std::find_if(first, lines->end(), [&](const Line& line) { return line.index != first->index; });
        entries[first->index].m_storage = lines;
        entries[first->index].m_lines = {first, last};
        first = last;
    }
    return entries;
}
