#include "com/ClassFactory.h"

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return Call([&] { return m_create()->QueryInterface(iid, object); });
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        CModuleLock::Lock();
    else
        CModuleLock::Unlock();
    return S_OK;
}
