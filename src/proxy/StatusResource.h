/// The base of the resources that follow the status listener. It keeps the last `State` that a worker thread
/// reported, for the host's threads to read, and binds the object's events to the connection's owning thread.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "device/connection/ResourceFactory.h"
#include "runtime/ThreadHook.h"

#include <optional>
#include <utility>

template <class InitData, class State, class... Parts>
class StatusResource : public ProxyObject<Parts..., CThreadHook, _IiStatusEvents>
{
public:
    explicit StatusResource(InitData init)
        : StatusResource::ProxyObject(init.context.proxyData), m_init(std::move(init))
    {
    }

    void FinalConstruct() override
    {
        this->AttachThread(this->m_proxyData->GetOwnerThreadId());
        m_init.status->AddListener(this);
    }

    STDMETHODIMP get_Name(BSTR* name) noexcept final
    {
        return this->LockedGet(name, [&] { return m_init.name; });
    }

protected:
    void FinalRelease() override { m_init.status->RemoveListener(this); }

    /// None before the first status record.
    std::optional<State> CachedState()
    {
        const CScopedLock lock(m_cacheLock);
        return m_state;
    }

    /// Gives the state that was cached until now.
    std::optional<State> ExchangeState(const State& state)
    {
        const CScopedLock lock(m_cacheLock);
        return std::exchange(m_state, state);
    }

    const InitData m_init;

private:
    CCriticalSection m_cacheLock;
    std::optional<State> m_state; // under m_cacheLock
};
