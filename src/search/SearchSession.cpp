#include "search/SearchSession.h"

#include "runtime/HostTime.h"

#include <array>
#include <cstdio>

namespace
{
constexpr DISPID kProgressEvent = 1;

// The host has asked for each of these, so none is dropped however far behind it is.
const HookMessage<int> WM_SEARCHSESSION_PROGRESS("WM_SEARCHSESSION_PROGRESS", Backlog::Unlimited);

using ResultMessage = HookMessage<DISPID, ComPtr<IDispatch>>;

/// In the order of `ResultEvent`.
const std::array kResultMessages{
    ResultMessage("WM_SEARCHSESSION_RESULTAVAILABLE", Backlog::Unlimited),
    ResultMessage("WM_SEARCHSESSION_TIMELINEAVAILABLE", Backlog::Unlimited),
    ResultMessage("WM_SEARCHSESSION_TRACKAVAILABLE", Backlog::Unlimited),
    ResultMessage("WM_SEARCHSESSION_VCACONFIGAVAILABLE", Backlog::Unlimited),
    ResultMessage("WM_SEARCHSESSION_DATASIZEAVAILABLE", Backlog::Unlimited),
};
} // namespace

template <class Value>
void CSearchSession::Log(LogLevel level, const char* text, Value value, const char* method, int line) const noexcept
{
    if (!text || !IsLogged(level))
        return;
    std::array<char, 80> function{};
    std::snprintf(function.data(), function.size(), "%s::%s", m_texts.className, method);
    WriteLog(level, m_texts.file, function.data(), line, text, value);
}

CSearchSession::CSearchSession(const SSearchContext& context, const SSessionTexts& texts, Selection selection)
    : ProxyObject(context.proxyData), m_context(context), m_timeConverter(m_proxyData->GetTimeConverter()),
      m_texts(texts), m_selection(selection)
{
}

void CSearchSession::FinalConstruct()
{
    AttachThread(m_proxyData->GetOwnerThreadId());
    const DATE now = GetCurrentUtcDate();
    m_start = MakeHostTime(now - 1.0);
    m_end = MakeHostTime(now);
}

STDMETHODIMP CSearchSession::get_Type(SearchTypeEnum* type) noexcept
{
    Log(LOG_OPERATE, m_texts.type, m_context.type);
    return LockedGet(type, [&] { return m_context.type; });
}

STDMETHODIMP CSearchSession::get_StringFilter(BSTR* filter) noexcept
{
    // The recorder has no text to search for, so the filter is always empty.
    return LockedGet(filter, [] { return _bstr_t(); });
}

STDMETHODIMP CSearchSession::get_TimelineGranularity(long* seconds) noexcept
{
    return LockedGet(seconds, [] { return 1; });
}

STDMETHODIMP CSearchSession::put_StartTimeFilter(ITime64* time) noexcept
{
    return PutTime(m_start, time, m_texts.putStart, __func__);
}

STDMETHODIMP CSearchSession::get_StartTimeFilter(ITime64** time) noexcept
{
    return GetTime(m_start, time, m_texts.getStart, __func__);
}

STDMETHODIMP CSearchSession::put_EndTimeFilter(ITime64* time) noexcept
{
    return PutTime(m_end, time, m_texts.putEnd, __func__);
}

STDMETHODIMP CSearchSession::get_EndTimeFilter(ITime64** time) noexcept
{
    return GetTime(m_end, time, m_texts.getEnd, __func__);
}

HRESULT CSearchSession::PutTime(ComPtr<ITime64>& filter, ITime64* time, const char* text, const char* method) noexcept
{
    if (!time)
        return E_POINTER;
    return LockedCall([&] {
        if (text && IsLogged(LOG_DEBUG))
            Log(LOG_DEBUG, text, FormatDateTime(UtcOf(time), true).c_str(), method);
        ComPtr<ITime64> other(time);
        const CScopedLock lock(m_filterLock);
        filter.Swap(other);
    });
}

