/*
 * Cuts a byte stream into event records and parses them. Feed appends bytes, and Next should then
 * be called until it yields nothing, since one piece may complete several records. m_position
 * marks how far the buffer is done with; an incomplete record stays behind it and is examined
 * again after the next Feed.
 */
#include "device/connection/EventRecord.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"

#include <algorithm>

namespace
{

constexpr std::string_view kLengthKey = "Content-Length:";
constexpr std::size_t kMaxLengthText = 32;

/// The "\n\r\n" between the length line's "\r" and the body.
constexpr std::size_t kGapSize = 3;

constexpr std::size_t kWordSize = 33;
constexpr std::size_t kIndexSize = 9;

SEventRecord::Code ToCode(std::string_view text)
{
    using enum SEventRecord::Code;
    if (EqualsNoCase(text, "VideoMotion"))
        return VideoMotion;
    if (EqualsNoCase(text, "VideoLoss"))
        return VideoLoss;
    return EqualsNoCase(text, "AlarmLocal") ? AlarmLocal : Other;
}

SEventRecord::Action ToAction(std::string_view text)
{
    using enum SEventRecord::Action;
    if (EqualsNoCase(text, "Start"))
        return Start;
    return EqualsNoCase(text, "Stop") ? Stop : Other;
}

} // namespace

std::optional<SEventRecord> ParseEventRecord(std::string_view text)
{
    const auto code = ParseValue(text, "Code=", ";", kWordSize);
    const auto action = ParseValue(text, "action=", ";", kWordSize);
    auto indexText = ParseValue(text, "index=", "\r", kIndexSize);
    const auto index = indexText ? TakeNumber(*indexText) : std::nullopt;
    if (!code || !action || !index)
        return std::nullopt;
    return SEventRecord{ToCode(*code), ToAction(*action), static_cast<int>(*index)};
}

void CEventRecordReader::Feed(std::string_view bytes)
{
    // This invalidates the views that NextText returned, so Next parses each one before it
    // returns.
    m_buffer.erase(0, m_position);
    m_position = 0;
    m_buffer.append(bytes);
}

std::optional<SEventRecord> CEventRecordReader::Next()
{
    // A text that does not parse is skipped, and the search continues with the next one.
    while (const auto text = NextText())
        if (const auto record = ParseEventRecord(*text))
            return record;
    return std::nullopt;
}

std::optional<std::string_view> CEventRecordReader::NextText()
{
    const std::string_view buffer = m_buffer;
    for (std::size_t key = 0; (key = buffer.find(kLengthKey, m_position)) != std::string_view::npos;)
    {
        m_position = key;
        const std::size_t value = key + kLengthKey.size();
        const std::string_view line = buffer.substr(value, kMaxLengthText);
        const std::size_t lineEnd = line.find('\r');
        // The number may still be cut off, so m_position stays on the key.
        if (lineEnd == std::string_view::npos && line.size() < kMaxLengthText)
            return std::nullopt;

        // An absurd length is not trusted to skip by: the search for the next record goes on from here.
        const std::int64_t length = lineEnd == std::string_view::npos ? 0 : ToInt64(line.substr(0, lineEnd));
        if (length <= 0 || length > std::int64_t{kMaxRecordSize})
        {
            m_position = value;
            continue;
        }

        // For "Content-Length:37" lineEnd is 2, start lies just after the "\r", and size is 3 + 37
        // = 40.
        const std::size_t start = value + lineEnd + 1;
        const std::size_t size = kGapSize + static_cast<std::size_t>(length);
        if (buffer.size() - start < size)
            return std::nullopt;
        m_position = start + size;
        return buffer.substr(start, size);
    }

    // The last bytes may be the beginning of a key.
    m_position = std::max(m_position, buffer.size() - std::min(buffer.size(), kLengthKey.size() - 1));
    return std::nullopt;
}
