/// The system's handles that the plug-in owns, each closed by the owner of its kind. Any thread, as its owner's
/// member comment says.
#pragma once

#include "com/Com.h"
#include "runtime/Unique.h"

/// Events, threads and the other kernel objects that are null when there is none.
using UniqueHandle = CUnique<SClosedBy<HANDLE, &CloseHandle>>;
using UniqueLibrary = CUnique<SClosedBy<HMODULE, &FreeLibrary>>;
using UniqueHook = CUnique<SClosedBy<HHOOK, &UnhookWindowsHookEx>>;

/// The traits of the handles that are INVALID_HANDLE_VALUE when there is none, such as those of a file search.
template <auto Closer>
struct SInvalidHandleClosedBy
{
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Value value) noexcept { static_cast<void>(Closer(value)); }
};
using UniqueFind = CUnique<SInvalidHandleClosedBy<&FindClose>>;
/// Files, and the other kernel objects whose makers answer INVALID_HANDLE_VALUE on failure.
using UniqueFile = CUnique<SInvalidHandleClosedBy<&CloseHandle>>;

struct SSocketTraits
{
    using Value = SOCKET;
    static constexpr Value Invalid() noexcept { return INVALID_SOCKET; }
    static void Close(Value socket) noexcept { closesocket(socket); }
};
using UniqueSocket = CUnique<SSocketTraits>;
