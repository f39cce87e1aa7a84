/*
 * Reads the login's playback rights and posts a CoTrack for each permitted channel, refilling one
 * description whose context and URL stay the same throughout. With no permitted channel it posts
 * nothing and still succeeds.
 */
#include "search/SearchTrack.h"

#include "streaming/replay/Track.h"

namespace
{
constexpr SSessionTexts kTexts{
    .file = __FILE__,
    .className = "CoSearchTrack",
    .name = "Track",
    .type = "Get type=%d.",
    .addIdentifier = "Add identifier filter, track ID=%d.",
    .getFirstAndLast = "Get first and last only flag=%d.",
    .start = "Start search, search type=Track, timeout=%d.",
    .stop = "Stop search Track, search type=%s",
    .timeout = "Search Track - Timeout.",
    .complete = "Search Track - DoComplete.",
};
} // namespace

ComPtr<ISearchSession> CoSearchTrack::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchTrack>(context);
}

CoSearchTrack::CoSearchTrack(const SSearchContext& context) : CSearchSession(context, kTexts) {}

bool CoSearchTrack::Search(const SSearchFilter&)
{
    const auto login = m_proxyData->GetLoginUpdateData();
    STrackDescription track;
    track.context = static_cast<const SProxyContext&>(m_context);
    track.sourceUrl = m_proxyData->GetConnectionUpdateData()->url.text;
    // The shift binds tighter than the &, so this tests the channel's own bit. With a mask of 5
    // and four channels, channels 0 and 2 are posted.
    for (int channel = 0; channel < std::min(login->channelCount, kMaxChannels); ++channel)
        if (login->playbackRightMask >> channel & 1)
        {
            // The track ID counts from 0 and the source ID from 1, so channel 2 has source 3.
            track.trackId = channel;
            track.sourceId = channel + 1;
            PostResult(ResultEvent::Track, CoTrack::Create(track).Get());
        }
    return true;
}
