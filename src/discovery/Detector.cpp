#include "discovery/Detector.h"

#include "com/Strings.h"
#include "runtime/Log.h"

namespace
{
const HookMessage<ComPtr<IDeviceInfo>> WM_DEVICEDETECTOR_DEVICEDETECTED2("WM_DEVICEDETECTOR_DEVICEDETECTED2");
const HookMessage<_bstr_t> WM_DEVICEDETECTOR_DEVICEREMOVED("WM_DEVICEDETECTOR_DEVICEREMOVED");
} // namespace

STDMETHODIMP CoDetector::Detect() noexcept
{
    return Call([&] {
        const CScopedLock lock(m_lock);
        if (m_used)
            Throw(E_UNEXPECTED);
        const auto engine = CDetector::Create();
        engine->AddListener(this);
        engine->StartDetect(m_mode);
        m_engine = engine;
        m_used = true;
    });
}

STDMETHODIMP CoDetector::CancelDetect() noexcept
{
    return Call([&] {
        const CScopedLock lock(m_lock);
        if (!m_engine)
            return E_UNEXPECTED;
        m_engine->RemoveListener(this);
        m_engine.Release();
        return S_OK;
    });
}

STDMETHODIMP CoDetector::SetEnableDuplicateIPAddr(VARIANT_BOOL) noexcept
{
    // Recorders are told apart by address, MAC address and port together, so two on one address are found anyway.
    return S_OK;
}

STDMETHODIMP CoDetector::SetDeviceDiscoveryMode(DiscoveryModeEnum mode) noexcept
{
    if (mode != dmeCrossSubnet && mode != dmeWithinSubnet)
        return S_OK;
    const CScopedLock lock(m_lock);
    m_mode = ProbeMode::Multicast;
    g_bWithinSubnet = mode == dmeWithinSubnet;
    LOG(LOG_OPERATE, "NVR:DiscoveryMode is %s.", mode == dmeWithinSubnet ? "WithSubnet" : "CrossSubnet");
    return S_OK;
}

void CoDetector::OnDeviceDetected(const ComPtr<IDeviceInfo>& device)
{
    PostHookMessage(WM_DEVICEDETECTOR_DEVICEDETECTED2, device);
}

void CoDetector::OnDeviceRemoved(const std::string& ipAddress)
{
    PostHookMessage(WM_DEVICEDETECTOR_DEVICEREMOVED, ToBstr(ipAddress));
}

const SHookMessageMap& CoDetector::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_DEVICEDETECTOR_DEVICEDETECTED2, &CoDetector::HookDeviceDetected2),
                                     On(WM_DEVICEDETECTOR_DEVICEREMOVED, &CoDetector::HookDeviceRemoved)};
    return map;
}

void CoDetector::HookDeviceDetected2(const ComPtr<IDeviceInfo>& device)
{
    ForEachSink<_IOpenDeviceDetectEvents>([&](auto& sink) { sink.DeviceDetected2(device.Get()); });
}

void CoDetector::HookDeviceRemoved(const _bstr_t& ipAddress)
{
    ForEachSink<_IOpenDeviceDetectEvents>([&](auto& sink) { sink.DeviceRemoved(ipAddress, ateIpAddress); });
}
