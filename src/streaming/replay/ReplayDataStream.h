/// The data stream of one recorded channel, as a media session hands it to the host: it describes the stream,
/// reports the recorder's connection state through `_IDataStreamEvents`, and hands out the replay streams.
///
/// The host calls on any thread; the connector reports on its own, and the events are fired on the connection's
/// owning thread.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "runtime/ThreadHook.h"
#include "streaming/replay/ReplayStream.h"

class ReplayDataStream
    : public ProxyObject<Dispatch<IDataStream>, IDataStream2, IOpenDataStream3,
                         EventSource<_IDataStreamEvents, IPropertyNotifySink>, CThreadHook, _IiConnectorEvents>
{
public:
    void FinalConstruct() override;

    STDMETHODIMP get_Multicast(VARIANT_BOOL* multicast) override;
    STDMETHODIMP put_Multicast(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Encoder(long* encoder) override;
    STDMETHODIMP put_Encoder(long encoder) override;
    STDMETHODIMP get_Filter(IUnknown** filter) override;
    STDMETHODIMP put_Filter(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP get_MetaDataFilter(long* filter) override { return NotImplemented(filter); }
    STDMETHODIMP put_MetaDataFilter(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_EnableLipSync(VARIANT_BOOL* enable) override { return NotImplemented(enable); }
    STDMETHODIMP put_EnableLipSync(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Protocol(StreamingProtocolEnum* protocol) override;
    STDMETHODIMP put_Protocol(StreamingProtocolEnum protocol) override;
    STDMETHODIMP get_KeyFrameMode(long* mode) override;
    STDMETHODIMP put_KeyFrameMode(long) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override;

    STDMETHODIMP get_ConnectionState(ConnectResultEnum* state) override;

    STDMETHODIMP EnableEvents() override;
    STDMETHODIMP DisableEvents() override;

    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;

protected:
    ReplayDataStream(const SStreamContext& context, int channel);

    void FinalRelease() override;
    const SHookMessageMap& GetMessageMap() const override;
    void HookConnectionStateChanged(ConnectResultEnum state);
    void HookDisconnected();

    bool EventsEnabled() const { return m_eventsCounter >= 0; }

    const SStreamContext m_context;
    const int m_channel;

private:
    std::atomic<int> m_reportedState = -1;
    std::atomic<int> m_eventsCounter = 0; // events are posted while it is 0 or more
};

class CoDataStreamReplayVideo final : public ReplayDataStream
{
public:
    static ComPtr<IDataStream> Create(const SStreamContext& context, int channel);
    CoDataStreamReplayVideo(const SStreamContext& context, int channel) : ReplayDataStream(context, channel) {}

    STDMETHODIMP get_Coding(CodingEnum* coding) override;
    STDMETHODIMP put_Coding(CodingEnum coding) override;
    STDMETHODIMP get_Volume(long* volume) override { return NotImplemented(volume); }
    STDMETHODIMP put_Volume(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_MediaType(MediaTypeEnum* type) override;
    STDMETHODIMP GetStream(long index, IUnknown** stream) override;

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamReplayVideo); }

    // Made on first request, under the main lock.
    ComPtr<CoReplayStreamVideo> m_video;
    ComPtr<CoReplayStreamVCD> m_vcd;
    ComPtr<CoReplayStreamMetadata> m_metadata;
};

class CoDataStreamReplayAudio final : public ReplayDataStream
{
public:
    static ComPtr<IDataStream> Create(const SStreamContext& context, int channel);
    CoDataStreamReplayAudio(const SStreamContext& context, int channel) : ReplayDataStream(context, channel) {}

    STDMETHODIMP get_Coding(CodingEnum* coding) override;
    STDMETHODIMP put_Coding(CodingEnum coding) override;
    STDMETHODIMP get_Volume(long* volume) override;
    STDMETHODIMP put_Volume(long volume) override;
    STDMETHODIMP get_MediaType(MediaTypeEnum* type) override;
    STDMETHODIMP GetStream(long index, IUnknown** stream) override;

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamReplayAudio); }
    const SHookMessageMap& GetMessageMap() const override;
    void HookVolumeChanged(long volume);

    long m_volume = 100; // under the main lock
    ComPtr<CoReplayStreamAudio> m_audio;
};
