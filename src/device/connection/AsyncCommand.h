/// A connection's command mailbox: host threads post, the connector reports its state, and one worker thread sends
/// the commands in turn. A command that fails is neither repeated nor reported.
#pragma once

#include "device/connection/CommandQueue.h"
#include "device/connection/Interfaces.h"

class CAsyncCommand final : public IiAsyncCommand, private _IiConnectorEvents
{
public:
    static CRefPtr<IiAsyncCommand> Create(const SProxyContext& context);

    explicit CAsyncCommand(SProxyContext context) : m_context(std::move(context)) {}
    void FinalConstruct() override;

    void Post(std::string command) override { PushMailBox({std::move(command), false}); }
    void PostSlow(std::string command) override { PushMailBox({std::move(command), true}); }

private:
    void FinalRelease() override;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;

    void PushMailBox(MailboxItem item);

    /// Waits for the next command; none once the mailbox has been released.
    std::optional<MailboxItem> PopMailBox();
    void MailboxThread();
    void Execute(const MailboxItem& item);

    const SProxyContext m_context;
    const CEvent m_stop{CEvent::Reset::Manual};
    const CEvent m_posted{CEvent::Reset::Auto};
    CCriticalSection m_lock;
    CCommandQueue m_queue; // under m_lock
};
