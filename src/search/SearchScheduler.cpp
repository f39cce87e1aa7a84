#include "search/SearchScheduler.h"

#include "runtime/Log.h"

namespace
{
constexpr int kThreadCount = 4;
constexpr long kUnlimitedTimeout = 0x7FFFFFFE;
} // namespace

CRefPtr<IiSearchScheduler> CSearchScheduler::Create(const SProxyContext& context)
{
    return MakeRef<CSearchScheduler>(context);
}

void CSearchScheduler::FinalConstruct()
{
    m_connector->AddListener(this);
    for (int i = 0; i < kThreadCount; ++i)
        StartThread([this] {
            while (RunNextJob())
                continue;
        });
}

void CSearchScheduler::FinalRelease()
{
    m_connector->RemoveListener(this);
    const CScopedLock lock(m_lock);
    m_stopping = true;
    m_changed.NotifyAll();
}

void CSearchScheduler::PostSearchJob(IiSearchWorker* worker, long timeout)
{
    Jobs posted(1);
    SSearchJob& job = posted.front();
    job.id = ++m_lastJobId;
    job.worker = worker;

    // Under the lock, so that even the shortest time-out finds its job listed.
    const CScopedLock lock(m_lock);
    if (timeout != 0 && timeout != kUnlimitedTimeout)
    {
        const auto delay = static_cast<unsigned long>(timeout);
        if (!job.timer.Start(Milliseconds(delay), [self = CRefPtr(this), id = job.id] { self->OnTimeout(id); }))
            LOG(LOG_ERROR, "Could not create timer for the Search scheduler. Ignoring timeout=%lu ms.", delay);
    }
    m_pending.splice(m_pending.end(), posted);
    m_changed.NotifyAll();
}

void CSearchScheduler::RemoveSearchJob(IiSearchWorker* worker)
{
    Jobs removed;
    CScopedLock lock(m_lock);
    const auto job = std::ranges::find(m_pending, worker, [](const SSearchJob& job) { return job.worker.Get(); });
    if (job == m_pending.end())
        return;
    removed.splice(removed.end(), m_pending, job);
    lock.Unlock();
    worker->DoComplete();
}

void CSearchScheduler::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    if (state == ecsConnected)
        return;
    const CScopedLock lock(m_lock);
    for (const SSearchJob& job : m_running)
        job.worker->DoTimeout();
}

void CSearchScheduler::OnTimeout(uint64_t id)
{
    LOG(LOG_DEBUG, "Enter SearchSchedulerTimeout.");
    Jobs dropped;
    CScopedLock lock(m_lock);
    if (const auto running = std::ranges::find(m_running, id, &SSearchJob::id); running != m_running.end())
        running->worker->DoTimeout();
    else if (const auto pending = std::ranges::find(m_pending, id, &SSearchJob::id); pending != m_pending.end())
        dropped.splice(dropped.end(), m_pending, pending);
    else
        return;
    lock.Unlock();
    LOG(LOG_DEBUG, "End SearchSchedulerTimeout.");

    for (const SSearchJob& job : dropped)
    {
        job.worker->DoTimeout();
        LOG(LOG_DEBUG, "Do Complete.");
        job.worker->DoComplete();
    }
}

bool CSearchScheduler::RunNextJob()
{
    Jobs::iterator job;
    {
        const CScopedLock lock(m_lock);
        m_changed.Wait(m_lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty())
            return false;
        job = m_pending.begin();
        m_running.splice(m_running.end(), m_pending, job);
    }

    if (m_connector->GetConnectionState() == ecsConnected)
        job->worker->DoSearch();

    // The job leaves the list first, so that a late time-out cannot abort the session's next run.
    Jobs finished;
    {
        const CScopedLock lock(m_lock);
        finished.splice(finished.end(), m_running, job);
    }
    job->worker->DoComplete();
    return true;
}
