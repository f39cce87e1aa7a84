#include "streaming/replay/Track.h"

#include "com/Strings.h"
#include "runtime/HostTime.h"
#include "runtime/Log.h"
#include "runtime/Text.h"
#include "streaming/replay/MediaSession.h"

#include <cmath>

namespace
{
ComPtr<ITime64> MakeKnownTime(DATE time)
{
    if (std::abs(time) <= 1e-7)
        Throw(E_NOTIMPL);
    return MakeHostTime(time);
}
} // namespace

ComPtr<ITrack> CoTrack::Create(const STrackDescription& description)
{
    return MakeObject<CoTrack>(description);
}

CoTrack::CoTrack(const STrackDescription& description)
    : ProxyObject(description.context.proxyData), m_description(description)
{
}

STDMETHODIMP CoTrack::get_TrackID(long* id) noexcept
{
    return LockedGet(id, [&] { return m_description.trackId; });
}

STDMETHODIMP CoTrack::get_MediaType(long index, MediaTypeEnum* type) noexcept
{
    return LockedGet(type, [&] {
        if (index < 0)
            Throw(E_INVALIDARG);
        MediaTypeEnum found = mteNone;
        if (index == 0)
            found = mteVideo;
        else if (index == 1 && m_description.trackId < m_proxyData->GetAudioInputCount())
            found = mteAudio;
        LOG(LOG_OPERATE, "Get media index=%ld,type=%d.", index, found);
        return found;
    });
}

STDMETHODIMP CoTrack::get_Name(BSTR* name) noexcept
{
    return LockedGet(name, [&] {
        const int track = m_description.trackId;
        return m_proxyData->GetVideoInputName(track).value_or(ToBstr(Format("Track %d", track + 1)));
    });
}

STDMETHODIMP CoTrack::GetMediaSession(IPlaybackController* controller, IMediaSession** session) noexcept
{
    return LockedGet(session, [&] {
        if (!controller)
            Throw(E_POINTER);
        return CoMediaSession::Create({m_description.context, controller, m_description.trackId});
    });
}

STDMETHODIMP CoTrack::get_SourceURL(BSTR* url) noexcept
{
    return LockedGet(url, [&] { return ToBstr(m_description.sourceUrl); });
}

STDMETHODIMP CoTrack::get_SourceID(long* id) noexcept
{
    return LockedGet(id, [&] { return m_description.sourceId; });
}

STDMETHODIMP CoTrack::get_StartTime(ITime64** time) noexcept
{
    return LockedGet(time, [&] { return MakeKnownTime(m_description.startTime); });
}

STDMETHODIMP CoTrack::get_EndTime(ITime64** time) noexcept
{
    return LockedGet(time, [&] { return MakeKnownTime(m_description.endTime); });
}
