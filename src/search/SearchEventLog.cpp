#include "search/SearchEventLog.h"

#include "runtime/Durations.h"
#include "runtime/Text.h"
#include "search/LogTypes.h"

namespace
{
constexpr SSessionTexts MakeTexts(const char* name, const char* start)
{
    return {.file = __FILE__,
            .className = "CoSearchEventLog",
            .name = name,
            .start = start,
            .putStart = "timestamp = %s.",
            .putEnd = "timestamp = %s."};
}

constexpr SSessionTexts kSingleTexts =
    MakeTexts("EventLog", "EventLog search: Start(). This search will be scheduled.");
constexpr SSessionTexts kContinuousTexts =
    MakeTexts("ContinuousEventLog", "ContinuousEventLog search: Start(). This search will be scheduled.");

constexpr SFindProtocol kLogFind{.script = "log.cgi",
                                 .idKey = "token=",
                                 .idParameter = "token",
                                 .pageAction = "doFind",
                                 .pageSize = 100,
                                 .pageNeedsCount = true};

/// How far a pass reaches back, for entries that the recorder writes late.
constexpr int kOverlapSeconds = 30;
} // namespace

ComPtr<ISearchSession> CoSearchEventLog::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchEventLog>(context);
}

CoSearchEventLog::CoSearchEventLog(const SSearchContext& context)
    : CSearchSession(context, context.type == steEventLog ? kSingleTexts : kContinuousTexts)
{
}

STDMETHODIMP CoSearchEventLog::QueryInterface(REFIID iid, void** object) noexcept
{
    return CSearchSession::QueryInterface(iid == IID_IConnectionPointContainer ? IID_NULL : iid, object);
}

bool CoSearchEventLog::Search(const SSearchFilter& filter)
{
    CRecorderFind find = MakeFind(kLogFind);
    find.StopFindFile(0); // one that an earlier client has left open

    SSearchWindow window = filter.window;
    std::set<SEventLogItem> reported;
    while (true)
    {
        std::vector<SEventLogItem> items;
        if (const FindOutcome outcome = ReadLog(find, window, items); outcome != FindOutcome::Done)
            return outcome == FindOutcome::Aborted;
        FireNewItems(items, reported);
        if (m_context.type == steEventLog)
            return true;

        const DATE now = m_context.connector->GetDeviceTimeUtc();
        if (filter.endUtc <= now)
        {
            LOG(LOG_DEBUG, "%s search: Completed successfully", Name());
            return true;
        }
        const Milliseconds interval = g_durations.continuousEventLogInterval;
        LOG(LOG_DEBUG, "%s search: Waiting for next iteration; sleep=%lu seconds...", Name(),
            static_cast<unsigned long>(interval.count() / 1000));
        if (!Pause(interval))
            return true;

        // Never backwards: what lies before the window was not asked for, or has been reported and forgotten.
        window.start =
            std::max<int64_t>(window.start, m_timeConverter->DateToDeviceSecondsNoDst(now) - kOverlapSeconds);
        reported = {items.begin(), items.end()};
    }
}

void CoSearchEventLog::OnCompleted(bool)
{
    FireEventLogItem({}, true);
}

FindOutcome CoSearchEventLog::ReadLog(CRecorderFind& find, const SSearchWindow& window,
                                      std::vector<SEventLogItem>& items)
{
    const SSearchWindow asked = ClampWindow(window);
    const std::string request = Format("cgi-bin/log.cgi?action=startFind&condition.StartTime=%s&condition.EndTime=%s",
                                       FormatFindTime(asked.start).c_str(), FormatFindTime(asked.end).c_str());
    LOG(LOG_DEBUG, "Start search-Search event log:%s.", request.c_str());
    const FindOutcome outcome = find.ReadAll(request, [&](const SReplyPage& page) {
        for (const SLogEntry& entry : ReadLogEntries(page))
        {
            LOG(LOG_DEBUG, "time=%s.", FormatDateTime(UnixTimeToDate(entry.time)).c_str());
            // An entry without a type name is no event at all.
            if (const auto type = entry.type ? MapLogType(*entry.type) : std::nullopt)
                items.push_back({entry.time, entry.recordNumber, *type});
        }
    });
    if (outcome == FindOutcome::NothingOpened)
        find.StopFindFile(0);
    return outcome;
}

void CoSearchEventLog::FireNewItems(const std::vector<SEventLogItem>& items, const std::set<SEventLogItem>& reported)
{
    const int offset = m_proxyData->GetTimeOffset();
    for (const SEventLogItem& item : items)
        if (!IsAborted() && !reported.contains(item))
            FireEventLogItem({UnixTimeToDate(int64_t{item.time} - offset), item.type, item.recordNumber, 0}, false);
}

void CoSearchEventLog::FireEventLogItem(const EventLogItemData& item, bool end)
{
    LOG(LOG_DEBUG, "%s search: logtime=%lf, type=%d, param1=%d, param2=%d, endflag=%s", Name(), item.time, item.type,
        item.parameter1, item.parameter2, end ? "TRUE" : "FALSE");
    Notify(&_IiSearchEventLogEvents::OnEventLogItem, item, end);
}
