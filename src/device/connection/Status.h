/// Keeps one recorder's alarm, motion, video-loss and relay states and reports them to its listeners. The connection
/// thread hands it what login and poll have read, and sends the keep-alive through it; its event thread reads the
/// recorder's event connection; its watcher thread starts and stops the event thread as the connection comes and goes.
#pragma once

#include "device/connection/EventRecord.h"
#include "device/connection/Interfaces.h"

class CStatus final : public IiStatus, private _IiConnectorEvents, private _IiConnectorDVRStatusEvents
{
public:
    /// To be made before the connector connects.
    static CRefPtr<IiStatus> Create(const SProxyContext& context);

    explicit CStatus(SProxyContext context) : m_context(std::move(context)) {}
    void FinalConstruct() override;

    void FireSystemStatus() override;

private:
    /// Bit n stands for channel, input or relay n.
    struct SStatusMasks
    {
        uint32_t videoLoss = 0;
        uint32_t motion = 0;
        uint32_t alarm = 0;
        uint32_t relayState = 0;
        bool relaysEnabled = true;
    };

    void FinalRelease() override;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;
    void SetInitialStatus(const Json::JsonValue& config) override;
    bool OnDVRStatusReceived(const SPolledStatus& status) override;

    bool SendKeepAliveIfDue(int tick);
    bool NeedUpdateSystemStatus(const SPolledStatus& status);
    SSystemStatus GetSystemStatus();

    void WatcherThread();
    void StartEventThread();
    void StopEventThread();
    void GetStatus();
    void ReadEvents(CMySocket& socket);
    void ApplyEvent(const SEventRecord& record);

    const SProxyContext m_context;
    const CEvent m_stop{CEvent::Reset::Manual}; // set for good when the connection or this object ends
    const CEvent m_stateChanged{CEvent::Reset::Auto};
    const CEvent m_stopEventThread{CEvent::Reset::Manual};
    const CEvent m_eventThreadEnded{CEvent::Reset::Auto};
    std::atomic<unsigned> m_connections = 0; // how often the connection has come up
    std::atomic<bool> m_connected = false;
    bool m_eventThreadRunning = false; // the watcher's

    CCriticalSection m_fireLock; // keeps an older record from overtaking a newer one; comes before m_maskLock
    CCriticalSection m_maskLock; // guards all below
    SStatusMasks m_masks;
    std::array<std::chrono::steady_clock::time_point, kMaxChannels> m_lastAlarmEvent;
};
