/// Puts an empty key in the place of a predefined one, for this process only, so that tests can run side by side.
#pragma once

#include "com/Com.h"

#include <string>

/// A name that no other test that is running has.
std::wstring UniqueName();

class PrivateRegistry
{
public:
    explicit PrivateRegistry(HKEY predefined);
    ~PrivateRegistry();
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

private:
    const HKEY m_predefined;
    const std::wstring m_path = L"Software\\" + UniqueName();
};

void WriteRegistryNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD number);