HRESULT CSearchSession::GetTime(const ComPtr<ITime64>& filter, ITime64** time, const char* text,
                                const char* method) noexcept
{
    // The main lock keeps `PutTime` out.
    return LockedGet(time, [&] {
        if (text && IsLogged(LOG_DEBUG))
            Log(LOG_DEBUG, text, FormatDateTime(UtcOf(filter.Get()), true).c_str(), method);
        return filter;
    });
}

void CSearchSession::SetTimeFilters(DATE start, DATE end)
{
    Check(put_StartTimeFilter(MakeHostTime(start).Get()));
    Check(put_EndTimeFilter(MakeHostTime(end).Get()));
}

STDMETHODIMP CSearchSession::AddIdentifierFilter(long trackId) noexcept
{
    Log(LOG_OPERATE, m_texts.addIdentifier, static_cast<int>(trackId));
    return LockedCall([&] {
        if (trackId < 0 || trackId >= m_proxyData->GetChannelCount())
            Throw(E_INVALIDARG);
        const CScopedLock lock(m_filterLock);
        if (m_selection == Selection::Many || m_channels.empty())
            m_channels.insert(trackId);
    });
}

STDMETHODIMP CSearchSession::ClearIdentifierFilter() noexcept
{
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        m_channels.clear();
    });
}

void CSearchSession::SelectOnly(const SMotionSearchParams& params)
{
    ClearIdentifierFilter();
    AddIdentifierFilter(params.track);
    SetTimeFilters(params.start, params.end);
}

STDMETHODIMP CSearchSession::put_FirstAndLastOnly(VARIANT_BOOL only) noexcept
{
    Log(LOG_OPERATE, m_texts.putFirstAndLast, int{only != VARIANT_FALSE});
    return LockedCall([&] { m_firstAndLast = only != VARIANT_FALSE; });
}

STDMETHODIMP CSearchSession::get_FirstAndLastOnly(VARIANT_BOOL* only) noexcept
{
    Log(LOG_OPERATE, m_texts.getFirstAndLast, int{m_firstAndLast});
    // Hosts are used to 1 here, not to VARIANT_TRUE.
    return LockedGet(only, [&] { return int{m_firstAndLast}; });
}

STDMETHODIMP CSearchSession::get_VcaConfigDataFilter(IVcaConfigData** filter) noexcept
{
    return LockedGet(filter, [] { return ComPtr<IVcaConfigData>(); });
}

STDMETHODIMP CSearchSession::Start(long timeout) noexcept
{
    Log(LOG_OPERATE, m_texts.start, static_cast<int>(timeout));
    return LockedCall([&] {
        const CScopedLock lock(m_runLock);
        if (!m_completed)
            return;
        m_skipped = true;
        m_error = false;
        m_aborted = false;
        m_stopEvent.Clear();
        m_context.scheduler->PostSearchJob(this, timeout);
        m_completed = false;
        Log(LOG_DEBUG, "%s search: Start(). This search will be scheduled.", Name(), "Start");
    });
}

STDMETHODIMP CSearchSession::Stop() noexcept
{
    Log(LOG_OPERATE, m_texts.stop, Name());
    return LockedCall([&] {
        Abort();
        m_context.scheduler->RemoveSearchJob(this);
        Log(LOG_OPERATE, m_texts.removed, Name(), "Stop");
    });
}

STDMETHODIMP CSearchSession::get_IsComplete(VARIANT_BOOL* complete) noexcept
{
    return LockedGet(complete, [&] {
        const auto answer = [&](bool value, const char* text, LogLevel level = LOG_DEBUG) {
            Log(level, text, Name(), "get_IsComplete");
            return value;
        };
        const bool completed = IsCompleted();
        if (m_error)
            return answer(false, "%s search: Failed due to a communication or protocol error with the DVR.", LOG_ERROR);
        if (m_aborted)
            return answer(false, "%s search: Terminated by the user, or aborted due to a timeout.");
        if (!completed)
            return answer(false, "%s search: Not marked completed by the search scheduler.");
        if (m_skipped || m_context.connector->GetConnectionState() != ecsConnected)
            return answer(false, "%s search: Ignored because there is no connection with the DVR.");
        return answer(true, "%s search: Completed successfully.");
    });
}

