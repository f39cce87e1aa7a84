#include "rig/host/ShippedPlugin.h"

#include "com/HostObject.h"
#include "runtime/Handles.h"

#include <filesystem>
#include <stdexcept>

namespace rig
{
namespace
{
constexpr const wchar_t* kFolder = L"build\\dist";
constexpr const wchar_t* kFileName = L"TamriNetwork_QRN.dll";

HRESULT CallExport(const char* name)
{
    const std::filesystem::path path = std::filesystem::absolute(kFolder) / kFileName;
    const UniqueLibrary library(LoadLibraryW(path.c_str()));
    const FARPROC function = library ? GetProcAddress(library.get(), name) : nullptr;
    return function ? static_cast<HRESULT>(function()) : HRESULT_FROM_WIN32(GetLastError());
}

template <class Interface>
ComPtr<Interface> CreateByProgId(const std::string& progId)
{
    CLSID clsid;
    Require(CLSIDFromProgID(ToWide(progId).c_str(), &clsid), "looking up " + progId);
    return CreateHostObject<Interface>(clsid);
}
} // namespace

ShippedPlugin::ShippedPlugin(Registration atEnd) : m_atEnd(atEnd)
{
    Require(CallExport("DllRegisterServer"), "registering the plug-in");
    m_core = CreateByProgId<IOpenQRNCore>("QMV.TamriNetwork.ProxyCore");
    Require(m_core->Startup(MakeHostCore().Get()), "Startup");
}

ShippedPlugin::~ShippedPlugin()
{
    if (m_core)
        m_core->Shutdown();
    if (m_atEnd == Registration::Removed)
        CallExport("DllUnregisterServer");
}

std::string ShippedPlugin::Status() const
{
    return Read(m_core, &IOpenQRNCore::get_Status);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): only a loaded plug-in makes objects
ComPtr<IDeviceProxy> ShippedPlugin::Connect(std::string_view url) const
{
    return rig::Connect(CreateProxy().Get(), url);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): only a loaded plug-in makes objects
ComPtr<IUnknown> ShippedPlugin::CreateProxy() const
{
    return CreateByProgId<IUnknown>("QMV.TamriNetwork.DeviceProxy");
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static): only a loaded plug-in makes objects
ComPtr<IOpenDeviceDetect> ShippedPlugin::CreateDetector() const
{
    return CreateByProgId<IOpenDeviceDetect>("QMV.TamriNetwork.DeviceDetector");
}

void ShippedPlugin::Unload()
{
    Require(m_core->Shutdown(), "Shutdown");
    m_core.Reset();
    const bool unloaded = PumpUntil([] {
        CoFreeUnusedLibrariesEx(0, 0);
        return !GetModuleHandleW(kFileName);
    });
    if (!unloaded)
        throw std::runtime_error("the plug-in still has objects or threads, and cannot be unloaded");
    if (const long left = Control().LivingObjects())
        throw std::runtime_error("the plug-in left " + std::to_string(left) + " of the host's objects behind");
}
} // namespace rig
