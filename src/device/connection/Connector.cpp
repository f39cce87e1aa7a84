/*
 * Runs the life of a recorder connection on one thread, which sleeps on a mailbox and treats a
 * time-out as the signal to poll or reconnect, depending on m_state. Other threads post commands;
 * Connect also waits for the outcome, while Disconnect announces the end itself and leaves only
 * the logout to the thread. After the start of Connect, state changes pass through
 * ChangeConnectionState, which makes ecsPermanentlyDisconnected final. A first login that fails
 * ends there, whereas a connection lost later is retried until it succeeds or is ended.
 */
#include "device/connection/Connector.h"

#include "device/transport/NameLookup.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"

namespace
{

constexpr int kHttpPort = 80;
constexpr int kFailuresUntilLost = 2;

// Indexed by ConnectorState, so the order must follow that enum.
constexpr std::array kStateTexts{"Idle", "Initializing", "Connected", "Temporarily Disconnected",
                                 "Permanently Disconnected"};

// Indexed by eCeResult, so a new result needs its text at the same position.
constexpr std::array kResultTexts{"Connector: Connection establishment result is now OK",
                                  "Incorrectly formatted URL",
                                  "Could not connect to device (ip address not reachable)",
                                  "IP address is present, but target port is not accepting connections",
                                  "The provided credentials were wrong",
                                  "The device does not use the same protocol as this proxy",
                                  "Cannot log in because there are already too many users",
                                  "Login session of current user expired because KeepAlive failed",
                                  "Account has been blocked"};

} // namespace

CRefPtr<IiConnector> CConnector::Create(CRefPtr<IiProxyData> proxyData, bool pingEnabled)
{
    return MakeRef<CConnector>(std::move(proxyData), pingEnabled);
}

CConnector::CConnector(CRefPtr<IiProxyData> proxyData, bool pingEnabled)
    : m_proxyData(std::move(proxyData)), m_pingEnabled(pingEnabled), m_pollTick(g_durations.pollTicksSkipped)
{
}

void CConnector::FinalConstruct()
{
    StartThread([this] { ConnectionThread(); });
}

void CConnector::FinalRelease()
{
    // Setting m_stop first cuts short a request under way, so that the thread gets back to its
    // mailbox. Commands already queued, such as the logout of a preceding Disconnect, still run
    // before the terminate.
    m_stop.Set();
    Post(mcTerminate, "terminate");
}

void CConnector::Connect(const ConnectParams& params)
{
    m_state = ecsInitializing;
    // The thread gets only a pointer to the caller's object, which stays valid because this call
    // blocks until m_connectDone is set. It must be stored before the post that lets the thread
    // read it.
    m_connectParams = &params;
    Post(mcConnect, "connect");
    m_connectDone.Wait();
}

void CConnector::Disconnect()
{
    // The final state comes before m_stop, so that a poll or reconnection that fails because of
    // the stop can no longer announce its own result.
    ChangeConnectionState(ecsPermanentlyDisconnected, eceOk);
    m_stop.Set();
    Post(mcDisconnect, "disconnect");
}

void CConnector::HandleConnectionProblem()
{
    if (m_state != ecsConnected)
    {
        LOG(LOG_DEBUG, "Connector: Another thread reported a connection problem, but we are not connected (anymore), "
                       "so ignore it.");
        return;
    }
    LOG(LOG_DEBUG, "Connector: Some other thread reported a connection problem.");
    Post(mcHandleConnectionProblem, "handle connection problem");
}

void CConnector::OnCommandExecutionTimedOut(const std::string&)
{
    LOG_CALL();
    HandleConnectionProblem();
}

DATE CConnector::GetDeviceTimeUtc() const
{
    const auto converter = m_proxyData->GetTimeConverter();
    return converter ? converter->DeviceSecondsToDateNoDst(m_deviceTime) : 0.0;
}

void CConnector::ChangeConnectionState(ConnectorState state, eCeResult result)
{
    const CScopedLock lock(m_stateLock);

    // A poll or reconnection that was under way at the end must not undo it; only Disconnect still clears the result.
    if (m_state == ecsPermanentlyDisconnected && (state != ecsPermanentlyDisconnected || result != eceOk))
        return;
    // A repeated pair is not announced again. Poll relies on this when it reports eceNotReachable
    // twice in one pass.
    if (state == m_state && result == m_result)
        return;

    if (state != m_state)
    {
        LOG(LOG_DEBUG, "Connector: New connection state='%s'", kStateTexts[state]);
        // This object listens for command time-outs only while connected. Both branches compare
        // with the old m_state, so it is assigned after them.
        if (state == ecsConnected)
            m_proxyData->GetCommand()->AddListener(this);
        else if (m_state == ecsConnected)
            m_proxyData->GetCommand()->RemoveListener(this);
        m_state = state;
    }
    if (result != m_result)
    {
        LOG(result == eceOk ? LOG_DEBUG : LOG_ERROR, "%s", kResultTexts[result]);
        m_result = result;
    }
    FireConnectionStateChanged(state, result);
}

