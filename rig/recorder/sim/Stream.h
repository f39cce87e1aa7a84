// A long-lived reply. Its connection's thread runs `Serve`; any thread may call the rest.
#pragma once

#include "rig/recorder/RecorderStream.h"
#include "rig/recorder/sim/Feed.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace rig::sim
{

class Connection;

class Stream : public RecorderStream
{
public:
    using Send = std::function<void(std::string_view)>;

    /// Without a feed it sends only what is pushed.
    Stream(StreamInfo info, Media media, std::unique_ptr<Feed> feed, bool remembersFrames);

    StreamInfo Info() const override;
    void Push(Bytes bytes) override;
    void End() override;
    void Reset() override;
    std::vector<Frame> Sent() const override;
    bool WaitForPictures(std::int64_t count, std::chrono::milliseconds timeout) const override;
    bool WaitUntilDrained(std::chrono::milliseconds timeout) const override;
    bool WaitUntilClosed(std::chrono::milliseconds timeout) const override;

    [[noreturn]] void Serve(Connection& connection, const Send& send);
    void MarkClosed();

    /// Sends nothing of its own after that many pictures, and never ends by itself.
    void FallSilentAfter(std::int64_t pictures);

    /// Controls take effect in the order in which they were queued, once they are let through.
    void QueueControl(PlaybackControl control);
    void LetControlThrough(std::uint32_t operateId);
    /// Waits a while for that many pictures to go out under `operateId`, or for the feed to stand still.
    void WaitForPicturesOf(std::uint32_t operateId, int count) const;

private:
    enum class Ending
    {
        None,
        Close,
        Reset,
    };
    using Lock = std::unique_lock<std::mutex>;

    template <class Change>
    void Update(Change change);
    template <class Condition>
    bool Await(std::chrono::milliseconds timeout, Condition condition) const;

    Frame FrameOf(const Cue& cue) const;
    void SendPushed(Lock& lock, const Send& send);
    void SendCue(Lock& lock, const Send& send, Cue cue);
    bool IsSilent() const;
    std::optional<Cue> NextCue();
    void Idle(Lock& lock, Connection& connection);

    const Media m_media;
    const int m_channel;
    const bool m_remembersFrames;

    mutable std::mutex m_mutex; ///< Guards all below.
    mutable std::condition_variable m_changed;
    StreamInfo m_info;
    const std::unique_ptr<Feed> m_feed;
    std::deque<Bytes> m_pushed;
    Ending m_ending = Ending::None;

    std::deque<PlaybackControl> m_controls;
    std::uint32_t m_letThroughId = 0;
    std::uint32_t m_steeringId = 0;

    std::vector<Cue> m_sent;
    /// Pictures, sounds and segment records are each numbered on their own.
    std::map<FrameType, std::uint32_t> m_sequences;
    std::int64_t m_picturesSent = 0;
    std::int64_t m_picturesOfSteeringId = 0;
    bool m_standsStill = false;
    std::optional<std::int64_t> m_silentAfter;
};

} // namespace rig::sim
