/// The host's entry to playing one recorded channel back, made by a track or by the media database with the host's
/// playback controller, which decides the playback group. The host calls on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"
#include "device/connection/Interfaces.h"

#include "TamriNetwork_QRN.h"

struct SMediaSessionParams
{
    SProxyContext context;
    ComPtr<IPlaybackController> controller; ///< Kept and handed on, never called.
    int trackId = 0;
};

class CoMediaSession final : public ProxyObject<Dispatch<IMediaSession>>
{
public:
    static ComPtr<IMediaSession> Create(const SMediaSessionParams& params);

    explicit CoMediaSession(const SMediaSessionParams& params);

    STDMETHODIMP GetVideoStream(IDataStream** stream) noexcept override;
    STDMETHODIMP GetAudioStream(IDataStream** stream) noexcept override;
    STDMETHODIMP get_SessionID(BSTR* id) noexcept override;
    STDMETHODIMP get_SourceURL(BSTR* url) noexcept override;
    STDMETHODIMP get_SinkURL(BSTR* url) noexcept override;

private:
    SStreamContext StreamContext() const;

    const SMediaSessionParams m_params;

    // Made on first request, under the main lock.
    ComPtr<IDataStream> m_video;
    ComPtr<IDataStream> m_audio;
};
