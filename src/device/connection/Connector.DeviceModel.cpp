#include "device/connection/Connector.h"

#include "com/Strings.h"
#include "device/DeviceInfo.h"
#include "device/connection/ResourceFactory.h"
#include "runtime/Base64.h"
#include "runtime/PluginUtils.h"
#include "runtime/Text.h"

namespace
{

void GrantRight(LoginUpdateData& record, int code)
{
    record.liveRightMask |= MaskOf(code - kAuthorityFirstMonitor);
    record.playbackRightMask |= MaskOf(code - kAuthorityFirstReplay);
    record.searchRight = true;
    record.exportRight |= code == kAuthorityRecord;
    record.relayRight |= code == kAuthorityAlarmConf;
    record.protectRight |= code == kAuthorityRecordProtect;
    record.unprotectRight |= code == kAuthorityRecordUnProtect;
    record.restrictRight |= code == kAuthorityRecordRestrict;
    record.unrestrictRight |= code == kAuthorityRecordUnRestrict;
    record.eraseRight |= code == kAuthorityRecordDelete;
}

/// Adds what `create` makes of each index to a collection of the host.
template <class Create>
void Fill(IUnknown* collection, int count, Create create)
{
    const auto builder = Query<ICollectionBuilder>(collection);
    for (int index = 0; index < count; ++index)
        Check(builder->Add(create(index).Get()));
}

} // namespace

void CConnector::FillLoginUpdateData(LoginUpdateData& record) const
{
    const ConfigJson& config = m_cache.config;
    record.dvrName = m_cache.dvrName;
    record.ipAddress = config.Get("network").Get("ip").ToString();
    record.macAddress = PluginFormatMacAddress(config.Get("network").Get("mac").ToString());
    record.timeOffset = config.Get("timezone").ToInt();
    record.dstRule = ToDstRule(config.Get("dst"));

    // The recorder is only asked about the user who logs in, so the list has one entry.
    const Json::JsonValue& user = config.Get("user").Get(0u);
    if (const Json::JsonValue& name = user.Get("Name"); !name.IsNull())
    {
        record.userNames.push_back(name.ToString());
        if (name.ToString() == m_url.user)
        {
            record.base64UserName = CBase64::Encode(m_url.user);
            record.base64Password = CBase64::Encode(m_url.password);
        }
    }

    const Json::JsonValue& authorities = user.Get("AuthorityList");
    for (unsigned index = 0; index < authorities.GetSize(); ++index)
        GrantRight(record, authorities.Get(index).ToInt());
}

void CConnector::UpdateDeviceInfo(bool reconnect)
{
    const auto login = m_proxyData->GetLoginUpdateData();
    DeviceInfoData info;
    info.name = ToBstr(login->dvrName);
    info.ipAddress = ToBstr(login->ipAddress);
    info.macAddress = ToBstr(login->macAddress);
    info.url = ToBstr(m_url.text);
    info.type = login->deviceType;
    info.description = ToBstr(login->dvrModelText);
    info.softwareVersion = ToBstr(login->firmwareVersion);
    m_proxyData->Update(CoDeviceInfo::Create(std::move(info)), reconnect);
}

bool CConnector::DescribesVideoInputs() const
{
    return !m_cache.config.Get("chtitle").IsNull() && !m_cache.config.Get("color").IsNull();
}

SResourceInitData CConnector::MakeInitData(const ConnectParams& params, int index, const std::string& name)
{
    return {{m_proxyData, CRefPtr<IiConnector>(this)}, params.status, params.mailbox, index, ToBstr(name)};
}

std::string CConnector::GetChannelTitle(int index) const
{
    return m_cache.config.Get("chtitle").Get(index).ToString();
}

void CConnector::CreateVideoInputs(const ConnectParams& params)
{
    const PtzMask steerable = GetConnectionInfo_Ptz();
    Fill(m_proxyData->GetCollections().videoInputs.Get(), m_proxyData->GetChannelCount(), [&](int index) {
        const Json::JsonValue& color = m_cache.config.Get("color").Get(index);
        return params.resources->CreateVideoInput({MakeInitData(params, index, GetChannelTitle(index)),
                                                   color.Get("Brightness").ToInt(), color.Get("Contrast").ToInt(),
                                                   steerable[index]});
    });
}

void CConnector::CreateAudioInputs(const ConnectParams& params)
{
    Fill(m_proxyData->GetCollections().audioInputs.Get(), m_proxyData->GetAudioInputCount(), [&](int index) {
        return params.resources->CreateAudioInput(MakeInitData(params, index, GetChannelTitle(index)));
    });
}

void CConnector::CreateAlarmInputs(const ConnectParams& params)
{
    const uint32_t enabled = m_cache.config.Get("alarmin").ToUInt();
    Fill(m_proxyData->GetCollections().alarmInputs.Get(), m_proxyData->GetAlarmInputCount(), [&](int index) {
        return params.resources->CreateAlarmInput(
            {MakeInitData(params, index, Format("Contact %d", index + 1)), (enabled & MaskOf(index)) != 0});
    });
}

void CConnector::CreateRelays(const ConnectParams& params)
{
    Fill(m_proxyData->GetCollections().relays.Get(), m_proxyData->GetRelayCount(), [&](int index) {
        return params.resources->CreateRelay(MakeInitData(params, index, Format("Relay %d", index + 1)));
    });
}
