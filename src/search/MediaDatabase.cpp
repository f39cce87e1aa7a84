#include "search/MediaDatabase.h"

#include "search/SearchDataSize.h"
#include "search/SearchEvent.h"
#include "search/SearchEventLog.h"
#include "search/SearchSmart.h"
#include "search/SearchTimeline.h"
#include "search/SearchTrack.h"
#include "search/SearchVcaConfig.h"
#include "streaming/replay/MediaSession.h"

namespace
{
constexpr DISPID kProgressEvent = 1;

const HookMessage<int, int, QuorviHresultEnum> WM_MEDIADATABASE_PROGRESSEVENT("WM_MEDIADATABASE_PROGRESSEVENT",
                                                                              Backlog::Unlimited);

struct SSearchKind
{
    int type;
    const char* name;
    ComPtr<ISearchSession> (*create)(const SSearchContext&);
};

constexpr SSearchKind kSearchKinds[] = {
    {steTimeline, "Timeline", CoSearchTimeline::Create},
    {steContinuousTimeline, "Timeline", CoSearchTimeline::Create},
    {steEvent, "Event", CoSearchEvent::Create},
    {steTrack, "Track", CoSearchTrack::Create},
    {steVca, "Smart", CoSearchSmart::Create},
    {steVcaConfig, "Vca config", CoSearchVcaConfig::Create},
    {steDataSize, "Datasize", CoSearchDataSize::Create},
    {steEventLog, "Event log", CoSearchEventLog::Create},
    {steContinuousEventLog, "Event log", CoSearchEventLog::Create},
};
} // namespace

ComPtr<IMediaDatabase> CoMediaDatabase::Create(const SProxyContext& context)
{
    return MakeObject<CoMediaDatabase>(context);
}

CoMediaDatabase::CoMediaDatabase(const SProxyContext& context)
    : ProxyObject(context.proxyData), m_context(context), m_engine(CMediaDatabase::Create(context))
{
}

void CoMediaDatabase::FinalConstruct()
{
    AttachThread(GetCurrentThreadId());
    m_engine->AddListener(this);
}

void CoMediaDatabase::FinalRelease()
{
    m_engine->RemoveListener(this);
}

STDMETHODIMP CoMediaDatabase::CreateSearchSession(SearchTypeEnum searchType, ISearchSession** session) noexcept
{
    const int type = searchType;
    return LockedGet(session, [&] {
        if ((type == steDataSize && !m_proxyData->GetExportRight()) ||
            (type == steWithSearchRight && !m_proxyData->GetSearchRight()))
            Throw(E_NOTIMPL);

        const auto* kind = std::ranges::find(kSearchKinds, type, &SSearchKind::type);
        const bool known = kind != std::end(kSearchKinds);
        LOG(LOG_OPERATE, "Create search session, search type:%s", known ? kind->name : "");
        if (!known)
            Throw(E_NOTIMPL);
        if (!m_scheduler)
            m_scheduler = CSearchScheduler::Create(m_context);
        return kind->create({m_context, m_scheduler, type});
    });
}

STDMETHODIMP CoMediaDatabase::GetMediaSession(long trackId, IPlaybackController* controller,
                                              IMediaSession** session) noexcept
{
    return LockedGet(session, [&] {
        if (trackId < 0)
            Throw(E_INVALIDARG);
        if (!controller)
            Throw(E_POINTER);
        return CoMediaSession::Create({m_context, controller, static_cast<int>(trackId)});
    });
}

STDMETHODIMP CoMediaDatabase::EraseTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept
{
    return Queue(RecordingOperation::Erase, trackId, start, end, transactionId);
}

STDMETHODIMP CoMediaDatabase::ProtectTrack(long trackId, ITime64* start, ITime64* end, int, int* transactionId) noexcept
{
    return Queue(RecordingOperation::Protect, trackId, start, end, transactionId);
}

STDMETHODIMP CoMediaDatabase::UnprotectTrack(long trackId, ITime64* start, ITime64* end, int,
                                             int* transactionId) noexcept
{
    return Queue(RecordingOperation::Unprotect, trackId, start, end, transactionId);
}

STDMETHODIMP CoMediaDatabase::RestrictTrack(long trackId, ITime64* start, ITime64* end, int,
                                            int* transactionId) noexcept
{
    return Queue(RecordingOperation::Restrict, trackId, start, end, transactionId);
}

STDMETHODIMP CoMediaDatabase::UnrestrictTrack(long trackId, ITime64* start, ITime64* end, int,
                                              int* transactionId) noexcept
{
    return Queue(RecordingOperation::Unrestrict, trackId, start, end, transactionId);
}

STDMETHODIMP CoMediaDatabase::get_Capabilities(MediaDatabaseCapabilitiesEnum* capabilities) noexcept
{
    return LockedGet(capabilities, [&] {
        const auto login = m_proxyData->GetLoginUpdateData();
        return (login->eraseRight ? mdErase : mdNone) | (login->protectRight ? mdProtect : mdNone) |
               (login->unprotectRight ? mdUnprotect : mdNone) | (login->restrictRight ? mdRestrict : mdNone) |
               (login->unrestrictRight ? mdUnrestrict : mdNone);
    });
}

STDMETHODIMP CoMediaDatabase::PerformAuthentication(ITime64* start, ITime64* end, int* transactionId) noexcept
{
    return start && end && transactionId ? E_UNEXPECTED : E_POINTER;
}

HRESULT CoMediaDatabase::Queue(RecordingOperation operation, long trackId, ITime64* start, ITime64* end,
                               int* transactionId) noexcept
{
    if (trackId < 0 || !start || !end || !transactionId)
        return E_INVALIDARG;
    return LockedCall([&] {
        *transactionId = static_cast<int>(++m_lastTransaction);
        const auto converter = m_proxyData->GetTimeConverter();
        return m_engine->Queue({operation, trackId, UnixTimeToDate(converter->Time64ToDeviceSecondsNoDst(start)),
                                UnixTimeToDate(converter->Time64ToDeviceSecondsNoDst(end)), *transactionId});
    });
}

const SHookMessageMap& CoMediaDatabase::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_MEDIADATABASE_PROGRESSEVENT, &CoMediaDatabase::HookProgress)};
    return map;
}

void CoMediaDatabase::FireProgress(int transaction, int percent, QuorviHresultEnum status)
{
    PostHookMessage(WM_MEDIADATABASE_PROGRESSEVENT, transaction, percent, status);
    LOG(LOG_OPERATE, "Fire Progress - Protect");
}

void CoMediaDatabase::HookProgress(int transaction, int percent, QuorviHresultEnum status)
{
    Fire<_IMediaDatabaseEvents>(kProgressEvent, transaction, percent, status);
}
