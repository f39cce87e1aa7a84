/// A host's sink of a detector's events, which it keeps for the thread that created the detector to read.
#pragma once

#include "com/Object.h"
#include "rig/host/Advise.h"

#include "HostKit.h"

namespace rig
{
class DeviceSink final : public ComObject<_IOpenDeviceDetectEvents>
{
public:
    STDMETHODIMP DeviceDetected(BSTR, BSTR, BSTR, BSTR, BSTR, DeviceTypeEnum, DeviceSubtypeEnum, BSTR) override
    {
        return E_NOTIMPL;
    }

    STDMETHODIMP DeviceRemoved(BSTR address, AddressTypeEnum) override
    {
        removed.push_back(ToUtf8(address));
        threads.push_back(GetCurrentThreadId());
        return S_OK;
    }

    STDMETHODIMP DeviceDetected2(IDeviceInfo* info) override
    {
        detected.emplace_back(info);
        threads.push_back(GetCurrentThreadId());
        return S_OK;
    }

    std::vector<ComPtr<IDeviceInfo>> detected;
    std::vector<std::string> removed;
    std::vector<DWORD> threads; ///< Of every event.
};
} // namespace rig
