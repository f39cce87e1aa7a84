#include "module/ObjectMap.h"

#include "runtime/ProxyCore.h"

std::span<const SCreatableClass> CreatableClasses()
{
    static const SCreatableClass classes[] = {
        {__uuidof(CoProxyCore), L"QMV.TamriNetwork.ProxyCore", L"CoProxyCore Object", CreateUnknown<CoProxyCore>},
    };
    return classes;
}