void CConnector::FireConnectionStateChanged(ConnectorState state, eCeResult result)
{
    LOG_CALL();
    Notify(&_IiConnectorEvents::OnConnectionStateChanged, state, result);
}

void CConnector::Post(MailboxCommand command, const char* name)
{
    LOG(LOG_OPERATE, "Mailbox command = %s.", name);
    const CScopedLock lock(m_mailboxLock);
    // A command that still waits is not queued twice, so several threads that report the same
    // problem cause one reaction.
    if (std::ranges::find(m_mailbox, command) == m_mailbox.end())
        m_mailbox.push_back(command);
    m_posted.NotifyAll();
}

std::optional<CConnector::MailboxCommand> CConnector::TakeCommand(Milliseconds timeout)
{
    const CScopedLock lock(m_mailboxLock);
    const auto hasMail = [this] { return !m_mailbox.empty(); };
    if (!m_posted.Wait(m_mailboxLock, hasMail, timeout))
        return std::nullopt;
    const MailboxCommand command = m_mailbox.front();
    m_mailbox.pop_front();
    return command;
}

void CConnector::ConnectionThread()
{
    LOG(LOG_DEBUG, "Enter connection thread.");
    for (;;)
    {
        // The time-out selects the next job. The other states have nothing to do by themselves and
        // wake only for mail.
        const Milliseconds timeout = m_state == ecsConnected                 ? g_durations.pollInterval
                                     : m_state == ecsTemporarilyDisconnected ? g_durations.reconnectInterval
                                                                             : kForever;
        const auto command = TakeCommand(timeout);
        if (command == mcTerminate)
            break;

        // The state is read again here because Disconnect may have changed it during the wait;
        // then a time-out leads to neither a poll nor a reconnection.
        RunGuarded([&] {
            if (command)
                RunCommand(*command);
            else if (m_state == ecsConnected)
                Poll();
            else if (m_state == ecsTemporarilyDisconnected)
                Reconnect();
        });
    }

    // A connector released without Disconnect can arrive here still connected, and so still
    // registered as a listener.
    if (const auto client = m_proxyData->GetCommand())
        client->RemoveListener(this);
}

void CConnector::RunCommand(MailboxCommand command)
{
    // A reported problem only changes the state; the reconnection follows when the loop next times
    // out, after reconnectInterval. It is ignored if the connection was lost or ended while the
    // command waited. For mcDisconnect the state has already been changed by the caller.
    if (command == mcConnect)
        RunConnect();
    else if (command == mcHandleConnectionProblem && m_state == ecsConnected)
        ChangeConnectionState(ecsTemporarilyDisconnected, eceNotReachable);
    else if (command == mcDisconnect)
    {
        LOG(LOG_OPERATE, "Mailbox command=Disconnect.");
        DoDisconnectFromDevice();
    }
}

void CConnector::RunConnect()
{
    // Whatever is thrown, the host that waits in Connect must get an outcome.
    eCeResult result = eceWrongProtocol;
    // The pointer is cleared as it is taken, since the parameters belong to the caller of Connect
    // and may be gone once that returns.
    RunGuarded([&] { result = DoConnectToDeviceAndInitialize(*std::exchange(m_connectParams, nullptr)); });
    if (result != eceOk)
        LOG(LOG_ERROR, "DoConnectToDeviceAndInitialize failed, result=%d.", result);
    // The announcement must precede m_connectDone, because Connect promises that its listeners
    // know the outcome. It has a guard of its own so that a listener that throws cannot keep the
    // host waiting.
    RunGuarded([&] { ChangeConnectionState(result == eceOk ? ecsConnected : ecsPermanentlyDisconnected, result); });
    m_connectDone.Set();
}

