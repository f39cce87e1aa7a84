#include "runtime/Hook.h"

#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace
{
constexpr size_t kMostLimitedRecords = 10'000;

/// Lets the host's own messages through while a search floods the queue.
constexpr int kRecordsPerWake = 64;

/// The hooks are told apart without touching them, so that none is destroyed under the list's lock.
struct SListedHook
{
    DWORD threadId;
    std::weak_ptr<CHook> hook;
};

CCriticalSection g_hookLock;
std::vector<SListedHook> g_hooks; // under g_hookLock

UINT RegisterHookMessage(DWORD threadId, const CHook* hook)
{
    const auto address = static_cast<unsigned>(reinterpret_cast<uintptr_t>(hook));
    return RegisterWindowMessageA(Format("THREAD:%8.8X::HOOK:%8.8X", static_cast<unsigned>(threadId), address).c_str());
}
} // namespace

std::shared_ptr<CHook> CHook::Find(DWORD threadId)
{
    const CScopedLock lock(g_hookLock);
    for (const SListedHook& listed : g_hooks)
        if (listed.threadId == threadId)
            if (auto hook = listed.hook.lock())
                return hook;
    return nullptr;
}

std::shared_ptr<CHook> CHook::FindOrCreate(DWORD threadId)
{
    const CScopedLock lock(g_hookLock);
    if (auto hook = Find(threadId))
        return hook;
    std::erase_if(g_hooks, [](const SListedHook& listed) { return listed.hook.expired(); });
    auto hook = std::make_shared<CHook>(threadId);
    g_hooks.push_back({threadId, hook});
    return hook;
}

CHook::CHook(DWORD threadId)
    : m_threadId(threadId), m_thread(OpenThread(SYNCHRONIZE, FALSE, threadId)),
      m_messageId(RegisterHookMessage(threadId, this)),
      m_handle(SetWindowsHookExA(WH_GETMESSAGE, HookProc, nullptr, threadId))
{
}

CHook::~CHook() = default;

void CHook::ForgetEndingThread() noexcept
{
    RunGuarded([] {
        const std::shared_ptr<CHook> hook = Find(GetCurrentThreadId());
        if (!hook)
            return;
        auto orphans = std::make_shared<std::deque<SRecord>>();
        {
            const CScopedLock lock(hook->m_lock);
            hook->m_threadEnding = true;
            hook->m_limitedRecords = 0;
            orphans->swap(hook->m_records);
        }
        // The system's loader lock is held here, and the last release of an object may release a host's objects,
        // whose code must not run under that lock: another thread lets go of them.
        if (!orphans->empty())
            StartWorkerThread([orphans] { orphans->clear(); });
    });
}

bool CHook::Post(SRecord record)
{
    std::deque<SRecord> orphans; // released after the lock, as is a refused record
    const CScopedLock lock(m_lock);
    if (!m_handle || m_threadEnding ||
        (IsCheckDue(record.backlog) && WaitForSingleObject(m_thread.get(), 0) != WAIT_TIMEOUT))
    {
        orphans.swap(m_records);
        return false;
    }

    const bool limited = record.backlog == Backlog::Limited;
    if (limited && m_limitedRecords >= kMostLimitedRecords)
        return false;
    m_records.push_back(std::move(record));
    m_limitedRecords += limited;
    Wake();
    return true;
}

LRESULT CALLBACK CHook::HookProc(int code, WPARAM removal, LPARAM message)
{
    // A handler may release the last object, or ask COM to free unused libraries.
    const CModuleLock moduleLock;
    if (code == HC_ACTION && (removal & PM_REMOVE))
        RunGuarded([&] {
            if (const auto hook = Find(GetCurrentThreadId()))
                hook->OnHookProc(reinterpret_cast<const MSG*>(message)->message); // NOLINT(performance-no-int-to-ptr)
        });
    return CallNextHookEx(nullptr, code, removal, message);
}

void CHook::OnHookProc(UINT messageId)
{
    {
        const CScopedLock lock(m_lock);
        if (messageId != m_messageId)
        {
            // If the thread's queue was full when the last record came, it has room now.
            Wake();
            return;
        }
        m_wakePosted = false;
    }
    for (int handled = 0; handled < kRecordsPerWake; ++handled)
    {
        const auto record = TakeRecord();
        if (!record)
            return;
        RunGuarded([&] { record->target->DispatchHookMessage(record->id, record->values); });
    }
}

std::optional<CHook::SRecord> CHook::TakeRecord()
{
    const CScopedLock lock(m_lock);
    if (m_records.empty())
        return std::nullopt;
    SRecord record = std::move(m_records.front());
    m_records.pop_front();
    m_limitedRecords -= record.backlog == Backlog::Limited;
    // The rest must also arrive if the handler runs a message loop of its own.
    Wake();
    return record;
}

bool CHook::IsCheckDue(Backlog backlog)
{
    // Asking whether the thread has ended is a round trip to the system's server under Wine, which would cost a
    // search as much as all else per result. So while a wake is on its way, a flood of results asks only every so
    // many records: a thread that has ended is found out a few results later, and they are let go with the rest.
    if (backlog == Backlog::Unlimited && m_wakePosted && ++m_postsUnchecked < kRecordsPerWake)
        return false;
    m_postsUnchecked = 0;
    return true;
}

void CHook::Wake()
{
    if (!m_wakePosted && !m_records.empty())
        m_wakePosted = PostThreadMessageA(m_threadId, m_messageId, 0, 0) != FALSE;
}
