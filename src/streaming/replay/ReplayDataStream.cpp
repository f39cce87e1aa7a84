#include "streaming/replay/ReplayDataStream.h"

#include "runtime/Log.h"

namespace
{
const HookMessage<ConnectResultEnum> WM_DATASTREAM_CONNECTIONSTATECHANGED("WM_DATASTREAM_CONNECTIONSTATECHANGED");
const HookMessage<> WM_DATASTREAM_DISCONNECTED("WM_DATASTREAM_DISCONNECTED");
const HookMessage<long> WM_DATASTREAM_VOLUMECHANGED("WM_DATASTREAM_VOLUMECHANGED");

constexpr DISPID kDisconnected = 1;
constexpr DISPID kVolumeChanged = 2;
constexpr DISPID kConnectionStateChanged = 3;

/// A stream is handed out once made, and the same one ever after.
template <class Stream>
ComPtr<IUnknown> Made(ComPtr<Stream>& stream, const SStreamContext& context, int channel, bool& created)
{
    created = !stream;
    if (created)
        stream = Stream::Create(context, channel);
    return ComPtr<IUnknown>(static_cast<IOpenReplayStream*>(stream.Get()));
}
} // namespace

ReplayDataStream::ReplayDataStream(const SStreamContext& context, int channel)
    : ProxyObject(context.proxyData), m_context(context), m_channel(channel)
{
}

void ReplayDataStream::FinalConstruct()
{
    AttachThread(m_proxyData->GetOwnerThreadId());
    m_context.connector->AddListener(this);
    m_reportedState =
        PluginCalcQMVConnectResult(m_context.connector->GetConnectionState(), m_context.connector->GetConnectResult());
}

void ReplayDataStream::FinalRelease()
{
    m_context.connector->RemoveListener(this);
}

STDMETHODIMP ReplayDataStream::get_Multicast(VARIANT_BOOL* multicast)
{
    return Get(multicast, [] { return false; });
}

STDMETHODIMP ReplayDataStream::get_Encoder(long* encoder)
{
    return Get(encoder, [] { return 1; });
}

STDMETHODIMP ReplayDataStream::put_Encoder(long encoder)
{
    return Call([&] { return encoder == 0 || encoder == 1 ? S_OK : E_INVALIDARG; });
}

STDMETHODIMP ReplayDataStream::get_Filter(IUnknown** filter)
{
    return Get(filter, [] { return ComPtr<IUnknown>(); });
}

STDMETHODIMP ReplayDataStream::get_Protocol(StreamingProtocolEnum* protocol)
{
    return Get(protocol, [] { return speTCP; });
}

STDMETHODIMP ReplayDataStream::put_Protocol(StreamingProtocolEnum protocol)
{
    return Call([&] { return protocol == speTCP ? S_OK : E_INVALIDARG; });
}

STDMETHODIMP ReplayDataStream::get_KeyFrameMode(long* mode)
{
    return Get(mode, [] { return 0; });
}

STDMETHODIMP ReplayDataStream::Stop()
{
    return Call([] { LOG_CALL(); });
}

STDMETHODIMP ReplayDataStream::get_ConnectionState(ConnectResultEnum* state)
{
    return Get(state, [&] { return static_cast<ConnectResultEnum>(m_reportedState.load()); });
}

STDMETHODIMP ReplayDataStream::EnableEvents()
{
    return Call([&] { ++m_eventsCounter; });
}

STDMETHODIMP ReplayDataStream::DisableEvents()
{
    return Call([&] { --m_eventsCounter; });
}

void ReplayDataStream::OnConnectionStateChanged(ConnectorState state, eCeResult result)
{
    LOG_CALL();
    const ConnectResultEnum mapped = PluginCalcQMVConnectResult(state, result);
    if (m_reportedState.exchange(mapped) == mapped)
        return;
    if (!EventsEnabled())
        return;
    PostHookMessage(WM_DATASTREAM_CONNECTIONSTATECHANGED, mapped);
    if (state == ecsPermanentlyDisconnected && result == eceOk)
        PostHookMessage(WM_DATASTREAM_DISCONNECTED);
}

const SHookMessageMap& ReplayDataStream::GetMessageMap() const
{
    static const SHookMessageMap map{
        On(WM_DATASTREAM_CONNECTIONSTATECHANGED, &ReplayDataStream::HookConnectionStateChanged),
        On(WM_DATASTREAM_DISCONNECTED, &ReplayDataStream::HookDisconnected)};
    return map;
}

