// The five functions that the DLL exports; Exports.def lists them.

#include "module/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved)
{
    return CTamriNetwork_QRNModule::DllMain(reason, reserved != nullptr);
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return CTamriNetwork_QRNModule::GetClassObject(clsid, iid, object);
}

STDAPI DllCanUnloadNow()
{
    return CTamriNetwork_QRNModule::CanUnloadNow();
}

STDAPI DllRegisterServer()
{
    return CTamriNetwork_QRNModule::RegisterServer();
}

STDAPI DllUnregisterServer()
{
    return CTamriNetwork_QRNModule::UnregisterServer();
}
