#include "search/SearchEvent.h"

#include "runtime/HostTime.h"
#include "runtime/Text.h"
#include "search/SearchResult.h"

namespace
{
constexpr const char* kTimeText = "start time=%s.";
constexpr SSessionTexts kTexts{
    .file = __FILE__,
    .className = "CoSearchEvent",
    .name = "Event",
    .putFirstAndLast = "Value=%d.",
    .getFirstAndLast = "Value=%d.",
    .start = "Event search: Start(). This search will be scheduled.Timeout=%d.",
    .putStart = kTimeText,
    .getStart = kTimeText,
    .putEnd = kTimeText,
    .getEnd = kTimeText,
    .removed = "%s search: Stop(). This search will be removed, RemoveSearchJob.",
    .timeout = "Search event - Timeout.",
    .complete = "Search Event - DoComplete.",
    .fireComplete = "Fire complete.",
};

const char* WordFor(uint32_t types, EventTypeEnum type, const char* word)
{
    return types & EventTypeBit(type) ? word : nullptr;
}

std::string MakeFindConditions(uint32_t types)
{
    const char* motion = WordFor(types, eteMotion, "VideoMotion");
    const char* contact = WordFor(types, eteContact, "AlarmLocal");
    return FormatArray("condition.flags",
                       {"Timing", WordFor(types, eteProtected, "Marked"), WordFor(types, eteRestricted, "Restrict"),
                        motion || contact ? "Event" : nullptr}) +
           FormatArray("condition.events", {motion, contact, WordFor(types, eteVideoLoss, "VideoLoss")}) +
           "&combineMode.granularity=0" +
           FormatArray("combineMode.types", {"AlarmLocal", "VideoMotion", "VideoLoss", "Timing"});
}

std::string MakeBoundConditions(uint32_t types)
{
    if (types & EventTypeBit(eteVideoRecorded))
        return FormatArray("condition.flags", {"Timing"}) +
               FormatArray("condition.events", {"VideoMotion", "AlarmLocal"});
    return FormatArray("condition.flags",
                       {WordFor(types, eteProtected, "Marked"), WordFor(types, eteRestricted, "Restrict")}) +
           FormatArray("condition.events",
                       {WordFor(types, eteMotion, "VideoMotion"), WordFor(types, eteContact, "AlarmLocal")});
}

SSearchWindow UtcWindowOf(const SSearchFilter& filter)
{
    return {DateToUnixTime(filter.startUtc), DateToUnixTime(filter.endUtc)};
}
} // namespace

ComPtr<ISearchSession> CoSearchEvent::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchEvent>(context);
}

CoSearchEvent::CoSearchEvent(const SSearchContext& context) : CSearchSession(context, kTexts) {}

STDMETHODIMP CoSearchEvent::AddEventFilter(EventTypeEnum type) noexcept
{
    LOG(LOG_OPERATE, "Event type=%d.", type);
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        if (type != eteNone)
            m_eventTypes |= EventTypeBit(type);
    });
}

STDMETHODIMP CoSearchEvent::ClearEventFilter() noexcept
{
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        m_eventTypes = 0;
    });
}

STDMETHODIMP CoSearchEvent::Start(long timeout) noexcept
{
    // Only a finished session takes a new run; the main lock keeps other starts out in between.
    return LockedCall([&] {
        const bool posting = IsCompleted();
        const HRESULT result = CSearchSession::Start(timeout);
        if (posting && IsLogged(LOG_OPERATE))
        {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            LOG(LOG_OPERATE, "Search event time is %s , time out is %ld, PostSearchJob.",
                Format("%d-%d-%d %d:%d:%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond)
                    .c_str(),
                static_cast<long>(timeout));
        }
        return result;
    });
}

bool CoSearchEvent::Search(const SSearchFilter& filter)
{
    CScopedLock lock(m_filterLock);
    if (m_eventTypes == 0)
        m_eventTypes = kAllEventTypes;
    const uint32_t types = m_eventTypes;
    lock.Unlock();

    CHostFactory times(__uuidof(HostTime64));
    const auto post = [&](const SEventSpan& span) {
        const STrackSpan found{m_proxyData, MakeHostTime(times, UnixTimeToDate(span.start)),
                               MakeHostTime(times, UnixTimeToDate(span.end)), span.channel};
        PostResult(ResultEvent::Result, CoSearchResult::Create({found, span.type, L""}).Get());
    };
    std::unique_ptr<CSpanCollector> collector;
    if (filter.firstAndLast)
        collector = std::make_unique<CFirstAndLastSpans>(types, post);
    else
        collector = std::make_unique<CEverySpan>(types, post);

    const bool succeeded = DVRFastFileSearch(filter, types, *collector);
    collector->Finish();
    if (succeeded)
        PostProgress(99);
    return succeeded;
}

bool CoSearchEvent::DVRFastFileSearch(const SSearchFilter& filter, uint32_t types, CSpanCollector& collector)
{
    const SSearchWindow utc = UtcWindowOf(filter);
    const int channelCount = std::max(m_proxyData->GetChannelCount(), 1);
    bool succeeded = true;
    int channelsFound = 0;
    for (const int channel : filter.channels)
    {
        bool found = false;
        const FindOutcome outcome = ReadChannel(filter, types, channel, [&](const SReplyPage& page) {
            found = true;
            for (const SFoundFile& file : ReadFoundFiles(page, channel))
                if (const auto span = ClampRecordToFilter(file, utc))
                    collector.Add(file, *span);
        });
        if (outcome == FindOutcome::Aborted)
            break;
        if (outcome == FindOutcome::Failed)
            succeeded = false;
        if (found)
            PostProgress(100 * ++channelsFound / channelCount);
    }
    return succeeded;
}

FindOutcome CoSearchEvent::ReadChannel(const SSearchFilter& filter, uint32_t types, int channel,
                                       const CRecorderFind::PageReader& read)
{
    // Unlike a find, getBoundFile is given its window in UTC.
    SSearchWindow window = filter.firstAndLast ? UtcWindowOf(filter) : filter.window;
    --window.start;
    const std::string request =
        MakeFileRequest(filter.firstAndLast ? "getBoundFile" : "startFind", channel, ClampWindow(window));
    LOG(LOG_DEBUG, "Start search-Search event:%s.", request.c_str());

    if (filter.firstAndLast)
        return MakeFind().ReadSinglePage(request + MakeBoundConditions(types), read);
    return MakeFind().ReadAll(request + MakeFindConditions(types), read);
}

std::optional<SEventSpan> CoSearchEvent::ClampRecordToFilter(const SFoundFile& file, const SSearchWindow& utc) const
{
    const auto toUtc = [&](int64_t seconds) -> int64_t {
        return DateToUnixTime(m_timeConverter->DeviceSecondsToDateNoDst(seconds));
    };
    const SEventSpan span{std::max(toUtc(file.start), utc.start), std::min(toUtc(file.end), utc.end), file.channel};
    if (span.start > span.end || file.channel < 0 || file.channel >= kMaxChannels)
        return std::nullopt;
    return span;
}
