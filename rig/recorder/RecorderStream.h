#pragma once

#include "rig/recorder/Packet.h"

#include <memory>

namespace rig
{

/// How long the recorder's waits last unless told otherwise: long enough for a busy machine.
inline constexpr std::chrono::milliseconds kRecorderPatience = std::chrono::seconds(30);

enum class StreamType
{
    Live,
    Playback,
    Events,
};

struct StreamInfo
{
    StreamType type = StreamType::Live;
    /// A playback stream's "streamId".
    int id = 0;
    int channel = 0;
    bool secondStream = false;
    /// Of the latest control request.
    std::uint32_t operateId = 0;
    bool open = true;
};

/// The recorder's end of one long-lived reply. Any thread may use it, also after the stream has closed.
class RecorderStream
{
public:
    virtual ~RecorderStream() = default;

    virtual StreamInfo Info() const = 0;

    // These are queued, and take effect in order between two of the stream's own packets.

    /// Sends the bytes in a write of their own.
    virtual void Push(Bytes bytes) = 0;
    void Push(const Frame& frame) { Push(Encode(frame)); }
    /// Closes the connection in good order.
    virtual void End() = 0;
    /// Resets the connection. Wine 8 tells that to a blocked `recv` only; any other reads 0, as after `End`, though
    /// `WSAPoll` still reports `POLLERR`.
    virtual void Reset() = 0;

    /// What the stream has sent, or is sending, of its own accord; pushed bytes are not listed. Send
    /// times in stamps are not those that were sent.
    virtual std::vector<Frame> Sent() const = 0;
    std::vector<Frame> Sent(FrameType type, std::optional<std::uint32_t> operateId = {}) const
    {
        std::vector<Frame> frames = Sent();
        std::erase_if(frames, [&](const Frame& frame) {
            return frame.type != type || frame.operateId != operateId.value_or(frame.operateId);
        });
        return frames;
    }

    /// Waits until that many of its own pictures have gone out.
    [[nodiscard]] virtual bool WaitForPictures(std::int64_t count,
                                               std::chrono::milliseconds timeout = kRecorderPatience) const = 0;
    /// Waits until all that was pushed has gone out.
    [[nodiscard]] virtual bool WaitUntilDrained(std::chrono::milliseconds timeout = kRecorderPatience) const = 0;
    /// Waits until either side has closed the connection.
    [[nodiscard]] virtual bool WaitUntilClosed(std::chrono::milliseconds timeout = kRecorderPatience) const = 0;
};

using RecorderStreamPtr = std::shared_ptr<RecorderStream>;

} // namespace rig
