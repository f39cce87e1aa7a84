/// What all search sessions share: the host's filters, the course of a run and the way of its progress and results to
/// the host. The host calls on any thread, `Search` runs on a scheduler thread without the main lock, and events are
/// fired on the connection's owning thread.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "runtime/Log.h"
#include "runtime/ThreadHook.h"
#include "search/RecorderFind.h"
#include "search/SearchScheduler.h"

#include "TamriNetwork_QRN.h"

#include <set>

struct SSearchContext : SProxyContext
{
    CRefPtr<IiSearchScheduler> scheduler;
    int type = 0; ///< a `SearchTypeEnum` or an `InternalSearchType`
};

/// What a kind of session calls itself in the log, and its lines there. A null text is not logged.
struct SSessionTexts
{
    const char* file = nullptr;
    const char* className = nullptr;
    const char* name = nullptr;

    // Each of these may take one number.
    const char* type = "Search type=%d.";
    const char* addIdentifier = "Track id=%d.";
    const char* putFirstAndLast = nullptr;
    const char* getFirstAndLast = nullptr;
    const char* start = "Timeout=%d.";

    // Each of these takes a time as text.
    const char* putStart = nullptr;
    const char* getStart = nullptr;
    const char* putEnd = nullptr;
    const char* getEnd = nullptr;

    // Each of these may take the name.
    const char* stop = "%s search: Stop(). This search will be removed.";
    const char* removed = nullptr; ///< once the job has left the scheduler
    const char* search = "";
    const char* timeout = "";
    const char* complete = "";
    const char* fireComplete = nullptr; ///< when a run's completion is announced
};

/// The filters as they stood when a run began.
struct SSearchFilter
{
    ComPtr<ITime64> start;
    ComPtr<ITime64> end;
    DATE startUtc = 0;
    DATE endUtc = 0;
    SSearchWindow window;      ///< the same two times on the recorder's clock
    std::vector<int> channels; ///< ascending; all of them when the host chose none
    bool firstAndLast = false;
};

class CSearchSession : public ProxyObject<Dispatch<ISearchSession>, EventSource<_ISearchSessionEvents>, CThreadHook,
                                          Internal<IiSearchWorker>>
{
public:
    void FinalConstruct() override;

    STDMETHODIMP get_Type(SearchTypeEnum* type) noexcept final;
    STDMETHODIMP put_StringFilter(BSTR) noexcept final { return S_OK; }
    STDMETHODIMP get_StringFilter(BSTR* filter) noexcept final;
    STDMETHODIMP put_TimelineGranularity(long) noexcept override { return S_OK; }
    STDMETHODIMP get_TimelineGranularity(long* seconds) noexcept override;
    STDMETHODIMP put_StartTimeFilter(ITime64* time) noexcept final;
    STDMETHODIMP get_StartTimeFilter(ITime64** time) noexcept final;
    STDMETHODIMP put_EndTimeFilter(ITime64* time) noexcept final;
    STDMETHODIMP get_EndTimeFilter(ITime64** time) noexcept final;
    STDMETHODIMP AddEventFilter(EventTypeEnum) noexcept override { return S_OK; }
    STDMETHODIMP AddIdentifierFilter(long trackId) noexcept override;
    STDMETHODIMP put_FirstAndLastOnly(VARIANT_BOOL only) noexcept override;
    STDMETHODIMP get_FirstAndLastOnly(VARIANT_BOOL* only) noexcept override;
    STDMETHODIMP ClearEventFilter() noexcept override { return S_OK; }
    STDMETHODIMP ClearIdentifierFilter() noexcept final;
    STDMETHODIMP Start(long timeout) noexcept override;
    STDMETHODIMP Stop() noexcept final;
    STDMETHODIMP get_IsComplete(VARIANT_BOOL* complete) noexcept override;
    STDMETHODIMP put_VcaConfigDataFilter(IVcaConfigData*) noexcept override { return S_OK; }
    STDMETHODIMP get_VcaConfigDataFilter(IVcaConfigData** filter) noexcept final;

    void DoSearch() noexcept final;
    void DoTimeout() noexcept final;
    void DoComplete() noexcept final;

protected:
    /// The values are the events' identifiers.
    enum class ResultEvent : DISPID
    {
        Result = 2,
        Timeline,
        Track,
        VcaConfig,
        DataSize
    };

    enum class Selection
    {
        Many,
        FirstOnly ///< Once a channel is chosen, further ones are accepted and ignored.
    };

    CSearchSession(const SSearchContext& context, const SSessionTexts& texts, Selection selection = Selection::Many);

    /// One run. False, or an exception, is the error outcome.
    virtual bool Search(const SSearchFilter& filter) = 0;

    /// Announces the end of a run, under a lock that keeps the next one from starting; so it only posts and notifies.
    virtual void OnCompleted(bool succeeded);

    void PostProgress(int percent);

    /// Dropped once the run is aborted.
    void PostResult(ResultEvent event, IDispatch* result);
    void PostResultRegardless(ResultEvent event, IDispatch* result);

    bool IsAborted() const { return m_aborted; }
    bool IsCompleted();

    /// Waits between two rounds of a search that repeats. False when the run is aborted.
    bool Pause(Milliseconds interval) const { return !m_stopEvent.Wait(interval); }

    CRecorderFind MakeFind(const SFindProtocol& protocol = kFileFind) const;

    void SetTimeFilters(DATE start, DATE end);
    void SelectOnly(const SMotionSearchParams& params);

    const char* Name() const { return m_texts.name; }

    const SSearchContext m_context;
    const CRefPtr<IiTimeConverter> m_timeConverter;

    /// Guards the filters, those of the derived classes too. Nothing is called under it but `AddRef`.
    CCriticalSection m_filterLock;

private:
    const SHookMessageMap& GetMessageMap() const final;
    void HookProgress(int percent);
    void HookResult(DISPID event, const ComPtr<IDispatch>& result);

    HRESULT PutTime(ComPtr<ITime64>& filter, ITime64* time, const char* text, const char* method) noexcept;
    HRESULT GetTime(const ComPtr<ITime64>& filter, ITime64** time, const char* text, const char* method) noexcept;
    SSearchFilter TakeFilter();
    void Abort();

    /// Logs one of the session's texts in the name of its class.
    template <class Value>
    void Log(LogLevel level, const char* text, Value value, const char* method = __builtin_FUNCTION(),
             int line = __builtin_LINE()) const noexcept;

    const SSessionTexts& m_texts;
    const Selection m_selection;

    ComPtr<ITime64> m_start;  // under m_filterLock
    ComPtr<ITime64> m_end;    // under m_filterLock
    std::set<int> m_channels; // under m_filterLock
    std::atomic<bool> m_firstAndLast = false;

    CCriticalSection m_runLock;
    bool m_completed = true;             // under m_runLock
    std::atomic<bool> m_skipped = false; // the run has not reached the recorder
    std::atomic<bool> m_error = false;
    std::atomic<bool> m_aborted = false;
    CEvent m_stopEvent{CEvent::Reset::Manual}; // set while m_aborted is
};
