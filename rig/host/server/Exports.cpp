// RigHost.dll as a COM server.

#include "com/Registry.h"
#include "rig/host/server/Classes.h"

#include <algorithm>

namespace
{
// The class lists are joined on the first call and kept until the module goes. C++ runs the
// initialiser of a local static once, even when several threads arrive together.
const rig::HostClasses& AllClasses()
{
    using namespace rig;
    static const HostClasses all = [] {
        HostClasses classes;
        for (const auto list :
             {CollectionClasses, ControlClasses, CoreClasses, MediaFileClasses, SearchClasses, StreamItemClasses})
            for (const HostClass& served : list())
                classes.push_back(served);
        return classes;
    }();
    return all;
}

std::wstring KeyOf(const rig::HostClass& served)
{
    return L"CLSID\\" + GuidText(served.clsid);
}
} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    *object = nullptr;
    return Call([&] {
        // A linear search by class ID. Reaching the end of the list means that this DLL does not
        // serve the class.
        const auto served = std::ranges::find(AllClasses(), clsid, &rig::HostClass::clsid);
        if (served == AllClasses().end())
            return CLASS_E_CLASSNOTAVAILABLE;
        return MakeObject<CClassFactory>(served->create)->QueryInterface(iid, object);
    });
}

STDAPI DllCanUnloadNow()
{
    // S_FALSE keeps the DLL loaded while the module lock count is above zero.
    return CModuleLock::Count() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    return Call([] {
        const std::wstring path = static_cast<const wchar_t*>(ModulePath());
        for (const rig::HostClass& served : AllClasses())
        {
            const std::wstring key = KeyOf(served) + L"\\InprocServer32";
            // COM reads the server's path from the key's default value, and the apartment rule
            // from the value named ThreadingModel.
            WriteRegistryText(HKEY_CLASSES_ROOT, key, nullptr, path);
            // With "Both", COM creates the object directly in the caller's apartment, whether
            // single-threaded or multithreaded.
            WriteRegistryText(HKEY_CLASSES_ROOT, key, L"ThreadingModel", L"Both");
        }
    });
}

STDAPI DllUnregisterServer()
{
    return Call([] {
        // Deletes from the class's own key, the parent of the InprocServer32 key that registration
        // writes.
        for (const rig::HostClass& served : AllClasses())
            DeleteRegistryKey(HKEY_CLASSES_ROOT, KeyOf(served));
    });
}
