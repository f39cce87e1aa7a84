/// What keeps the module from being unloaded. Any thread may use it.
#pragma once

#include "com/Com.h"

/// Holds one module lock while it lives.
class CModuleLock
{
public:
    CModuleLock() noexcept { Lock(); }
    ~CModuleLock() { Unlock(); }
    CModuleLock(const CModuleLock&) = delete;
    CModuleLock& operator=(const CModuleLock&) = delete;

    static void Lock() noexcept;
    static void Unlock() noexcept;
    static long Count() noexcept;
};

/// The root of every long-lived object, COM or internal: the module stays loaded until the last one is gone.
class CTrackedObject
{
public:
    virtual ~CTrackedObject() = default;

private:
    CModuleLock m_moduleLock;
};

/// The binary that this code is linked into, and its file.
HMODULE ModuleHandle() noexcept;
_bstr_t ModulePath();
