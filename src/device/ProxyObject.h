/// The base of a connection's COM classes. The host calls on any thread; `Call` and `Get` run a method's body inside
/// the exception boundary and under the connection's main lock.
#pragma once

#include "com/Object.h"
#include "device/ProxyData.h"

template <class... Parts>
class ProxyObject : public ComObject<Parts...>
{
protected:
    explicit ProxyObject(CRefPtr<IiProxyData> proxyData) : m_proxyData(std::move(proxyData)) {}

    template <class Body>
    HRESULT Call(Body&& body) noexcept
    {
        const CScopedLock lock(m_proxyData->GetLock());
        return ::Call(body);
    }

    template <class Out, class Read>
    HRESULT Get(Out* out, Read&& read) noexcept
    {
        const CScopedLock lock(m_proxyData->GetLock());
        return ::Get(out, read);
    }

    const CRefPtr<IiProxyData> m_proxyData;
};
