/// One audio channel of the recorder: a name and a live stream. The host calls on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"
#include "device/connection/ResourceFactory.h"

#include "TamriNetwork_QRN.h"

class CoAudioInput final : public ProxyObject<Dispatch<IAudioInput>>
{
public:
    static ComPtr<CoAudioInput> Create(const AudioInputInitData& init) { return MakeObject<CoAudioInput>(init); }

    explicit CoAudioInput(const AudioInputInitData& init) : ProxyObject(init.context.proxyData), m_init(init) {}

    STDMETHODIMP get_Stream(IDataStream** stream) noexcept override;
    STDMETHODIMP get_Name(BSTR* name) noexcept override;

private:
    ComPtr<IDataStream> CreateStreamChain();

    const AudioInputInitData m_init;
    ComPtr<IDataStream> m_hostStream; // made on first use, under the main lock
};
