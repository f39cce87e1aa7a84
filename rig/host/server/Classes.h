/// The classes of RigHost.dll. Each file of this folder lists its own, and Exports.cpp serves them all.
#pragma once

#include "com/ClassFactory.h"
#include "rig/host/RigInterfaces.h"

#include <vector>

namespace rig
{
struct HostClass
{
    CLSID clsid;
    CClassFactory::Creator create;
};
using HostClasses = std::vector<HostClass>;

/// Media-file writers fail once this many more samples are written; -1 never.
void SetSampleWritesLeft(long count);

/// Stream-item collections fail once this many more items are added; -1 never.
void SetItemAddsLeft(long count);

/// Throws when a test has asked for the class to fail.
void CheckCreatable(REFCLSID clsid);

/// `Class` as the implementation of the class `Id`.
template <class Id, class Class>
HostClass Serve()
{
    return {__uuidof(Id), [] {
                CheckCreatable(__uuidof(Id));
                return CreateUnknown<Class>();
            }};
}

HostClasses CollectionClasses();
HostClasses ControlClasses();
HostClasses CoreClasses();
HostClasses MediaFileClasses();
HostClasses SearchClasses();
HostClasses StreamItemClasses();
} // namespace rig
