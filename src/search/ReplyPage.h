/// Reads the pages in which a recorder lists its recorded files and its log. Times are device seconds.
#pragma once

#include "runtime/KeyValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// One reply, split in a single pass. It points into the reply's text.
struct SReplyPage
{
    int found = 0;                     ///< what the recorder says; `items` holds at most so many
    std::vector<CKeyValueReply> items; ///< by index
};

/// Nothing for a reply without a count.
std::optional<SReplyPage> ParseReplyPage(std::string_view text);

/// The words that describe a recorded file, as the bits of its flag word.
enum RecordKind : uint8_t
{
    rkNone = 0,
    rkTiming = 1,
    rkVideoMotion = 2,
    rkAlarmLocal = 4,
    rkVideoLoss = 8,
    rkCard = 16,
    rkMarked = 32,
    rkRestrict = 64
};

struct SFoundFile
{
    int channel = 0;
    int64_t start = 0;
    int64_t end = 0;
    int64_t length = 0; ///< bytes; 0 when the recorder does not say
    RecordKind event = rkNone;
    std::array<RecordKind, 4> flags{};
};

/// The files of a page, without those that lack a start or an end. One that names no channel is of `askedChannel`.
std::vector<SFoundFile> ReadFoundFiles(const SReplyPage& page, int askedChannel);

struct SLogEntry
{
    int64_t time = 0;
    int recordNumber = 0;
    std::optional<std::string_view> type; ///< none when the entry names none
};

/// The entries of a page, without those that lack a number or a time.
std::vector<SLogEntry> ReadLogEntries(const SReplyPage& page);