bool CSearchSession::IsCompleted()
{
    const CScopedLock lock(m_runLock);
    return m_completed;
}

void CSearchSession::DoSearch() noexcept
{
    Log(LOG_OPERATE, m_texts.search, Name());
    m_skipped = false;
    bool succeeded = false;
    RunGuarded([&] { succeeded = Search(TakeFilter()); });
    m_error = !succeeded;
}

void CSearchSession::DoTimeout() noexcept
{
    Log(LOG_OPERATE, m_texts.timeout, Name());
    Abort();
}

void CSearchSession::DoComplete() noexcept
{
    Log(LOG_OPERATE, m_texts.complete, Name());
    const CScopedLock lock(m_runLock);
    if (m_completed) // only the first call of a run counts
        return;
    m_completed = true;
    Log(LOG_OPERATE, m_texts.fireComplete, Name(), "DoComplete");
    RunGuarded([&] { OnCompleted(!m_skipped && !m_error && !m_aborted); });
}

void CSearchSession::OnCompleted(bool)
{
    PostHookMessage(WM_SEARCHSESSION_PROGRESS, 100);
}

void CSearchSession::Abort()
{
    m_aborted = true;
    m_stopEvent.Set();
}

SSearchFilter CSearchSession::TakeFilter()
{
    const int channelCount = std::min(m_proxyData->GetChannelCount(), kMaxChannels);
    SSearchFilter filter;
    filter.firstAndLast = m_firstAndLast;
    {
        const CScopedLock lock(m_filterLock);
        filter.start = m_start;
        filter.end = m_end;
        // The default stays in the filter until the host clears it.
        if (m_channels.empty())
            for (int channel = 0; channel < channelCount; ++channel)
                m_channels.insert(channel);
        filter.channels.assign(m_channels.begin(), m_channels.lower_bound(channelCount));
    }
    filter.startUtc = UtcOf(filter.start.Get());
    filter.endUtc = UtcOf(filter.end.Get());
    filter.window = {m_timeConverter->DateToDeviceSecondsNoDst(filter.startUtc),
                     m_timeConverter->DateToDeviceSecondsNoDst(filter.endUtc)};
    return filter;
}

CRecorderFind CSearchSession::MakeFind(const SFindProtocol& protocol) const
{
    return {m_proxyData->GetCommand(), m_stopEvent, protocol};
}

void CSearchSession::PostProgress(int percent)
{
    // 100 is what tells the host that the run is over.
    if (percent < 100)
        PostHookMessage(WM_SEARCHSESSION_PROGRESS, percent);
}

void CSearchSession::PostResult(ResultEvent event, IDispatch* result)
{
    if (!m_aborted)
        PostResultRegardless(event, result);
}

void CSearchSession::PostResultRegardless(ResultEvent event, IDispatch* result)
{
    const auto index = static_cast<size_t>(event) - static_cast<size_t>(ResultEvent::Result);
    if (!PostHookMessage(kResultMessages.at(index), static_cast<DISPID>(event), result))
        Abort(); // the owning thread has ended, so nobody is left to take results
}

const SHookMessageMap& CSearchSession::GetMessageMap() const
{
    static const SHookMessageMap map = [] {
        SHookMessageMap entries{On(WM_SEARCHSESSION_PROGRESS, &CSearchSession::HookProgress)};
        for (const ResultMessage& message : kResultMessages)
            entries.push_back(On(message, &CSearchSession::HookResult));
        return entries;
    }();
    return map;
}

void CSearchSession::HookProgress(int percent)
{
    LOG_FROM(m_texts.file, __PRETTY_FUNCTION__, LOG_DEBUG, "%s search: progress=%d", Name(), percent);
    Fire<_ISearchSessionEvents>(kProgressEvent, percent, static_cast<ISearchSession*>(this));
}

void CSearchSession::HookResult(DISPID event, const ComPtr<IDispatch>& result)
{
    Fire<_ISearchSessionEvents>(event, m_context.type, result.Get(), static_cast<ISearchSession*>(this));
}
