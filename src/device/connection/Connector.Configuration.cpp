#include "device/connection/Connector.h"

#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/PluginUtils.h"
#include "runtime/Text.h"

namespace
{

std::string ConfigPath(const char* names)
{
    return std::string("cgi-bin/configManager.cgi?action=getConfig&name=") + names;
}

/// Escapes only what could end the value or change its meaning, so that usual names are sent as they are.
std::string EscapeQueryValue(std::string_view value)
{
    std::string escaped;
    for (const char character : value)
    {
        const auto byte = static_cast<unsigned char>(character);
        if (byte <= ' ' || std::string_view("\"#%&+\\").find(character) != std::string_view::npos)
            escaped += Format("%%%02X", byte);
        else
            escaped += character;
    }
    return escaped;
}

} // namespace

eCeResult CConnector::ToConnectResult(CommandOutcome outcome)
{
    if (outcome == CommandOutcome::Success)
        return eceOk;
    return outcome == CommandOutcome::ReadError ? eceWrongProtocol : eceNotReachable;
}

eCeResult CConnector::Request(const std::string& path, const std::function<void(const CKeyValueReply&)>& read,
                              std::optional<Milliseconds> timeout)
{
    const SCommandResult response = m_proxyData->GetCommand()->ExecuteRequest(path, {timeout, &m_stop});
    if (response.Succeeded())
        read(CKeyValueReply(response.body));
    return ToConnectResult(response.outcome);
}

eCeResult CConnector::GetDeviceCaps(LoginUpdateData& record)
{
    return Request(ConfigPath("DeviceCaps"), [&](const CKeyValueReply& reply) {
        const SDeviceCaps caps = ParseDeviceCaps(reply);
        record.channelCount = caps.channels;
        record.audioInputCount = caps.channels;
        record.alarmInputCount = caps.alarmInputs;
        record.relayCount = caps.relays;
    });
}

eCeResult CConnector::GetDVRDeviceType(LoginUpdateData& record)
{
    std::optional<std::string> deviceClass;
    eCeResult result = Request("cgi-bin/magicBox.cgi?action=getDeviceClass", [&](const CKeyValueReply& reply) {
        deviceClass = reply.Find("class", kShortValueSize);
    });
    if (result == eceOk && !deviceClass)
        result = eceWrongProtocol;
    if (result != eceOk)
    {
        LOG(LOG_ERROR, "GetDVRDeviceType failed, result=%d.", result);
        return result;
    }

    record.dvrModelText = *deviceClass;
    record.deviceType = PluginGetModelCode(*deviceClass);
    LOG(LOG_DEBUG, "GetDVRDeviceType OK.");
    return eceOk;
}

eCeResult CConnector::GetConnectionInformation_NVR()
{
    for (const auto step : {&CConnector::GetConnectionInfo_Tables, &CConnector::GetConnectionInfo_AlarmLocal,
                            &CConnector::GetConnectionInfo_User, &CConnector::GetConnectionInfo_Videomotion,
                            &CConnector::GetConnectionInfo_Videoloss})
        if (const eCeResult result = (this->*step)(); result != eceOk)
            return result;

    LOG(LOG_DEBUG, "GetConnectionInformation_NVR OK.");
    return eceOk;
}

eCeResult CConnector::GetConnectionInfo_Tables()
{
    const char* names = "Alarm&name=ChannelTitle&name=Locales&name=Network&name=NTP&name=VideoColor&name=General";
    return Request(ConfigPath(names), [this](const CKeyValueReply& reply) {
        ConfigJson config;
        config["alarmlocal"] = m_cache.config.Get("alarmlocal");
        ParseConnectionInfo_Alarm(reply, config);
        LOG(LOG_DEBUG, "GetDVRAlarm OK.");
        ParseConnectionInfo_Chtitle(reply, config);
        LOG(LOG_DEBUG, "GetDVRChanneltitle OK.");
        ParseConnectionInfo_Locales(reply, config);
        ParseConnectionInfo_Network(reply, config);
        ParseConnectionInfo_TimeZone(reply, config);
        ParseConnectionInfo_VideoColor(reply, config);
        m_cache.config.Swap(config);
        m_cache.dvrName = ParseConnectionInfo_MachineName(reply);
    });
}