void ReplayDataStream::HookConnectionStateChanged(ConnectResultEnum state)
{
    Fire<_IDataStreamEvents>(kConnectionStateChanged, static_cast<IDataStream*>(this), state);
}

void ReplayDataStream::HookDisconnected()
{
    Fire<_IDataStreamEvents>(kDisconnected, static_cast<IDataStream*>(this));
}

ComPtr<IDataStream> CoDataStreamReplayVideo::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoDataStreamReplayVideo>(context, channel);
}

/// Once the channel has had a video frame its own coding is known; until then the one that replay saw last.
STDMETHODIMP CoDataStreamReplayVideo::get_Coding(CodingEnum* coding)
{
    return Get(coding, [&] {
        const std::optional<int> own = m_video ? m_video->LastCodingIndex() : std::nullopt;
        return own.value_or(LastReplayCodingIndex()) == 1 ? ceH265 : ceH264;
    });
}

STDMETHODIMP CoDataStreamReplayVideo::put_Coding(CodingEnum coding)
{
    return Call([&] { return coding == ceH264 || coding == ceH265 ? S_OK : E_INVALIDARG; });
}

STDMETHODIMP CoDataStreamReplayVideo::get_MediaType(MediaTypeEnum* type)
{
    return Get(type, [] { return mteVideo; });
}

STDMETHODIMP CoDataStreamReplayVideo::GetStream(long index, IUnknown** stream)
{
    return Get(stream, [&] {
        bool created = false;
        switch (index)
        {
        case 0: {
            ComPtr<IUnknown> video = Made(m_video, m_context, m_channel, created);
            if (created)
                m_video->SetMetadataStream(m_metadata);
            return video;
        }
        case 1: return Made(m_vcd, m_context, m_channel, created);
        case 2: {
            ComPtr<IUnknown> metadata = Made(m_metadata, m_context, m_channel, created);
            if (created && m_video)
                m_video->SetMetadataStream(m_metadata);
            return metadata;
        }
        default: return ComPtr<IUnknown>();
        }
    });
}

ComPtr<IDataStream> CoDataStreamReplayAudio::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoDataStreamReplayAudio>(context, channel);
}

STDMETHODIMP CoDataStreamReplayAudio::get_Coding(CodingEnum* coding)
{
    return Get(coding, [] { return ceG711; });
}

STDMETHODIMP CoDataStreamReplayAudio::put_Coding(CodingEnum coding)
{
    return Call([&] { return coding == ceG711 ? S_OK : E_INVALIDARG; });
}

STDMETHODIMP CoDataStreamReplayAudio::get_Volume(long* volume)
{
    return Get(volume, [&] { return m_volume; });
}

STDMETHODIMP CoDataStreamReplayAudio::put_Volume(long volume)
{
    return Call([&] {
        if (std::exchange(m_volume, volume) != volume && EventsEnabled())
            PostHookMessage(WM_DATASTREAM_VOLUMECHANGED, volume);
    });
}

STDMETHODIMP CoDataStreamReplayAudio::get_MediaType(MediaTypeEnum* type)
{
    return Get(type, [] { return mteAudio; });
}

STDMETHODIMP CoDataStreamReplayAudio::GetStream(long index, IUnknown** stream)
{
    return Get(stream, [&] {
        bool created = false;
        return index == 0 ? Made(m_audio, m_context, m_channel, created) : ComPtr<IUnknown>();
    });
}

const SHookMessageMap& CoDataStreamReplayAudio::GetMessageMap() const
{
    static const SHookMessageMap map{
        On(WM_DATASTREAM_CONNECTIONSTATECHANGED, &CoDataStreamReplayAudio::HookConnectionStateChanged),
        On(WM_DATASTREAM_DISCONNECTED, &CoDataStreamReplayAudio::HookDisconnected),
        On(WM_DATASTREAM_VOLUMECHANGED, &CoDataStreamReplayAudio::HookVolumeChanged)};
    return map;
}

void CoDataStreamReplayAudio::HookVolumeChanged(long volume)
{
    Fire<_IDataStreamEvents>(kVolumeChanged, static_cast<IDataStream*>(this), volume);
}
