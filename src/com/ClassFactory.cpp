#include "com/ClassFactory.h"

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // However making the object fails, the host is told that there was no room for it.
    ComPtr<IUnknown> created;
    if (FAILED(Call([&] { created = m_create(); })))
        return E_OUTOFMEMORY;
    return created->QueryInterface(iid, object);
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) noexcept
{
    if (lock)
        CModuleLock::Lock();
    else
        CModuleLock::Unlock();
    return S_OK;
}
