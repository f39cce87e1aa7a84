#include "runtime/ThreadHook.h"

#include "runtime/Hook.h"

void CThreadHook::AttachThread(DWORD threadId)
{
    if (!m_hook && threadId != 0)
        m_hook = CHook::FindOrCreate(threadId);
}

void CThreadHook::DispatchHookMessage(UINT id, const std::any& values)
{
    for (const SHookMessageMapEntry& entry : GetMessageMap())
        if (entry.id == id)
            entry.handler(*this, values);
}

bool CThreadHook::Post(UINT id, Backlog backlog, std::any values)
{
    // A listener can be called between its last release and its leaving the list; it must not come back to life.
    if (!m_hook || !TryAddRef())
        return false;
    // A refused record may hold the last reference to this object, and with it the last one to the hook.
    const std::shared_ptr<CHook> hook = m_hook;
    return hook->Post({CHook::TargetPtr(this), id, backlog, std::move(values)});
}
