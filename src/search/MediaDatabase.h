/// The host's entry to one recorder's recordings: it makes search sessions, and protects, restricts and erases. The
/// host calls on any thread; `Progress` is fired on the thread that created the object.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "runtime/ThreadHook.h"
#include "search/MediaDatabaseEngine.h"
#include "search/SearchScheduler.h"

#include "TamriNetwork_QRN.h"

class CoMediaDatabase final
    : public ProxyObject<Dispatch<IMediaDatabase>, IMediaDatabase2, EventSource<_IMediaDatabaseEvents>, CThreadHook>,
      private _IiCMediaDatabaseEvents
{
public:
    static ComPtr<IMediaDatabase> Create(const SProxyContext& context);

    explicit CoMediaDatabase(const SProxyContext& context);
    void FinalConstruct() override;

    STDMETHODIMP CreateSearchSession(SearchTypeEnum searchType, ISearchSession** session) noexcept override;
    STDMETHODIMP GetMediaSession(long trackId, IPlaybackController* controller,
                                 IMediaSession** session) noexcept override;
    STDMETHODIMP EraseTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept override;
    STDMETHODIMP ProtectTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept override;
    STDMETHODIMP UnprotectTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept override;
    STDMETHODIMP get_Capabilities(MediaDatabaseCapabilitiesEnum* capabilities) noexcept override;
    STDMETHODIMP PerformAuthentication(ITime64* start, ITime64* end, int* transactionId) noexcept override;
    STDMETHODIMP CancelOperation(int) noexcept override { return E_FAIL; }

    STDMETHODIMP RestrictTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept override;
    STDMETHODIMP UnrestrictTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept override;

private:
    void FinalRelease() override;
    const CLSID& ClassId() const override { return __uuidof(CoMediaDatabase); }
    const SHookMessageMap& GetMessageMap() const override;

    HRESULT Queue(RecordingOperation operation, long trackId, ITime64* start, ITime64* end,
                  int* transactionId) noexcept;
    void FireProgress(int transaction, int percent, QuorviHresultEnum status) override;
    void HookProgress(int transaction, int percent, QuorviHresultEnum status);

    const SProxyContext m_context;
    const CRefPtr<IiCMediaDatabase> m_engine;
    CRefPtr<IiSearchScheduler> m_scheduler;      // under the main lock; made for the first session
    uint32_t m_lastTransaction = GetTickCount(); // under the main lock
};
