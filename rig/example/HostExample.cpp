// A host's first steps: start the plug-in's core, connect to a recorder, list its cameras, and end again.

#include "rig/example/HostExample.h"

#include <comdef.h>
#include <stdexcept>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{
void Check(HRESULT result)
{
    if (FAILED(result))
        throw _com_error(result);
}

template <class Interface>
ComPtr<Interface> CreateByProgId(const wchar_t* progId)
{
    CLSID clsid{};
    Check(CLSIDFromProgID(progId, &clsid));
    ComPtr<Interface> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object)));
    return object;
}

std::vector<std::wstring> ListCameras(const wchar_t* url)
{
    // Connect returns once the recorder has logged us in and described itself, or has failed to.
    const auto connector = CreateByProgId<IOpenDeviceConnect>(L"QMV.TamriNetwork.DeviceProxy");
    ConnectResultEnum result = creUndefined;
    ComPtr<IDeviceProxy> proxy;
    Check(connector->Connect(_bstr_t(url), 10'000, &result, &proxy));
    if (result != creInitialized)
        throw std::runtime_error("no connection, result " + std::to_string(result));

    ComPtr<IVideoInputs> inputs;
    Check(proxy->get_VideoInputs(&inputs));
    long count = 0;
    Check(inputs->get_Count(&count));
    std::vector<std::wstring> names;
    for (long index = 1; index <= count; ++index) // the collections count from 1
    {
        ComPtr<IVideoInput> input;
        Check(inputs->get_Item(_variant_t(index), &input));
        _bstr_t name;
        Check(input->get_Name(name.GetAddress()));
        names.emplace_back(name.length() ? static_cast<const wchar_t*>(name) : L"");
    }
    Check(proxy->Disconnect());
    return names;
}
} // namespace

std::vector<std::wstring> CameraNames(IOpenCore* hostCore, const wchar_t* url)
{
    // The core comes first and goes last: it opens the plug-in's log and holds the host's services.
    const auto core = CreateByProgId<IOpenQRNCore>(L"QMV.TamriNetwork.ProxyCore");
    Check(core->Startup(hostCore));
    std::vector<std::wstring> names;
    try
    {
        names = ListCameras(url);
    }
    catch (...)
    {
        core->Shutdown();
        throw;
    }
    Check(core->Shutdown());
    return names;
}
