#include "device/connection/Connector.h"

#include "device/connection/JsonRpc.h"
#include "runtime/Log.h"
#include "runtime/LoginPassword.h"
#include "runtime/Text.h"
#include "runtime/json/JsonReader.h"
#include "runtime/json/JsonWriter.h"

#include <algorithm>
#include <limits>

namespace
{

eCeResult ResultOfRefusal(const Json::JsonValue& reply)
{
    switch (reply.Get("error").Get("code").ToInt())
    {
    case 0x10030006:
    case 0x10030007:
    case 0x10030015: return eceWrongCredentials;
    case 0x1003000B: return eceTooManyUsers;
    case 0x10030011: return eceAccountBlocked;
    default: return eceWrongProtocol;
    }
}

Json::JsonValue MakeLoginRequest(const std::string& user, const std::string& password)
{
    Json::JsonValue request = MakeRpcRequest("global.login");
    request["params"]["clientType"] = "KELVO-ZVN";
    request["params"]["userName"] = user;
    request["params"]["password"] = password;
    return request;
}

/// A session that came as a number is kept as its digits and a "%". A recorder may use all 32 bits of it.
std::string ToSessionText(const Json::JsonValue& session)
{
    if (session.GetType() == Json::JsonValueType::UInt && session.ToUInt() != 0)
        return std::to_string(session.ToUInt()) + "%";
    if (const int number = session.ToInt())
        return std::to_string(number) + "%";
    return session.ToString();
}

Json::JsonValue FromSessionText(const std::string& session)
{
    const size_t mark = session.rfind('%');
    if (mark == std::string::npos || mark == 0)
        return session;
    if (const std::int64_t number = ToInt64(session); number > std::numeric_limits<int>::max())
        return static_cast<unsigned>(std::min<std::int64_t>(number, std::numeric_limits<unsigned>::max()));
    return ToInt(session);
}

/// In a service nobody could close a message box, and the connection would hang behind it.
bool HasInteractiveDesktop()
{
    USEROBJECTFLAGS flags{};
    return GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, nullptr) &&
           (flags.dwFlags & WSF_VISIBLE) != 0;
}

} // namespace

eCeResult CConnector::DoLoginToDevice(bool reconnect)
{
    LOG(LOG_OPERATE, "DoLoginToDevice");
    SLoginReply login;
    LoginUpdateData record;

    eCeResult result = GetSessionID(login);
    if (result == eceOk)
        result = GetWebLogin(login);
    if (result == eceOk)
        result = GetDeviceCaps(record);
    if (result == eceOk)
        result = GetDVRDeviceType(record);
    if (result == eceOk)
        result = GetConnectionInformation_NVR();
    // A recorder that is still starting answers with an error text, which must not replace its known time zone.
    if (result == eceOk && reconnect && !DescribesVideoInputs())
        result = eceWrongProtocol;
    if (result != eceOk)
        return result;

    record.sessionId = login.session;
    record.keepAliveInterval = login.params.Get("keepAliveInterval").ToInt();
    FillLoginUpdateData(record);
    GetRealFirmwareVersion_NVR(record);
    m_proxyData->Update(std::move(record), reconnect);

    result = DoFirstKeepAlive();
    if (result != eceOk)
    {
        LOG(LOG_ERROR, "DoKeepAlive error, result=%d", result);
        return result;
    }
    m_dvrStatusListeners.Notify(&_IiConnectorDVRStatusEvents::SetInitialStatus, m_cache.config);
    return CheckFirmware();
}

eCeResult CConnector::GetSessionID(SLoginReply& login)
{
    Json::JsonValue reply;
    eCeResult result = PostLogin(MakeLoginRequest(m_url.user, ""), reply);
    if (result == eceOk && reply.Get("session").IsNull())
        result = reply.Get("result").ToBool() ? eceWrongProtocol : ResultOfRefusal(reply);
    if (result != eceOk)
    {
        LOG(LOG_ERROR, "GetSessionID failed, result=%d.", result);
        return result;
    }

    login.session = ToSessionText(reply.Get("session"));
    login.params = reply.Get("params");
    LOG(LOG_DEBUG, "GetSessionID OK");
    return eceOk;
}

