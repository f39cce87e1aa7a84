#include "com/Strings.h"

std::string ToUtf8(const wchar_t* text)
{
    const int length = text ? static_cast<int>(wcslen(text)) : 0;
    if (length == 0)
        return {};
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}

std::wstring ToWide(std::string_view utf8)
{
    const int length = static_cast<int>(utf8.size());
    if (length == 0)
        return {};
    std::wstring wide(utf8.size(), L'\0'); // UTF-16 never needs more units than UTF-8 has bytes
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), length));
    return wide;
}

_bstr_t ToBstr(std::string_view utf8)
{
    return ToWide(utf8).c_str();
}
