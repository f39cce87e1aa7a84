/*
 * Turns the wishes of a playback group into requests to the recorder, and its answers into records
 * and log lines. MergeGotoParameters settles position, transaction and rate;
 * SnapshotReplayParameters adds the channel masks and the fastest rate to that result.
 * SpeedRequestOf makes of a rate the speed and key-frame switch that the control texts carry. The
 * operation id parsed from a reply is the kind of key under which CTransactionTable files a
 * command. The last two functions word the log lines for packets that were rejected or cut off.
 */
#include "streaming/replay/PlaybackRules.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cstdlib>

SGotoParameters MergeGotoParameters(const ReplayStreamMap& streams, std::vector<DATE>* steps)
{
    std::optional<SGotoParameters> merged;
    // The map's order decides which stream is first: the one with the lowest key, not the one that
    // moved earliest.
    for (const auto& [handle, entry] : streams)
    {
        if (entry.gotoTime == 0)
            continue;
        const DATE before = merged ? merged->gotoTime : 0;
        // At rate 100, the times 5, 3 and 4 merge to 3 and give the steps 5 and 3; at rate -100
        // they stay at 5, the only step. The direction is that of the first moved stream, whatever
        // the rates of the others.
        if (!merged)
            merged = SGotoParameters{entry.gotoTime, entry.hostTransactionId, entry.rate};
        else if (merged->rate < 0)
            merged->gotoTime = std::max(merged->gotoTime, entry.gotoTime);
        else
            merged->gotoTime = std::min(merged->gotoTime, entry.gotoTime);
        // Entries with time 0 were passed over, so the first time always differs from the 0 in
        // `before` and is noted.
        if (steps && merged->gotoTime != before)
            steps->push_back(merged->gotoTime);
    }
    return merged.value_or(SGotoParameters{});
}

SReplayParameters SnapshotReplayParameters(const SGotoParameters& merged, const ReplayStreamMap& streams)
{
    SReplayParameters snapshot{.gotoTime = merged.gotoTime, .hostTransactionId = merged.hostTransactionId};
    // Streams that have never moved count here too, for the masks and for the rate.
    for (const auto& [handle, entry] : streams)
    {
        // The modulo keeps the shift below the mask's 32 bits; channels 0 to 31 are unaffected by
        // it.
        const uint32_t bit = 1u << (entry.channel % kReplayChannels);
        (entry.kind == skAudio ? snapshot.audioMask : snapshot.videoMask) |= bit;
        // The snapshot's rate starts at 0, which keeps it from crossing over: with a merged rate
        // of 100, the entries 100, -400 and 200 give 200.
        snapshot.rate = merged.rate < 0 ? std::min(snapshot.rate, entry.rate) : std::max(snapshot.rate, entry.rate);
        if (entry.userKeyFrames || entry.hostKeyFrames)
            snapshot.keyFrameMask |= bit;
        // From eight times normal speed in either direction every bit is set, also for channels
        // without a stream. Within the loop the rate only moves away from 0, so later entries
        // cannot undo this.
        if (snapshot.rate < -799 || snapshot.rate >= 800)
            snapshot.keyFrameMask = ~0u;
    }
    return snapshot;
}

SSpeedRequest SpeedRequestOf(int rate, bool lowBandwidth, bool exportMode, int channelsInPlay)
{
    // A pause has to leave before the sharing below, which would raise rate 1 with four channels
    // to 800 and so play instead.
    if (lowBandwidth && IsPauseRate(rate))
        return {SpeedOfRate(rate), false};
    int sent = rate;
    if (lowBandwidth && channelsInPlay > 1)
    {
        // Four channels give 800: rate 100 is sent as 800, speed 8, while 1600 stays as it is and
        // -100 becomes -800. Rate 0 has no direction and is left alone.
        const int shared = channelsInPlay * 2 * kNormalRate;
        if (SpeedOfRate(rate) > 0)
            sent = std::max(shared, rate);
        else if (SpeedOfRate(rate) < 0)
            sent = std::min(-shared, rate);
    }
    const int speed = SpeedOfRate(sent);
    // Judged by the whole speed that is sent, so rate 150 gives speed 1 and all frames, and 200
    // gives key frames only. An export overrides even low bandwidth.
    const bool keyFramesOnly = !exportMode && (lowBandwidth || speed >= 2 || speed <= -2);
    return {speed, keyFramesOnly};
}

