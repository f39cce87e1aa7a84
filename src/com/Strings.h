/// Between the UTF-8 of the plug-in and the UTF-16 of its host.
#pragma once

#include "com/Com.h"

#include <string>
#include <string_view>

/// A null text is empty.
std::string ToUtf8(const wchar_t* text);
std::wstring ToWide(std::string_view utf8);
_bstr_t ToBstr(std::string_view utf8);
