/// One owning thread's `WH_GETMESSAGE` hook, shared by all its objects. Any thread posts; the owning thread handles.
///
/// The records wait in the hook's own queue, and the thread's queue holds a single message that says so. Thus the
/// system's limit of 10,000 posted messages loses nothing, and no pointer travels in a message.
#pragma once

#include "com/ModuleLock.h"
#include "runtime/HookTarget.h"
#include "runtime/Sync.h"

#include <deque>
#include <memory>
#include <optional>

class CHook final : public CTrackedObject
{
public:
    struct SReleaser
    {
        void operator()(IHookTarget* target) const noexcept { target->Release(); }
    };
    using TargetPtr = std::unique_ptr<IHookTarget, SReleaser>;

    struct SRecord
    {
        TargetPtr target;
        UINT id;
        Backlog backlog;
        std::any values;
    };

    static std::shared_ptr<CHook> FindOrCreate(DWORD threadId);

    /// Called on a thread that is ending. What waits for it can never be delivered, and each record holds a reference
    /// to its object, which in turn holds the hook: they are let go of on a thread of their own, and nothing more is
    /// taken for the thread.
    static void ForgetEndingThread() noexcept;

    explicit CHook(DWORD threadId);
    ~CHook() override;
    CHook(const CHook&) = delete;
    CHook& operator=(const CHook&) = delete;

    bool Post(SRecord record);

private:
    static std::shared_ptr<CHook> Find(DWORD threadId);
    static LRESULT CALLBACK HookProc(int code, WPARAM removal, LPARAM message);

    void OnHookProc(UINT messageId);
    std::optional<SRecord> TakeRecord();
    /// Whether a post is to ask if the thread has ended. Under m_lock.
    bool IsCheckDue(Backlog backlog);
    void Wake();

    const DWORD m_threadId;
    const UniqueHandle m_thread; // also keeps the id from being given to another thread
    const UINT m_messageId;
    const UniqueHook m_handle;

    CCriticalSection m_lock;
    std::deque<SRecord> m_records; // under m_lock
    size_t m_limitedRecords = 0;   // under m_lock
    bool m_wakePosted = false;     // under m_lock
    int m_postsUnchecked = 0;      // under m_lock: since the thread was last asked about
    bool m_threadEnding = false;   // under m_lock
};
