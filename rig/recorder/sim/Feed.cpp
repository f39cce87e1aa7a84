/*
 * Turns the passing of time into cues for live pictures or recorded playback. Next hands out
 * queued cues first and has the derived feed produce one more moment only when the queue is empty
 * and that moment is due. Playback moves a position through the recorded spans; Steer replaces its
 * control and revives a feed that had run out.
 */
#include "rig/recorder/sim/Feed.h"

#include <algorithm>

namespace rig::sim
{
namespace
{

constexpr std::chrono::milliseconds kGroupDuration = kPicturesPerGroup * kFrameInterval;

} // namespace

std::vector<TimeSpan> RecordedSpans(const std::vector<Recording>& files)
{
    std::vector<TimeSpan> spans;
    for (const Recording& file : files)
    {
        // Files that touch or overlap join: 0-10, 10-20 and 25-30 give 0-20 and 25-30. The maximum
        // matters when a file ends inside an earlier one.
        if (!spans.empty() && file.start <= spans.back().end)
            spans.back().end = std::max<FrameTime>(spans.back().end, file.end);
        else if (file.start < file.end)
            spans.push_back({file.start, file.end});
    }
    return spans;
}

std::optional<Cue> Feed::Next()
{
    if (m_queue.empty() && IsRunning() && m_due <= Clock::now())
        Produce();
    if (m_queue.empty())
        return std::nullopt;
    const Cue cue = m_queue.front();
    m_queue.pop_front();
    return cue;
}

std::optional<Feed::Clock::time_point> Feed::Due() const
{
    return IsRunning() ? std::optional(m_due) : std::nullopt;
}

void Feed::QueuePicture(FrameTime time, std::uint32_t operateId, bool withSound)
{
    Queue({FrameType::Video, time, operateId});
    if (withSound && m_hasSound)
        Queue({FrameType::Audio, time, operateId});
}

void Feed::Spend(std::chrono::microseconds duration)
{
    // Added to the old due time and not to now, so late calls do not slow the feed. At another
    // pace m_due does not move, and the next moment is due at once.
    if (m_pace == Pace::RealTime)
        m_due += duration;
}

LiveFeed::LiveFeed(const LiveOptions& options, bool hasSound, FrameTime now)
    : Feed(options.pace, hasSound), m_options(options), m_start(KeyFrameTime(now))
{
}

void LiveFeed::Produce()
{
    QueuePicture(m_start + m_pictures++ * kFrameInterval, 0, true);
    Spend(m_options.interval);
}

PlaybackFeed::PlaybackFeed(const PlaybackOptions& options, bool hasSound, TimeSpan window, std::vector<TimeSpan> spans)
    : Feed(options.pace, hasSound), m_options(options),
      m_windowEnd(window.end), m_control{.speed = options.playsOnOpen ? 1 : 0, .spans = std::move(spans)},
      m_position(KeyFrameTime(window.start))
{
}

/// A stream outlasts its first control request, which would otherwise find it gone.
bool PlaybackFeed::HasEnded() const
{
    return m_exhausted && !m_hasSought && m_control.operateId != 0;
}

void PlaybackFeed::Steer(PlaybackControl control)
{
    // These moments are still produced under the old control, so their cues carry the old
    // operateId and stay queued ahead of the new ones.
    for (int i = 0; i < m_options.staleFrames && IsRunning(); ++i)
        Produce();

    m_control = std::move(control);
    m_exhausted = false;
    if (m_control.seekTime)
    {
        m_position = KeyFrameTime(*m_control.seekTime);
        m_announcedSpan.reset();
        m_hasSought = true;
    }
    else if (m_control.keyFramesOnly || m_control.speed < 0)
    {
        m_position = KeyFrameTime(m_position);
    }
    // After a pause m_due lies in the past, and without this a real-time feed would send a burst
    // to catch up.
    RestartPacing();
}

void PlaybackFeed::Produce()
{
    const bool forwards = m_control.speed > 0;
    const TimeSpan* const span = MoveIntoSpan();
    // The window is checked after the gap is skipped, since that can carry the position past its
    // end. After a seek the window no longer limits play.
    m_exhausted = !span || (!m_hasSought && !m_options.overrunsWindow && m_position >= m_windowEnd);
    if (m_exhausted)
    {
        const FrameTime edge = forwards ? kAfterAllRecordings : kBeforeAllRecordings;
        if (m_hasSought)
            QueueSegment({edge, edge});
        return;
    }
    QueueSegment(*span);
    QueuePicture(m_position, m_control.operateId, forwards && !m_control.keyFramesOnly);
    Advance();
}

/// Skips the gap that the position is in, if any. Null when nothing is recorded in the direction of play.
const TimeSpan* PlaybackFeed::MoveIntoSpan()
{
    const std::vector<TimeSpan>& spans = m_control.spans;
    if (m_control.speed > 0)
    {
        // Finds the first span that ends after the position: with 0-10 and 20-30, position 10
        // moves on to 20.
        const auto span = std::ranges::upper_bound(spans, m_position, {}, &TimeSpan::end);
        if (span == spans.end())
            return nullptr;
        m_position = std::max(m_position, span->start);
        return &*span;
    }
    const auto later = std::ranges::upper_bound(spans, m_position, {}, &TimeSpan::start);
    if (later == spans.begin())
        return nullptr;
    const TimeSpan& span = *std::prev(later);
    if (m_position >= span.end)
        m_position = span.end - kGroupDuration;
    return &span;
}

void PlaybackFeed::QueueSegment(const TimeSpan& span)
{
    if (m_options.segmentRecords && m_announcedSpan != span.start)
        Queue({FrameType::Segment, span.start, m_control.operateId, span.end});
    m_announcedSpan = span.start;
}

void PlaybackFeed::Advance()
{
    const std::chrono::milliseconds step = m_control.keyFramesOnly ? kGroupDuration : kFrameInterval;
    // For a group of length D that starts at t, the position reaches t + D after the last picture
    // and, backwards, then becomes t - D, the start of the group before.
    m_position += step;
    // Backwards, each group is still sent from its key frame on, or it could not be decoded.
    if (m_control.speed < 0 && m_position == KeyFrameTime(m_position))
        m_position -= 2 * kGroupDuration;
    // At speed 2 or -2 a step takes half its time. The speed is not 0 here, as Produce runs only
    // while IsRunning holds.
    Spend(std::chrono::microseconds(step) / std::abs(m_control.speed));
}

} // namespace rig::sim
