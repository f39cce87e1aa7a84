/// The engine behind the replay of one playback group: the replay streams of all media sessions made with one host
/// playback controller. It merges what the streams ask for, opens one playback stream per recorder channel, steers
/// it by time and speed, and hands the frames of each request to the streams, which keep them until the host pulls.
///
/// It runs one data thread for each channel and one command thread. The host's threads call it through the replay
/// streams, the connector on its own thread; its listeners are called on the data threads.
#pragma once

#include "device/connection/Interfaces.h"
#include "streaming/replay/PlaybackRules.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// A frame on its way to a replay stream, and while it waits in the stream's queue.
struct SQueuedStreamItem
{
    uint64_t transactionId = 0; ///< The host's transaction that the frame answers.
    ComPtr<IStreamItem> item;
    uint64_t frameNumber = 0; ///< Of the channel, from 1.
    bool fast = false;
    bool segment = false;
    uint32_t flags = 0;
    int codingIndex = -1; ///< Of a video frame; -1 for any other item.
};

enum class DeliveryResult
{
    NotTaken,
    Refused, ///< The stream's queue is full: the item is to be offered again.
    Queued
};

/// A sink leaves the result alone for an item that it does not take. It is called under the lock of its channel's
/// listeners and takes only its own queue's lock.
struct _IiReplayStreamerEvents
{
    virtual void OnNewVideoFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) = 0;
    virtual void OnNewAudioFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) = 0;
    virtual void OnNewMetadataFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) = 0;

protected:
    ~_IiReplayStreamerEvents() = default;
};

/// A stream is known by its address, which the streamer never calls through.
using StreamHandle = uintptr_t;

class IiReplayStreamer : public CRefCounted
{
public:
    /// A listener hears the frames of one channel. Each channel's data thread calls only its own channel's
    /// listeners, so that the channels never wait for each other's lock. An invalid channel hears nothing.
    void AddListener(_IiReplayStreamerEvents* listener, int channel)
    {
        if (IsValidReplayChannel(channel))
            m_listeners[channel].AddListener(listener);
    }
    void RemoveListener(_IiReplayStreamerEvents* listener, int channel) noexcept
    {
        if (IsValidReplayChannel(channel))
            m_listeners[channel].RemoveListener(listener);
    }

    /// `channel` lies within 0 to 31.
    virtual void AddStream(StreamHandle stream, StreamKind kind, int channel) = 0;
    virtual void SetStreamGotoTime(StreamHandle stream, uint64_t transactionId, DATE gotoTime) = 0;
    virtual void SetStreamUserIFrameMode(StreamHandle stream, bool keyFramesOnly) = 0;
    virtual void SetStreamQORVIframeMode(StreamHandle stream, bool keyFramesOnly) = 0;
    virtual void SetStreamReplayRate(StreamHandle stream, int rate) = 0;
    /// Lets the changes since the last call take effect.
    virtual void CompleteStreamParameters() = 0;
    virtual void RemoveStream(StreamHandle stream) = 0;
    virtual void UpdateReplayTime(uint64_t transactionId, DATE time) = 0;
    virtual void SetExportMode(bool exportMode) = 0;
    virtual bool GetMetadataEnabled() const = 0;
    virtual void SetMetadataEnabled(bool enabled) = 0;
    /// The device time of the last frame handed to the host, from which a change of speed plays on. Frames of a
    /// transaction that the group has left do not count: until the first frame of the new one, it plays on from where
    /// the group moved to.
    virtual void SetSeekTime(uint64_t transactionId, DATE time) = 0;

    /// A stream of the channel leaves it, and no longer refuses the item that the channel may be waiting to hand it.
    virtual void WakeChannel(int channel) = 0;

    /// The host has drained a stream of the channel to half its queue: a channel that waits for room is woken, and
    /// refills the queue in one go rather than item by item, each wake being a call to the system on the host's
    /// pulling thread.
    virtual void RoomMade(int channel) = 0;

    /// The name of the channel's input, which the metadata items carry; none when it has none.
    virtual void SetCameraName(int channel, std::optional<std::wstring> name) = 0;

protected:
    /// Calls `event` on the listeners of the item's channel, which must be valid.
    template <class Event, class... Arguments>
    void Notify(Event event, int channel, const Arguments&... arguments)
    {
        m_listeners[channel].Notify(event, channel, arguments...);
    }

private:
    std::array<ListenerList<_IiReplayStreamerEvents>, kReplayChannels> m_listeners;
};

/// The streamer of the group of `context.owner`, the playback controller, made on the first call. An export has a
/// streamer of its own.
CRefPtr<IiReplayStreamer> GetOrCreateReplayStreamer(const SStreamContext& context, bool exportMode);

/// The coding of the video that replay last read from any recorder: 0 for H.264, 1 for H.265.
int LastReplayCodingIndex();