std::string ReplayStreamRequest(int channel, std::string_view start, std::string_view end, std::string_view session)
{
    // The request counts channels from 1. A string_view need not end in a zero byte, so each text
    // is passed with its length.
    return Format(
        "cgi-bin/playBack.cgi?action=getStream&channel=%d&subtype=%d&startTime=%.*s&endTime=%.*s&session=%.*s",
        channel + 1, 0, static_cast<int>(start.size()), start.data(), static_cast<int>(end.size()), end.data(),
        static_cast<int>(session.size()), session.data());
}

std::string ControlByTimeRequest(std::string_view streamId, std::string_view seekTime, const SSpeedRequest& speed)
{
    return Format("cgi-bin/playBack.cgi?action=control&streamId=%.*s&cmd=play&seekTime=%.*s&speed=%d&iframe=%d",
                  static_cast<int>(streamId.size()), streamId.data(), static_cast<int>(seekTime.size()),
                  seekTime.data(), speed.speed, speed.keyFramesOnly ? 1 : 0);
}

std::string ControlBySpeedRequest(std::string_view streamId, std::string_view seekTime, const SSpeedRequest& speed)
{
    // Carries the same fields as ControlByTimeRequest, but with seekTime ahead of cmd.
    return Format("cgi-bin/playBack.cgi?action=control&streamId=%.*s&seekTime=%.*s&cmd=play&speed=%d&iframe=%d",
                  static_cast<int>(streamId.size()), streamId.data(), static_cast<int>(seekTime.size()),
                  seekTime.data(), speed.speed, speed.keyFramesOnly ? 1 : 0);
}

std::string PauseRequest(std::string_view streamId)
{
    return Format("cgi-bin/playBack.cgi?action=control&streamId=%.*s&cmd=pause&iframe=%d",
                  static_cast<int>(streamId.size()), streamId.data(), 0);
}

std::optional<uint32_t> ParseOperateId(std::string_view reply)
{
    const std::optional<std::string_view> value = ParseValue(reply, "operateId=", "\r\n", 32);
    if (!value)
        return std::nullopt;
    // strtoul needs the terminator that the copy provides. A value that does not begin with a
    // number gives 0, not an empty result.
    return static_cast<uint32_t>(std::strtoul(std::string(*value).c_str(), nullptr, 10));
}

void CTransactionTable::Add(const STransactionRecord& record)
{
    const uint32_t newest = record.deviceTransactionId;
    // A record with an id already in the table replaces the old one, so the table does not grow.
    m_records[newest] = record;
    if (m_records.size() < kMaxRecords)
        return;
    // Unsigned subtraction measures how far an id lies behind the newest across the wrap: with
    // newest 5, id 0xFFFFFFFE is 7 behind. Id 6 counts as 0xFFFFFFFF behind and goes first. The
    // newest is at distance 0, so the record just added stays. Removing one at 40 leaves 39.
    const auto furthest = std::ranges::max_element(m_records, {}, [&](const auto& entry) {
        return entry.first == newest ? 0u : static_cast<uint32_t>(newest - entry.first);
    });
    m_records.erase(furthest);
}

STransactionRecord CTransactionTable::Find(uint32_t deviceTransactionId) const
{
    const auto found = m_records.find(deviceTransactionId);
    return found == m_records.end() ? STransactionRecord{} : found->second;
}

