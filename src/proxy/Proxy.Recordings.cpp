// The device proxy's ways to what the recorder has stored: media database, event log and archive writer.

#include "proxy/Proxy.h"

#include "export/ArchiveWriter.h"
#include "runtime/Log.h"
#include "search/MediaDatabase.h"

STDMETHODIMP CoProxy::get_MediaDatabase(IMediaDatabase** database) noexcept
{
    return GetConnected(database, [&] { return MediaDatabase(); });
}

ComPtr<IMediaDatabase> CoProxy::MediaDatabase()
{
    if (!m_mediaDatabase)
    {
        // Searches and recording operations reach the recorder through the connector.
        RequireConnected();
        m_mediaDatabase = CoMediaDatabase::Create(Context());
    }
    return m_mediaDatabase;
}

STDMETHODIMP CoProxy::GetEventLogList(DATE start, DATE end) noexcept
{
    return StartEventLogSearch(steEventLog, start, end);
}

STDMETHODIMP CoProxy::GetContinuousEventLogList(DATE start, DATE end) noexcept
{
    return StartEventLogSearch(steContinuousEventLog, start, end);
}

HRESULT CoProxy::StartEventLogSearch(InternalSearchType type, DATE start, DATE end) noexcept
{
    return LockedCall([&] {
        // A database made while connected outlives the connection, and would only find nothing.
        RequireConnected();
        const ComPtr<IMediaDatabase> database = MediaDatabase();
        AbortEventLogSearch();

        ComPtr<ISearchSession> session;
        Check(database->CreateSearchSession(static_cast<SearchTypeEnum>(type), &session));
        auto& worker = WorkerOf<IiSearchEventLogWorker>(session);
        worker.SetTimeRange(start, end);
        worker.AddListener(this);
        m_eventLog = session;
        m_eventLogRunning = true;
        return session->Start(0);
    });
}

STDMETHODIMP CoProxy::AbortEventLogList() noexcept
{
    return LockedCall([&] { AbortEventLogSearch(); });
}

void CoProxy::AbortEventLogSearch()
{
    const ComPtr<ISearchSession> session = std::exchange(m_eventLog, nullptr);
    if (!session)
        return;
    if (m_eventLogRunning)
        session->Stop();
    WorkerOf<IiSearchEventLogWorker>(session).RemoveListener(this);
    // A run stopped before it began, or ending just now, may not have reached us with its end item.
    if (m_eventLogRunning.exchange(false))
        PostEventLogItem({}, true);
}

void CoProxy::OnEventLogItem(const EventLogItemData& item, bool end)
{
    if (!end)
        PostEventLogItem(item, false);
    else if (m_eventLogRunning.exchange(false))
        PostEventLogItem(item, true);
}

STDMETHODIMP CoProxy::GetArchiveWriter(IArchiveWriter** writer) noexcept
{
    LOG_CALL();
    return GetConnected(writer, [&] {
        // Without a media database the writer still exports; only its size estimations fail.
        ComPtr<IMediaDatabase> database;
        get_MediaDatabase(&database);
        return CoArchiveWriter::Create(Context(), database);
    });
}
