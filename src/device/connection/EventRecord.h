/// The records of the recorder's event connection: a "Content-Length:" line, an empty line, and a body such as
/// "Code=VideoMotion;action=Start;index=3". One thread uses a reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct SEventRecord
{
    enum class Code
    {
        Other,
        VideoMotion,
        VideoLoss,
        AlarmLocal
    };
    enum class Action
    {
        Other,
        Start,
        Stop
    };

    Code code = Code::Other;
    Action action = Action::Other;
    int index = 0; ///< As the recorder sent it, so of any value.

    bool operator==(const SEventRecord&) const = default;
};

/// Nothing for a text that lacks the code, the action or the index.
std::optional<SEventRecord> ParseEventRecord(std::string_view text);

/// Is fed the connection's bytes in pieces of any size, and yields the well-formed records.
class CEventRecordReader
{
public:
    /// A longer record is dropped.
    static constexpr std::size_t kMaxRecordSize = std::size_t{64} * 1024;

    void Feed(std::string_view bytes);

    /// Nothing when more bytes are needed.
    std::optional<SEventRecord> Next();

private:
    std::optional<std::string_view> NextText();

    std::string m_buffer;
    std::size_t m_position = 0; // what lies before it is done with
};
