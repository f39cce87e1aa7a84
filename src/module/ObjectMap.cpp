#include "module/ObjectMap.h"

#include "discovery/Detector.h"
#include "proxy/Proxy.h"
#include "runtime/ProxyCore.h"

std::span<const SCreatableClass> CreatableClasses()
{
    static const SCreatableClass classes[] = {
        {__uuidof(CoProxyCore), L"QMV.TamriNetwork.ProxyCore", L"CoProxyCore Object", CreateUnknown<CoProxyCore>},
        {__uuidof(CoProxy), L"QMV.TamriNetwork.DeviceProxy", L"CoProxy Object", CreateUnknown<CoProxy>},
        {__uuidof(CoDetector), L"QMV.TamriNetwork.DeviceDetector", L"CoDetector Object", CreateUnknown<CoDetector>},
    };
    return classes;
}
