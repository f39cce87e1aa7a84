// The device proxy's ways to what the recorder has stored: media database, event log and archive writer.

#include "proxy/Proxy.h"

#include "runtime/Log.h"
#include "search/MediaDatabase.h"

STDMETHODIMP CoProxy::get_MediaDatabase(IMediaDatabase** database)
{
    return GetConnected(database, [&] { return CoMediaDatabase::Create(Context()); });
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
    return GetConnected(writer, []() -> ComPtr<IArchiveWriter> { Throw(E_NOTIMPL); });
}
