/*
 * Redirects a predefined root to a fresh key below HKEY_CURRENT_USER, and undoes that on
 * destruction.
 */
#include "tests/support/PrivateRegistry.h"

#include "com/Registry.h"
#include "rig/host/Calls.h"

std::wstring UniqueName()
{
    GUID guid;
    rig::Require(CoCreateGuid(&guid));
    return L"PluginTest" + GuidText(guid);
}

PrivateRegistry::PrivateRegistry(HKEY predefined) : m_predefined(predefined)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = RegOverridePredefKey(m_predefined, key);
        // The override stays in force without this handle.
        RegCloseKey(key);
    }
    rig::Require(HRESULT_FROM_WIN32(status), "making a private registry");
}

PrivateRegistry::~PrivateRegistry()
{
    // Null restores the normal root. This comes first because, with HKEY_CURRENT_USER itself
    // overridden, the path below would be looked up inside the private key.
    RegOverridePredefKey(m_predefined, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
}

void WriteRegistryNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD number)
{
    const LSTATUS status = RegSetKeyValueW(root, key.c_str(), name, REG_DWORD, &number, sizeof number);
    rig::Require(HRESULT_FROM_WIN32(status), "writing to the registry");
}