eCeResult CConnector::GetWebLogin(SLoginReply& login)
{
    Json::JsonValue request =
        MakeLoginRequest(m_url.user, PluginCalcLoginPassword(m_url.user, m_url.password, login.params));
    const std::string encryption = login.params.Get("encryption").ToString();
    if (encryption == "Default" || encryption == "OldDigest")
        request["params"]["authorityType"] = encryption;
    request["params"]["LB"] = m_url.lowBandwidth;
    request["session"] = FromSessionText(login.session);

    Json::JsonValue reply;
    eCeResult result = PostLogin(request, reply);
    if (result == eceOk && !reply.Get("result").ToBool())
        result = ResultOfRefusal(reply);
    else
        m_session = login.session; // unless it has refused, the recorder may now hold the session
    if (result != eceOk)
    {
        LOG(LOG_ERROR, "GetWebLogin failed, result=%d.", result);
        return result;
    }

    login.params["keepAliveInterval"] = reply.Get("params").Get("keepAliveInterval");
    GetLowBandWidth();
    LOG(LOG_DEBUG, "GetWebLogin OK");
    return eceOk;
}

eCeResult CConnector::PostLogin(const Json::JsonValue& request, Json::JsonValue& reply)
{
    const SCommandResult response = m_proxyData->GetCommand()->ExecutePostRequest(
        "RPC2_Login", Json::ToText(request), std::nullopt, {.timeout = {}, .stop = &m_stop});
    if (!response.Succeeded())
        return ToConnectResult(response.outcome);
    return Json::JsonReader::Parse(response.body, reply) ? eceOk : eceWrongProtocol;
}

void CConnector::GetLowBandWidth()
{
    const auto read = [this](const CKeyValueReply& reply) { m_lowBandwidth = reply.Find("limit") == "true"; };
    if (const eCeResult result = Request("cgi-bin/BandLimit.cgi?action=getLimitState", read); result != eceOk)
        LOG(LOG_ERROR, "GetBandWidth failed, result=%d.", result);
    else
        LOG(LOG_DEBUG, "GetBandWidth OK.");
}

eCeResult CConnector::GetFWVersion(std::string& reply)
{
    SCommandResult response = m_proxyData->GetCommand()->ExecuteRequest(
        "cgi-bin/magicBox.cgi?action=getSoftwareVersion", {.timeout = {}, .stop = &m_stop});
    reply = std::move(response.body);
    LOG(LOG_DEBUG, "Get firmwork version : %s.", reply.c_str());
    return ToConnectResult(response.outcome);
}

void CConnector::GetRealFirmwareVersion_NVR(LoginUpdateData& record)
{
    std::string reply;
    if (GetFWVersion(reply) != eceOk)
    {
        LOG(LOG_DEBUG, "Get software version failed\n");
        return;
    }
    record.firmwareVersion = ParseFWVersion(reply);
    record.firmwareBuildDate = ParseValueAfterColon(reply);
    LOG(LOG_DEBUG, "Get software version :%s", record.firmwareVersion.c_str());
}

eCeResult CConnector::CheckFirmware()
{
    std::string reply;
    if (const eCeResult result = GetFWVersion(reply); result != eceOk)
        return result;
    LOG(LOG_DEBUG, "DVR software version is %s.", reply.c_str());

    if (reply.starts_with("version=2.616.QT00.0") || reply.starts_with("version=2.616.QTLB.2"))
    {
        const std::string warning =
            Format("DVR(ip:%s) is not compatible.\nPlease upgrade to FW 1.3 or later.", m_url.host.c_str());
        LOG(LOG_WARNING, "%s", warning.c_str());
        if (HasInteractiveDesktop())
            MessageBoxA(nullptr, warning.c_str(), "Error", MB_OK);
    }
    return eceOk;
}

void CConnector::DVRUserLogout()
{
    LOG(LOG_OPERATE, "global.logout.");
    Json::JsonValue request = MakeRpcRequest("global.logout");
    request["params"] = "";

    const eCeResult result = ToConnectResult(CallInSession(*m_proxyData->GetCommand(), request, m_session, nullptr));
    if (result != eceOk)
        LOG(LOG_ERROR, "DVRUserLogout failed, result=%d.", result);
}
