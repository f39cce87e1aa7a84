/// Reading and writing registry values. A write that fails is thrown.
#pragma once

#include "com/Com.h"

#include <optional>
#include <string>

std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring& key, const wchar_t* name);
std::optional<DWORD> ReadRegistryNumber(HKEY root, const std::wstring& key, const wchar_t* name);

/// Creates the key if need be. A null `name` is the key's default value.
void WriteRegistryText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text);
void CreateRegistryKey(HKEY root, const std::wstring& key);

/// Deletes a key with all below it; one that is not there is no failure.
void DeleteRegistryKey(HKEY root, const std::wstring& key);

/// A GUID as the registry writes it, in braces.
std::wstring GuidText(REFGUID guid);