eCeResult CConnector::GetConnectionInfo_AlarmLocal()
{
    const auto askedAt = std::chrono::steady_clock::now();
    const eCeResult result = Request("cgi-bin/alarm.cgi?action=getInState", [&](const CKeyValueReply& reply) {
        if (const auto mask = ParseStateMask(reply, kShortValueSize))
        {
            m_cache.config["alarmlocal"] = *mask;
            m_cache.alarmLocalAskedAt = askedAt;
        }
    });
    if (result == eceOk)
        LOG(LOG_DEBUG, "GetDVRAlarm OK.");
    else
        LOG(LOG_ERROR, "GetDVRAlarm failed, result=%d.", result);
    return result;
}

eCeResult CConnector::GetConnectionInfo_AlarmOut()
{
    const auto read = [this](const CKeyValueReply& reply) {
        if (const auto mask = ParseStateMask(reply, kLongValueSize))
            m_cache.poll["alarmout"] = *mask;
    };
    return Request("cgi-bin/alarm.cgi?action=getOutState", read, g_durations.alarmOutTimeout);
}

eCeResult CConnector::GetConnectionInfo_Videomotion()
{
    const eCeResult result = GetEventIndexes("VideoMotion", "videomotion");
    if (result != eceOk)
        LOG(LOG_ERROR, "GetVideomotion failed, result=%d.", result);
    return result;
}

eCeResult CConnector::GetConnectionInfo_Videoloss()
{
    const eCeResult result = GetEventIndexes("VideoLoss", "videoloss");
    if (result == eceOk)
        LOG(LOG_DEBUG, "GetVideoloss OK.");
    else
        LOG(LOG_ERROR, "GetVideoloss failed, result=%d.", result);
    return result;
}

eCeResult CConnector::GetEventIndexes(const std::string& code, const char* member)
{
    return Request("cgi-bin/eventManager.cgi?action=getEventIndexes&code=" + code,
                   [&](const CKeyValueReply& reply) { m_cache.config[member] = ParseChannelMask(reply); });
}

eCeResult CConnector::GetConnectionInfo_Locales()
{
    return Request(ConfigPath("Locales"),
                   [this](const CKeyValueReply& reply) { ParseConnectionInfo_Locales(reply, m_cache.poll); });
}

eCeResult CConnector::GetConnectionInfo_DST()
{
    return Request("cgi-bin/global.cgi?action=getDST", [this](const CKeyValueReply& reply) {
        if (const auto flag = reply.FindInt("result", kLongValueSize))
            m_cache.dstFlag = *flag == 1;
    });
}

eCeResult CConnector::GetConnectionInfo_CurrentTime()
{
    return Request("cgi-bin/global.cgi?action=getCurrentTime", [this](const CKeyValueReply& reply) {
        const DATE wallClock = ParseDateTime(reply.Find("result", kLongValueSize).value_or(""));
        if (wallClock == 0.0)
            return;
        m_deviceTime = std::int64_t{DateToUnixTime(wallClock)} - (m_cache.dstFlag ? kSecondsPerHour : 0);
        m_cache.poll["time"] = FormatDateTime(UnixTimeToDate(m_deviceTime));
    });
}

eCeResult CConnector::GetConnectionInfo_User()
{
    return Request("cgi-bin/userManager.cgi?action=getUserInfo&name=" + EscapeQueryValue(m_url.user),
                   [this](const CKeyValueReply& reply) { ParseConnectionInfo_User(reply, m_cache.config); });
}

PtzMask CConnector::GetConnectionInfo_Ptz()
{
    PtzMask mask;
    Request(ConfigPath("Ptz"), [&](const CKeyValueReply& reply) { mask = ParsePtzMask(reply); });
    return mask;
}

void CConnector::GetConfigInfo(int tick)
{
    // A failure here leaves the last known values; the next tick's first request shows whether the recorder is gone.
    eCeResult result = eceOk;
    if (tick % kTicksPerCycle == 0)
    {
        result = Request(ConfigPath("Alarm&name=NTP"), [this](const CKeyValueReply& reply) {
            ParseConnectionInfo_Alarm(reply, m_cache.config);
            ParseConnectionInfo_TimeZone(reply, m_cache.config);
        });
    }
    if (result == eceOk && AsksRecorder(tick))
        result = GetConnectionInfo_AlarmLocal();
    if (result == eceOk)
        LOG(LOG_DEBUG, "GetConnectionInformation_NVR OK.");
}
