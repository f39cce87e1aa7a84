// The data threads: reading each channel's playback stream, keeping the frames of the channel's current request,
// and handing them to the replay streams.
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/Text.h"
#include "streaming/replay/ReplayStreamerEngine.h"

#include <limits>

namespace
{
/// The codec of the most recent video packet of any replay, for a packet that names none.
std::atomic<int> g_replayCodingIndex = 0;

/// What replay reads besides the frames: the bounds of the recordings.
constexpr SPacketRules kReplayRules{.segments = true, .channelCount = kReplayChannels};

DATE SegmentBound(const SSegmentInfo& segment, const SPacketTime& time)
{
    if (segment.openPast)
        return -std::numeric_limits<DATE>::infinity();
    if (segment.openFuture)
        return std::numeric_limits<DATE>::infinity();
    return CStreamItemBuilder::TimeOf(time);
}
} // namespace

std::string CReplayStreamer::WallClock()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Format("%d-%d-%d %d:%d:%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
}

int LastReplayCodingIndex()
{
    return g_replayCodingIndex;
}

void CReplayStreamer::ReadPacket(int channel, Generation generation)
{
    SChannel& record = m_channels[channel];
    CMySocket& socket = *record.reading;
    if (!record.reader)
        record.reader.emplace(kReplayRules);
    if (!record.items)
        record.items.emplace(m_context.proxyData);
    // One packet at a time, so that the thread looks at its queues and its generation between packets.
    const bool needMore = record.reader->ReadFrom(
        socket,
        [&](const SMediaPacket& packet) {
            RunGuarded([&] { HandlePacket(channel, packet, generation); });
            return false;
        },
        [&](const SPacketRejection& rejection) {
            if (IsLogged(LOG_ERROR))
                for (const SRejectionLine& line : DescribeReplayRejection(rejection))
                    LOG(line.error ? LOG_ERROR : LOG_WARNING, "%s", line.text.c_str());
            return false;
        });
    if (!needMore || Interrupted(generation))
        return;

    // A packet that was begun and then left unfinished breaks the stream; between packets a stream may rest, but
    // not for good while it has cause to send.
    const bool inPacket = !socket.Peek().empty();
    const bool lowBandwidth = m_context.connector->IsLowBandwidth();
    const std::optional<Milliseconds> silence = inPacket ? std::nullopt : SilenceLeft(record, lowBandwidth);
    const Milliseconds patience = inPacket ? PacketStallLimit(lowBandwidth) : silence.value_or(kForever);
    const SocketStatus status = socket.Receive(patience, &record.wake);
    if (status == SocketStatus::Ok)
        record.quietSince = std::chrono::steady_clock::now();
    if (status == SocketStatus::Ok || status == SocketStatus::Stopped)
        return;
    if (status == SocketStatus::TimedOut && inPacket)
        LOG(LOG_ERROR, "Replay stream of channel %d stalled inside a packet", channel + 1);
    else if (status == SocketStatus::TimedOut)
        LOG(LOG_WARNING, "Replay stream of channel %d brought nothing for %lld ms while it played; it is closed.",
            channel + 1, static_cast<long long>(StreamSilenceLimit(lowBandwidth).count()));
    LOG(LOG_ERROR, "%s", "DataReadThread delete socket.");
    LOG(LOG_ERROR, "%s", status == SocketStatus::Closed ? "SocketRecv error." : "DataCome error.");
    if (IsLogged(LOG_ERROR))
    {
        const SRejectionLine cut = DescribeCutReplayPacket(socket.Peek());
        LOG(cut.error ? LOG_ERROR : LOG_WARNING, "%s", cut.text.c_str());
    }
    {
        const CScopedLock lock(record.lock);
        if (record.socket == record.reading)
            record.socket.reset();
    }
    record.reading.reset();
    // The command thread opens a new stream when this one is of an earlier connection: it may have passed over the
    // channel while the dead stream was still in place, as it does when the connection returns before this thread has
    // read the old one's end. A stream that broke before it brought anything is opened again at once. One that brought
    // frames would start over at the position, and the host would see them twice: it stays closed until the host
    // moves on.
    const bool ofAnEarlierConnection = record.generationAtOpening != m_generation;
    if (ofAnEarlierConnection ||
        ((status != SocketStatus::Closed || inPacket) && record.frameCount == record.frameCountAtOpening))
        m_commandEvent.Set();
    if (status == SocketStatus::Error && inPacket && !Interrupted(generation))
    {
        LOG(LOG_ERROR, "%s: Error while reading data!", "ReplayStreamer");
        m_context.connector->HandleConnectionProblem();
    }
}

