#include "device/connection/Status.h"

#include "device/connection/ConfigReplies.h"
#include "device/connection/JsonRpc.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/json/JsonWriter.h"

namespace
{

constexpr int kDefaultKeepAliveInterval = 30;

constexpr uint32_t WithBits(uint32_t mask, uint32_t bits, bool set)
{
    return set ? mask | bits : mask & ~bits;
}

} // namespace

CRefPtr<IiStatus> CStatus::Create(const SProxyContext& context)
{
    return MakeRef<CStatus>(context);
}

void CStatus::FinalConstruct()
{
    m_context.connector->DVRStatusListeners().AddListener(this);
    m_context.connector->AddListener(this);
    StartThread([this] { WatcherThread(); });
}

void CStatus::FinalRelease()
{
    // First, because removal waits for a keep-alive that is under way.
    m_stop.Set();
    m_context.connector->DVRStatusListeners().RemoveListener(this);
    m_context.connector->RemoveListener(this);
}

void CStatus::FireSystemStatus()
{
    // A listener may drop the last reference, and FinalRelease must not run under the locks taken here.
    if (!TryAddRef())
        return;
    const auto self = CRefPtr<CStatus>::Adopt(this);

    const CScopedLock lock(m_fireLock);
    Notify(&_IiStatusEvents::OnSystemStatusChanged, GetSystemStatus());
}

SSystemStatus CStatus::GetSystemStatus()
{
    SSystemStatus status;
    const CScopedLock lock(m_maskLock);
    for (std::int64_t index = 0; index < std::ssize(status.inputs); ++index)
    {
        status.inputs[index].signal = !(m_masks.videoLoss & MaskOf(index));
        status.inputs[index].motion = m_masks.motion & MaskOf(index);
        status.inputs[index].alarm = m_masks.alarm & MaskOf(index);
    }
    for (std::int64_t index = 0; index < std::ssize(status.relays); ++index)
        status.relays[index] = {(m_masks.relayState & MaskOf(index)) != 0, m_masks.relaysEnabled};
    return status;
}

void CStatus::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    if (state == ecsConnected)
        ++m_connections;
    m_connected = state == ecsConnected;
    (state == ecsPermanentlyDisconnected ? m_stop : m_stateChanged).Set();
}

void CStatus::SetInitialStatus(const Json::JsonValue& config)
{
    const bool relayRight = m_context.proxyData->GetRelayRight();
    const CScopedLock lock(m_maskLock);
    m_masks.alarm = config.Get("alarmlocal").ToUInt();
    m_masks.videoLoss = config.Get("videoloss").ToUInt();
    m_masks.motion = config.Get("videomotion").ToUInt();
    m_masks.relaysEnabled = relayRight;
}

bool CStatus::OnDVRStatusReceived(const SPolledStatus& status)
{
    LOG(LOG_DEBUG, "Respone1=%s,Respone2=%s.", Json::ToText(status.poll).c_str(), Json::ToText(status.config).c_str());
    const bool alive = SendKeepAliveIfDue(status.tick);
    if (NeedUpdateSystemStatus(status))
        FireSystemStatus();
    return alive;
}

bool CStatus::SendKeepAliveIfDue(int tick)
{
    const auto login = m_context.proxyData->GetLoginUpdateData();
    const int interval = login->keepAliveInterval > 0 ? login->keepAliveInterval : kDefaultKeepAliveInterval;
    if (tick % interval != 0)
        return true;

    Json::JsonValue request = MakeRpcRequest("global.keepAlive");
    request["params"]["timeout"] = interval;
    return CallInSession(*m_context.proxyData->GetCommand(), request, login->sessionId, &m_stop) ==
           CommandOutcome::Success;
}

