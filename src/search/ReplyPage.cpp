#include "search/ReplyPage.h"

#include "runtime/Text.h"
#include "runtime/time/DateTime.h"

#include <algorithm>

namespace
{
constexpr size_t kCountSize = 64;
constexpr size_t kFileValueSize = 32;
constexpr size_t kLogValueSize = 128;

RecordKind ReadKind(const CKeyValueReply& item, std::string_view key)
{
    constexpr std::pair<std::string_view, RecordKind> kWords[] = {
        {"Timing", rkTiming}, {"VideoMotion", rkVideoMotion}, {"AlarmLocal", rkAlarmLocal}, {"VideoLoss", rkVideoLoss},
        {"Card", rkCard},     {"Marked", rkMarked},           {"Restrict", rkRestrict},
    };
    if (const auto value = item.Find(key, kFileValueSize))
        for (const auto& [word, kind] : kWords)
            if (EqualsNoCase(word, *value))
                return kind;
    return rkNone;
}

int64_t ToSeconds(std::string_view time)
{
    return DateToUnixTime(ParseDateTime(time));
}
} // namespace

std::optional<SReplyPage> ParseReplyPage(std::string_view text)
{
    const auto count = ParseLineValue(text, "found=", kCountSize);
    if (!count)
        return std::nullopt;
    const int found = std::max(ToInt(*count), 0);

    // Neither the count nor an index sizes more than the lines that came could fill.
    const CKeyValueReply reply(text);
    const size_t most = std::min(static_cast<size_t>(found), reply.Lines().size());
    return SReplyPage{found, reply.Table("items[", static_cast<int>(most))};
}

std::vector<SFoundFile> ReadFoundFiles(const SReplyPage& page, int askedChannel)
{
    std::vector<SFoundFile> files;
    files.reserve(page.items.size());
    for (const CKeyValueReply& item : page.items)
    {
        const auto start = item.Find("startTime", kFileValueSize);
        const auto end = item.Find("endTime", kFileValueSize);
        if (!start || !end)
            continue;
        files.push_back({
            .channel = item.FindInt("channel", kFileValueSize).value_or(askedChannel),
            .start = ToSeconds(*start),
            .end = ToSeconds(*end),
            .length = std::max<int64_t>(ToInt64(item.Find("length", kFileValueSize).value_or("")), 0),
            .event = ReadKind(item, "events[0]"),
            .flags = {ReadKind(item, "flags[0]"), ReadKind(item, "flags[1]"), ReadKind(item, "flags[2]"),
                      ReadKind(item, "flags[3]")},
        });
    }
    return files;
}

std::vector<SLogEntry> ReadLogEntries(const SReplyPage& page)
{
    std::vector<SLogEntry> entries;
    for (const CKeyValueReply& item : page.items)
    {
        const auto number = item.FindInt("RecNo", kLogValueSize);
        const auto time = item.Find("Time", kLogValueSize);
        if (number && time)
            entries.push_back({ToSeconds(*time), *number, item.Find("Type", kLogValueSize)});
    }
    return entries;
}
