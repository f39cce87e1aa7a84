/// One outgoing interface of an object and the sinks that are advised of it. Any thread may call; no lock is held
/// while a sink runs, so a sink may advise and unadvise from inside an event.
#pragma once

#include "com/Com.h"
#include "com/SlimLock.h"

#include <span>
#include <vector>

struct SConnection
{
    DWORD cookie = 0;
    ComPtr<IUnknown> sink; // the sink's pointer for the point's interface
};

/// A member of its container, whose reference count it shares.
class CConnectionPoint final : public IConnectionPoint
{
public:
    CConnectionPoint(IConnectionPointContainer* container, REFIID iid) : m_container(container), m_iid(iid) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) noexcept override;
    STDMETHODIMP_(ULONG) AddRef() noexcept override { return m_container->AddRef(); }
    STDMETHODIMP_(ULONG) Release() noexcept override { return m_container->Release(); }

    STDMETHODIMP GetConnectionInterface(IID* iid) noexcept override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) noexcept override;
    STDMETHODIMP Unadvise(DWORD cookie) noexcept override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) noexcept override;

    const IID& Iid() const { return m_iid; }

    /// Calls `call` with each sink that was advised before the event began and still is when its turn comes.
    template <class Function>
    void ForEachSink(Function&& call)
    {
        const DWORD newest = NewestCookie();
        for (SConnection next = After(0); next.sink && next.cookie <= newest; next = After(next.cookie))
            call(next.sink.Get());
    }

    /// Invokes every sink of a dispatch interface; `arguments` are in the order of the event's declaration.
    void Invoke(DISPID id, std::span<VARIANT> arguments);

private:
    DWORD NewestCookie();
    SConnection After(DWORD cookie);

    IConnectionPointContainer* const m_container;
    const IID m_iid;
    CSlimLock m_lock;
    std::vector<SConnection> m_connections; // under m_lock, by rising cookie
    DWORD m_newestCookie = 0;               // under m_lock
};

HRESULT FindConnectionPointIn(std::span<CConnectionPoint> points, REFIID iid, IConnectionPoint** point) noexcept;
HRESULT EnumerateConnectionPoints(std::span<CConnectionPoint> points, IEnumConnectionPoints** enumerator) noexcept;
