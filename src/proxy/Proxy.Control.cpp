// What the device proxy tells about the user and the recorder through ITamrixControl.

#include "proxy/Proxy.h"

#include "com/Strings.h"
#include "runtime/Log.h"
#include "runtime/Text.h"
#include "runtime/time/DateTime.h"

STDMETHODIMP CoProxy::get_UserIndex(long* index) noexcept
{
    return GetConnected(index, [&] {
        const int value = m_proxyData->GetLoginUpdateData()->userIndex;
        LOG(LOG_OPERATE, "User index=%d.", value);
        return value;
    });
}

STDMETHODIMP CoProxy::get_UserLevel(long* level) noexcept
{
    return GetConnected(level, [&] {
        const int value = m_proxyData->GetLoginUpdateData()->userLevel;
        LOG(LOG_OPERATE, "User level=%d.", value);
        return value;
    });
}

STDMETHODIMP CoProxy::get_UserRights(long* rights) noexcept
{
    return GetConnected(rights, [&] {
        const int value = m_proxyData->GetUserRights();
        LOG(LOG_OPERATE, "User rights=%d.", value);
        return value;
    });
}

STDMETHODIMP CoProxy::get_HddInfo(IUnknown** info) noexcept
{
    return GetConnected(info, []() -> ComPtr<IUnknown> { Throw(E_NOTIMPL); });
}

STDMETHODIMP CoProxy::get_DVRTimeOffset(long* seconds) noexcept
{
    return GetConnected(seconds, [&] {
        const int value = m_proxyData->GetTimeOffset();
        LOG(LOG_OPERATE, "Time offset=%d.", value);
        return value;
    });
}

STDMETHODIMP CoProxy::get_DVRTimeUtc(DATE* time) noexcept
{
    return GetConnected(time, [&] {
        const DATE value = m_connector->GetDeviceTimeUtc();
        LOG(LOG_OPERATE, "Time utc=%s.", FormatDateTime(value, true).c_str());
        return value;
    });
}

STDMETHODIMP CoProxy::GetUserNameAt(short index, BSTR* name) noexcept
{
    return LockedGet(name, [&] { return ToBstr(m_proxyData->GetUserNameAt(index)); });
}

STDMETHODIMP CoProxy::GetCovertCameraStatus(short camera, VARIANT_BOOL* covert) noexcept
{
    return LockedGet(covert, [&] {
        CoVideoInput* input = m_resources.FindVideoInput(camera);
        return input && input->GetCovertState();
    });
}

STDMETHODIMP CoProxy::GetExportURL(DATE start, DATE end, BSTR* url) noexcept
{
    // The page is the recorder's own, which takes the last login's right and credentials also once this proxy has
    // disconnected.
    return LockedGet(url, [&] {
        const auto login = m_proxyData->GetLoginUpdateData();
        if (!login->exportRight)
            Throw(E_NOTIMPL);

        const auto connection = m_proxyData->GetConnectionUpdateData();
        return ToBstr(Format("http://%s:%d/login.html?username=%s&password=%s&export_start=%lld&export_end=%lld",
                             connection->url.host.c_str(), connection->url.port, login->base64UserName.c_str(),
                             login->base64Password.c_str(),
                             static_cast<long long>(connection->timeConverter->DateToDeviceSeconds(start)),
                             static_cast<long long>(connection->timeConverter->DateToDeviceSeconds(end))));
    });
}

STDMETHODIMP CoProxy::GetLobanStatus(VARIANT_BOOL* lowBandwidth) noexcept
{
    // Without the main lock, so that it answers while another thread is connecting.
    return ::Get(lowBandwidth, [&] {
        CScopedLock lock(m_stateLock);
        const CRefPtr<IiConnector> connector = m_connector;
        lock.Unlock();
        return connector && connector->IsLowBandwidth();
    });
}
