// The six collections that hold a recorder's resources. Any thread may call.

#include "com/Dispatch.h"
#include "com/Enumerator.h"
#include "rig/host/server/Classes.h"

namespace rig
{
namespace
{
template <class Interface, class Element>
class Collection final : public ComObject<Dispatch<Interface>, ICollectionBuilder>
{
public:
    STDMETHODIMP Add(IUnknown* item) override
    {
        return Call([&] {
            const auto element = Query<Element>(item);
            const std::lock_guard lock(m_lock);
            m_items.push_back(element);
        });
    }

    STDMETHODIMP get_Count(LONG* count) override
    {
        return Get(count, [&] {
            const std::lock_guard lock(m_lock);
            return m_items.size();
        });
    }

    STDMETHODIMP get_Item(VARIANT index, Element** item) override
    {
        return Get(item, [&] {
            const long position = _variant_t(index);
            const std::lock_guard lock(m_lock);
            if (position < 1 || position > std::ssize(m_items))
                Throw(E_INVALIDARG);
            return m_items[position - 1];
        });
    }

    STDMETHODIMP get__NewEnum(IUnknown** enumerator) override
    {
        return Get(enumerator, [&] {
            std::vector<_variant_t> items;
            const std::lock_guard lock(m_lock);
            for (const auto& item : m_items)
                items.emplace_back(static_cast<IDispatch*>(item.Get()));
            return CVariantEnumerator::Create(std::move(items));
        });
    }

private:
    CSlimLock m_lock;
    std::vector<ComPtr<Element>> m_items; // under m_lock
};
} // namespace

HostClasses CollectionClasses()
{
    return {
        Serve<HostVideoInputs, Collection<IVideoInputs, IVideoInput>>(),
        Serve<HostAudioInputs, Collection<IAudioInputs, IAudioInput>>(),
        Serve<HostRelays, Collection<IRelays, IRelay>>(),
        Serve<HostAlarmInputs, Collection<IAlarmInputs, IAlarmInput>>(),
        Serve<HostAudioOutputs, Collection<IAudioOutputs, IAudioOutput>>(),
        Serve<HostVideoOutputs, Collection<IVideoOutputs, IVideoOutput>>(),
    };
}
} // namespace rig
