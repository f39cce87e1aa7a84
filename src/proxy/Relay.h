/// One relay of the recorder. The host calls on any thread, the status listener on its own; events are fired on the
/// connection's owning thread.
#pragma once

#include "proxy/StatusResource.h"

#include "TamriNetwork_QRN.h"

class CoRelay final : public StatusResource<RelayInitData, SRelayStatus, Dispatch<IRelay>,
                                            EventSource<_IRelayEvents, IPropertyNotifySink>>
{
public:
    using StatusResource::StatusResource;

    static ComPtr<CoRelay> Create(const RelayInitData& init) { return MakeObject<CoRelay>(init); }

    STDMETHODIMP GetState(VARIANT_BOOL* state) noexcept override;
    STDMETHODIMP SetState(VARIANT_BOOL state) noexcept override;
    STDMETHODIMP get_Enabled(VARIANT_BOOL* enabled) noexcept override;

private:
    const CLSID& ClassId() const override { return __uuidof(CoRelay); }
    const SHookMessageMap& GetMessageMap() const override;
    void OnSystemStatusChanged(const SSystemStatus& status) override;
    void HookStateChanged(bool state);

    SRelayStatus Status();
    void DVRRelay(int index, bool state);
};
