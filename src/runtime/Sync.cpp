#include "runtime/Sync.h"

#include <algorithm>

void CCondition::Sleep(CCriticalSection& lock, Milliseconds timeout) noexcept
{
    SleepConditionVariableCS(&m_condition, &lock.m_section, ToWaitTime(timeout));
}

CEvent::CEvent(Reset reset) : m_event(CreateEventW(nullptr, reset == Reset::Manual, FALSE, nullptr))
{
    if (!m_event)
        Throw(E_OUTOFMEMORY);
}

bool CEvent::Wait(Milliseconds timeout) const noexcept
{
    return WaitForSingleObject(Handle(), ToWaitTime(timeout)) == WAIT_OBJECT_0;
}

std::optional<size_t> WaitForAny(std::initializer_list<HANDLE> handles, Milliseconds timeout)
{
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.begin(), FALSE, ToWaitTime(timeout));
    if (result == WAIT_FAILED)
        Throw(E_HANDLE);
    if (result == WAIT_TIMEOUT)
        return std::nullopt;
    return result - WAIT_OBJECT_0;
}

DWORD ToWaitTime(Milliseconds timeout) noexcept
{
    return static_cast<DWORD>(std::clamp<Milliseconds::rep>(timeout.count(), 0, INFINITE));
}
