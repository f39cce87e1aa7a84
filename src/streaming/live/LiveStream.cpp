#include "streaming/live/LiveStream.h"

#include "runtime/Log.h"
#include "streaming/LogicalTypes.h"

STDMETHODIMP CoLiveStream::StartStreaming() noexcept
{
    LOG_CALL();
    return LockedCall([&] {
        // A start that fails leaves the stream as it was.
        if (m_starts == 0)
            Enable();
        ++m_starts;
        m_started = true;
    });
}

STDMETHODIMP CoLiveStream::StopStreaming() noexcept
{
    LOG_CALL();
    return LockedCall([&] {
        // A stop without a start has nothing to undo.
        if (m_starts == 0 || --m_starts > 0)
            return;
        m_started = false;
        Disable();
    });
}

STDMETHODIMP CoLiveStream::RequestKeyItem() noexcept
{
    return LockedCall([] {});
}

STDMETHODIMP CoLiveStream::get_LogicalType(GUID* type) noexcept
{
    return LockedGet(type, [&] {
        return m_kind == skAudio ? logical::kAudio : m_kind == skMetadata ? logical::kMetadata : logical::kVideo;
    });
}

STDMETHODIMP CoLiveStream::get_StreamURL(BSTR* url) noexcept
{
    return LockedGet(url, [] { return _bstr_t(L"URL"); });
}

STDMETHODIMP CoLiveStream::get_SourceID(BSTR* id) noexcept
{
    return LockedGet(id, [] { return _bstr_t(L"SOURCE"); });
}

void CoLiveStream::Enable()
{
    CRefPtr<IiLiveStreamer> streamer = GetOrCreateLiveStreamer(m_context);
    streamer->AddListener(this, m_channel, m_kind);
    m_streamer = std::move(streamer);
    if (m_kind == skAudio)
    {
        m_streamer->EnableAudioStream(m_channel);
        LOG(LOG_OPERATE, "Enable audio stream, channel=%d.", m_channel);
    }
    else
    {
        m_streamer->EnableVideoStream(m_channel, m_encoder);
        LOG(LOG_OPERATE, "Enable video stream, channel=%d.lEnclder=%d", m_channel, m_encoder);
    }
}

void CoLiveStream::Disable()
{
    if (m_kind == skAudio)
        m_streamer->DisableAudioStream(m_channel);
    else
        m_streamer->DisableVideoStream(m_channel);
    LOG(LOG_OPERATE, "Disable video stream, channel=%d.", m_channel);
    m_streamer->RemoveListener(this);
    m_streamer.Release();
}

void CoLiveStream::FinalRelease()
{
    // Nobody else can reach the stream any more, so it needs no lock to stop.
    m_started = false;
    if (m_streamer)
        Disable();
}

void CoLiveStream::Pass(int channel, StreamKind kind, IOpenStreamItems* items)
{
    if (kind != m_kind || channel != m_channel || !m_started)
        return;
    ForEachSink<IOpenLiveStreamEvents2>(
        [&](IOpenLiveStreamEvents2& sink) { sink.NewItemsArrived(static_cast<IOpenLiveStream2*>(this), items); });
}
