/// The classes that the host creates. The plug-in makes the type library's other classes itself, so they have
/// neither a class factory nor a registration.
#pragma once

#include "com/ClassFactory.h"

#include <span>

struct SCreatableClass
{
    CLSID clsid;
    const wchar_t* progId;
    const wchar_t* friendlyName;
    CClassFactory::Creator create;
};

std::span<const SCreatableClass> CreatableClasses();
