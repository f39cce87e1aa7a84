#include "device/ProxyData.h"

#include "com/Boundary.h"
#include "com/HostObject.h"
#include "runtime/Log.h"

namespace
{
constexpr int kSecondsInDay = 86'400;
constexpr int kDstSeconds = 3'600;

template <class Class, class Interface>
void CreateCollection(ComPtr<Interface>& collection)
{
    Call([&] { collection = CreateHostObject<Interface>(__uuidof(Class)); });
}

std::string Describe(const DstTransition& change)
{
    return Format("year:%d, month:%d, week:%d, weekday:%d, hour:%d, minute:%d", change.year, change.month, change.week,
                  change.weekday, change.hour, change.minute);
}

std::string Describe(const DstRule& rule)
{
    return Format("Dst on:%d, [Dst start: %s] [Dst end: %s].", rule.on, Describe(rule.start).c_str(),
                  Describe(rule.end).c_str());
}

std::string DescribeBriefly(const DstTransition& change)
{
    return Format("mon=%d wk=%d wdy=%d hr=%d min=%d", change.month, change.week, change.weekday, change.hour,
                  change.minute);
}
} // namespace

int IiProxyData::GetUserRights()
{
    const auto login = GetLoginUpdateData();
    return (login->playbackRightMask ? 1 : 0) | (login->searchRight ? 2 : 0) | (login->exportRight ? 4 : 0) |
           (login->alarmAckRight ? 8 : 0);
}

std::string IiProxyData::GetUserNameAt(int index)
{
    const auto login = GetLoginUpdateData();
    return index >= 0 && index < std::ssize(login->userNames) ? login->userNames[index] : std::string();
}

int IiProxyData::GetDvrTimeOffset(DATE utc)
{
    const int offset = GetTimeOffset();
    LOG_FROM(__FILE__, "CProxyData::GetDvrTimeOffset", LOG_DEBUG, " m_sLoginUpdateData.lTimeOffset is %d.", offset);
    return IsBeInDst(utc + static_cast<double>(offset) / kSecondsInDay) ? offset + kDstSeconds : offset;
}

bool IiProxyData::IsBeInDst(DATE localStandardTime)
{
    const DstRule rule = GetLoginUpdateData()->dstRule;
    const bool inDst = ::IsBeInDst(rule, localStandardTime);
    if (const auto period = IsLogged(LOG_DEBUG) ? CalcDstPeriod(rule, localStandardTime) : std::nullopt)
        LOG_FROM(__FILE__, "CProxyData::IsBeInDst", LOG_DEBUG,
                 "Dst starttime:%s, endtime:%s.timestamp:%s, dst flag=%d.",
                 FormatDateTime(UnixTimeToDate(period->start), true).c_str(),
                 FormatDateTime(UnixTimeToDate(period->end), true).c_str(),
                 FormatDateTime(localStandardTime, true).c_str(), inDst);
    return inDst;
}

ComPtr<IVideoInput> IiProxyData::GetVideoInput(int channel)
{
    ComPtr<IVideoInput> input;
    if (const auto inputs = GetCollections().videoInputs)
        inputs->get_Item(_variant_t(static_cast<short>(channel + 1)), &input);
    return input;
}

std::optional<_bstr_t> IiProxyData::GetVideoInputName(int channel)
{
    const auto input = GetVideoInput(channel);
    if (!input)
        return std::nullopt;
    BSTR name = nullptr;
    Check(input->get_Name(&name));
    return _bstr_t(name, false);
}

CRefPtr<IiProxyData> CProxyData::Create(DWORD ownerThreadId)
{
    return MakeRef<CProxyData>(ownerThreadId);
}

CProxyData::CProxyData(DWORD ownerThreadId) : m_ownerThreadId(ownerThreadId)
{
    CreateCollection<HostVideoInputs>(m_collections.videoInputs);
    CreateCollection<HostAudioInputs>(m_collections.audioInputs);
    CreateCollection<HostRelays>(m_collections.relays);
    CreateCollection<HostAlarmInputs>(m_collections.alarmInputs);
    CreateCollection<HostAudioOutputs>(m_collections.audioOutputs);
    CreateCollection<HostVideoOutputs>(m_collections.videoOutputs);
}

void CProxyData::Update(ConnectionUpdateData connection)
{
    const CURL& url = connection.url;
    LOG(LOG_DEBUG, "Host:%s, port:%d, scheme:%s, user:%s.", url.host.c_str(), url.port, url.scheme.c_str(),
        url.user.c_str());
    auto record = std::make_shared<const ConnectionUpdateData>(std::move(connection));
    const CScopedLock lock(m_loginLock);
    m_connection.swap(record);
    m_state = ProxyDataState::GotConnectionUpdate;
}

void CProxyData::Update(LoginUpdateData login, bool reconnect)
{
    StoreLogin(login);
    if (!reconnect)
        m_state = ProxyDataState::GotLoginUpdate;

    LOG(LOG_DEBUG, "LoginUpdateData offset is %d.", login.timeOffset);
    LOG(LOG_DEBUG, "*********** Login update device data *************");
    LOG(LOG_DEBUG,
        "DVR model:%d, DVR model string:%s, Device type:%d, Channels num:%d, Relays num:%d, Audio num:%d, Mac:%s, "
        "Ip:%s, Firmware version:%s.",
        login.dvrModel, login.dvrModelText.c_str(), login.deviceType, login.channelCount, login.relayCount,
        login.audioInputCount, login.macAddress.c_str(), login.ipAddress.c_str(), login.firmwareVersion.c_str());
    LOG(LOG_DEBUG, "User level:%d, Login id:%s, User index:%d.", login.userLevel, login.loginId.c_str(),
        login.userIndex);
    LOG(LOG_DEBUG, "Time offset:%d, %s", login.timeOffset, Describe(login.dstRule).c_str());
    LOG(LOG_DEBUG, "[User right: Search:%d, Export:%d, Alarmack:%d, Live:%d, Playback:%d, Relay:%d].",
        login.searchRight, login.exportRight, login.alarmAckRight, static_cast<int>(login.liveRightMask),
        static_cast<int>(login.playbackRightMask), login.relayRight);
    LOG(LOG_DEBUG, "%s", std::string(50, '*').c_str());
}

