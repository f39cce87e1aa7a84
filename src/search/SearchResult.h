/// What the searches hand to the host. A result never changes; the host reads it on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"

#include "HostKit.h"

/// A stretch of one channel's recordings.
struct STrackSpan
{
    CRefPtr<IiProxyData> proxyData;
    ComPtr<ITime64> start;
    ComPtr<ITime64> end;
    int trackId = 0;
};

template <class Interface>
class TrackSpanResult : public ProxyObject<Dispatch<Interface>>
{
public:
    STDMETHODIMP get_StartTime(ITime64** time) noexcept final
    {
        return this->LockedGet(time, [&] { return m_span.start; });
    }

    STDMETHODIMP get_EndTime(ITime64** time) noexcept final
    {
        return this->LockedGet(time, [&] { return m_span.end; });
    }

    STDMETHODIMP get_TrackID(long* id) noexcept final
    {
        return this->LockedGet(id, [&] { return m_span.trackId; });
    }

protected:
    explicit TrackSpanResult(const STrackSpan& span) : ProxyObject<Dispatch<Interface>>(span.proxyData), m_span(span) {}

private:
    const STrackSpan m_span;
};

struct SSearchResultInfo
{
    STrackSpan span;
    EventTypeEnum eventType = eteUndefined;
    const wchar_t* text = nullptr; ///< a literal, or none
    long algorithmId = 0;
};

class CoSearchResult final : public TrackSpanResult<ISearchResult>
{
public:
    static ComPtr<ISearchResult> Create(const SSearchResultInfo& info);

    explicit CoSearchResult(const SSearchResultInfo& info);

    STDMETHODIMP get_EventType(EventTypeEnum* type) noexcept override;
    STDMETHODIMP get_Text(BSTR* text) noexcept override;
    STDMETHODIMP get_AlgorithmID(long* id) noexcept override;

private:
    const EventTypeEnum m_eventType;
    const wchar_t* const m_text;
    const long m_algorithmId;
};

struct SDataSizeResultInfo
{
    STrackSpan span;
    int64_t kilobytes = 0;
};

class CoDataSizeResult final : public TrackSpanResult<IDataSizeResult>
{
public:
    static ComPtr<IDataSizeResult> Create(const SDataSizeResultInfo& info);

    explicit CoDataSizeResult(const SDataSizeResultInfo& info);

    /// Stops at the largest value that the host's type holds.
    STDMETHODIMP get_DataSize(long* kilobytes) noexcept override;
    STDMETHODIMP get_ResultCode(QuorviHresultEnum* code) noexcept override;

private:
    const int64_t m_kilobytes;
};

class CVcaConfigSearchResult final : public ComObject<Dispatch<IVcaConfigSearchResult>>
{
public:
    CVcaConfigSearchResult(ITime64* start, ITime64* end, IVcaConfigData* configuration);

    STDMETHODIMP get_ConfigStartTime(ITime64** time) noexcept override;
    STDMETHODIMP get_ConfigEndTime(ITime64** time) noexcept override;
    STDMETHODIMP get_Configuration(IVcaConfigData** configuration) noexcept override;

private:
    const ComPtr<ITime64> m_start;
    const ComPtr<ITime64> m_end;
    const ComPtr<IVcaConfigData> m_configuration;
};
