/// What all objects of one recorder connection share: the main lock, the owning thread, the records that the
/// connector writes, and the host's collections. Any thread may call; the records are handed out as snapshots, which
/// a later login does not change.
#pragma once

#include "device/DstRule.h"
#include "device/TimeConverter.h"
#include "device/transport/Command.h"
#include "device/transport/URL.h"
#include "runtime/RefCounted.h"
#include "runtime/Sync.h"

#include "HostKit.h"

#include <map>
#include <string>
#include <vector>

/// Channels from here on exist, but have neither state nor media.
inline constexpr int kMaxChannels = 32;

/// Written once, when the host connects.
struct ConnectionUpdateData
{
    CURL url;
    CRefPtr<IiTimeConverter> timeConverter;
    CRefPtr<IiCommand> command;
};

/// Written at every login.
struct LoginUpdateData
{
    int dvrModel = 7;
    std::string dvrModelText;
    DeviceTypeEnum deviceType = dteUnknown;
    std::string dvrName;
    std::string macAddress;
    std::string ipAddress;
    std::string firmwareVersion;
    std::string firmwareBuildDate;

    int channelCount = 0;
    int relayCount = 0;
    int audioInputCount = 0;
    int alarmInputCount = 0;
    int loginSetting = 8000; ///< Exports give it as the audio rate.

    int timeOffset = 0; ///< Seconds from UTC to the recorder's standard time.
    DstRule dstRule;

    std::string sessionId;
    int keepAliveInterval = 0;
    std::string base64UserName;
    std::string base64Password;
    std::string loginId;
    std::vector<std::string> userNames;
    int userLevel = 0;
    int userIndex = 0;

    uint32_t liveRightMask = 0; ///< Bit n stands for channel n.
    uint32_t playbackRightMask = 0;
    bool searchRight = false;
    bool exportRight = false;
    bool alarmAckRight = false;
    bool relayRight = false;
    bool protectRight = false;
    bool unprotectRight = false;
    bool restrictRight = false;
    bool unrestrictRight = false;
    bool eraseRight = false;
};

/// One whose class could not be created is null.
struct SHostCollections
{
    ComPtr<IVideoInputs> videoInputs;
    ComPtr<IAudioInputs> audioInputs;
    ComPtr<IRelays> relays;
    ComPtr<IAlarmInputs> alarmInputs;
    ComPtr<IAudioOutputs> audioOutputs;
    ComPtr<IVideoOutputs> videoOutputs;
};

class IiProxyData : public CRefCounted
{
public:
    /// The key of the live streamer among the shared objects; the replay streamers' keys come from pointers.
    static constexpr uintptr_t kLiveStreamerKey = 0;

    /// The main lock, which every host method holds. It comes before all other locks of the connection.
    virtual CCriticalSection& GetLock() = 0;
    virtual DWORD GetOwnerThreadId() const = 0;

    virtual void Update(ConnectionUpdateData connection) = 0;
    /// Both refresh the time converter.
    virtual void Update(LoginUpdateData login, bool reconnect) = 0;
    virtual void Update(const DstRule& rule) = 0;
    virtual void Update(ComPtr<IDeviceInfo> info, bool reconnect) = 0;

    /// Never null; empty before the first update.
    virtual std::shared_ptr<const ConnectionUpdateData> GetConnectionUpdateData() = 0;
    virtual std::shared_ptr<const LoginUpdateData> GetLoginUpdateData() = 0;
    virtual ComPtr<IDeviceInfo> GetDeviceInfo() = 0;
    virtual SHostCollections GetCollections() = 0;

    /// The resources in the collections hold the proxy data, so the device proxy has to break the circle.
    virtual void ReleaseCollections() = 0;

    /// The table holds no references: an object is found while it has users, and removes itself after the last.
    virtual CRefPtr<CRefCounted> GetSharedObject(uintptr_t key) = 0;
    virtual void SetSharedObject(uintptr_t key, CRefCounted* object) = 0;
    virtual void RemoveSharedObject(uintptr_t key, const CRefCounted* object) = 0;

