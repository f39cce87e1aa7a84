/// What a thread's hook knows of the objects whose messages it carries: it hands each record back to its object on
/// the owning thread and lets go of the reference that the record held.
#pragma once

#include "com/Com.h"

#include <any>

/// What becomes of a message while the owning thread is far behind.
enum class Backlog
{
    Limited,  ///< It is refused, so that a host that never retrieves messages does not pile up months of states.
    Unlimited ///< It waits: it belongs to work that the host has asked for.
};

class IHookTarget
{
public:
    virtual void DispatchHookMessage(UINT id, const std::any& values) = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~IHookTarget() = default;
};
