// The device proxy's ways to what the recorder has stored: media database, event log and archive writer.

#include "proxy/Proxy.h"

#include "export/ArchiveWriter.h"
#include "runtime/Log.h"

STDMETHODIMP CoProxy::get_MediaDatabase(IMediaDatabase** database)
{
    return GetConnected(database, []() -> ComPtr<IMediaDatabase> { Throw(E_NOTIMPL); });
}

STDMETHODIMP CoProxy::GetEventLogList(DATE, DATE)
{
    return Call([&] {
        RequireConnected();
        return E_NOTIMPL;
    });
}

STDMETHODIMP CoProxy::GetContinuousEventLogList(DATE, DATE)
{
    return Call([&] {
        RequireConnected();
        return E_NOTIMPL;
    });
}

STDMETHODIMP CoProxy::AbortEventLogList()
{
    return S_OK;
}

STDMETHODIMP CoProxy::GetArchiveWriter(IArchiveWriter** writer)
{
    LOG_CALL();
    return GetConnected(writer, [&] {
        // Without a media database the writer still exports; only its size estimations fail.
        ComPtr<IMediaDatabase> database;
        get_MediaDatabase(&database);
        return CoArchiveWriter::Create(Context(), database);
    });
}
