/*
 * Supplies what a host needs around the plug-in: its own COM objects, Winsock and a connected
 * device proxy. TryConnect reports every outcome as data, and Connect builds on it and throws
 * unless a usable proxy came back. The control of RigHost.dll is created once and shared by the
 * whole process.
 */
#include "rig/host/Host.h"

#include "com/HostObject.h"
#include "com/Object.h"

#include <stdexcept>

namespace rig
{
namespace
{
class PlaybackController final : public ComObject<IPlaybackController>
{
};

IHostControl* CreateControl()
{
    IHostControl* control = nullptr;
    Require(CoCreateInstance(__uuidof(HostControl), nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control)),
            "loading RigHost.dll, which must be registered,");
    return control;
}
} // namespace

WinsockUse::WinsockUse()
{
    WSADATA data;
    // WSAStartup returns its error code directly; 0 maps to S_OK and passes.
    Require(HRESULT_FROM_WIN32(WSAStartup(MAKEWORD(2, 2), &data)), "starting Winsock");
}

IHostControl& Control()
{
    // Created by the first call, even if several threads make it at once. If creation throws, the
    // next call tries again. The reference is never released, which keeps the DLL loaded.
    static IHostControl* const control = CreateControl();
    return *control;
}

ComPtr<IOpenCore> MakeHostCore()
{
    // Called only for its effect: the control exists before the core is asked for.
    Control();
    return CreateHostObject<IOpenCore>(__uuidof(HostCore));
}

ComPtr<IPlaybackController> MakePlaybackController()
{
    return MakeObject<PlaybackController>();
}

ComPtr<ITime64> MakeTime(DATE utc)
{
    auto time = CreateHostObject<ITime64>(__uuidof(HostTime64));
    Require(time->put_UTC(utc));
    return time;
}

ConnectOutcome TryConnect(IUnknown* proxy, std::string_view url, std::chrono::milliseconds timeout)
{
    ConnectOutcome outcome;
    outcome.status = Query<IOpenDeviceConnect>(proxy)->Connect(ToBstr(url), static_cast<long>(timeout.count()),
                                                               &outcome.result, outcome.proxy.GetAddressOf());
    return outcome;
}

ComPtr<IDeviceProxy> Connect(IUnknown* proxy, std::string_view url, std::chrono::milliseconds timeout)
{
    const ConnectOutcome outcome = TryConnect(proxy, url, timeout);
    // A failed call and a completed call with a bad result are reported apart, as only the latter
    // has a meaningful result to put in words.
    if (FAILED(outcome.status))
        throw std::runtime_error(std::string("cannot connect: Connect failed with ") + ResultText(outcome.status));
    if (outcome.result != creInitialized || !outcome.proxy)
        throw std::runtime_error(std::string("cannot connect: ") + ConnectResultText(outcome.result));
    return outcome.proxy;
}

const char* ConnectResultText(ConnectResultEnum result)
{
    switch (result)
    {
    case creConnected:
    case creInitialized: return "connected";
    case creTimedOut: return "the recorder did not answer in time";
    case creIncompatibleDevice: return "the device or its firmware is not supported";
    case creConnectionUnavailable: return "the recorder is unavailable";
    case creInvalidCredentials: return "the user name or password is wrong";
    case creConnectionFailure: return "the connection failed";
    case creConnectionTerminated: return "the connection was ended";
    case creConnectionLost: return "the connection was lost";
    // An undefined result, like a value outside the list, ends at "no result", so callers never
    // get a null pointer.
    case creUndefined: break;
    }
    return "no result";
}
} // namespace rig
