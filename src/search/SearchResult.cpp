#include "search/SearchResult.h"

#include <algorithm>
#include <limits>

ComPtr<ISearchResult> CoSearchResult::Create(const SSearchResultInfo& info)
{
    return MakeObject<CoSearchResult>(info);
}

CoSearchResult::CoSearchResult(const SSearchResultInfo& info)
    : TrackSpanResult(info.span), m_eventType(info.eventType), m_text(info.text), m_algorithmId(info.algorithmId)
{
}

STDMETHODIMP CoSearchResult::get_EventType(EventTypeEnum* type) noexcept
{
    return LockedGet(type, [&] { return m_eventType; });
}

STDMETHODIMP CoSearchResult::get_Text(BSTR* text) noexcept
{
    return LockedGet(text, [&] { return SysAllocString(m_text); });
}

STDMETHODIMP CoSearchResult::get_AlgorithmID(long* id) noexcept
{
    return LockedGet(id, [&] { return m_algorithmId; });
}

ComPtr<IDataSizeResult> CoDataSizeResult::Create(const SDataSizeResultInfo& info)
{
    return MakeObject<CoDataSizeResult>(info);
}

CoDataSizeResult::CoDataSizeResult(const SDataSizeResultInfo& info)
    : TrackSpanResult(info.span), m_kilobytes(info.kilobytes)
{
}

STDMETHODIMP CoDataSizeResult::get_DataSize(long* kilobytes) noexcept
{
    return LockedGet(kilobytes, [&] { return std::min<int64_t>(m_kilobytes, std::numeric_limits<long>::max()); });
}

STDMETHODIMP CoDataSizeResult::get_ResultCode(QuorviHresultEnum* code) noexcept
{
    return LockedGet(code, [] { return hrOk; });
}

CVcaConfigSearchResult::CVcaConfigSearchResult(ITime64* start, ITime64* end, IVcaConfigData* configuration)
    : m_start(start), m_end(end), m_configuration(configuration)
{
}

STDMETHODIMP CVcaConfigSearchResult::get_ConfigStartTime(ITime64** time) noexcept
{
    return Get(time, [&] { return m_start; });
}

STDMETHODIMP CVcaConfigSearchResult::get_ConfigEndTime(ITime64** time) noexcept
{
    return Get(time, [&] { return m_end; });
}

STDMETHODIMP CVcaConfigSearchResult::get_Configuration(IVcaConfigData** configuration) noexcept
{
    return Get(configuration, [&] { return m_configuration; });
}
