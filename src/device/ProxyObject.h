/// The base of a connection's COM classes. The host calls on any thread; `LockedCall` and `LockedGet` run a method's
/// body inside the exception boundary and under the connection's main lock.
#pragma once

#include "com/Object.h"
#include "device/ProxyData.h"

template <class... Parts>
class ProxyObject : public ComObject<Parts...>
{
public:
    /// A method says which it does: `LockedCall` holds the main lock, `::Call` does not. The bare names would leave
    /// that to whichever base the class has.
    template <class... Any>
    HRESULT Call(Any&&...) = delete;
    template <class... Any>
    HRESULT Get(Any&&...) = delete;

protected:
    explicit ProxyObject(CRefPtr<IiProxyData> proxyData) : m_proxyData(std::move(proxyData)) {}

    /// `Call` under the main lock.
    template <class Body>
    HRESULT LockedCall(Body&& body, std::source_location where = std::source_location::current()) noexcept
    {
        const CScopedLock lock(m_proxyData->GetLock());
        return ::Call(body, where);
    }

    /// `Get` under the main lock.
    template <class Out, class Read>
    HRESULT LockedGet(Out* out, Read&& read, std::source_location where = std::source_location::current()) noexcept
    {
        const CScopedLock lock(m_proxyData->GetLock());
        return ::Get(out, read, where);
    }

    const CRefPtr<IiProxyData> m_proxyData;
};
