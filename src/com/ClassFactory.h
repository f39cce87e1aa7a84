/// The class object of a creatable class. Any thread may use it.
#pragma once

#include "com/Object.h"

class CClassFactory final : public ComObject<IClassFactory>
{
public:
    using Creator = ComPtr<IUnknown> (*)();

    explicit CClassFactory(Creator create) : m_create(create) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept override;
    STDMETHODIMP LockServer(BOOL lock) noexcept override;

private:
    const Creator m_create;
};

/// The `CClassFactory::Creator` of a class.
template <class Class>
ComPtr<IUnknown> CreateUnknown()
{
    return MakeObject<Class>()->Identity();
}
