/// One alarm input (contact) of the recorder. The host calls on any thread, the status listener on its own; events
/// are fired on the connection's owning thread.
#pragma once

#include "proxy/StatusResource.h"

#include "TamriNetwork_QRN.h"

class CoAlarmInput final : public StatusResource<AlarmInputInitData, bool, Dispatch<IAlarmInput>,
                                                 EventSource<_IAlarmInputEvents, IPropertyNotifySink>>
{
public:
    using StatusResource::StatusResource;

    static ComPtr<CoAlarmInput> Create(const AlarmInputInitData& init) { return MakeObject<CoAlarmInput>(init); }

    STDMETHODIMP GetState(VARIANT_BOOL* state) noexcept override;
    STDMETHODIMP get_IsControllable(VARIANT_BOOL* controllable) noexcept override;
    STDMETHODIMP SetState(VARIANT_BOOL state) noexcept override;

private:
    const CLSID& ClassId() const override { return __uuidof(CoAlarmInput); }
    const SHookMessageMap& GetMessageMap() const override;
    void OnSystemStatusChanged(const SSystemStatus& status) override;
    void HookStateChanged(bool state);
};
