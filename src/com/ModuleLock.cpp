#include "com/ModuleLock.h"

#include <atomic>
#include <string>

extern "C" IMAGE_DOS_HEADER __ImageBase; // NOLINT(bugprone-reserved-identifier): the linker's own name

namespace
{
std::atomic<long> g_lockCount;
}

void CModuleLock::Lock() noexcept
{
    ++g_lockCount;
}

void CModuleLock::Unlock() noexcept
{
    --g_lockCount;
}

long CModuleLock::Count() noexcept
{
    return g_lockCount;
}

HMODULE ModuleHandle() noexcept
{
    return reinterpret_cast<HMODULE>(&__ImageBase);
}

_bstr_t ModulePath()
{
    constexpr DWORD kLongestPath = 32768;
    std::wstring path(kLongestPath, L'\0');
    if (!GetModuleFileNameW(ModuleHandle(), path.data(), kLongestPath))
        Throw(HRESULT_FROM_WIN32(GetLastError()));
    return path.c_str();
}
