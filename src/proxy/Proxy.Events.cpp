// From the worker threads' reports to the host's events on the owning thread.

#include "proxy/Proxy.h"

#include "proxy/Event.h"
#include "runtime/Log.h"

namespace
{
const HookMessage<ConnectResultEnum> WM_DEVICEPROXY_CONNECTIONSTATECHANGED("WM_DEVICEPROXY_CONNECTIONSTATECHANGED");
const HookMessage<AlarmStateEnum> WM_DEVICEPROXY_ALARMSTATECHANGED("WM_DEVICEPROXY_ALARMSTATECHANGED");
const HookMessage<ComPtr<IEvent>> WM_DEVICEPROXY_DEVICEEVENTRECEIVED("WM_DEVICEPROXY_DEVICEEVENTRECEIVED");
const HookMessage<ConfigurationActionEnum> WM_DEVICEPROXY_CONFIGURATIONCHANGED("WM_DEVICEPROXY_CONFIGURATIONCHANGED");
const HookMessage<EventLogItemData, bool> WM_TAMRIDIRECT_EVENTLOGITEM("WM_TAMRIDIRECT_EVENTLOGITEM",
                                                                      Backlog::Unlimited);

constexpr DISPID kConnectionStateChanged = 1;
constexpr DISPID kDeviceEventReceived = 2;
constexpr DISPID kConfigurationChanged = 3;
constexpr DISPID kAlarmStateChanged = 4;
constexpr DISPID kEventLogItem = 1;

struct SHealthItem
{
    bool SDeviceHealth::*flag;
    long number;
    const char* setText;
    const char* clearText;
};

constexpr SHealthItem kHealthItems[] = {
    {&SDeviceHealth::fanFailure, 2, "Fan failure!", "Fan OK"},
    {&SDeviceHealth::temperatureFailure, 3, "Temperature failure!", "Temperature OK"},
    {&SDeviceHealth::diskFailure, 4, "Harddisk failure!", "Harddisk OK"},
    {&SDeviceHealth::diskFull, 5, "Harddisk full!", "Harddisk not full"},
    {&SDeviceHealth::unacknowledgedAlarm, 6, "Device has an unacknowledged alarm", "Device is not in alarm"},
    {&SDeviceHealth::incompatibility, 0,
     "Device has an incompatibility. Application may not work as expected. Check Quorvi logfile!",
     "Device compatibility OK"},
};

constexpr AlarmStateEnum AlarmStateOf(bool unacknowledgedAlarm)
{
    return unacknowledgedAlarm ? aseUnacknowledgedAlarm : aseNoAlarm;
}
} // namespace

ConnectResultEnum CoProxy::CalcConnectionState(ConnectorState state, eCeResult result) const
{
    switch (m_state)
    {
    case State::Idle: return creUndefined;
    case State::Disconnected: return creConnectionTerminated;
    default: return PluginCalcQMVConnectResult(state, result);
    }
}

void CoProxy::OnConnectionStateChanged(ConnectorState state, eCeResult result)
{
    LOG_CALL();
    const ConnectResultEnum current = CalcConnectionState(state, result);

    CScopedLock lock(m_stateLock);
    const bool announce = std::exchange(m_lastResult, current) != current && !m_connectRunning;
    lock.Unlock();

    if (announce)
        PostHookMessage(WM_DEVICEPROXY_CONNECTIONSTATECHANGED, current);
}

void CoProxy::OnSystemStatusChanged(const SSystemStatus& status)
{
    const SDeviceHealth& health = status.health;
    // The first record always tells the alarm state, and of the rest only what is wrong.
    const SDeviceHealth assumed{.unacknowledgedAlarm = !health.unacknowledgedAlarm};

    CScopedLock lock(m_stateLock);
    const SDeviceHealth before = std::exchange(m_health, health).value_or(assumed);
    lock.Unlock();

    for (const SHealthItem& item : kHealthItems)
    {
        const bool value = health.*item.flag;
        if (value == before.*item.flag)
            continue;
        // A refused message may have held the last reference.
        if (!PostDeviceEvent(item.number, value, value ? item.setText : item.clearText))
            return;
        if (item.flag == &SDeviceHealth::unacknowledgedAlarm &&
            !PostHookMessage(WM_DEVICEPROXY_ALARMSTATECHANGED, AlarmStateOf(value)))
            return;
    }
}

bool CoProxy::PostDeviceEvent(long item, bool value, const char* text)
{
    return PostHookMessage(WM_DEVICEPROXY_DEVICEEVENTRECEIVED,
                           CoEvent::Create({m_proxyData, eteSystem, item, value, value, text}));
}

void CoProxy::PostEventLogItem(const EventLogItemData& item, bool last)
{
    PostHookMessage(WM_TAMRIDIRECT_EVENTLOGITEM, last ? EventLogItemData{} : item, last);
}

AlarmStateEnum CoProxy::AlarmState()
{
    const CScopedLock lock(m_stateLock);
    return AlarmStateOf(!m_health || m_health->unacknowledgedAlarm);
}

const SHookMessageMap& CoProxy::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_DEVICEPROXY_CONNECTIONSTATECHANGED, &CoProxy::HookConnectionStateChanged),
                                     On(WM_DEVICEPROXY_ALARMSTATECHANGED, &CoProxy::HookAlarmStateChanged),
                                     On(WM_DEVICEPROXY_DEVICEEVENTRECEIVED, &CoProxy::HookDeviceEventReceived),
                                     On(WM_DEVICEPROXY_CONFIGURATIONCHANGED, &CoProxy::HookConfigurationChanged),
                                     On(WM_TAMRIDIRECT_EVENTLOGITEM, &CoProxy::HookEventLogItem)};
    return map;
}

void CoProxy::HookConnectionStateChanged(ConnectResultEnum state)
{
    Fire<_IDeviceProxyEvents>(kConnectionStateChanged, EventSourceObject(), state);
}

void CoProxy::HookAlarmStateChanged(AlarmStateEnum state)
{
    Fire<_IDeviceProxyEvents>(kAlarmStateChanged, EventSourceObject(), state);
}

void CoProxy::HookDeviceEventReceived(const ComPtr<IEvent>& event)
{
    Fire<_IDeviceProxyEvents>(kDeviceEventReceived, EventSourceObject(), event.Get());
}

void CoProxy::HookConfigurationChanged(ConfigurationActionEnum action)
{
    Fire<_IDeviceProxyEvents>(kConfigurationChanged, EventSourceObject(), action);
}

void CoProxy::HookEventLogItem(const EventLogItemData& item, bool last)
{
    Fire<_ITamrixEvents>(kEventLogItem, item.time, item.type, item.parameter1, item.parameter2, last);
}
