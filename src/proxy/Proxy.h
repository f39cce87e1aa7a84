/// The host's handle on one recorder, good for one connection. The host calls on any thread; the connector, the
/// status listener and the event-log search report on theirs; events are fired on the thread that created the proxy.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "device/connection/Interfaces.h"
#include "proxy/ResourceFactory.h"
#include "runtime/ThreadHook.h"
#include "search/Interfaces.h"

#include "TamriNetwork_QRN.h"

#include <atomic>
#include <optional>

class CoProxy final : public ProxyObject<IOpenDeviceConnect, IDeviceProxy, Dispatch<ITamrixControl>,
                                         EventSource<_IDeviceProxyEvents, _ITamrixEvents, IPropertyNotifySink>,
                                         CThreadHook, _IiConnectorEvents, _IiStatusEvents, _IiSearchEventLogEvents>
{
public:
    CoProxy();
    void FinalConstruct() override;

    // IOpenDeviceConnect
    STDMETHODIMP Connect(BSTR url, long timeout, ConnectResultEnum* result, IDeviceProxy** proxy) noexcept override;

    // IDeviceProxy
    STDMETHODIMP GetInterface(BSTR interfaceId, IUnknown** result) noexcept override;
    STDMETHODIMP Disconnect() noexcept override;
    STDMETHODIMP get_Info(IDeviceInfo** info) noexcept override;
    STDMETHODIMP get_ConnectionState(ConnectResultEnum* state) noexcept override;
    STDMETHODIMP put_DefaultTimeout(long timeout) noexcept override;
    STDMETHODIMP get_MediaDatabase(IMediaDatabase** database) noexcept override;
    STDMETHODIMP get_VideoInputs(IVideoInputs** inputs) noexcept override;
    STDMETHODIMP get_AudioInputs(IAudioInputs** inputs) noexcept override;
    STDMETHODIMP get_Relays(IRelays** relays) noexcept override;
    STDMETHODIMP get_AlarmInputs(IAlarmInputs** inputs) noexcept override;
    STDMETHODIMP get_AudioOutputs(IAudioOutputs** outputs) noexcept override;
    STDMETHODIMP get_VideoOutputs(IVideoOutputs** outputs) noexcept override;
    STDMETHODIMP get_CommandProcessor(IUnknown** processor) noexcept override { return NotImplemented(processor); }
    STDMETHODIMP get_AlarmState(AlarmStateEnum* state) noexcept override;
    STDMETHODIMP AcknowledgeAlarm() noexcept override { return E_NOTIMPL; }

    // ITamrixControl
    STDMETHODIMP get_UserIndex(long* index) noexcept override;
    STDMETHODIMP get_UserLevel(long* level) noexcept override;
    STDMETHODIMP get_UserRights(long* rights) noexcept override;
    STDMETHODIMP get_HddInfo(IUnknown** info) noexcept override;
    STDMETHODIMP get_DVRTimeOffset(long* seconds) noexcept override;
    STDMETHODIMP get_DVRTimeUtc(DATE* time) noexcept override;
    STDMETHODIMP GetUserNameAt(short index, BSTR* name) noexcept override;
    STDMETHODIMP GetCovertCameraStatus(short camera, VARIANT_BOOL* covert) noexcept override;
    STDMETHODIMP GetEventLogList(DATE start, DATE end) noexcept override;
    STDMETHODIMP GetContinuousEventLogList(DATE start, DATE end) noexcept override;
    STDMETHODIMP AbortEventLogList() noexcept override;
    STDMETHODIMP GetExportURL(DATE start, DATE end, BSTR* url) noexcept override;
    STDMETHODIMP GetArchiveWriter(IArchiveWriter** writer) noexcept override;
    STDMETHODIMP GetLobanStatus(VARIANT_BOOL* lowBandwidth) noexcept override;

    /// Has the next `Connect` ping the recorder before it logs in.
    void SetEnablePing(bool enable);

    /// Hands an entry of the recorder's log to the host; with `last` set, only the end of the list.
    void PostEventLogItem(const EventLogItemData& item, bool last);

private:
    enum class State
    {
        Idle,
        Connected, ///< Also while the connector is trying to get a lost recorder back.
        Disconnected
    };

    void FinalRelease() override;
    const CLSID& ClassId() const override { return __uuidof(CoProxy); }

    /// A getter that needs a connection.
    template <class Out, class Read>
    HRESULT GetConnected(Out* out, Read&& read) noexcept
    {
        return LockedGet(out, [&] {
            RequireConnected();
            return read();
        });
    }

    void RequireConnected() const;
    SProxyContext Context() const { return {m_proxyData, m_connector}; }

    // Proxy.Recordings.cpp
    /// Made on first use; it needs a connection to be made.
    ComPtr<IMediaDatabase> MediaDatabase();
    HRESULT StartEventLogSearch(InternalSearchType type, DATE start, DATE end) noexcept;
    void AbortEventLogSearch();
    void OnEventLogItem(const EventLogItemData& item, bool end) override;
    ConnectResultEnum RunConnect(std::string url, Milliseconds timeout);
    void StopListening();
    CRefPtr<IiConnector> ExchangeConnector(CRefPtr<IiConnector> connector);

    // Proxy.Events.cpp
    ConnectResultEnum CalcConnectionState(ConnectorState state, eCeResult result) const;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;
    void OnSystemStatusChanged(const SSystemStatus& status) override;
    bool PostDeviceEvent(long item, bool value, const char* text);
    AlarmStateEnum AlarmState();

    const SHookMessageMap& GetMessageMap() const override;
    IDispatch* EventSourceObject() { return static_cast<ITamrixControl*>(this); }
    void HookConnectionStateChanged(ConnectResultEnum state);
    void HookAlarmStateChanged(AlarmStateEnum state);
    void HookDeviceEventReceived(const ComPtr<IEvent>& event);
    void HookConfigurationChanged(ConfigurationActionEnum action);
    void HookEventLogItem(const EventLogItemData& item, bool last);

    std::atomic<State> m_state = State::Idle; // written under the main lock

    // Under the main lock.
    bool m_pingEnabled = false;
    CResourceFactory m_resources;
    CRefPtr<IiStatus> m_status;
    CRefPtr<IiAsyncCommand> m_mailbox;
    ComPtr<IMediaDatabase> m_mediaDatabase;
    ComPtr<ISearchSession> m_eventLog;

    /// Set while the held event-log search owes the host its end item; whoever clears it sends that item.
    std::atomic<bool> m_eventLogRunning = false;

    CCriticalSection m_stateLock;                  // the listeners take it, so nothing is called under it
    CRefPtr<IiConnector> m_connector;              // written under both locks, read under either
    ConnectResultEnum m_lastResult = creUndefined; // under m_stateLock
    bool m_connectRunning = true;                  // under m_stateLock
    std::optional<SDeviceHealth> m_health;         // under m_stateLock; none before the first status record
};