    virtual void LogData() = 0;

    CRefPtr<IiCommand> GetCommand() { return GetConnectionUpdateData()->command; }
    CRefPtr<IiTimeConverter> GetTimeConverter() { return GetConnectionUpdateData()->timeConverter; }
    int GetChannelCount() { return GetLoginUpdateData()->channelCount; }
    int GetRelayCount() { return GetLoginUpdateData()->relayCount; }
    int GetAudioInputCount() { return GetLoginUpdateData()->audioInputCount; }
    int GetAlarmInputCount() { return GetLoginUpdateData()->alarmInputCount; }
    int GetTimeOffset() { return GetLoginUpdateData()->timeOffset; }
    int GetKeepAliveInterval() { return GetLoginUpdateData()->keepAliveInterval; }
    std::string GetSessionId() { return GetLoginUpdateData()->sessionId; }
    uint32_t GetLiveRightMask() { return GetLoginUpdateData()->liveRightMask; }
    uint32_t GetPlaybackRightMask() { return GetLoginUpdateData()->playbackRightMask; }
    bool GetSearchRight() { return GetLoginUpdateData()->searchRight; }
    bool GetExportRight() { return GetLoginUpdateData()->exportRight; }
    bool GetRelayRight() { return GetLoginUpdateData()->relayRight; }

    /// Bit 0 playback, 1 search, 2 export, 3 acknowledging alarms.
    int GetUserRights();

    /// Empty for an index outside the list.
    std::string GetUserNameAt(int index);

    /// Seconds from UTC to the recorder's wall clock at that instant, daylight saving included.
    int GetDvrTimeOffset(DATE utc);
    bool IsBeInDst(DATE localStandardTime);

    /// The channel's input in the host's collection; null when there is none.
    ComPtr<IVideoInput> GetVideoInput(int channel);

    /// That input's name. Asking it takes the main lock.
    std::optional<_bstr_t> GetVideoInputName(int channel);
};

class CProxyData final : public IiProxyData
{
public:
    static CRefPtr<IiProxyData> Create(DWORD ownerThreadId);

    explicit CProxyData(DWORD ownerThreadId);

    CCriticalSection& GetLock() override { return m_mainLock; }
    DWORD GetOwnerThreadId() const override { return m_ownerThreadId; }

    void Update(ConnectionUpdateData connection) override;
    void Update(LoginUpdateData login, bool reconnect) override;
    void Update(const DstRule& rule) override;
    void Update(ComPtr<IDeviceInfo> info, bool reconnect) override;

    std::shared_ptr<const ConnectionUpdateData> GetConnectionUpdateData() override;
    std::shared_ptr<const LoginUpdateData> GetLoginUpdateData() override;
    ComPtr<IDeviceInfo> GetDeviceInfo() override;
    SHostCollections GetCollections() override;
    void ReleaseCollections() override;

    CRefPtr<CRefCounted> GetSharedObject(uintptr_t key) override;
    void SetSharedObject(uintptr_t key, CRefCounted* object) override;
    void RemoveSharedObject(uintptr_t key, const CRefCounted* object) override;

    void LogData() override;

private:
    enum class ProxyDataState
    {
        GotConstructed,
        GotInitialized,
        GotConnectionUpdate,
        GotLoginUpdate,
        GotDeviceInfoUpdate
    };

    void StoreLogin(const LoginUpdateData& login);

    const DWORD m_ownerThreadId;
    CCriticalSection m_mainLock;
    std::atomic<ProxyDataState> m_state = ProxyDataState::GotInitialized;

    CCriticalSection m_loginLock; // guards all below; no other lock is taken under it
    std::shared_ptr<const ConnectionUpdateData> m_connection = std::make_shared<ConnectionUpdateData>();
    std::shared_ptr<const LoginUpdateData> m_login = std::make_shared<LoginUpdateData>();
    ComPtr<IDeviceInfo> m_deviceInfo;
    SHostCollections m_collections;
    std::map<uintptr_t, CRefCounted*> m_sharedObjects;
};
