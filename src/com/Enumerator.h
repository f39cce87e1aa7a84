/// The standard enumerators, each over a copy of the items as they were when it was made. Any thread may call.
#pragma once

#include "com/Object.h"
#include "com/SlimLock.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

/// `Stored` owns an item; `HandOut` turns it into the `Item` that the caller owns.
template <class Interface, class Item, class Stored>
class Enumerator final : public ComObject<Interface>
{
public:
    using Items = std::shared_ptr<const std::vector<Stored>>;

    Enumerator(Items items, size_t position) : m_items(std::move(items)), m_position(position) {}

    static ComPtr<Enumerator> Create(std::vector<Stored> items)
    {
        return MakeObject<Enumerator>(std::make_shared<const std::vector<Stored>>(std::move(items)), 0);
    }

    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) noexcept override
    {
        if (!items || (count > 1 && !fetched))
            return E_POINTER;
        return Call([&] {
            const auto [first, taken] = Advance(count);
            for (size_t i = 0; i < taken; ++i)
                HandOut(&items[i], (*m_items)[first + i]);
            if (fetched)
                *fetched = static_cast<ULONG>(taken);
            return taken == count ? S_OK : S_FALSE;
        });
    }

    STDMETHODIMP Skip(ULONG count) noexcept override
    {
        return Call([&] { return Advance(count).second == count ? S_OK : S_FALSE; });
    }

    STDMETHODIMP Reset() noexcept override
    {
        return Call([&] {
            const std::lock_guard lock(m_lock);
            m_position = 0;
        });
    }

    STDMETHODIMP Clone(Interface** clone) noexcept override
    {
        return Get(clone, [&] { return MakeObject<Enumerator>(m_items, Advance(0).first); });
    }

private:
    /// Moves on by at most `count` items; gives the first of them and their number.
    std::pair<size_t, size_t> Advance(size_t count)
    {
        const std::lock_guard lock(m_lock);
        const size_t taken = std::min(count, m_items->size() - m_position);
        return {std::exchange(m_position, m_position + taken), taken};
    }

    const Items m_items;
    CSlimLock m_lock;
    size_t m_position; // under m_lock
};

using CVariantEnumerator = Enumerator<IEnumVARIANT, VARIANT, _variant_t>;
