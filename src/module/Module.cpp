#include "module/Module.h"

#include "module/ObjectMap.h"
#include "runtime/Hook.h"

#include <openssl/ssl.h>

BOOL CTamriNetwork_QRNModule::DllMain(DWORD reason, bool processIsEnding) noexcept
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        WSADATA winsock;
        if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0)
            return FALSE;
        OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_NO_ATEXIT,
                         nullptr);
    }
    else if (reason == DLL_THREAD_DETACH)
    {
        // Linked statically, OpenSSL does not see a thread end, and would keep that thread's state for good.
        OPENSSL_thread_stop();
        // A host thread may end while the plug-in's objects live on: their undelivered events go with it.
        CHook::ForgetEndingThread();
    }
    else if (reason == DLL_PROCESS_DETACH && !processIsEnding)
    {
        // When the process ends, its other threads have been killed, perhaps holding the locks that these two need.
        OPENSSL_cleanup();
        WSACleanup();
    }
    return TRUE;
}

HRESULT CTamriNetwork_QRNModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return Call([&] {
        for (const SCreatableClass& creatable : CreatableClasses())
            if (creatable.clsid == clsid)
                return MakeObject<CClassFactory>(creatable.create)->QueryInterface(iid, object);
        return CLASS_E_CLASSNOTAVAILABLE;
    });
}

HRESULT CTamriNetwork_QRNModule::CanUnloadNow() noexcept
{
    return CModuleLock::Count() == 0 ? S_OK : S_FALSE;
}