std::optional<Milliseconds> CReplayStreamer::SilenceLeft(SChannel& record, bool lowBandwidth)
{
    const auto now = std::chrono::steady_clock::now();
    // The recorder answers a control with frames, or with the end of its recordings: the quiet counts from there.
    // An end that it marked after the control went out, which its frames often do before its reply, still holds.
    if (const uint64_t taken = record.lastTakenStart; taken != record.takenSeen)
    {
        record.takenSeen = taken;
        if (record.restingSince < taken)
            record.restsAtEnd = false;
        record.quietSince = now;
    }
    // A paused stream, and one at the end of the recordings, stay open without a byte for as long as the host likes.
    if (record.paused || record.restsAtEnd)
        return std::nullopt;
    const auto left = record.quietSince + StreamSilenceLimit(lowBandwidth) - now;
    return std::max(std::chrono::ceil<Milliseconds>(left), Milliseconds::zero());
}

void CReplayStreamer::HandlePacket(int channel, const SMediaPacket& packet, Generation generation)
{
    // Each channel has a stream of its own; a packet that names another has lost its way.
    if (packet.channel != channel)
    {
        LOG(LOG_ERROR, "%s", "channel is invalid");
        return;
    }
    if (packet.type != EPacketType::Segment)
        m_channels[channel].restsAtEnd = false;
    switch (packet.type)
    {
    case EPacketType::Audio: HandleAudio(channel, packet, generation); break;
    case EPacketType::Video: HandleVideo(channel, packet, generation); break;
    case EPacketType::Segment: HandleSegment(channel, packet, generation); break;
    }
}

void CReplayStreamer::HandleAudio(int channel, const SMediaPacket& packet, Generation generation)
{
    LOG(LOG_DEBUG, "audio data,channel=%d.", packet.channel + 1);
    if (!AcceptTransaction(channel, packet.transactionId, generation))
        return;
    SChannel& record = m_channels[channel];
    const STransactionRecord transaction = GetTransactionRecord(channel, packet.transactionId);
    SendStreamItem(skAudio, channel,
                   record.items->Audio(CStreamItemBuilder::TimeOf(packet.time), AudioFrameInfo(packet), packet.payload),
                   transaction, false);
}

void CReplayStreamer::HandleVideo(int channel, const SMediaPacket& packet, Generation generation)
{
    LOG(LOG_DEBUG, "Ch: %d  - Sequence : %ld.\n", packet.channel + 1, static_cast<long>(packet.sequence));
    SChannel& record = m_channels[channel];
    if (!AcceptTransaction(channel, packet.transactionId, generation))
    {
        if (m_exportMode)
            LOG(LOG_DEBUG, "old frame,channel=%d.", channel);
        else
            LOG(LOG_DEBUG, "old frame,channel=%d, ulDeviceTransactionId is %u.", channel, packet.transactionId);
        return;
    }
    const STransactionRecord transaction = GetTransactionRecord(channel, packet.transactionId);

    const int codingIndex = coding::IndexOfCodec(packet.codec, g_replayCodingIndex);
    g_replayCodingIndex = codingIndex;
    if (!record.continuity.Accept(packet.IsKeyFrame(), packet.sequence))
    {
        LOG(LOG_ERROR, "Sequence is not continuous. Last sequence is %u, current one is %u, channel is %d.",
            record.continuity.Last(), packet.sequence, channel);
        return;
    }

    const DATE time = CStreamItemBuilder::TimeOf(packet.time);
    const SFrameInfo frame = VideoFrameInfo(packet, true);
    if (packet.IsKeyFrame() && m_metadataEnabled)
    {
        std::optional<_bstr_t> cameraName;
        {
            const CScopedLock lock(record.lock);
            if (record.cameraName)
                cameraName.emplace(record.cameraName->c_str());
        }
        SendStreamItem(skMetadata, channel,
                       record.items->Metadata(time, frame, packet.payload.size(), cameraName ? &*cameraName : nullptr),
                       transaction, false);
    }
    LogFrame(channel, packet, transaction);
    const bool marker = !IsPauseRate(transaction.rate) && m_context.connector->IsLowBandwidth() && !m_exportMode;
    SendStreamItem(skVideo, channel,
                   record.items->Video(time, frame, record.reading->Rewritable(packet.payload), packet.zeroBlocks,
                                       codingIndex, marker),
                   transaction, false, codingIndex);
}

