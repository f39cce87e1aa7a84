/// A list of values that the host reads, on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"

#include "TamriNetwork_QRN.h"

#include <vector>

class CoQMVCollection final : public ProxyObject<Dispatch<IQMVCollection>>
{
public:
    static ComPtr<IQMVCollection> Create(CRefPtr<IiProxyData> proxyData, std::vector<_variant_t> items);

    CoQMVCollection(CRefPtr<IiProxyData> proxyData, std::vector<_variant_t> items);

    STDMETHODIMP get_Count(long* count) noexcept override;
    STDMETHODIMP get_Item(long index, VARIANT* item) noexcept override;
    STDMETHODIMP get__NewEnum(IUnknown** enumerator) noexcept override;

private:
    const std::vector<_variant_t> m_items;
};
