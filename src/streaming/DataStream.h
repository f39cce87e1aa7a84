/// The base of the live and replay data streams: the host's handle on the media of one channel. It answers the
/// host's `IDataStream` family, follows the connector, and reports connection changes as `_IDataStreamEvents` on the
/// connection's owning thread. A class derived from it gives its coding, its streams and, for video, its encoder:
///
///     class CoDataStreamReplayVideo final : public DataStream<IPropertyNotifySink>
///     {
///     public:
///         CoDataStreamReplayVideo(const SStreamContext& context, int channel)
///             : DataStream(context, channel, mteVideo) {}
///     private:
///         const CLSID& ClassId() const override { return __uuidof(CoDataStreamReplayVideo); }
///         CodingEnum Coding() override;                  // under the main lock
///         ComPtr<IUnknown> StreamAt(long index) override; // under the main lock; null for no stream
///     };
///
/// Make it with `MakeObject`, which attaches it. `OtherSources` are the connection points after `_IDataStreamEvents`.
/// The host calls on any thread, under the main lock; the connector reports on its own thread, where the stream only
/// notes the state and posts messages.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "device/connection/Interfaces.h"
#include "runtime/Log.h"
#include "runtime/ThreadHook.h"

#include "TamriNetwork_QRN.h"

#include <atomic>

namespace datastream
{
inline const HookMessage<ConnectResultEnum> WM_DATASTREAM_CONNECTIONSTATECHANGED(
    "WM_DATASTREAM_CONNECTIONSTATECHANGED");
inline const HookMessage<> WM_DATASTREAM_DISCONNECTED("WM_DATASTREAM_DISCONNECTED");
inline const HookMessage<long> WM_DATASTREAM_VOLUMECHANGED("WM_DATASTREAM_VOLUMECHANGED");

/// DISPIDs of `_IDataStreamEvents`.
inline constexpr DISPID kDisconnected = 1;
inline constexpr DISPID kVolumeChanged = 2;
inline constexpr DISPID kConnectionStateChanged = 3;
} // namespace datastream