bool CStatus::NeedUpdateSystemStatus(const SPolledStatus& status)
{
    const CScopedLock lock(m_maskLock);
    const SStatusMasks last = m_masks;

    m_masks.relayState = status.poll.Get("alarmout").ToUInt();
    if (m_masks.relayState != last.relayState)
        LOG(LOG_DEBUG, "Test new dwRelayMask=%x.Last dwRelayMask=%x.", m_masks.relayState, last.relayState);

    // An event that came in after the recorder was asked is newer than its answer.
    const uint32_t polled = status.config.Get("alarmlocal").ToUInt();
    for (int index = 0; index < kMaxChannels; ++index)
        if (m_lastAlarmEvent[index] < status.alarmLocalAskedAt)
            m_masks.alarm = WithBits(m_masks.alarm, MaskOf(index), polled & MaskOf(index));
    if (m_masks.alarm != last.alarm)
        LOG(LOG_DEBUG, "Test new dwContactMask=%x.Last dwContactMask=%x.", m_masks.alarm, last.alarm);

    return m_masks.relayState != last.relayState || m_masks.alarm != last.alarm;
}

void CStatus::WatcherThread()
{
    // Connections are counted, so that a loss and return between two wake-ups still renews the event connection.
    unsigned served = 0;
    while (WaitForAny({m_stop.Handle(), m_stateChanged.Handle()}) == 1u)
    {
        const bool connected = m_connected;
        const unsigned connection = m_connections;
        if (!connected || connection != served)
            StopEventThread();
        if (connected && !m_eventThreadRunning)
            RunGuarded([this] { StartEventThread(); });
        served = connection;
    }
    StopEventThread();
}

void CStatus::StartEventThread()
{
    m_stopEventThread.Clear();
    StartThread([this] {
        // After a reconnection this carries the states that the login has read.
        RunGuarded([this] { FireSystemStatus(); });
        do
            RunGuarded([this] { GetStatus(); });
        while (!m_stopEventThread.Wait(g_durations.eventReopenInterval));
        m_eventThreadEnded.Set();
    });
    m_eventThreadRunning = true;
}

void CStatus::StopEventThread()
{
    if (!std::exchange(m_eventThreadRunning, false))
        return;
    m_stopEventThread.Set();
    m_eventThreadEnded.Wait();
}

void CStatus::GetStatus()
{
    const SStreamResult stream = m_context.proxyData->GetCommand()->OpenEventStream(
        "cgi-bin/eventManager.cgi?action=attach&codes=[VideoMotion,VideoLoss,AlarmLocal]",
        {.timeout = {}, .stop = &m_stopEventThread});
    if (stream.Succeeded())
        ReadEvents(*stream.socket);
}

void CStatus::ReadEvents(CMySocket& socket)
{
    CEventRecordReader reader;
    SocketStatus status = SocketStatus::Ok;
    for (; status == SocketStatus::Ok; status = socket.Receive(kForever, &m_stopEventThread))
    {
        reader.Feed(socket.PeekText());
        socket.Consume(socket.Peek().size());
        while (const auto record = reader.Next())
        {
            ApplyEvent(*record);
            FireSystemStatus();
        }
    }
    if (status == SocketStatus::Error)
        LOG(LOG_ERROR, "Select error. Error code=%d.", socket.LastError());
}

void CStatus::ApplyEvent(const SEventRecord& record)
{
    const uint32_t bit = MaskOf(record.index);
    if (bit == 0 || record.action == SEventRecord::Action::Other)
        return;

    const bool started = record.action == SEventRecord::Action::Start;
    const CScopedLock lock(m_maskLock);
    if (record.code == SEventRecord::Code::VideoMotion)
        m_masks.motion = WithBits(m_masks.motion, bit, started);
    else if (record.code == SEventRecord::Code::VideoLoss)
        m_masks.videoLoss = WithBits(m_masks.videoLoss, bit, started);
    else if (record.code == SEventRecord::Code::AlarmLocal)
    {
        m_masks.alarm = WithBits(m_masks.alarm, bit, started);
        m_lastAlarmEvent[record.index] = std::chrono::steady_clock::now();
    }
}