void CConnector::Poll()
{
    // Ticks run from 1 to 3600 and then start at 1 again. As 3600 is even and a multiple of 60,
    // the rhythm of the requests continues unbroken across the wrap.
    m_pollTick = m_pollTick % kTicksPerCycle + 1;
    const eCeResult result = DoKeepAlive(m_pollTick);
    if (result == eceOk)
    {
        // Every other tick asks nothing. Were it to count as a success, a stalled recorder would never be given up.
        if (AsksRecorder(m_pollTick))
            m_keepAliveFailures = 0;
        return;
    }
    // A failure after the stop says nothing about the recorder, so it is not counted.
    if (m_stop.IsSet())
        return;

    // An unreachable recorder leaves the connected state at the first failure. With a count of 1
    // the method then returns below, and the thread's next time-out reconnects instead of polling.
    if (result == eceNotReachable)
    {
        LOG(LOG_OPERATE, "_MyTest_:create socket timeout.");
        ChangeConnectionState(ecsTemporarilyDisconnected, result);
    }
    // For other results one failure is tolerated. If tick 2 fails, tick 3 succeeds without asking
    // and tick 4 fails, the count goes 1, 1, 2 and the connection is given up.
    if (++m_keepAliveFailures < kFailuresUntilLost)
    {
        LOG(LOG_OPERATE, "_MyTest_:eCeResult not success.");
        LOG(LOG_WARNING, "DoKeepAlive timeout.=%d", m_keepAliveFailures);
        return;
    }

    ChangeConnectionState(ecsTemporarilyDisconnected, result);
    LOG(LOG_OPERATE, "_MyTest_Keep alive error time=%d.", m_keepAliveFailures);
    m_keepAliveFailures = 0;
    LOG(LOG_WARNING, "DoKeepAlive failed.Result=%d", result);
    Reconnect();
}

void CConnector::Reconnect()
{
    {
        // A problem that was reported for the old connection must not end the new one.
        const CScopedLock lock(m_mailboxLock);
        std::erase(m_mailbox, mcHandleConnectionProblem);
    }

    const eCeResult result = DoAttemptReconnect();
    if (result != eceOk)
        LOG(LOG_ERROR, "DoAttemptReconnect failed, result=%d.", result);
    // A failure keeps the temporary state, so the loop tries again after the next
    // reconnectInterval.
    ChangeConnectionState(result == eceOk ? ecsConnected : ecsTemporarilyDisconnected, result);
}

eCeResult CConnector::DoConnectToDeviceAndInitialize(const ConnectParams& params)
{
    LOG_CALL();
    eCeResult result = StoreConnection(params);
    // StoreConnection must come first, as it hands over the command object that the ping uses.
    if (result == eceOk)
        result = PassesPing() ? DoLoginToDevice(false) : eceNotReachable;
    if (result == eceOk)
        UpdateDeviceInfo(false);
    m_proxyData->LogData();

    // A login alone is not enough: a device that describes no video inputs is refused as one of
    // another protocol.
    if (result == eceOk && !DescribesVideoInputs())
        result = eceWrongProtocol;
    if (result != eceOk)
    {
        LOG(LOG_ERROR, "DoConnectToDeviceAndInitialize failed, result=%d.", result);
        return result;
    }

    // The device objects are created only on this first connect, before ecsConnected is announced;
    // a reconnection keeps them.
    CreateVideoInputs(params);
    CreateAudioInputs(params);
    CreateAlarmInputs(params);
    CreateRelays(params);
    params.status->FireSystemStatus();
    return eceOk;
}

eCeResult CConnector::StoreConnection(const ConnectParams& params)
{
    m_url = CURL::Parse(params.url);
    if (m_url.IsValid())
    {
        if (m_url.port == 0)
            m_url.port = kHttpPort;
        ChangeDomainToIp(m_url, &m_stop);
    }

    // An invalid address is still handed on, and only the return value stops the login.
    params.command->SetContext(m_url);
    params.command->SetDefaultTimeout(params.timeout);
    m_proxyData->Update(ConnectionUpdateData{m_url, params.timeConverter, params.command});
    return m_url.IsValid() ? eceOk : eceIncorrectUrl;
}

eCeResult CConnector::DoAttemptReconnect()
{
    LOG(LOG_OPERATE, "DoAttemptReconnect.");
    if (!PassesPing())
        return eceNotReachable;

    // The old session is logged out before a new login, but only once the ping has passed.
    DoDisconnectFromDevice();
    const eCeResult result = DoLoginToDevice(true);
    if (result == eceOk)
        UpdateDeviceInfo(true);
    else
        LOG(LOG_ERROR, "DoLoginToDevice error.");
    return result;
}

void CConnector::DoDisconnectFromDevice()
{
    LOG(LOG_OPERATE, "DoDisconnectFromDevice");
    if (m_url.IsValid())
        DVRUserLogout();
}

bool CConnector::PassesPing()
{
    return !m_pingEnabled || m_proxyData->GetCommand()->Ping(g_durations.pingTimeout);
}