template <class... OtherSources>
class DataStream : public ProxyObject<Dispatch<IDataStream>, IDataStream2, IOpenDataStream3, CThreadHook,
                                      EventSource<_IDataStreamEvents, OtherSources...>>,
                   protected _IiConnectorEvents
{
    using Base = ProxyObject<Dispatch<IDataStream>, IDataStream2, IOpenDataStream3, CThreadHook,
                             EventSource<_IDataStreamEvents, OtherSources...>>;

public:
    void FinalConstruct() override
    {
        this->AttachThread(this->m_proxyData->GetOwnerThreadId());
        m_context.connector->AddListener(this);
        // A report may come between reading the state and storing it: the state is read again until it stands.
        for (ConnectResultEnum state = creUndefined;;)
        {
            const ConnectResultEnum now = PluginCalcQMVConnectResult(m_context.connector->GetConnectionState(),
                                                                     m_context.connector->GetConnectResult());
            if (now == state)
                break;
            m_state = state = now;
        }
    }

    STDMETHODIMP get_Multicast(VARIANT_BOOL* multicast) noexcept override
    {
        return this->LockedGet(multicast, [] { return false; });
    }
    STDMETHODIMP put_Multicast(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }

    STDMETHODIMP get_Encoder(long* encoder) noexcept override
    {
        return this->LockedGet(encoder, [&] { return Told("encoder=%d.", Encoder()); });
    }
    STDMETHODIMP put_Encoder(long encoder) noexcept override
    {
        return this->LockedCall([&] { SetEncoder(Told("encoder=%d.", encoder)); });
    }

    STDMETHODIMP get_Coding(CodingEnum* coding) noexcept override
    {
        return this->LockedGet(coding, [&] { return Told("coding=%d.", Coding()); });
    }
    STDMETHODIMP put_Coding(CodingEnum coding) noexcept override
    {
        return this->LockedCall([&] {
            const bool known = IsAudio() ? Told("coding=%d.", coding) == ceG711 : coding == ceH264 || coding == ceH265;
            return known ? S_OK : E_INVALIDARG;
        });
    }

    STDMETHODIMP get_Filter(IUnknown** filter) noexcept override
    {
        return this->LockedGet(filter, [] { return ComPtr<IUnknown>(); });
    }
    STDMETHODIMP put_Filter(IUnknown*) noexcept override { return E_NOTIMPL; }

    STDMETHODIMP get_Volume(long* volume) noexcept override
    {
        if (!IsAudio())
            return NotImplemented(volume);
        return this->LockedGet(volume, [&] { return Told("volume=%d.", m_volume); });
    }
    STDMETHODIMP put_Volume(long volume) noexcept override
    {
        if (!IsAudio())
            return E_NOTIMPL;
        return this->LockedCall([&] {
            if (std::exchange(m_volume, Told("volume=%d.", volume)) != volume && m_events >= 0)
                this->PostHookMessage(datastream::WM_DATASTREAM_VOLUMECHANGED, volume);
        });
    }

    STDMETHODIMP get_MetaDataFilter(long* filter) noexcept override { return NotImplemented(filter); }
    STDMETHODIMP put_MetaDataFilter(long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_EnableLipSync(VARIANT_BOOL* enable) noexcept override { return NotImplemented(enable); }
    STDMETHODIMP put_EnableLipSync(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }

    STDMETHODIMP get_Protocol(StreamingProtocolEnum* protocol) noexcept override
    {
        return this->LockedGet(protocol, [] { return speTCP; });
    }
    STDMETHODIMP put_Protocol(StreamingProtocolEnum protocol) noexcept override
    {
        return this->LockedCall([&] { return protocol == speTCP ? S_OK : E_INVALIDARG; });
    }

    STDMETHODIMP get_KeyFrameMode(long* mode) noexcept override
    {
        return this->LockedGet(mode, [] { return 0l; });
    }
    STDMETHODIMP put_KeyFrameMode(long) noexcept override { return E_NOTIMPL; }

    /// The host stops the streams themselves; this only says that it is done.
    STDMETHODIMP Stop() noexcept override
    {
        if (TellsItsProperties())
            LOG(LOG_OPERATE, "_Mytest_:Stop Streaming-Audio.");
        else
            LOG_CALL();
        return this->LockedCall([] {});
    }

    STDMETHODIMP get_MediaType(MediaTypeEnum* type) noexcept override
    {
        return this->LockedGet(type, [&] { return m_mediaType; });
    }

    STDMETHODIMP get_ConnectionState(ConnectResultEnum* state) noexcept override
    {
        return this->LockedGet(state, [&] { return m_state.load(); });
    }

    STDMETHODIMP GetStream(long index, IUnknown** stream) noexcept override
    {
        return this->LockedGet(stream, [&] { return StreamAt(index); });
    }
    STDMETHODIMP EnableEvents() noexcept override
    {
        return this->LockedCall([&] { ++m_events; });
    }
    STDMETHODIMP DisableEvents() noexcept override
    {
        return this->LockedCall([&] { --m_events; });
    }

protected:
    DataStream(const SStreamContext& context, int channel, MediaTypeEnum mediaType)
        : Base(context.proxyData), m_context(context), m_channel(channel), m_mediaType(mediaType)
    {
    }

    virtual CodingEnum Coding() = 0;
    virtual ComPtr<IUnknown> StreamAt(long index) = 0;
    virtual long Encoder() { return 1; }
    /// Accepts 0 and 1 and keeps neither.
    virtual void SetEncoder(long encoder)
    {
        if (encoder != 0 && encoder != 1)
            Throw(E_INVALIDARG);
    }

    void FinalRelease() override { m_context.connector->RemoveListener(this); }

    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override
    {
        LOG_CALL();
        const ConnectResultEnum mapped = PluginCalcQMVConnectResult(state, result);
        if (m_state.exchange(mapped) == mapped)
            return;
        if (m_events < 0)
            return;
        this->PostHookMessage(datastream::WM_DATASTREAM_CONNECTIONSTATECHANGED, mapped);
        if (state == ecsPermanentlyDisconnected && result == eceOk)
            this->PostHookMessage(datastream::WM_DATASTREAM_DISCONNECTED);
    }

    const SHookMessageMap& GetMessageMap() const override
    {
        static const SHookMessageMap map{
            On(datastream::WM_DATASTREAM_CONNECTIONSTATECHANGED, &DataStream::HookConnectionStateChanged),
            On(datastream::WM_DATASTREAM_DISCONNECTED, &DataStream::HookDisconnected),
            On(datastream::WM_DATASTREAM_VOLUMECHANGED, &DataStream::HookVolumeChanged),
        };
        return map;
    }

    bool IsAudio() const noexcept { return m_mediaType == mteAudio; }
    /// A live audio stream logs the values of its properties as they are read and written, and its stop.
    virtual bool TellsItsProperties() const noexcept { return false; }

    template <class Value>
    Value Told(const char* format, Value value) const noexcept
    {
        if (TellsItsProperties())
            LOG(LOG_OPERATE, format, int(value));
        return value;
    }

    const SStreamContext m_context;
    const int m_channel; ///< 0-based

private:
    IDataStream* Source() { return this; }

    void HookConnectionStateChanged(ConnectResultEnum state)
    {
        this->template Fire<_IDataStreamEvents>(datastream::kConnectionStateChanged, Source(), state);
    }
    void HookDisconnected() { this->template Fire<_IDataStreamEvents>(datastream::kDisconnected, Source()); }
    void HookVolumeChanged(long volume)
    {
        this->template Fire<_IDataStreamEvents>(datastream::kVolumeChanged, Source(), volume);
    }

    const MediaTypeEnum m_mediaType;
    std::atomic<ConnectResultEnum> m_state = creUndefined;
    std::atomic<int> m_events = 0; ///< events are posted while it is 0 or more
    long m_volume = 100;           ///< under the main lock
};
