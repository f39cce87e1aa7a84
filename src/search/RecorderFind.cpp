#include "search/RecorderFind.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace
{
constexpr size_t kIdSize = 128;

/// A recorder says "Error" when nothing matches. A refused login or a broken server says nothing of the recordings.
bool IsAnswer(const SCommandResult& result)
{
    if (!result.Succeeded() || result.httpStatus == 401 || result.httpStatus == 403)
        return false;
    return result.httpStatus < 500 || result.body.starts_with("Error");
}
} // namespace

std::string FormatFindTime(int64_t deviceSeconds)
{
    return FormatDateTimeForUrl(UnixTimeToDate(deviceSeconds));
}

SSearchWindow ClampWindow(const SSearchWindow& window)
{
    auto start = static_cast<uint32_t>(window.start);
    auto end = static_cast<uint32_t>(window.end);
    ClampUnixTimeRange(start, end);
    return {start, end};
}

std::string MakeFileRequest(const char* action, int channel, const SSearchWindow& window)
{
    return Format("cgi-bin/FileFindHelper.cgi?action=%s&condition.channel=%d&condition.startTime=%s"
                  "&condition.endTime=%s&condition.streamType=Main",
                  action, channel + 1, FormatFindTime(window.start).c_str(), FormatFindTime(window.end).c_str());
}

std::string FormatArray(const char* name, std::initializer_list<const char*> words)
{
    std::string text;
    int index = 0;
    for (const char* word : words)
        if (word)
            text += Format("&%s[%d]=%s", name, index++, word);
    return text;
}

FindOutcome CRecorderFind::ReadAll(const std::string& openingRequest, const PageReader& read)
{
    if (m_stop.IsSet())
        return FindOutcome::Aborted;

    // This request is never cut short: only its reply tells which find there is to close.
    const auto reply = Ask(openingRequest, nullptr);
    if (!reply)
        return FailedOrAborted();
    const auto idText = ParseLineValue(*reply, m_protocol.idKey, kIdSize);
    const int id = ToInt(idText.value_or(""));
    if (!idText || (id == 0 && !m_protocol.zeroIdOpens))
        return FindOutcome::NothingOpened;

    FindOutcome outcome = FindOutcome::Failed;
    RunGuarded([&] { outcome = ReadPages(id, read); });
    StopFindFile(id);
    return outcome;
}

FindOutcome CRecorderFind::ReadSinglePage(const std::string& request, const PageReader& read)
{
    const auto reply = m_stop.IsSet() ? std::nullopt : Ask(request, &m_stop);
    if (!reply)
        return FailedOrAborted();
    if (const auto page = ParseReplyPage(*reply); page && page->found > 0)
        read(*page);
    return FindOutcome::Done;
}

void CRecorderFind::StopFindFile(int id) noexcept
{
    RunGuarded([&] {
        Ask(Format("cgi-bin/%s?action=stopFind&%s=%d", m_protocol.script, m_protocol.idParameter, id), nullptr);
    });
    LOG(LOG_DEBUG, "StopFindFile,Id is %d", id);
}

FindOutcome CRecorderFind::ReadPages(int id, const PageReader& read)
{
    const std::string request = Format("cgi-bin/%s?action=%s&%s=%d&count=%d", m_protocol.script, m_protocol.pageAction,
                                       m_protocol.idParameter, id, m_protocol.pageSize);
    while (!m_stop.IsSet())
    {
        const auto reply = Ask(request, &m_stop);
        if (!reply)
            return FailedOrAborted();
        const auto page = ParseReplyPage(*reply);
        if (!page)
            return m_protocol.pageNeedsCount ? FindOutcome::Failed : FindOutcome::Done;
        if (page->found > 0)
            read(*page);
        if (page->found < m_protocol.pageSize || (m_protocol.onlyFullPagesGoOn && page->found != m_protocol.pageSize))
            return FindOutcome::Done;
    }
    return FindOutcome::Aborted;
}

std::optional<std::string> CRecorderFind::Ask(const std::string& request, const CEvent* stop)
{
    SCommandResult result = m_command->ExecuteRequest(request, {.timeout = {}, .stop = stop});
    return IsAnswer(result) ? std::optional(std::move(result.body)) : std::nullopt;
}

FindOutcome CRecorderFind::FailedOrAborted() const
{
    return m_stop.IsSet() ? FindOutcome::Aborted : FindOutcome::Failed;
}
