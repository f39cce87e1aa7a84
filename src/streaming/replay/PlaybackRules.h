/// The decisions of replay that need no socket: how the streams of a playback group merge their wishes, what a rate
/// asks of the recorder, the texts of the playback requests, and the table that ties the recorder's operation ids to
/// the host's transactions. Plain values; whoever holds them guards them.
#pragma once

#include "runtime/time/DateTime.h"
#include "streaming/StreamKind.h"
#include "streaming/packet/PacketReader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// A replay rate of 100 plays forwards at normal speed; 1 and -1 pause.
inline constexpr int kNormalRate = 100;

/// The channels that a streamer serves; a stream or packet of another one is refused.
inline constexpr int kReplayChannels = 32;

constexpr bool IsValidReplayChannel(long channel)
{
    return channel >= 0 && channel < kReplayChannels;
}

constexpr bool IsPauseRate(int rate)
{
    return rate == 1 || rate == -1;
}

/// Key frames suffice from twice the normal speed on.
constexpr bool IsFastRate(int rate)
{
    return rate >= 2 * kNormalRate || rate <= -2 * kNormalRate;
}

/// The recorder takes whole speeds only; slow motion is paced by the host.
constexpr int SpeedOfRate(int rate)
{
    if (rate != 0 && rate > -kNormalRate && rate < kNormalRate)
        return rate > 0 ? 1 : -1;
    return rate / kNormalRate;
}

/// What one registered stream asks for.
struct SReplayStreamEntry
{
    int channel = 0;
    StreamKind kind = skVideo;
    DATE gotoTime = 0; ///< 0 until the stream has moved
    uint64_t hostTransactionId = 0;
    bool userKeyFrames = false;
    bool hostKeyFrames = false;
    int rate = 0;
};

/// The streams of a group, by the identity of the stream object.
using ReplayStreamMap = std::map<uintptr_t, SReplayStreamEntry>;

struct SGotoParameters
{
    DATE gotoTime = 0;
    uint64_t hostTransactionId = 0;
    int rate = 0;
};

/// The first stream that has moved gives the transaction and the rate; forwards the group starts at the earliest
/// position asked for, backwards at the latest. A stream that has never moved takes no part. `steps` gets the first
/// time and each that the merge moved to.
SGotoParameters MergeGotoParameters(const ReplayStreamMap& streams, std::vector<DATE>* steps = nullptr);

/// What one pass of the command thread acts on.
struct SReplayParameters
{
    DATE gotoTime = 0;
    uint64_t hostTransactionId = 0;
    uint32_t videoMask = 0; ///< Channels with a video, metadata or VCD stream: those that get a playback stream.
    uint32_t audioMask = 0;
    uint32_t keyFrameMask = 0;
    int rate = 0; ///< Forwards the fastest of the group, backwards the fastest backwards; never across 0.

    bool operator==(const SReplayParameters&) const = default;
};

SReplayParameters SnapshotReplayParameters(const SGotoParameters& merged, const ReplayStreamMap& streams);

/// The speed and key-frame switch of a control request.
struct SSpeedRequest
{
    int speed = 0;
    bool keyFramesOnly = false;

    bool operator==(const SSpeedRequest&) const = default;
};

/// A recorder with limited bandwidth is asked for key frames only, and shares its bandwidth among the channels in
/// play by playing each faster. An export takes every frame.
SSpeedRequest SpeedRequestOf(int rate, bool lowBandwidth, bool exportMode, int channelsInPlay);

/// `channel` counts from 0; the times are texts for a URL.
std::string ReplayStreamRequest(int channel, std::string_view start, std::string_view end, std::string_view session);
std::string ControlByTimeRequest(std::string_view streamId, std::string_view seekTime, const SSpeedRequest& speed);
std::string ControlBySpeedRequest(std::string_view streamId, std::string_view seekTime, const SSpeedRequest& speed);
std::string PauseRequest(std::string_view streamId);

/// A stream id that names no stream.
constexpr bool IsUsableStreamId(std::string_view id)
{
    return !id.empty() && id != "-1";
}

/// The operation id of a control reply; none when the reply has none.
std::optional<uint32_t> ParseOperateId(std::string_view reply);

/// A command as the host asked for it, under the recorder's operation id that answered it.
struct STransactionRecord
{
    uint64_t hostTransactionId = 0;
    uint32_t deviceTransactionId = 0; ///< 0 for the record of an opening, before any control
    int rate = 0;
    bool fast = false;
    DATE gotoTime = 0;

    bool operator==(const STransactionRecord&) const = default;
};

/// The records of one channel. It keeps the latest 39 at least, and forgets those furthest behind the newest id, in
/// the order of ids that wrap.
class CTransactionTable
{
public:
    static constexpr size_t kMaxRecords = 40;

    void Add(const STransactionRecord& record);

    /// A record of zeros for an id that is not known.
    STransactionRecord Find(uint32_t deviceTransactionId) const;

    size_t Size() const { return m_records.size(); }
    void Clear() { m_records.clear(); }

private:
    std::map<uint32_t, STransactionRecord> m_records;
};

/// A line that replay logs for a packet that it turned down.
struct SRejectionLine
{
    bool error = false; ///< else a warning
    std::string text;

    bool operator==(const SRejectionLine&) const = default;
};

/// What replay logs for a rejected packet, in order; nothing for a packet of a type that replay does not read.
std::vector<SRejectionLine> DescribeReplayRejection(const SPacketRejection& rejection);

/// What replay logs for the packet in which its stream broke off, `held` being what came of it from its magic on:
/// the part that never came whole, as the recorder's readers name it.
SRejectionLine DescribeCutReplayPacket(std::span<const std::uint8_t> held);
