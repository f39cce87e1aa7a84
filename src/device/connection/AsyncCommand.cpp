#include "device/connection/AsyncCommand.h"

#include "runtime/Durations.h"
#include "runtime/Log.h"

CRefPtr<IiAsyncCommand> CAsyncCommand::Create(const SProxyContext& context)
{
    return MakeRef<CAsyncCommand>(context);
}

void CAsyncCommand::FinalConstruct()
{
    m_context.connector->AddListener(this);
    StartThread([this] { MailboxThread(); });
}

void CAsyncCommand::FinalRelease()
{
    m_context.connector->RemoveListener(this);
    m_stop.Set();
}

void CAsyncCommand::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    // A command that has waited out a reconnection would surprise whoever gave it.
    const CScopedLock lock(m_lock);
    if (state != ecsConnected)
        m_queue.Clear();
}

void CAsyncCommand::PushMailBox(MailboxItem item)
{
    const CScopedLock lock(m_lock);
    if (m_context.connector->GetConnectionState() != ecsConnected)
        return;
    m_queue.Push(std::move(item));
    m_posted.Set();
}

std::optional<MailboxItem> CAsyncCommand::PopMailBox()
{
    while (!m_stop.IsSet())
    {
        CScopedLock lock(m_lock);
        if (auto item = m_queue.Pop())
            return item;
        lock.Unlock();
        WaitForAny({m_stop.Handle(), m_posted.Handle()});
    }
    return std::nullopt;
}

void CAsyncCommand::MailboxThread()
{
    while (const auto item = PopMailBox())
        RunGuarded([&] { Execute(*item); });
}

void CAsyncCommand::Execute(const MailboxItem& item)
{
    const char* const name = item.slow ? "ExecuteSlow" : "Execute";
    SRequestOptions options;
    if (item.slow)
        options.timeout = g_durations.slowCommandTimeout;

    // The request is not cut short by a release: it may be the stop of a camera.
    LOG(LOG_DEBUG, "AsyncCommand: %s(): command='%s'", name, item.command.c_str());
    const SCommandResult result = m_context.proxyData->GetCommand()->ExecuteRequest(item.command, options);
    LOG(LOG_DEBUG, "AsyncCommand: %s(): response='%s'", name, result.body.c_str());
}
