/// Creating the host's objects by class. Any thread that has entered COM may call; a failure is thrown.
#pragma once

#include "com/Com.h"

ComPtr<IUnknown> CreateRunningObject(REFCLSID clsid);

template <class Interface>
ComPtr<Interface> CreateHostObject(REFCLSID clsid)
{
    return Query<Interface>(CreateRunningObject(clsid).Get());
}

/// Keeps a class's factory, for objects that are made per frame or per result: looking a class up costs far more
/// than making an object. One thread at a time uses it.
class CHostFactory
{
public:
    explicit CHostFactory(REFCLSID clsid) : m_clsid(clsid) {}
    ~CHostFactory();
    CHostFactory(const CHostFactory&) = delete;
    CHostFactory& operator=(const CHostFactory&) = delete;

    template <class Interface>
    ComPtr<Interface> Create()
    {
        return Query<Interface>(CreateRunning().Get());
    }

private:
    ComPtr<IUnknown> CreateRunning();

    const CLSID m_clsid;
    ComPtr<IClassFactory> m_factory; // found at the first use; its server is locked while it is held
};
