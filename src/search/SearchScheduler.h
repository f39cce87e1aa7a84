/// Runs the searches of one connection on four threads, in the order in which they were posted, and aborts them when
/// their time is up or the connection is lost. Any thread may call.
#pragma once

#include "device/connection/Interfaces.h"
#include "runtime/Thread.h"
#include "search/Interfaces.h"

#include <list>

class IiSearchScheduler : public CRefCounted
{
public:
    /// `timeout` is in milliseconds, and counts from now; 0 and 0x7FFFFFFE mean none.
    virtual void PostSearchJob(IiSearchWorker* worker, long timeout) = 0;

    /// Completes the worker's job if it is still waiting. One that runs is left to its thread.
    virtual void RemoveSearchJob(IiSearchWorker* worker) = 0;
};

class CSearchScheduler final : public IiSearchScheduler, private _IiConnectorEvents
{
public:
    static CRefPtr<IiSearchScheduler> Create(const SProxyContext& context);

    explicit CSearchScheduler(const SProxyContext& context) : m_connector(context.connector) {}
    void FinalConstruct() override;

    void PostSearchJob(IiSearchWorker* worker, long timeout) override;
    void RemoveSearchJob(IiSearchWorker* worker) override;

private:
    struct SSearchJob
    {
        uint64_t id = 0;
        ComPtr<IiSearchWorker> worker;
        COneShotTimer timer;
    };

    /// A job is spliced from list to list, and so is destroyed outside the lock.
    using Jobs = std::list<SSearchJob>;

    void FinalRelease() override;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;

    void OnTimeout(uint64_t id);
    bool RunNextJob();

    const CRefPtr<IiConnector> m_connector;
    std::atomic<uint64_t> m_lastJobId = 0;

    CCriticalSection m_lock; // guards all below
    CCondition m_changed;
    Jobs m_pending;
    Jobs m_running;
    bool m_stopping = false;
};
