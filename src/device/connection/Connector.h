/// The engine of one recorder connection. Its connection thread logs in, builds the device model, polls, reconnects
/// and logs out; other threads only read the state and post to the thread's mailbox. The thread never takes the main
/// lock, which the host holds while it waits in `Connect`. A connector connects once.
#pragma once

#include "device/connection/ConfigReplies.h"
#include "device/connection/Interfaces.h"

#include <deque>

struct SResourceInitData;

class CConnector final : public IiConnector, private _IiCommandEvents
{
public:
    /// With `pingEnabled`, a login is only tried when the recorder has answered a ping.
    static CRefPtr<IiConnector> Create(CRefPtr<IiProxyData> proxyData, bool pingEnabled);

    CConnector(CRefPtr<IiProxyData> proxyData, bool pingEnabled);
    void FinalConstruct() override;

    void Connect(const ConnectParams& params) override;
    void Disconnect() override;
    ConnectorState GetConnectionState() const override { return m_state; }
    eCeResult GetConnectResult() const override { return m_result; }
    void HandleConnectionProblem() override;
    DATE GetDeviceTimeUtc() const override;
    bool IsLowBandwidth() const override { return m_lowBandwidth; }
    ListenerList<_IiConnectorDVRStatusEvents>& DVRStatusListeners() override { return m_dvrStatusListeners; }

private:
    enum MailboxCommand
    {
        mcConnect,
        mcHandleConnectionProblem,
        mcDisconnect,
        mcTerminate
    };

    /// What is last known of the recorder. A request that fails changes nothing in it.
    struct ConnectorKeepAliveData
    {
        PollJson poll;
        ConfigJson config;
        std::string dvrName;
        bool dstFlag = false;
        std::chrono::steady_clock::time_point alarmLocalAskedAt;
    };

    /// The recorder's answer to the first login step, completed by the second.
    struct SLoginReply
    {
        std::string session;
        Json::JsonValue params;
    };

    void FinalRelease() override;
    void OnCommandExecutionTimedOut(const std::string& command) override;

    // Connector.cpp: the state and the thread.
    void ChangeConnectionState(ConnectorState state, eCeResult result);
    void FireConnectionStateChanged(ConnectorState state, eCeResult result);
    void Post(MailboxCommand command, const char* name);
    std::optional<MailboxCommand> TakeCommand(Milliseconds timeout);
    void ConnectionThread();
    void RunCommand(MailboxCommand command);
    void RunConnect();
    void Poll();
    void Reconnect();
    eCeResult DoConnectToDeviceAndInitialize(const ConnectParams& params);
    eCeResult StoreConnection(const ConnectParams& params);
    eCeResult DoAttemptReconnect();
    void DoDisconnectFromDevice();
    bool PassesPing();

    // Connector.Login.cpp
    eCeResult DoLoginToDevice(bool reconnect);
    eCeResult GetSessionID(SLoginReply& login);
    eCeResult GetWebLogin(SLoginReply& login);
    eCeResult PostLogin(const Json::JsonValue& request, Json::JsonValue& reply);
    void GetLowBandWidth();
    eCeResult GetFWVersion(std::string& reply);
    void GetRealFirmwareVersion_NVR(LoginUpdateData& record);
    eCeResult CheckFirmware();
    void DVRUserLogout();

    // Connector.Configuration.cpp
    static eCeResult ToConnectResult(CommandOutcome outcome);
    eCeResult Request(const std::string& path, const std::function<void(const CKeyValueReply&)>& read,
                      std::optional<Milliseconds> timeout = {});
    eCeResult GetDeviceCaps(LoginUpdateData& record);
    eCeResult GetDVRDeviceType(LoginUpdateData& record);
    eCeResult GetConnectionInformation_NVR();
    eCeResult GetConnectionInfo_Tables();
    eCeResult GetConnectionInfo_AlarmLocal();
    eCeResult GetConnectionInfo_AlarmOut();
    eCeResult GetConnectionInfo_Videomotion();
    eCeResult GetConnectionInfo_Videoloss();
    eCeResult GetEventIndexes(const std::string& code, const char* member);
    eCeResult GetConnectionInfo_Locales();
    eCeResult GetConnectionInfo_DST();
    eCeResult GetConnectionInfo_CurrentTime();
    eCeResult GetConnectionInfo_User();
    PtzMask GetConnectionInfo_Ptz();
    void GetConfigInfo(int tick);

    // Connector.Poll.cpp
    static bool AsksRecorder(int tick) { return tick % 2 == 0; }
    eCeResult DoFirstKeepAlive();
    eCeResult DoKeepAlive(int tick);
    eCeResult GetPollInfo(int tick);
    void UpdateDSTRule();
    void FireDVRStatusReceived(int tick);

    // Connector.DeviceModel.cpp
    void FillLoginUpdateData(LoginUpdateData& record) const;
    void UpdateDeviceInfo(bool reconnect);
    bool DescribesVideoInputs() const;
    SResourceInitData MakeInitData(const ConnectParams& params, int index, const std::string& name);
    std::string GetChannelTitle(int index) const;
    void CreateVideoInputs(const ConnectParams& params);
    void CreateAudioInputs(const ConnectParams& params);
    void CreateAlarmInputs(const ConnectParams& params);
    void CreateRelays(const ConnectParams& params);

    static constexpr int kTicksPerCycle = 3600;

    const CRefPtr<IiProxyData> m_proxyData;
    const bool m_pingEnabled;
    const CEvent m_connectDone{CEvent::Reset::Auto};
    const CEvent m_stop{CEvent::Reset::Manual}; // ends every request but the logout
    ListenerList<_IiConnectorDVRStatusEvents> m_dvrStatusListeners;
    std::atomic<bool> m_lowBandwidth = false;
    std::atomic<std::int64_t> m_deviceTime = 0; // seconds of the recorder's standard time

    CCriticalSection m_stateLock; // held while the two below are changed and announced, to keep the order
    std::atomic<ConnectorState> m_state = ecsIdle;
    std::atomic<eCeResult> m_result = eceOk;

    CCriticalSection m_mailboxLock;
    CCondition m_posted;
    std::deque<MailboxCommand> m_mailbox;           // under m_mailboxLock
    const ConnectParams* m_connectParams = nullptr; // handed over with mcConnect

    // Only the connection thread uses the rest.
    CURL m_url;
    std::string m_session; // the one to log out, which a login that failed halfway has also opened
    ConnectorKeepAliveData m_cache;
    int m_pollTick = 0;
    int m_keepAliveFailures = 0;
    bool m_keepAliveOk = false;
};
