/// The object through which the host starts and stops the plug-in and lends it its core services. The host calls on
/// any thread; the plug-in's threads use the services at any time, and fail once `Shutdown` has taken them away.
#pragma once

#include "com/EventSource.h"
#include "com/Object.h"
#include "com/SlimLock.h"
#include "runtime/Sync.h"

#include "TamriNetwork_QRN.h"

/// Both operations throw `E_POINTER` without a host core, or when the host gives no object.
struct IiProxyCore : IUnknown
{
    virtual ComPtr<IBuffer> CreateBuffer() = 0;
    virtual ComPtr<ILiveDataStream> CreateLiveDataStream(IDataStream* stream) = 0;
};

/// The newest core object; throws `E_POINTER` when there is none.
ComPtr<IiProxyCore> GetProxyCore();

class CoProxyCore final : public ComObject<IOpenQRNCore, Internal<IiProxyCore>, ClassInfo<>>
{
public:
    void FinalConstruct() override;

    STDMETHODIMP Startup(IOpenCore* core) noexcept override;
    STDMETHODIMP Shutdown() noexcept override;
    STDMETHODIMP get_Status(BSTR* status) noexcept override;

    ComPtr<IBuffer> CreateBuffer() override;
    ComPtr<ILiveDataStream> CreateLiveDataStream(IDataStream* stream) override;

private:
    /// What is held from `Startup` to `Shutdown`. The host's two logging components get a level and nothing else.
    struct SHostServices
    {
        ComPtr<IOpenCore> core;
        ComPtr<IHostLogControl> logControl;
        ComPtr<IHostLogWriter> logWriter;
    };

    void FinalRelease() override;
    const CLSID& ClassId() const override { return __uuidof(CoProxyCore); }

    void SetHostServices(SHostServices services);
    ComPtr<IOpenCore> HostCore();

    CSlimLock m_lock;         // taken shared for every frame's buffer
    SHostServices m_services; // under m_lock
};
