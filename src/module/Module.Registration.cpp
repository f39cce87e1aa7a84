#include "module/Module.h"

#include "com/Registry.h"
#include "module/ObjectMap.h"

namespace
{
/// Both the AppID and the type library's id.
const std::wstring kModuleId = L"{59634DBF-779D-4490-90D6-E02DA55EE718}";
const std::wstring kAppIdKey = L"AppID\\" + kModuleId;
const std::wstring kAppFileKey = L"AppID\\TamriNetwork_QRN.DLL";
const std::wstring kTypeLibraryKey = L"TypeLib\\" + kModuleId;

class CSystemLocaleScope
{
public:
    CSystemLocaleScope() { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~CSystemLocaleScope() { SetThreadLocale(m_previous); }
    CSystemLocaleScope(const CSystemLocaleScope&) = delete;
    CSystemLocaleScope& operator=(const CSystemLocaleScope&) = delete;

private:
    const LCID m_previous = GetThreadLocale();
};

void Write(const std::wstring& key, const std::wstring& text, const wchar_t* name = nullptr)
{
    WriteRegistryText(HKEY_CLASSES_ROOT, key, name, text);
}

std::wstring ClassKey(const SCreatableClass& creatable)
{
    return L"CLSID\\" + GuidText(creatable.clsid);
}

void RegisterCreatable(const SCreatableClass& creatable, const std::wstring& modulePath)
{
    const std::wstring progId = creatable.progId;
    Write(progId, creatable.friendlyName);
    Write(progId + L"\\CLSID", GuidText(creatable.clsid));
    Write(progId + L"\\CurVer", progId);

    const std::wstring key = ClassKey(creatable);
    Write(key, creatable.friendlyName);
    Write(key, kModuleId, L"AppID");
    Write(key + L"\\ProgID", progId);
    Write(key + L"\\VersionIndependentProgID", progId);
    CreateRegistryKey(HKEY_CLASSES_ROOT, key + L"\\Programmable");
    Write(key + L"\\InprocServer32", modulePath);
    Write(key + L"\\InprocServer32", L"both", L"ThreadingModel");
    Write(key + L"\\TypeLib", kModuleId);
}

/// Not through RegisterTypeLib: the library carries copies of the host's interfaces, whose registration that call
/// would take over, and whose keys its counterpart would delete.
void RegisterTypeLibrary(const std::wstring& modulePath)
{
    const std::wstring key = kTypeLibraryKey + L"\\1.0";
    Write(key, L"TamriNetwork_QRN 1.0 library");
    Write(key + L"\\0\\win64", modulePath);
    Write(key + L"\\FLAGS", L"0");
    Write(key + L"\\HELPDIR", modulePath.substr(0, modulePath.rfind(L'\\')));
}
} // namespace

HRESULT CTamriNetwork_QRNModule::RegisterServer() noexcept
{
    return Call([] {
        const CSystemLocaleScope locale;
        const std::wstring modulePath = static_cast<const wchar_t*>(ModulePath());
        Write(kAppIdKey, L"TamriNetwork_QRN");
        Write(kAppFileKey, kModuleId, L"AppID");
        for (const SCreatableClass& creatable : CreatableClasses())
            RegisterCreatable(creatable, modulePath);
        RegisterTypeLibrary(modulePath);
    });
}

HRESULT CTamriNetwork_QRNModule::UnregisterServer() noexcept
{
    return Call([] {
        const CSystemLocaleScope locale;
        for (const SCreatableClass& creatable : CreatableClasses())
        {
            DeleteRegistryKey(HKEY_CLASSES_ROOT, creatable.progId);
            DeleteRegistryKey(HKEY_CLASSES_ROOT, ClassKey(creatable));
        }
        for (const std::wstring& key : {kTypeLibraryKey, kAppFileKey, kAppIdKey})
            DeleteRegistryKey(HKEY_CLASSES_ROOT, key);
    });
}
