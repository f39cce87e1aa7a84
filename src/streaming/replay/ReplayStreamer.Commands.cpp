// The command thread: opening each channel's playback stream, and steering it by time and by speed.
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/Text.h"
#include "streaming/replay/ReplayStreamerEngine.h"

#include <bit>

void CReplayStreamer::ExecuteCommands(Generation generation)
{
    LOG(LOG_DEBUG, "%s: Setting up configuration from memory.", "ReplayStreamer");
    for (SChannel& channel : m_channels)
        channel.positionedFor.reset();
    std::optional<int> lastRate;
    while (!Interrupted(generation) && IsConnected())
    {
        const SReplayParameters parameters = GetReplayParameters();
        bool unfinished = !OpenStreams(parameters, generation);
        m_channelsInPlay = std::popcount(parameters.videoMask);
        if (Interrupted(generation))
            break;
        const uint32_t positioned = PositionChannels(parameters, generation);
        if (Interrupted(generation))
            break;
        for (int channel = 0; channel < kReplayChannels; ++channel)
            if ((parameters.videoMask >> channel & 1) != 0 && parameters.gotoTime != 0 && OpenStreamId(channel) &&
                m_channels[channel].positionedFor != std::pair(parameters.gotoTime, parameters.hostTransactionId))
                unfinished = true;
        // A group left with streams that set no rate, such as a metadata stream whose video has gone, keeps the
        // pace it has: speed 0 would stop the recorder, and the streams that stay would get nothing more.
        if (parameters.rate != 0 && lastRate != parameters.rate)
            ChangeSpeed(parameters, positioned, generation);
        if (parameters.rate != 0)
            lastRate = parameters.rate;
        // A stream that could not be opened or positioned is tried again, as the host waits for its frames.
        m_commandEvent.Wait(unfinished ? g_durations.streamReopenInterval : kForever);
    }
    if (!m_stop)
        LOG(LOG_DEBUG, "%s: Connection lost/changed. Reconfiguration required next time.", "ReplayStreamer");
}

bool CReplayStreamer::OpenStreams(const SReplayParameters& parameters, Generation generation)
{
    bool opened = true;
    bool failed = false;
    for (int channel = 0; channel < kReplayChannels && !Interrupted(generation); ++channel)
    {
        if ((parameters.videoMask >> channel & 1) == 0)
            continue;
        SChannel& record = m_channels[channel];
        {
            const CScopedLock lock(record.lock);
            if (!record.active || record.socket)
                continue;
        }
        LOG(LOG_OPERATE, "[test]channel=%d.start", channel);
        if (!DVRStartReplayStream(channel, parameters))
        {
            LOG(LOG_ERROR, "%s", "DVRStartReplayStream delete socket.");
            failed = true;
            // Without a position there is nothing to open yet.
            opened = opened && parameters.gotoTime == 0;
        }
        LOG(LOG_OPERATE, "[test]channel=%d.end", channel);
    }
    if (failed)
        LOG(LOG_ERROR, "%s", "CreateVideoSocket failed!");
    return opened;
}

bool CReplayStreamer::DVRStartReplayStream(int channel, const SReplayParameters& parameters)
{
    if (parameters.gotoTime == 0)
        return false;
    LOG(LOG_DEBUG, "GotoTime=%s.", FormatDateTime(parameters.gotoTime).c_str());
    AddTransactionRecord(channel, {.hostTransactionId = parameters.hostTransactionId,
                                   .rate = parameters.rate,
                                   .fast = parameters.keyFrameMask != 0,
                                   .gotoTime = parameters.gotoTime});
    const std::string request =
        ReplayStreamRequest(channel, UrlTime(parameters.gotoTime, false), UrlTime(parameters.gotoTime + 1, false),
                            m_context.proxyData->GetSessionId());
    SStreamResult opened = m_context.proxyData->GetCommand()->OpenReplayStream(request, {.stop = &m_stopEvent});
    if (!opened.Succeeded())
        return false;
    SChannel& record = m_channels[channel];
    {
        const CScopedLock lock(record.lock);
        if (!record.active || opened.streamId.empty())
            return true;
        record.socket = std::move(opened.socket);
        record.streamId = opened.streamId;
        record.currentId = 0;
        record.positionedFor.reset();
        record.paused = false;
    }
    record.wake.Set();
    return true;
}

