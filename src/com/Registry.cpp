#include "com/Registry.h"

#include <memory>

namespace
{
struct SKeyCloser
{
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, SKeyCloser>;

KeyPtr CreateKey(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    Check(HRESULT_FROM_WIN32(status));
    return KeyPtr(key);
}
} // namespace

std::optional<std::wstring> ReadRegistryText(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcslen(text.c_str()));
    return text;
}

std::optional<DWORD> ReadRegistryNumber(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD number = 0;
    DWORD bytes = sizeof number;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &number, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return number;
}

void WriteRegistryText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(CreateKey(root, key).get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    Check(HRESULT_FROM_WIN32(status));
}

void CreateRegistryKey(HKEY root, const std::wstring& key)
{
    CreateKey(root, key);
}

void DeleteRegistryKey(HKEY root, const std::wstring& key)
{
    const LSTATUS status = RegDeleteTreeW(root, key.c_str());
    if (status != ERROR_FILE_NOT_FOUND)
        Check(HRESULT_FROM_WIN32(status));
}

std::wstring GuidText(REFGUID guid)
{
    wchar_t text[39];
    StringFromGUID2(guid, text, std::size(text));
    return text;
}
