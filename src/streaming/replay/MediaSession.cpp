/*
 * Hands the host the video and the audio stream of one recorded channel. Each is made on its first
 * request and kept, so later requests get the same object, and both are built from the same
 * context and track id.
 */
#include "streaming/replay/MediaSession.h"

#include "streaming/replay/ReplayDataStream.h"

ComPtr<IMediaSession> CoMediaSession::Create(const SMediaSessionParams& params)
{
    return MakeObject<CoMediaSession>(params);
}

CoMediaSession::CoMediaSession(const SMediaSessionParams& params)
    : ProxyObject(params.context.proxyData), m_params(params)
{
}

SStreamContext CoMediaSession::StreamContext() const
{
    // Works on a copy, as the parameters are const; the controller becomes the owner that both
    // streams share.
    SStreamContext context{m_params.context};
    context.owner = m_params.controller;
    return context;
}

STDMETHODIMP CoMediaSession::GetVideoStream(IDataStream** stream) noexcept
{
    return LockedGet(stream, [&] {
        // Test and creation need the same lock, or two threads could each make a stream.
        if (!m_video)
            m_video = CoDataStreamReplayVideo::Create(StreamContext(), m_params.trackId);
        return m_video;
    });
}

STDMETHODIMP CoMediaSession::GetAudioStream(IDataStream** stream) noexcept
{
    return LockedGet(stream, [&] {
        if (!m_audio)
            m_audio = CoDataStreamReplayAudio::Create(StreamContext(), m_params.trackId);
        return m_audio;
    });
}

STDMETHODIMP CoMediaSession::get_SessionID(BSTR* id) noexcept
{
    return LockedGet(id, [] { return _bstr_t(L""); });
}

STDMETHODIMP CoMediaSession::get_SourceURL(BSTR* url) noexcept
{
    return LockedGet(url, [] { return _bstr_t(L""); });
}

STDMETHODIMP CoMediaSession::get_SinkURL(BSTR* url) noexcept
{
    return LockedGet(url, [] { return _bstr_t(L""); });
}
