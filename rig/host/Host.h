/// What a host does around the plug-in: entering COM, making its own objects, connecting a device proxy.
#pragma once

#include "rig/host/Calls.h"
#include "rig/host/Pump.h"
#include "rig/host/RigInterfaces.h"

#include "TamriNetwork_QRN.h"

namespace rig
{
/// Keeps the calling thread in COM.
class ComApartment
{
public:
    explicit ComApartment(COINIT kind = COINIT_APARTMENTTHREADED) { Require(CoInitializeEx(nullptr, kind)); }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

class WinsockUse
{
public:
    WinsockUse();
    ~WinsockUse() { WSACleanup(); }
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
};

/// The process's one control of RigHost.dll, which stays loaded from the first call on.
IHostControl& Control();

/// While it lives, no object of the host's class can be created.
class FailingClass
{
public:
    explicit FailingClass(REFCLSID clsid) : m_clsid(clsid) { Control().FailCreation(m_clsid, true); }
    ~FailingClass() { Control().FailCreation(m_clsid, false); }
    FailingClass(const FailingClass&) = delete;
    FailingClass& operator=(const FailingClass&) = delete;

private:
    const CLSID m_clsid;
};

ComPtr<IOpenCore> MakeHostCore();
ComPtr<IPlaybackController> MakePlaybackController();
ComPtr<ITime64> MakeTime(DATE utc);

struct ConnectOutcome
{
    HRESULT status = E_FAIL;
    ConnectResultEnum result = creUndefined;
    ComPtr<IDeviceProxy> proxy;
};

constexpr std::chrono::milliseconds kConnectTimeout{10'000};

/// `Connect` on a new device proxy, with all that it answers.
ConnectOutcome TryConnect(IUnknown* proxy, std::string_view url, std::chrono::milliseconds timeout = kConnectTimeout);

/// The same where only `creInitialized` will do; anything else is thrown, in words.
ComPtr<IDeviceProxy> Connect(IUnknown* proxy, std::string_view url,
                             std::chrono::milliseconds timeout = kConnectTimeout);

const char* ConnectResultText(ConnectResultEnum result);
} // namespace rig
