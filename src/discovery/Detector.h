/// The object through which the host finds recorders. The host calls on any thread, and gets the events on the thread
/// that created the object. A detector detects once: after `CancelDetect` the host creates a new one.
#pragma once

#include "com/EventSource.h"
#include "com/Object.h"
#include "discovery/DetectorEngine.h"
#include "runtime/ThreadHook.h"

class CoDetector final
    : public ComObject<IOpenDeviceDetect, ConnectionPoints<_IOpenDeviceDetectEvents>, CThreadHook, _IiDetectorEvents>
{
public:
    CoDetector() { AttachThread(GetCurrentThreadId()); }

    STDMETHODIMP Detect() noexcept override;
    STDMETHODIMP CancelDetect() noexcept override;
    STDMETHODIMP SetEnableDuplicateIPAddr(VARIANT_BOOL enable) noexcept override;
    STDMETHODIMP SetDeviceDiscoveryMode(DiscoveryModeEnum mode) noexcept override;

private:
    void FinalRelease() override { CancelDetect(); }

    void OnDeviceDetected(const ComPtr<IDeviceInfo>& device) override;
    void OnDeviceRemoved(const std::string& ipAddress) override;

    const SHookMessageMap& GetMessageMap() const override;
    void HookDeviceDetected2(const ComPtr<IDeviceInfo>& device);
    void HookDeviceRemoved(const _bstr_t& ipAddress);

    CCriticalSection m_lock;
    ProbeMode m_mode = ProbeMode::Broadcast; // under m_lock
    bool m_used = false;                     // under m_lock
    CRefPtr<IiDetector> m_engine;            // under m_lock; held while detecting
};
