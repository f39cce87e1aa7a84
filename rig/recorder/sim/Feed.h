// What decides which frame a media stream sends next, and when. Its stream calls it under its own lock.
#pragma once

#include "rig/recorder/RecorderOptions.h"

#include <deque>

namespace rig::sim
{

struct TimeSpan
{
    FrameTime start{};
    FrameTime end{};
};

/// The unbroken spans that files in the order of their starts cover.
std::vector<TimeSpan> RecordedSpans(const std::vector<Recording>& files);

/// A frame without its content, which follows from its time.
struct Cue
{
    FrameType type = FrameType::Video;
    FrameTime time{};
    std::uint32_t operateId = 0;
    FrameTime segmentEnd{};
    std::uint32_t sequence = 0;
};

struct PlaybackControl
{
    std::uint32_t operateId = 0;
    std::optional<FrameTime> seekTime{};
    /// Negative for backwards, 0 for a pause.
    int speed = 0;
    bool keyFramesOnly = false;
    /// The recordings as they are now.
    std::vector<TimeSpan> spans{};
};

class Feed
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Feed() = default;

    /// The next frame, if one is due.
    std::optional<Cue> Next();
    /// When the next frame is due; nothing while the feed stands still.
    std::optional<Clock::time_point> Due() const;
    /// Whether the stream is to close, once `Next` has nothing more.
    virtual bool HasEnded() const { return false; }
    virtual void Steer(PlaybackControl) {} // NOLINT(performance-unnecessary-value-param): overrides keep it

protected:
    Feed(Pace pace, bool hasSound) : m_pace(pace), m_hasSound(hasSound) {}

    virtual bool IsRunning() const = 0;
    /// Queues the frames of the next moment, or stops running.
    virtual void Produce() = 0;

    void Queue(const Cue& cue) { m_queue.push_back(cue); }
    void QueuePicture(FrameTime time, std::uint32_t operateId, bool withSound);
    /// In real time, puts the next moment off by `duration`.
    void Spend(std::chrono::microseconds duration);
    void RestartPacing() { m_due = Clock::now(); }

private:
    const Pace m_pace;
    const bool m_hasSound;
    std::deque<Cue> m_queue;
    Clock::time_point m_due = Clock::now();
};

class LiveFeed : public Feed
{
public:
    LiveFeed(const LiveOptions& options, bool hasSound, FrameTime now);

private:
    bool IsRunning() const override { return m_options.pictureLimit != m_pictures; }
    void Produce() override;

    const LiveOptions m_options;
    const FrameTime m_start;
    std::int64_t m_pictures = 0;
};

class PlaybackFeed : public Feed
{
public:
    PlaybackFeed(const PlaybackOptions& options, bool hasSound, TimeSpan window, std::vector<TimeSpan> spans);

    bool HasEnded() const override;
    void Steer(PlaybackControl control) override;

private:
    bool IsRunning() const override { return m_control.speed != 0 && !m_exhausted; }
    void Produce() override;

    const TimeSpan* MoveIntoSpan();
    void QueueSegment(const TimeSpan& span);
    void Advance();

    const PlaybackOptions m_options;
    const FrameTime m_windowEnd;
    PlaybackControl m_control;
    FrameTime m_position;
    std::optional<FrameTime> m_announcedSpan;
    bool m_hasSought = false;
    bool m_exhausted = false;
};

} // namespace rig::sim
