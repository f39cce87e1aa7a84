/// The module as COM sees it: its creatable classes, their registration, and its start and end.
#pragma once

#include "com/Com.h"

class CTamriNetwork_QRNModule
{
public:
    /// Runs under the loader lock.
    static BOOL DllMain(DWORD reason, bool processIsEnding) noexcept;

    static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) noexcept;
    static HRESULT CanUnloadNow() noexcept;
    static HRESULT RegisterServer() noexcept;
    static HRESULT UnregisterServer() noexcept;
};
