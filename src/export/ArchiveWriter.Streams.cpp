// The archive writer's command thread, which asks the recorder for each channel's stream once the file is open.

#include "export/ArchiveWriterEngine.h"

#include "runtime/Log.h"
#include "runtime/time/DateTime.h"

void CArchiveWriter::CommandThread()
{
    if (!WaitForAny({m_writerReady.Handle(), m_stop.Handle()}) || m_stop.IsSet())
        return;
    const bool opened = RunGuarded([&] {
        for (const std::unique_ptr<SChannel>& channel : m_channels)
        {
            if (m_readerStop.IsSet())
                break;
            if (OpenChannelStream(*channel))
                LOG(LOG_DEBUG, "EnableVideoStream Recording: chan=%d", channel->channel);
            else if (!m_readerStop.IsSet()) // a request that was stopped has not failed
                m_exportFailed = true;
        }
    });
    if (!opened)
        m_exportFailed = true;
    // The reader waits for this, whatever happened.
    m_streamsReady.Set();
}

/// False when the recorder's answer makes the export fail.
bool CArchiveWriter::OpenChannelStream(SChannel& channel)
{
    const CRefPtr<IiCommand> command = m_context.proxyData->GetCommand();
    if (m_mode == awmPlayback)
        return OpenPlaybackStream(channel, command);
    SStreamResult stream = command->OpenLiveStream(LiveStreamPath(channel.channel), {.stop = &m_readerStop});
    if (!stream.Succeeded())
    {
        LOG(LOG_ERROR, "Live stream of channel %d refused: %d", channel.channel + 1, stream.httpStatus);
        return false;
    }
    channel.socket = std::move(stream.socket);
    return true;
}

bool CArchiveWriter::OpenPlaybackStream(SChannel& channel, const CRefPtr<IiCommand>& command)
{
    const auto converter = m_context.proxyData->GetTimeConverter();
    const std::string start = FormatDateTimeForUrl(UnixTimeToDate(converter->DateToDeviceSecondsNoDst(m_startTime)));
    // The recorder takes whole seconds: the end is rounded up, so that the frames of its last second come too. What
    // lies beyond the end is not written.
    const DATE almostOneSecond = 0.999 / 86400;
    const std::string end =
        FormatDateTimeForUrl(UnixTimeToDate(converter->DateToDeviceSecondsNoDst(m_endTime + almostOneSecond)));
    SStreamResult stream =
        command->OpenReplayStream(PlaybackStreamPath(channel.channel, start, end), {.stop = &m_readerStop});
    if (!stream.Succeeded() || stream.streamId.empty())
    {
        // A recorder that has nothing in the window says so with a status of its own, or with no stream id.
        const bool nothing = stream.Succeeded() || IsNothingToPlay(stream.httpStatus);
        if (!nothing)
            LOG(LOG_ERROR, "Playback of channel %d refused: %d", channel.channel + 1, stream.httpStatus);
        return nothing;
    }
    const SCommandResult play = command->ExecuteRequest(PlayControlPath(stream.streamId), {.stop = &m_readerStop});
    if (!play.Succeeded())
    {
        LOG(LOG_ERROR, "Playback of channel %d did not start", channel.channel + 1);
        return false;
    }
    channel.socket = std::move(stream.socket);
    return true;
}
