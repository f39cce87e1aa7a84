#include "runtime/KeyValue.h"

#include "runtime/Text.h"

#include <algorithm>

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
    for (std::size_t end = text.find('\n'); end != kNotFound; end = text.find('\n'))
    {
        const std::string_view line = WithoutCarriageReturn(text.substr(0, end));
        if (const std::size_t equals = line.find('='); equals != kNotFound)
            m_lines.push_back({line.substr(0, equals), line.substr(equals + 1)});
        text.remove_prefix(end + 1);
    }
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
    // Room for a search item's lines, so that an entry costs one allocation.
    constexpr std::size_t kUsualLinesPerEntry = 12;

    std::vector<CKeyValueReply> entries;
    for (Line line : m_lines)
    {
        const auto index = TakeIndex(line.key, prefix, maxEntries);
        if (!index)
            continue;
        if (*index >= entries.size())
            entries.resize(*index + 1);

        std::vector<Line>& lines = entries[*index].m_lines;
        lines.reserve(kUsualLinesPerEntry);
        lines.push_back(line);
    }
    return entries;
}
