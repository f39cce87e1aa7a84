#include "rig/recorder/sim/Stream.h"

#include "rig/recorder/sim/Connection.h"

#include <utility>

namespace rig::sim
{

using std::chrono::milliseconds;

template <class Change>
void Stream::Update(Change change)
{
    const std::scoped_lock lock(m_mutex);
    change();
    m_changed.notify_all();
}

/// Nothing changes any more in a closed stream, so the wait ends there.
template <class Condition>
bool Stream::Await(milliseconds timeout, Condition condition) const
{
    Lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return condition() || !m_info.open; });
    return condition();
}

Stream::Stream(StreamInfo info, Media media, std::unique_ptr<Feed> feed, bool remembersFrames)
    : m_media(media), m_channel(info.channel), m_remembersFrames(remembersFrames), m_info(info), m_feed(std::move(feed))
{
}

StreamInfo Stream::Info() const
{
    const std::scoped_lock lock(m_mutex);
    return m_info;
}

void Stream::Push(Bytes bytes)
{
    Update([&] {
        if (m_info.open && m_ending == Ending::None)
            m_pushed.push_back(std::move(bytes));
    });
}

void Stream::End()
{
    Update([&] { m_ending = Ending::Close; });
}

void Stream::Reset()
{
    Update([&] { m_ending = Ending::Reset; });
}

void Stream::MarkClosed()
{
    Update([&] { m_info.open = false; });
}

std::vector<Frame> Stream::Sent() const
{
    const std::scoped_lock lock(m_mutex);
    std::vector<Frame> frames;
    for (const Cue& cue : m_sent)
        frames.push_back(FrameOf(cue));
    return frames;
}

bool Stream::WaitForPictures(std::int64_t count, milliseconds timeout) const
{
    return Await(timeout, [&] { return m_picturesSent >= count; });
}

bool Stream::WaitUntilDrained(milliseconds timeout) const
{
    return Await(timeout, [&] { return m_pushed.empty(); });
}

bool Stream::WaitUntilClosed(milliseconds timeout) const
{
    return Await(timeout, [&] { return !m_info.open; });
}

void Stream::QueueControl(PlaybackControl control)
{
    Update([&] {
        m_info.operateId = control.operateId;
        if (m_feed)
            m_controls.push_back(std::move(control));
    });
}

void Stream::FallSilentAfter(std::int64_t pictures)
{
    Update([&] { m_silentAfter = pictures; });
}

void Stream::LetControlThrough(std::uint32_t operateId)
{
    Update([&] { m_letThroughId = std::max(m_letThroughId, operateId); });
}

/// The wait is short because a client that reads nothing before the reply would hold it up for good.
void Stream::WaitForPicturesOf(std::uint32_t operateId, int count) const
{
    Await(std::chrono::seconds(2),
          [&] { return !m_feed || (m_steeringId >= operateId && (m_picturesOfSteeringId >= count || m_standsStill)); });
}

void Stream::Serve(Connection& connection, const Send& send)
{
    Lock lock(m_mutex);
    for (;;)
    {
        if (!m_pushed.empty())
            SendPushed(lock, send);
        else if (m_ending == Ending::Reset)
            connection.Reset();
        else if (m_ending == Ending::Close)
            connection.Close();
        else if (const std::optional<Cue> cue = NextCue())
            SendCue(lock, send, *cue);
        else if (m_feed && m_feed->HasEnded() && !m_silentAfter)
            m_ending = Ending::Close;
        else
            Idle(lock, connection);
    }
}

Frame Stream::FrameOf(const Cue& cue) const
{
    Frame frame{.type = cue.type, .channel = m_channel, .time = cue.time, .segmentEnd = cue.segmentEnd};
    if (cue.type == FrameType::Video)
        frame = m_media.VideoAt(m_channel, cue.time);
    else if (cue.type == FrameType::Audio)
        frame = m_media.AudioAt(m_channel, cue.time);
    frame.sequence = cue.sequence;
    frame.operateId = cue.operateId;
    return frame;
}

void Stream::SendPushed(Lock& lock, const Send& send)
{
    const Bytes bytes = std::move(m_pushed.front());
    lock.unlock();
    send(AsText(bytes));
    lock.lock();
    m_pushed.pop_front();
    m_changed.notify_all();
}

void Stream::SendCue(Lock& lock, const Send& send, Cue cue)
{
    cue.sequence = ++m_sequences[cue.type];
    if (m_remembersFrames)
        m_sent.push_back(cue);
    lock.unlock();
    send(AsText(Encode(FrameOf(cue))));
    lock.lock();
    if (cue.type != FrameType::Video)
        return;
    ++m_picturesSent;
    if (cue.operateId == m_steeringId)
        ++m_picturesOfSteeringId;
    m_changed.notify_all();
}

bool Stream::IsSilent() const
{
    return m_silentAfter && m_picturesSent >= *m_silentAfter;
}

std::optional<Cue> Stream::NextCue()
{
    if (!m_feed || IsSilent())
        return std::nullopt;
    while (!m_controls.empty() && m_controls.front().operateId <= m_letThroughId)
    {
        m_steeringId = m_controls.front().operateId;
        m_picturesOfSteeringId = 0;
        m_standsStill = false;
        m_feed->Steer(std::move(m_controls.front()));
        m_controls.pop_front();
    }
    return m_feed->Next();
}

void Stream::Idle(Lock& lock, Connection& connection)
{
    const std::optional<Feed::Clock::time_point> due = m_feed && !IsSilent() ? m_feed->Due() : std::nullopt;
    if (!due && !std::exchange(m_standsStill, true))
        m_changed.notify_all();
    const Feed::Clock::time_point endOfSlice = Feed::Clock::now() + kWaitSlice;
    if (m_changed.wait_until(lock, std::min(due.value_or(endOfSlice), endOfSlice)) == std::cv_status::timeout)
        connection.WatchForEnd();
}

} // namespace rig::sim
