#include "streaming/replay/PlaybackRules.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"

#include <algorithm>
#include <cstdlib>

SGotoParameters MergeGotoParameters(const ReplayStreamMap& streams)
{
    std::optional<SGotoParameters> merged;
    for (const auto& [handle, entry] : streams)
    {
        if (entry.gotoTime == 0)
            continue;
        if (!merged)
            merged = SGotoParameters{entry.gotoTime, entry.hostTransactionId, entry.rate};
        else if (merged->rate < 0)
            merged->gotoTime = std::max(merged->gotoTime, entry.gotoTime);
        else
            merged->gotoTime = std::min(merged->gotoTime, entry.gotoTime);
    }
    return merged.value_or(SGotoParameters{});
}

SReplayParameters SnapshotReplayParameters(const SGotoParameters& merged, const ReplayStreamMap& streams)
{
    SReplayParameters snapshot{.gotoTime = merged.gotoTime, .hostTransactionId = merged.hostTransactionId};
    for (const auto& [handle, entry] : streams)
    {
        const uint32_t bit = 1u << (entry.channel % kReplayChannels);
        (entry.kind == skAudio ? snapshot.audioMask : snapshot.videoMask) |= bit;
        snapshot.rate = merged.rate < 0 ? std::min(snapshot.rate, entry.rate) : std::max(snapshot.rate, entry.rate);
        if (entry.userKeyFrames || entry.hostKeyFrames)
            snapshot.keyFrameMask |= bit;
        if (snapshot.rate < -799 || snapshot.rate >= 800)
            snapshot.keyFrameMask = ~0u;
    }
    return snapshot;
}

SSpeedRequest SpeedRequestOf(int rate, bool lowBandwidth, bool exportMode, int channelsInPlay)
{
    if (lowBandwidth && IsPauseRate(rate))
        return {SpeedOfRate(rate), false};
    int sent = rate;
    if (lowBandwidth && channelsInPlay > 1)
    {
        const int shared = channelsInPlay * 2 * kNormalRate;
        if (SpeedOfRate(rate) > 0)
            sent = std::max(shared, rate);
        else if (SpeedOfRate(rate) < 0)
            sent = std::min(-shared, rate);
    }
    const int speed = SpeedOfRate(sent);
    const bool keyFramesOnly = !exportMode && (lowBandwidth || speed >= 2 || speed <= -2);
    return {speed, keyFramesOnly};
}

std::string ReplayStreamRequest(int channel, std::string_view start, std::string_view end, std::string_view session)
{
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
    return static_cast<uint32_t>(std::strtoul(std::string(*value).c_str(), nullptr, 10));
}

void CTransactionTable::Add(const STransactionRecord& record)
{
    const uint32_t newest = record.deviceTransactionId;
    m_records[newest] = record;
    if (m_records.size() < kMaxRecords)
        return;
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
