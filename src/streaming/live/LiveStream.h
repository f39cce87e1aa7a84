/// The host's object for the live video, audio or metadata of one channel. Starting it attaches it to the
/// connection's live streamer and enables the channel there; from then on the streamer's data thread hands it the
/// items of its channel and kind, which it passes to the host's sinks on that thread. The host calls on any thread,
/// under the main lock.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "streaming/live/LiveStreamer.h"

#include <atomic>

struct SLiveStreamParams
{
    SProxyContext context;
    int channel = 0; ///< from 0
    StreamKind kind = skVideo;
    int encoder = 0; ///< given to the streamer
};

class CoLiveStream final
    : public ProxyObject<IOpenLiveStream2, ConnectionPoints<IOpenLiveStreamEvents2>, _IiLiveStreamerEvents>
{
public:
    static ComPtr<CoLiveStream> Create(const SLiveStreamParams& params) { return MakeObject<CoLiveStream>(params); }

    explicit CoLiveStream(const SLiveStreamParams& params)
        : ProxyObject(params.context.proxyData), m_context(params.context), m_channel(params.channel),
          m_kind(params.kind), m_encoder(params.encoder)
    {
    }

    /// The data stream gives its current encoder before it hands the stream out; under the main lock.
    void SetEncoder(int encoder) { m_encoder = encoder; }

    STDMETHODIMP StartStreaming() noexcept override;
    STDMETHODIMP StopStreaming() noexcept override;
    STDMETHODIMP RequestKeyItem() noexcept override;
    STDMETHODIMP get_LogicalType(GUID* type) noexcept override;
    STDMETHODIMP get_StreamURL(BSTR* url) noexcept override;
    STDMETHODIMP get_SourceID(BSTR* id) noexcept override;

private:
    void FinalRelease() override;

    void OnVideoItems(int channel, IOpenStreamItems* items) override { Pass(channel, skVideo, items); }
    void OnAudioItems(int channel, IOpenStreamItems* items) override { Pass(channel, skAudio, items); }
    void OnMetadataItems(int channel, IOpenStreamItems* items) override { Pass(channel, skMetadata, items); }

    void Pass(int channel, StreamKind kind, IOpenStreamItems* items);
    void Enable();
    void Disable();

    const SProxyContext m_context;
    const int m_channel;
    const StreamKind m_kind;
    int m_encoder;                       // under the main lock
    int m_starts = 0;                    // under the main lock
    CRefPtr<IiLiveStreamer> m_streamer;  // under the main lock; held while started
    std::atomic<bool> m_started = false; // items are passed on only while it is set
};