// Chooses the wording by fault and then by packet type. The flag before each text marks an error;
// segment packets get warnings where video gets errors.
std::vector<SRejectionLine> DescribeReplayRejection(const SPacketRejection& rejection)
{
    const SPacketHeader& header = rejection.header;
    const int channel = header.channel() + 1;
    const int sequence = static_cast<int>(header.sequence());
    const int itemsLength = header.sExtendHeaderLen();
    const int total = static_cast<int>(header.totalLength());
    // The rejected packet may have no items at all, so the first byte is read only if there is
    // one.
    const int firstItem = rejection.extendedHeader.empty() ? 0 : rejection.extendedHeader[0];
    const EPacketType type = header.type();
    const bool audio = type == EPacketType::Audio;
    const bool segment = type == EPacketType::Segment;
    switch (rejection.fault)
    {
    case EPacketFault::UnknownType: return {};
    case EPacketFault::HeaderChecksum: {
        const SPacketTime at = header.time();
        // A DATE counts days, so milliseconds are divided by the 86400000 in a day.
        const DATE time = UnixTimeToDate(at.seconds) + at.milliseconds / 86400000.0;
        return {
            {false, Format("Stream header checksum is not equal.[Header checksum=%d] [total sum=%d.][UTC time is %s]",
                           header.checksum(), header.Sum(), FormatDateTime(time, true).c_str())}};
    }
    case EPacketFault::ExtendedHeaderShort:
        if (audio)
            return {{false, Format("Audio stream header error.Extend header len flag=%d is not equal to 8.Channel=%d, "
                                   "sequence=%d, packet len=%d.",
                                   itemsLength, channel, sequence, total)}};
        return {
            {!segment, Format("%sVideo stream header error.Extend length=%d is not equal to 16: chn = %d, seq = %d.",
                              segment ? "" : "___[my test]___", itemsLength, channel, sequence)}};
    case EPacketFault::WrongFirstItem:
        if (audio)
            return {{false, Format("Audio extend header type flag is not 0x11, but 0x%x", unsigned(firstItem))}};
        return {{!segment, Format("%sExtend video header error.Type flag=%d is not 0x21.Channel=%d. seq=%d. len=%d.",
                                  segment ? "" : "___[my test]___", firstItem, channel, sequence, itemsLength)}};
    case EPacketFault::EmptyPayload: {
        const int length = static_cast<int>(header.PayloadLength());
        if (audio)
            return {{false, Format("Audio raw length is not correct, len=%d.", length)}};
        return {{true, Format("___[my test]___Raw video buffer len=%d is error.", length)}};
    }
    case EPacketFault::PayloadChecksum:
        // Two lines in this order: the sums first, then which kind of stream failed.
        return {{false, Format("Raw data check sum is incorrect. total sum=%d, check sum=%d.",
                               static_cast<int>(PayloadChecksum(rejection.payload)),
                               static_cast<int>(FindPayloadCheck(rejection.extendedHeader).expected))},
                {false, audio ? "Verify raw audio stream item failed." : "Verify video stream item failed."}};
    case EPacketFault::ChannelOutOfRange: return {{true, "channel is invalid"}};
    default:
        return {{false, Format("Replay packet of channel %d, sequence %d rejected: %s.", channel, sequence,
                               FaultName(rejection.fault))}};
    }
}

SRejectionLine DescribeCutReplayPacket(std::span<const std::uint8_t> held)
{
    // The read that gave up answers -1.
    constexpr int kFailedRead = -1;
    if (held.size() < 2)
        return {true, "Read stream data header failed."};
    // The header fields can be read only once the whole header is there, so this test must precede
    // the construction below.
    if (held.size() < packet::kHeaderSize)
        return {true, Format("Packet header: Read error! recv=%d.", kFailedRead)};
    const SPacketHeader header{held.first<packet::kHeaderSize>()};
    const int items = header.sExtendHeaderLen();
    const int payload = static_cast<int>(header.PayloadLength());
    // Tells whether the break fell before the end of the items: with 16 item bytes, anything
    // shorter than the header plus 16 did. Otherwise the payload is what was cut.
    const bool inItems = held.size() < packet::kHeaderSize + items;
    switch (header.type())
    {
    case EPacketType::Audio:
        if (inItems)
            return {false,
                    Format("Read audio extern header error, read len=%d, expect extend len=%d.", kFailedRead, items)};
        return {false,
                Format("Read raw audio data error, recv len=%d, expect raw audio len=%d.", kFailedRead, payload)};
    case EPacketType::Segment:
        // A segment packet is reported as cut in its items wherever the break fell.
        return {false, Format("Read extend video header error: read len=%d. expect len=%d.", kFailedRead, items)};
    default:
        if (inItems)
            return {true, Format("___[my test]___Read extend video header error: read len=%d. expect len=%d.",
                                 kFailedRead, items)};
        return {true, Format("Read video raw buffer failed. Read len=%d. expect len=%d.", kFailedRead, payload)};
    }
}
