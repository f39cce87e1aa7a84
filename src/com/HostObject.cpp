#include "com/HostObject.h"

ComPtr<IUnknown> CreateRunningObject(REFCLSID clsid)
{
    ComPtr<IUnknown> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(object.GetAddressOf())));
    Check(OleRun(object.Get()));
    return object;
}

CHostFactory::~CHostFactory()
{
    if (m_factory)
        m_factory->LockServer(FALSE);
}

ComPtr<IUnknown> CHostFactory::CreateRunning()
{
    if (!m_factory)
    {
        Check(CoGetClassObject(m_clsid, CLSCTX_ALL, nullptr, IID_PPV_ARGS(m_factory.GetAddressOf())));
        m_factory->LockServer(TRUE);
    }
    ComPtr<IUnknown> object;
    Check(m_factory->CreateInstance(nullptr, IID_PPV_ARGS(object.GetAddressOf())));
    Check(OleRun(object.Get()));
    return object;
}
