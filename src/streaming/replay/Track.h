/// One recording channel as the track search describes it to the host, which may call on any thread.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"
#include "device/connection/Interfaces.h"

#include "HostKit.h"

struct STrackDescription
{
    SProxyContext context;
    DATE startTime = 0; ///< 0 when it is not known
    DATE endTime = 0;
    int trackId = 0;
    int sourceId = 0;
    std::string sourceUrl;
};

class CoTrack final : public ProxyObject<Dispatch<ITrack>>
{
public:
    static ComPtr<ITrack> Create(const STrackDescription& description);

    explicit CoTrack(const STrackDescription& description);

    STDMETHODIMP get_TrackID(long* id) noexcept override;
    STDMETHODIMP get_MediaType(long index, MediaTypeEnum* type) noexcept override;
    STDMETHODIMP get_Name(BSTR* name) noexcept override;
    STDMETHODIMP GetMediaSession(IPlaybackController* controller, IMediaSession** session) noexcept override;
    STDMETHODIMP get_SourceURL(BSTR* url) noexcept override;
    STDMETHODIMP get_SourceID(long* id) noexcept override;
    STDMETHODIMP get_StartTime(ITime64** time) noexcept override;
    STDMETHODIMP get_EndTime(ITime64** time) noexcept override;

private:
    const STrackDescription m_description;
};
