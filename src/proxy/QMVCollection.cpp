#include "proxy/QMVCollection.h"

#include "com/Enumerator.h"

ComPtr<IQMVCollection> CoQMVCollection::Create(CRefPtr<IiProxyData> proxyData, std::vector<_variant_t> items)
{
    return MakeObject<CoQMVCollection>(std::move(proxyData), std::move(items));
}

CoQMVCollection::CoQMVCollection(CRefPtr<IiProxyData> proxyData, std::vector<_variant_t> items)
    : ProxyObject(std::move(proxyData)), m_items(std::move(items))
{
}

STDMETHODIMP CoQMVCollection::get_Count(long* count) noexcept
{
    return LockedGet(count, [&] { return m_items.size(); });
}

STDMETHODIMP CoQMVCollection::get_Item(long index, VARIANT* item) noexcept
{
    return LockedGet(item, [&] {
        if (index < 1 || index > std::ssize(m_items))
            Throw(E_INVALIDARG);
        return m_items[index - 1];
    });
}

STDMETHODIMP CoQMVCollection::get__NewEnum(IUnknown** enumerator) noexcept
{
    return LockedGet(enumerator, [&] { return CVariantEnumerator::Create(m_items); });
}
