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
    if (!RunGuarded([&] {
            if (!m_readerStop.IsSet() && !m_exportFailed)
                ReadStreams();
        }))
        m_exportFailed = true;
    // What has been read is written, also when the connection went after a cancel, which keeps the file.
    if (!m_exportFailed)
        for (const std::unique_ptr<SChannel>& channel : m_channels)
            if (!channel->ended && !EndChannel(*channel))
            {
                m_exportFailed = true;
                break;
            }
    // However the reading ended, the control thread completes the recording.
    Post(Command::ReaderEnded);
}

void CArchiveWriter::ReadStreams()
{
    // The streams opened one after another; the quiet of each counts from here, where reading begins.
    for (const std::unique_ptr<SChannel>& channel : m_channels)
        channel->lastByte = std::chrono::steady_clock::now();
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
        const std::optional<Milliseconds> patience = ReadPatience();
        if (!patience)
        {
            m_exportFailed = true;
            return;
        }
        const CMySocket::SReadiness readiness = CMySocket::WaitForAny(sockets, m_readerStop, *patience);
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

std::optional<Milliseconds> CArchiveWriter::ReadPatience() const
{
    const bool lowBandwidth = m_context.connector->IsLowBandwidth();
    const Milliseconds stall = PacketStallLimit(lowBandwidth);
    const Milliseconds silence = StreamSilenceLimit(lowBandwidth);
    const auto now = std::chrono::steady_clock::now();
    Milliseconds patience = kForever;
    for (const std::unique_ptr<SChannel>& channel : m_channels)
    {
        if (channel->ended || !channel->socket)
            continue;
        // A recorder ends a stream that has nothing more to send; one that stays open and silent has broken as
        // surely as one that stops inside a packet, and the export would otherwise wait for it for good.
        const bool inPacket = !channel->socket->Peek().empty();
        const Milliseconds limit = inPacket ? stall : silence;
        const auto waited = std::chrono::duration_cast<Milliseconds>(now - channel->lastByte);
        if (waited >= limit)
        {
            if (inPacket)
                LOG(LOG_ERROR, "Stream of channel %d stalled inside a packet", channel->channel + 1);
            else
                LOG(LOG_ERROR, "Stream of channel %d brought nothing for %lld ms", channel->channel + 1,
                    static_cast<long long>(limit.count()));
            return std::nullopt;
        }
        patience = std::min(patience, limit - waited);
    }
    return patience;
}

namespace
{
constexpr int kReceivesInARow = 4;
} // namespace

bool CArchiveWriter::RetrieveStreamingData(SChannel& channel)
{
    CMySocket& socket = *channel.socket;
    SocketStatus status = SocketStatus::Ok;
    // A stream that filled its block has more waiting, which is cheaper to take now than after another wait.
    for (int round = 0; round < kReceivesInARow && status == SocketStatus::Ok && !channel.ended; ++round)
    {
        const size_t before = socket.Peek().size();
        status = socket.ReceiveNow();
        const size_t received = socket.Peek().size() - std::min(before, socket.Peek().size());
        if (received > 0)
            channel.lastByte = std::chrono::steady_clock::now();
        if (!HandleReceived(channel))
            return false;
        if (!socket.LastReceiveFilled())
            break;
    }
    if (channel.ended)
    {
        // Only now, as the packet just handled lay in the socket's buffer.
        channel.socket.reset();
        return true;
    }
    if (status == SocketStatus::Ok || status == SocketStatus::TimedOut)
        return true;
    LOG(LOG_WARNING, "closesocket Errorcode=%d.", socket.LastError());
    // What is left begins a packet.
    const size_t left = socket.Peek().size();
    if (left <= 1)
        LOG(LOG_ERROR, "%s: Too many errors encountered while searching for header packet. Quit streaming for now...",
            "ArchiveWriter");
    else if (left < packet::kHeaderSize && !m_connectionLost)
        LOG(LOG_ERROR, "Packet header: Read error! recv=%d", -1);
    if (status == SocketStatus::Closed && left <= 1)
    {
        channel.socket.reset();
        return EndChannel(channel);
    }
    LOG(LOG_ERROR, "Stream of channel %d broke", channel.channel + 1);
    return false;
}

/// False when the export cannot go on.
bool CArchiveWriter::HandleReceived(SChannel& channel)
{
    bool failed = false;
    if (!channel.ended)
        channel.reader.ReadFrom(
            *channel.socket,
            [&](const SMediaPacket& packet) {
                failed = !HandlePacket(channel, packet);
                return !failed && !channel.ended;
            },
            [&](const SPacketRejection& rejection) {
                LogRejection(channel, rejection);
                return true;
            });
    return !failed;
}

void CArchiveWriter::LogRejection(const SChannel& channel, const SPacketRejection& rejection)
{
    if (rejection.fault != EPacketFault::PayloadChecksum)
    {
        LOG(LOG_DEBUG, "ArchiveWriter: packet of channel %d refused: %s", channel.channel + 1,
            FaultName(rejection.fault));
        return;
    }
    // Damaged sound is worth an error: the file will miss it.
    LOG(LOG_ERROR,
        "Live stream's checksums are not equal.Plugin checksum=%d, device checksum=%d.Stream type=%x, channel=%d, "
        "sequence=%d.",
        static_cast<int>(PayloadChecksum(rejection.payload)),
        static_cast<int>(FindPayloadCheck(rejection.extendedHeader).expected),
        static_cast<unsigned>(rejection.header.type()), channel.channel + 1,
        static_cast<int>(rejection.header.sequence()));
}

bool CArchiveWriter::HandlePacket(SChannel& channel, const SMediaPacket& packet)
{
    if (packet.type == EPacketType::Segment)
        return true;
    m_noFrameYet = false;
    if (packet.type == EPacketType::Audio)
    {
        WriteAudioItem(channel, packet);
        return true;
    }
    const int64_t time = int64_t{packet.time.seconds} * 1000 + packet.time.milliseconds;
    // A live export lasts from the first picture that arrives, also when that is not yet a key frame.
    if (m_mode == awmLive && !m_liveEnd)
    {
        m_liveEnd = time + g_durations.liveExportLength.count();
        m_progress.emplace(time, *m_liveEnd, true);
    }
    if (!channel.continuity.Accept(packet.IsKeyFrame(), packet.sequence))
    {
        LOG(LOG_DEBUG, "ArchiveWriter:sequence is not continuous.");
        return true;
    }
    LOG(LOG_DEBUG, "archive :timestamp=%s.", FormatDateTime(UnixMillisecondsToDate(time), true).c_str());
    const std::optional<int64_t> end = DateToUnixMilliseconds(m_endTime);
    if ((end && time >= *end) || (m_liveEnd && time >= *m_liveEnd))
    {
        UpdateProgress(time);
        return EndChannel(channel);
    }
    if (!WriteVideoItem(channel, packet, time))
        return false;
    UpdateProgress(time);
    return true;
}

bool CArchiveWriter::WriteVideoItem(SChannel& channel, const SMediaPacket& packet, int64_t milliseconds)
{
    const DstState dst = m_converter->IsDateInDst(UnixMillisecondsToDate(milliseconds));
    const STickTime time = UnitTime(milliseconds, m_zoneSeconds, dst == DstState::Inside || dst == DstState::LastHour);
    static constexpr const char* kKinds[] = {"I", "P", "B"};
    if (IsLogged(LOG_DEBUG))
    {
        const std::string text = FormatDateTime(UnixMillisecondsToDate(milliseconds), true);
        if (packet.frameKind >= 1 && packet.frameKind <= 3)
            LOG(LOG_DEBUG, "ArchiveWriter:%s,pSocketMap->ulSeq=%ld,stuH.Width=%d,stuH.Height=%d,timestamp=%s",
                kKinds[packet.frameKind - 1], static_cast<long>(packet.sequence), packet.width, packet.height,
                text.c_str());
        LOG(LOG_DEBUG, "timestamp=%s, dstBit=%lld.utcBit=%lld", text.c_str(), static_cast<long long>(time.DstUnits()),
            static_cast<long long>(time.ZoneUnits()));
    }
    std::optional<SFinishedGop> closed;
    try
    {
        closed = channel.gop->AddVideo(packet.frameKind - 1, time, packet.eventFlags & 0xFFF, packet.payload);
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

void CArchiveWriter::WriteAudioItem(SChannel& channel, const SMediaPacket& packet) const
{
    if (packet.audioEncoding != static_cast<int>(AudioLaw::MuLaw) &&
        packet.audioEncoding != static_cast<int>(AudioLaw::ALaw))
        return;
    const int64_t time = int64_t{packet.time.seconds} * 1000 + packet.time.milliseconds;
    channel.gop->AddAudio(UnitTime(time), m_audioRate, static_cast<AudioLaw>(packet.audioEncoding), packet.payload);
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

/// The channel has reached the end of its window, or its stream has ended between packets; its reader closes the
/// socket.
bool CArchiveWriter::EndChannel(SChannel& channel)
{
    channel.ended = true;
    return FlushGop(channel);
}

void CArchiveWriter::UpdateProgress(int64_t time)
{
    if (!m_progress)
        return;
    if (const std::optional<int> percent = m_progress->At(time))
        FireRecordingProgress(*percent);
}