/// Key frames of a replay are logged as operations, every other frame for debugging.
void CReplayStreamer::LogFrame(int channel, const SMediaPacket& packet, const STransactionRecord& transaction)
{
    const bool key = packet.IsKeyFrame();
    const LogLevel level = key && !m_exportMode ? LOG_OPERATE : LOG_DEBUG;
    if (!IsLogged(level))
        return;
    const bool bFrame = packet.frameKind == static_cast<uint8_t>(EFrameKind::B);
    const char* letter = key ? "I" : bFrame ? "B" : "P";
    DATE replayTime = 0;
    bool pending = false;
    {
        const CScopedLock lock(m_parameterLock);
        replayTime = m_replayTime;
        pending = m_parametersPending;
    }
    const std::string kind = Format("%s%s", letter, m_exportMode ? " - export" : "");
    const std::string frame =
        Format("%s, %s - Ch: %d - Width: %d - HEight: %d - Time: %s - ZVNgotoTime: %s, ulVideoBuffLen = %ld, "
               "OperateId = %ld, TransactionId = %lld, sequence=%ld",
               WallClock().c_str(), kind.c_str(), channel + 1, packet.width, packet.height,
               FormatDateTime(CStreamItemBuilder::TimeOf(packet.time)).c_str(), FormatDateTime(replayTime).c_str(),
               static_cast<long>(packet.payload.size()), static_cast<long>(packet.transactionId),
               static_cast<long long>(transaction.hostTransactionId), static_cast<long>(packet.sequence));
    if (bFrame)
        LOG(level, "%s.\n", frame.c_str());
    else
        LOG(level, "%s, m_fStreamParametersPending=%d.\n", frame.c_str(), pending ? 1 : 0);
}

void CReplayStreamer::HandleSegment(int channel, const SMediaPacket& packet, Generation generation)
{
    SChannel& record = m_channels[channel];
    const SSegmentInfo& segment = packet.segment;
    STransactionRecord transaction = record.lastRecord;
    if (!segment.openPast && !segment.openFuture)
    {
        // A segment of a superseded request would be shown under a transaction that the host has left.
        if (!AcceptTransaction(channel, segment.transactionId, generation))
            return;
        transaction = GetTransactionRecord(channel, segment.transactionId);
    }
    const DATE start = SegmentBound(segment, segment.start);
    const DATE end = SegmentBound(segment, segment.end);
    // Backwards, a segment is entered at its end.
    const bool backwards = transaction.rate < 0;
    const auto mark = [&](bool begin, DATE time) {
        return begin ? record.items->SegmentBegin(time, channel) : record.items->SegmentEnd(time, channel);
    };
    for (const StreamKind kind : {skMetadata, skVideo})
        SendStreamItem(kind, channel, mark(!backwards, start), transaction, true);
    for (const StreamKind kind : {skMetadata, skVideo})
        SendStreamItem(kind, channel, mark(backwards, end), transaction, true);
    record.restsAtEnd = backwards ? segment.openPast : segment.openFuture;
    record.restingSince = record.controlsStarted;
}

bool CReplayStreamer::AcceptTransaction(int channel, uint32_t deviceTransactionId, Generation generation)
{
    if (deviceTransactionId == 0)
        return true;
    SChannel& record = m_channels[channel];
    const CScopedLock lock(record.lock);
    record.controlAnswered.Wait(record.lock, [&] {
        return record.currentId == deviceTransactionId || record.controlsInFlight == 0 || Interrupted(generation) ||
               record.socket != record.reading;
    });
    return record.currentId == deviceTransactionId && !Interrupted(generation);
}

void CReplayStreamer::SendStreamItem(StreamKind kind, int channel, const ComPtr<IiStreamItem>& item,
                                     const STransactionRecord& record, bool segment, int codingIndex)
{
    SChannel& state = m_channels[channel];
    state.lastRecord = record;
    if (m_stop)
        return;
    ComPtr<IStreamItem> handed = Query<IStreamItem>(item.Get());
    unsigned long flags = 0;
    handed->get_Flags(&flags);
    SQueuedStreamItem queued{.transactionId = record.hostTransactionId,
                             .item = std::move(handed),
                             .frameNumber = ++state.frameCount,
                             .fast = !segment && record.fast,
                             .segment = segment,
                             .flags = static_cast<uint32_t>(flags),
                             .codingIndex = codingIndex};
    if (!state.retryQueue.empty() || Deliver(kind, channel, queued) == DeliveryResult::Refused)
        state.retryQueue.emplace_back(kind, std::move(queued));
}

DeliveryResult CReplayStreamer::Deliver(StreamKind kind, int channel, const SQueuedStreamItem& item)
{
    if (m_stop)
        return DeliveryResult::Refused;
    DeliveryResult result = DeliveryResult::NotTaken;
    switch (kind)
    {
    case skVideo: Notify(&_IiReplayStreamerEvents::OnNewVideoFrame, channel, item, &result); break;
    case skAudio: Notify(&_IiReplayStreamerEvents::OnNewAudioFrame, channel, item, &result); break;
    case skMetadata: Notify(&_IiReplayStreamerEvents::OnNewMetadataFrame, channel, item, &result); break;
    case skVCD: break;
    }
    return result;
}

/// False while the first waiting item is still refused.
bool CReplayStreamer::RetrySendStreamItem(int channel)
{
    auto& queue = m_channels[channel].retryQueue;
    if (Deliver(queue.front().first, channel, queue.front().second) == DeliveryResult::Refused)
        return false;
    queue.pop_front();
    return true;
}
