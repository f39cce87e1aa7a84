/*
 * Carries out one keep-alive round: requests refresh m_cache, then the listeners are shown the
 * cache and their answer is kept in m_keepAliveOk. The first round runs as tick 0 and returns the
 * request result alone, while later rounds also need the listeners' consent. Only eceWrongProtocol
 * skips the listeners; after other failures they still get the last known data.
 */
#include "device/connection/Connector.h"

namespace
{

constexpr int kTicksPerClockReading = 60;

} // namespace

eCeResult CConnector::DoFirstKeepAlive()
{
    eCeResult result = GetPollInfo(0);
    if (result == eceOk)
        result = GetConnectionInformation_NVR();
    if (result != eceWrongProtocol)
        FireDVRStatusReceived(0);
    return result;
}

eCeResult CConnector::DoKeepAlive(int tick)
{
    const eCeResult result = GetPollInfo(tick);
    UpdateDSTRule();
    if (result == eceOk)
        GetConfigInfo(tick);
    if (result != eceWrongProtocol)
        FireDVRStatusReceived(tick);
    return m_keepAliveOk ? result : eceNotReachable;
}

eCeResult CConnector::GetPollInfo(int tick)
{
    eCeResult result = AsksRecorder(tick) ? GetConnectionInfo_AlarmOut() : eceOk;
    // Tick 61 sends no request here and yields eceOk, tick 62 asks for the alarm outputs, and tick
    // 120 goes on to the clock.
    if (result != eceOk || tick % kTicksPerClockReading != 0)
        return result;

    result = GetConnectionInfo_Locales();
    if (result == eceOk)
        result = GetConnectionInfo_DST();
    if (result == eceOk)
        result = GetConnectionInfo_CurrentTime();
    return result;
}

void CConnector::UpdateDSTRule()
{
    if (const Json::JsonValue& dst = m_cache.poll.Get("dst"); !dst.IsNull())
        m_proxyData->Update(ToDstRule(dst));
}

void CConnector::FireDVRStatusReceived(int tick)
{
    m_keepAliveOk = false;
    const SPolledStatus status{m_cache.poll, m_cache.config, m_cache.alarmLocalAskedAt, tick};
    m_dvrStatusListeners.Notify(
        [&](_IiConnectorDVRStatusEvents& listener) { m_keepAliveOk = listener.OnDVRStatusReceived(status); });
}
