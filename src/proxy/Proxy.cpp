#include "proxy/Proxy.h"

#include "com/Strings.h"
#include "device/connection/AsyncCommand.h"
#include "device/connection/Connector.h"
#include "device/connection/Status.h"
#include "runtime/Log.h"

CoProxy::CoProxy() : ProxyObject(CProxyData::Create(GetCurrentThreadId())) {}

void CoProxy::FinalConstruct()
{
    LOG(LOG_DEBUG, "%s", "");
    AttachThread(m_proxyData->GetOwnerThreadId());
}

void CoProxy::FinalRelease()
{
    StopListening();
    if (m_eventLog)
        m_eventLog->Stop(); // nobody is left to read the log
    m_proxyData->ReleaseCollections();
}

void CoProxy::SetEnablePing(bool enable)
{
    LOG_CALL();
    const CScopedLock lock(m_proxyData->GetLock());
    m_pingEnabled = enable;
}

STDMETHODIMP CoProxy::Connect(BSTR url, long timeout, ConnectResultEnum* result, IDeviceProxy** proxy) noexcept
{
    LOG(LOG_OPERATE, "Client connect the device. Timeout=%ld.", timeout);
    if (!result || !proxy)
        return E_POINTER;
    *result = creUndefined;
    *proxy = nullptr;

    return LockedCall([&] {
        if (m_state != State::Idle)
            return E_UNEXPECTED;
        m_state = State::Connected;

        const HRESULT outcome = LockedCall([&] { *result = RunConnect(ToUtf8(url), Milliseconds(timeout)); });
        if (*result == creInitialized || *result == creConnectionLost)
            HandOut(proxy, ComPtr<IDeviceProxy>(this));
        else
            Disconnect();
        return outcome;
    });
}

ConnectResultEnum CoProxy::RunConnect(std::string url, Milliseconds timeout)
{
    ExchangeConnector(CConnector::Create(m_proxyData, m_pingEnabled));
    m_connector->AddListener(this);
    const auto timeConverter = CTimeConverter::Create();
    const auto command = CCommand::Create();
    m_mailbox = CAsyncCommand::Create(Context());
    m_status = CStatus::Create(Context());
    m_status->AddListener(this);

    m_connector->Connect({std::move(url), timeout, m_status, timeConverter, command, m_mailbox, &m_resources});

    // Taken in one step, so that a change just after the connect is either in the result or in an event.
    const CScopedLock lock(m_stateLock);
    m_connectRunning = false;
    return m_lastResult;
}

STDMETHODIMP CoProxy::Disconnect() noexcept
{
    LOG(LOG_OPERATE, "Client disconnect the device.");
    LockedCall([&] {
        if (m_state != State::Connected)
            return;
        m_state = State::Disconnected;

        StopListening();
        if (const auto connector = ExchangeConnector(nullptr))
            connector->Disconnect();
        OnConnectionStateChanged(ecsPermanentlyDisconnected, eceOk);
        AbortEventLogList();
        m_status = nullptr;
        m_mailbox = nullptr;
    });
    return S_OK;
}

void CoProxy::StopListening()
{
    if (m_connector)
        m_connector->RemoveListener(this);
    if (m_status)
        m_status->RemoveListener(this);
    if (m_eventLog)
        WorkerOf<IiSearchEventLogWorker>(m_eventLog).RemoveListener(this);
}

CRefPtr<IiConnector> CoProxy::ExchangeConnector(CRefPtr<IiConnector> connector)
{
    const CScopedLock lock(m_stateLock);
    return std::exchange(m_connector, std::move(connector));
}

void CoProxy::RequireConnected() const
{
    if (m_state != State::Connected)
        Throw(E_UNEXPECTED);
}

STDMETHODIMP CoProxy::GetInterface(BSTR interfaceId, IUnknown** result) noexcept
{
    return LockedGet(result, [&] {
        IID iid{};
        ComPtr<IUnknown> object;
        if (!interfaceId || FAILED(CLSIDFromString(interfaceId, &iid)) ||
            FAILED(QueryInterface(iid, reinterpret_cast<void**>(object.GetAddressOf()))))
            Throw(E_FAIL);
        return object;
    });
}

STDMETHODIMP CoProxy::get_Info(IDeviceInfo** info) noexcept
{
    return LockedGet(info, [&] { return m_proxyData->GetDeviceInfo(); });
}

STDMETHODIMP CoProxy::get_ConnectionState(ConnectResultEnum* state) noexcept
{
    return LockedGet(state, [&] {
        const CScopedLock lock(m_stateLock);
        return m_lastResult;
    });
}

STDMETHODIMP CoProxy::put_DefaultTimeout(long timeout) noexcept
{
    LOG(LOG_OPERATE, "Timeout=%ld.", timeout);
    return timeout < 0 ? E_INVALIDARG : E_NOTIMPL;
}

STDMETHODIMP CoProxy::get_VideoInputs(IVideoInputs** inputs) noexcept
{
    return GetConnected(inputs, [&] { return m_proxyData->GetCollections().videoInputs; });
}

STDMETHODIMP CoProxy::get_AudioInputs(IAudioInputs** inputs) noexcept
{
    return GetConnected(inputs, [&] { return m_proxyData->GetCollections().audioInputs; });
}

STDMETHODIMP CoProxy::get_Relays(IRelays** relays) noexcept
{
    return GetConnected(relays, [&] { return m_proxyData->GetCollections().relays; });
}

STDMETHODIMP CoProxy::get_AlarmInputs(IAlarmInputs** inputs) noexcept
{
    return GetConnected(inputs, [&] { return m_proxyData->GetCollections().alarmInputs; });
}

STDMETHODIMP CoProxy::get_AudioOutputs(IAudioOutputs** outputs) noexcept
{
    return GetConnected(outputs, [&] { return m_proxyData->GetCollections().audioOutputs; });
}

STDMETHODIMP CoProxy::get_VideoOutputs(IVideoOutputs** outputs) noexcept
{
    return GetConnected(outputs, [&] { return m_proxyData->GetCollections().videoOutputs; });
}

STDMETHODIMP CoProxy::get_AlarmState(AlarmStateEnum* state) noexcept
{
    return GetConnected(state, [&] { return AlarmState(); });
}
