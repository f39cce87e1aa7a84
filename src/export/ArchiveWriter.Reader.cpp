// The archive writer's reader thread: one thread reads every channel's stream, turns its packets into export units,
// and writes each finished group of pictures.

#include "export/ArchiveWriterEngine.h"

#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/time/DateTime.h"

void CArchiveWriter::ReaderThread()
{
    if (!WaitForAny({m_writerReady.Handle(), m_stop.Handle()}) || !m_writerReady.IsSet())
        return;
    // The command thread stops its requests when told to, so this wait ends; until then it owns the channels.
    m_streamsReady.Wait();
    if (!m_readerStop.IsSet() && !m_exportFailed)
        ReadStreams();
    // What has been read is written, unless the file is to be deleted anyway.
    if (!m_connectionLost && !m_exportFailed)
        for (const std::unique_ptr<SChannel>& channel : m_channels)
            if (!channel->ended && !EndChannel(*channel))
                break;
    Post(Command::ReaderEnded);
}

void CArchiveWriter::ReadStreams()
{
    while (!m_readerStop.IsSet())
    {
        std::vector<CMySocket*> sockets;
        std::vector<SChannel*> owners;
        for (const std::unique_ptr<SChannel>& channel : m_channels)
            if (!channel->ended && channel->socket)
            {
                sockets.push_back(channel->socket.get());
                owners.push_back(channel.get());
            }
        if (sockets.empty())
            return;
        const CMySocket::SReadiness readiness = CMySocket::WaitForAny(sockets, m_readerStop);
        if (readiness.woken)
            return;
        for (size_t index = 0; index < owners.size(); ++index)
            if (readiness.IsReady(index) && !RetrieveStreamingData(*owners[index]))
            {
                m_exportFailed = true;
                return;
            }
    }
}

bool CArchiveWriter::RetrieveStreamingData(SChannel& channel)
{
    CMySocket& socket = *channel.socket;
    const SocketStatus status = socket.ReceiveNow();
    while (!channel.ended)
    {
        const SPacketScan scan = ScanExportPacket(socket.Peek());
        if (scan.packet && !HandlePacket(channel, *scan.packet))
            return false;
        socket.Consume(scan.consumed);
        if (!scan.packet)
            break;
    }
    if (channel.ended || status == SocketStatus::Ok || status == SocketStatus::TimedOut)
        return true;
    const std::span<const uint8_t> rest = socket.Peek();
    const bool insidePacket = rest.size() >= 2 && rest[0] == 'Q' && rest[1] == 'Z';
    if (status == SocketStatus::Closed && !insidePacket)
        return EndChannel(channel);
    LOG(LOG_WARNING, "closesocket Errorcode=%d.", socket.LastError());
    LOG(LOG_ERROR, "Stream of channel %d broke", channel.channel + 1);
    return false;
}

bool CArchiveWriter::HandlePacket(SChannel& channel, const SExportPacket& packet)
{
    m_noFrameYet = false;
    if (packet.kind == PacketKind::Audio)
    {
        WriteAudioItem(channel, packet);
        return true;
    }
    if (!channel.continuity.Accept(packet.sequence, packet.frameType == 1))
    {
        LOG(LOG_DEBUG, "ArchiveWriter:sequence is not continuous.");
        return true;
    }
    const int64_t time = packet.unixMilliseconds;
    if (m_mode == awmLive && !m_liveEnd)
    {
        m_liveEnd = time + g_durations.liveExportLength.count();
        m_progress.emplace(time, *m_liveEnd, true);
    }
    const std::optional<int64_t> end = DateToUnixMilliseconds(m_endTime);
    if ((end && time >= *end) || (m_liveEnd && time >= *m_liveEnd))
    {
        UpdateProgress(time);
        return EndChannel(channel);
    }
    if (!WriteVideoItem(channel, packet))
        return false;
    UpdateProgress(time);
    return true;
}

bool CArchiveWriter::WriteVideoItem(SChannel& channel, const SExportPacket& packet)
{
    const DATE date = UnixMillisecondsToDate(packet.unixMilliseconds);
    const DstState dst = m_context.proxyData->GetTimeConverter()->IsDateInDst(date);
    const STickTime time =
        UnitTime(packet.unixMilliseconds, m_zoneSeconds, dst == DstState::Inside || dst == DstState::LastHour);
    const bool key = packet.frameType == 1;
    std::optional<SFinishedGop> closed;
    try
    {
        closed = channel.gop->AddVideo(key, time, packet.eventFlags, packet.payload);
        if (closed)
            channel.stream->WriteGop(*closed);
    }
    catch (...)
    {
        LOG(LOG_ERROR, "Writing channel %d failed: 0x%08lX", channel.channel + 1,
            static_cast<unsigned long>(ResultOfCurrentException()));
        return false;
    }
    return true;
}

void CArchiveWriter::WriteAudioItem(SChannel& channel, const SExportPacket& packet)
{
    if (packet.audioEncoding != static_cast<int>(AudioLaw::MuLaw) &&
        packet.audioEncoding != static_cast<int>(AudioLaw::ALaw))
        return;
    channel.gop->AddAudio(UnitTime(packet.unixMilliseconds), m_audioRate, static_cast<AudioLaw>(packet.audioEncoding),
                          packet.payload);
}

bool CArchiveWriter::FlushGop(SChannel& channel)
{
    try
    {
        if (std::optional<SFinishedGop> gop = channel.gop->Close())
            channel.stream->WriteGop(*gop);
        return true;
    }
    catch (...)
    {
        LOG(LOG_ERROR, "Writing channel %d failed: 0x%08lX", channel.channel + 1,
            static_cast<unsigned long>(ResultOfCurrentException()));
        return false;
    }
}

/// The channel has reached the end of its window, or its stream has ended between packets.
bool CArchiveWriter::EndChannel(SChannel& channel)
{
    channel.ended = true;
    channel.socket.reset();
    return FlushGop(channel);
}

void CArchiveWriter::UpdateProgress(int64_t time)
{
    if (!m_progress)
        return;
    if (const std::optional<int> percent = m_progress->At(time))
        FireRecordingProgress(*percent);
}
