/// How the rest of the plug-in sees a recorder connection: the connector, the status listener and the command
/// mailbox. Any thread may call them; see `ListenerList` for what a listener may do.
#pragma once

#include "device/ProxyData.h"
#include "runtime/Listeners.h"
#include "runtime/json/JsonValue.h"

#include <array>

enum ConnectorState
{
    ecsIdle,
    ecsInitializing,
    ecsConnected,
    ecsTemporarilyDisconnected,
    ecsPermanentlyDisconnected
};

enum eCeResult
{
    eceOk,
    eceIncorrectUrl,
    eceNotReachable,
    ecePortNotAccepting,
    eceWrongCredentials,
    eceWrongProtocol,
    eceTooManyUsers,
    eceKeepAliveFailed,
    eceAccountBlocked
};

/// What the host is told of a state and result; `creUndefined` before the first outcome.
ConnectResultEnum PluginCalcQMVConnectResult(ConnectorState state, eCeResult result);

struct _IiConnectorEvents
{
    /// On the connection thread, or on the thread that calls `Disconnect`.
    virtual void OnConnectionStateChanged(ConnectorState state, eCeResult result) = 0;
};

/// What is last known of the recorder at one tick of the poll; the members are listed in ConfigReplies.h.
struct SPolledStatus
{
    const Json::JsonValue& poll;
    const Json::JsonValue& config;
    std::chrono::steady_clock::time_point alarmLocalAskedAt; ///< When the request for "alarmlocal" went out.
    int tick = 0;
};

/// Called on the connection thread.
struct _IiConnectorDVRStatusEvents
{
    /// After every login, with the configuration and states that it has read.
    virtual void SetInitialStatus(const Json::JsonValue& config) = 0;

    /// False when a keep-alive was due and the recorder did not accept it.
    virtual bool OnDVRStatusReceived(const SPolledStatus& status) = 0;
};

struct SInputStatus
{
    bool covert = false;
    bool signal = false;
    bool motion = false;
    bool alarm = false;

    bool operator==(const SInputStatus&) const = default;
};

struct SRelayStatus
{
    bool state = false;
    bool enabled = false;
};

struct SDeviceHealth
{
    bool fanFailure = false;
    bool temperatureFailure = false;
    bool diskFailure = false;
    bool diskFull = false;
    bool unacknowledgedAlarm = false;
    bool incompatibility = false;
};

struct SSystemStatus
{
    std::array<SInputStatus, kMaxChannels> inputs;
    std::array<SRelayStatus, 6> relays;
    SDeviceHealth health;
};

struct _IiStatusEvents
{
    /// On the event thread or the connection thread, whenever a state may have changed.
    virtual void OnSystemStatusChanged(const SSystemStatus& status) = 0;
};

class IiStatus : public CRefCounted, public ListenerList<_IiStatusEvents>
{
public:
    virtual void FireSystemStatus() = 0;
};

/// Commands that nobody waits for. One that is posted while the recorder is not connected is dropped.
class IiAsyncCommand : public CRefCounted
{
public:
    virtual void Post(std::string command) = 0;

    /// With the long time-out.
    virtual void PostSlow(std::string command) = 0;
};

class IResourceFactory;

struct ConnectParams
{
    std::string url;
    Milliseconds timeout;
    CRefPtr<IiStatus> status;
    CRefPtr<IiTimeConverter> timeConverter;
    CRefPtr<IiCommand> command;
    CRefPtr<IiAsyncCommand> mailbox;
    IResourceFactory* resources;
};

class IiConnector : public CRefCounted, public ListenerList<_IiConnectorEvents>
{
public:
    /// Blocks until the outcome has been announced to the listeners.
    virtual void Connect(const ConnectParams& params) = 0;

    /// Announces the end at once, and leaves the logout to the connection thread.
    virtual void Disconnect() = 0;

    virtual ConnectorState GetConnectionState() const = 0;
    virtual eCeResult GetConnectResult() const = 0;

    /// Reports that the recorder has stopped answering.
    virtual void HandleConnectionProblem() = 0;

    /// The recorder's clock as last polled; 0 before the first connect.
    virtual DATE GetDeviceTimeUtc() const = 0;

    /// Whether the recorder reported a bandwidth limit at the last login.
    virtual bool IsLowBandwidth() const = 0;

    virtual ListenerList<_IiConnectorDVRStatusEvents>& DVRStatusListeners() = 0;
};

/// What every object of one connection holds.
struct SProxyContext
{
    CRefPtr<IiProxyData> proxyData;
    CRefPtr<IiConnector> connector;
};

struct SStreamContext : SProxyContext
{
    ComPtr<IUnknown> owner; ///< The camera controller, playback controller or media database that the stream needs.
};