uint32_t CReplayStreamer::PositionChannels(const SReplayParameters& parameters, Generation generation)
{
    uint32_t positioned = 0;
    if (parameters.gotoTime == 0)
        return positioned;
    const std::pair position(parameters.gotoTime, parameters.hostTransactionId);
    uint32_t deviceTransactionId = 0;
    const STransactionRecord base{.hostTransactionId = parameters.hostTransactionId,
                                  .rate = parameters.rate,
                                  .fast = IsFastRate(parameters.rate),
                                  .gotoTime = parameters.gotoTime};
    const SSpeedRequest speed =
        SpeedRequestOf(parameters.rate, m_context.connector->IsLowBandwidth(), m_exportMode, m_channelsInPlay);
    for (int channel = 0; channel < kReplayChannels && !Interrupted(generation); ++channel)
    {
        SChannel& record = m_channels[channel];
        if ((parameters.videoMask >> channel & 1) == 0 || record.positionedFor == position)
            continue;
        const std::optional<std::string> streamId = OpenStreamId(channel);
        if (!streamId)
            continue;
        record.sentRate = parameters.rate;
        positioned |= 1u << channel;
        LOG(LOG_DEBUG, "Channlel=%d,Replay control by time, ready to send the command.", channel);
        const std::string request = ControlByTimeRequest(*streamId, UrlTime(parameters.gotoTime, true), speed);
        // A group whose streams set no rate is positioned at speed 0, which holds the recorder as still as a pause.
        record.paused = speed.speed == 0;
        const SControlReply reply = SendControl(channel, request, base);
        if (reply.succeeded)
        {
            record.positionedFor = position;
            deviceTransactionId = reply.currentId;
            if (reply.operateId && m_exportMode)
                LOG(LOG_DEBUG, "operateId is %ld, channel is %d, Seek success", long(*reply.operateId), channel);
            else if (reply.operateId)
                LOG(LOG_DEBUG, "Seek Time:%s,operateId is %ld, channel is %d, speed is %ld, Seek success.\n",
                    WallClock().c_str(), long(*reply.operateId), channel, long(speed.speed));
        }
        else
        {
            LOG(LOG_DEBUG, "Seek Time, Seek failed");
            LOG(LOG_ERROR, "DVRSetReplayTime() failed");
        }
    }
    if (positioned != 0)
        LOG(LOG_DEBUG, "TransactionId Updated to %d", int(deviceTransactionId));
    return positioned;
}

void CReplayStreamer::ChangeSpeed(const SReplayParameters& parameters, uint32_t positioned, Generation generation)
{
    const int rate = parameters.rate;
    DATE seekTime = m_seekTime;
    if (seekTime == 0)
        seekTime = parameters.gotoTime;
    STransactionRecord answered{.rate = rate, .fast = IsFastRate(rate)};
    {
        const CScopedLock lock(m_parameterLock);
        answered.hostTransactionId = m_merged.hostTransactionId;
        answered.gotoTime = m_merged.gotoTime;
    }
    const SSpeedRequest speed =
        SpeedRequestOf(rate, m_context.connector->IsLowBandwidth(), m_exportMode, m_channelsInPlay);
    bool told = false;
    for (int channel = 0; channel < kReplayChannels && !Interrupted(generation); ++channel)
    {
        SChannel& record = m_channels[channel];
        // A pause leaves the sent rate as it was, so a channel that has it may still have to be told to play on.
        if (((parameters.videoMask & ~positioned) >> channel & 1) == 0)
            continue;
        const std::optional<std::string> streamId = OpenStreamId(channel);
        if (!streamId)
            continue;
        record.requestedRate = rate;
        const int sent = record.sentRate;
        // Slow motion and normal speed are the same to the recorder: the host paces them.
        if ((rate >= 1 && rate <= kNormalRate && sent >= 1 && sent <= kNormalRate) ||
            (rate <= -1 && rate >= -kNormalRate && sent <= -1 && sent >= -kNormalRate))
        {
            record.sentRate = rate;
            continue;
        }
        LOG(LOG_DEBUG, "Channlel=%d,Replay control by speed, ready to send the command.", channel);
        std::string request;
        if (IsPauseRate(rate))
        {
            request = PauseRequest(*streamId);
            record.requestedRate = 0;
        }
        else
        {
            request = ControlBySpeedRequest(*streamId, UrlTime(seekTime, true), speed);
            record.sentRate = record.requestedRate;
        }
        record.paused = IsPauseRate(rate);
        const SControlReply reply = SendControl(channel, request, answered);
        told = true;
        if (reply.succeeded)
        {
            answered.deviceTransactionId = reply.currentId;
            if (reply.operateId)
                LOG(LOG_DEBUG, "operateId is %ld, channel is %d, Seek success.\n", long(*reply.operateId), channel);
        }
        else
        {
            LOG(LOG_DEBUG, "Seek failed");
            LOG(LOG_ERROR, "DVRSetReplaySpeedAndDirection() failed");
        }
        LOG(LOG_DEBUG, "ID=%d, time=%s.", int(answered.deviceTransactionId),
            FormatDateTime(parameters.gotoTime).c_str());
    }
    if (told)
        LOG(LOG_DEBUG, "TransactionId Updated to %d", int(answered.deviceTransactionId));
}