void CProxyData::Update(const DstRule& rule)
{
    // Only the connection thread writes the login record, so nothing comes between the read and the store.
    LoginUpdateData login = *GetLoginUpdateData();
    login.dstRule = rule;
    StoreLogin(login);
    LOG(LOG_DEBUG, "%s", Describe(rule).c_str());
}

void CProxyData::Update(ComPtr<IDeviceInfo> info, bool reconnect)
{
    const CScopedLock lock(m_loginLock);
    m_deviceInfo.Swap(info);
    if (!reconnect)
        m_state = ProxyDataState::GotDeviceInfoUpdate;
}

void CProxyData::StoreLogin(const LoginUpdateData& login)
{
    CScopedLock lock(m_loginLock);
    m_login = std::make_shared<const LoginUpdateData>(login);
    lock.Unlock();

    if (const auto converter = GetTimeConverter())
        converter->Refresh(login.timeOffset, login.dstRule);
}

std::shared_ptr<const ConnectionUpdateData> CProxyData::GetConnectionUpdateData()
{
    const CScopedLock lock(m_loginLock);
    return m_connection;
}

std::shared_ptr<const LoginUpdateData> CProxyData::GetLoginUpdateData()
{
    const CScopedLock lock(m_loginLock);
    return m_login;
}

ComPtr<IDeviceInfo> CProxyData::GetDeviceInfo()
{
    const CScopedLock lock(m_loginLock);
    return m_deviceInfo;
}

SHostCollections CProxyData::GetCollections()
{
    const CScopedLock lock(m_loginLock);
    return m_collections;
}

void CProxyData::ReleaseCollections()
{
    // Released after the lock, since that takes the resources down.
    SHostCollections collections;
    const CScopedLock lock(m_loginLock);
    std::swap(collections, m_collections);
    m_deviceInfo.Reset();
}

CRefPtr<CRefCounted> CProxyData::GetSharedObject(uintptr_t key)
{
    const CScopedLock lock(m_loginLock);
    const auto entry = m_sharedObjects.find(key);
    if (entry == m_sharedObjects.end() || !entry->second->TryAddRef())
        return nullptr;
    return CRefPtr<CRefCounted>::Adopt(entry->second);
}

void CProxyData::SetSharedObject(uintptr_t key, CRefCounted* object)
{
    const CScopedLock lock(m_loginLock);
    m_sharedObjects[key] = object;
}

void CProxyData::RemoveSharedObject(uintptr_t key, const CRefCounted* object)
{
    // A successor may have taken the key since the object lost its last user.
    const CScopedLock lock(m_loginLock);
    if (const auto entry = m_sharedObjects.find(key); entry != m_sharedObjects.end() && entry->second == object)
        m_sharedObjects.erase(entry);
}

void CProxyData::LogData()
{
    if (!IsLogged(LOG_DEBUG))
        return;
    constexpr const char* kStateNames[] = {"GotConstructed", "GotInitialized", "GotConnectionUpdate", "GotLoginUpdate",
                                           "GotDeviceInfoUpdate"};
    const ProxyDataState state = m_state;
    const std::string host =
        state >= ProxyDataState::GotConnectionUpdate ? "[" + GetConnectionUpdateData()->url.host + "] " : "";
    const char* prefix = host.c_str();

    LOG(LOG_DEBUG, "%s", "");
    LOG(LOG_DEBUG, "%sProxyDataState: '%s'", prefix, kStateNames[static_cast<int>(state)]);
    if (state >= ProxyDataState::GotLoginUpdate)
    {
        const auto login = GetLoginUpdateData();
        LOG(LOG_DEBUG, "%sDvrModel:       '%s'", prefix, login->dvrModelText.c_str());
        LOG(LOG_DEBUG, "%sMacAddress:     '%s'", prefix, login->macAddress.c_str());
        LOG(LOG_DEBUG, "%sIpAddress:      '%s'", prefix, login->ipAddress.c_str());
        LOG(LOG_DEBUG, "%sFwVersion:      '%s'", prefix, login->firmwareVersion.c_str());
        LOG(LOG_DEBUG, "%sNrChannels:     %d", prefix, login->channelCount);
        LOG(LOG_DEBUG, "%sNrRelays:       %d", prefix, login->relayCount);
        LOG(LOG_DEBUG, "%sDvrName:\t\t'%s", prefix, login->dvrName.c_str());
        LOG(LOG_DEBUG, "%sDST:            %s", prefix, login->dstRule.on ? "on" : "off");
        LOG(LOG_DEBUG, "%sDST Start:      %s", prefix, DescribeBriefly(login->dstRule.start).c_str());
        LOG(LOG_DEBUG, "%sDST End:        %s", prefix, DescribeBriefly(login->dstRule.end).c_str());
        LOG(LOG_DEBUG, "%sUTC TimeOffset: %d", prefix, login->timeOffset);
    }
    LOG(LOG_DEBUG, "%s%s", prefix, std::string(60, '*').c_str());
}