/// While the request is out, frames of an id that is not yet known are held back: they may be the first ones of
/// this very request, which the recorder often sends before its reply. Its record is in the table before any of its
/// frames is let through.
CReplayStreamer::SControlReply CReplayStreamer::SendControl(int channel, const std::string& request,
                                                            STransactionRecord answered)
{
    SChannel& record = m_channels[channel];
    const uint64_t started = ++record.controlsStarted;
    {
        const CScopedLock lock(record.lock);
        ++record.controlsInFlight;
    }
    const SCommandResult reply = m_context.proxyData->GetCommand()->ExecuteRequest(request, {.stop = &m_stopEvent});
    SControlReply result{.succeeded = reply.Succeeded()};
    if (result.succeeded)
        result.operateId = ParseOperateId(reply.body);
    {
        const CScopedLock lock(m_parameterLock);
        const CScopedLock channelLock(record.lock);
        if (result.succeeded)
        {
            // A reply without an id leaves the frames of the last one flowing.
            answered.deviceTransactionId = result.operateId.value_or(record.currentId);
            record.transactions[m_exportMode ? 1 : 0].Add(answered);
            record.currentId = answered.deviceTransactionId;
        }
        result.currentId = record.currentId;
        // Only a control that the recorder took gives its stream cause to send again.
        if (result.succeeded)
            record.lastTakenStart = started;
        --record.controlsInFlight;
        record.controlAnswered.NotifyAll();
    }
    record.wake.Set();
    return result;
}

std::optional<std::string> CReplayStreamer::OpenStreamId(int channel)
{
    SChannel& record = m_channels[channel];
    const CScopedLock lock(record.lock);
    if (!record.socket || !IsUsableStreamId(record.streamId))
        return std::nullopt;
    return record.streamId;
}

void CReplayStreamer::AddTransactionRecord(int channel, const STransactionRecord& record)
{
    SChannel& state = m_channels[channel];
    const CScopedLock lock(state.lock);
    state.transactions[m_exportMode ? 1 : 0].Add(record);
}

STransactionRecord CReplayStreamer::GetTransactionRecord(int channel, uint32_t deviceTransactionId)
{
    SChannel& record = m_channels[channel];
    const CScopedLock lock(record.lock);
    return record.transactions[m_exportMode ? 1 : 0].Find(deviceTransactionId);
}

std::string CReplayStreamer::UrlTime(DATE time, bool withMilliseconds)
{
    const std::int64_t seconds = m_context.proxyData->GetTimeConverter()->DateToDeviceSecondsNoDst(time);
    std::string text = FormatDateTimeForUrl(UnixTimeToDate(seconds));
    if (withMilliseconds)
        text += Format(".%03d", GetDateMilliseconds(time));
    return text;
}
