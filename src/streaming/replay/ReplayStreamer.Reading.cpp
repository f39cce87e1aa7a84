// The data threads: reading each channel's playback stream, keeping the frames of the channel's current request,
// and handing them to the replay streams.
#include "runtime/Log.h"
#include "streaming/replay/ReplayItems.h"
#include "streaming/replay/ReplayStreamerEngine.h"

#include <cmath>
#include <limits>

namespace
{
constexpr uint8_t kAudioPacket = 0x10;
constexpr uint8_t kVideoPacket = 0x20;
constexpr uint8_t kSegmentPacket = 0x21;
constexpr size_t kDescriptionSize = 16;

/// The codec of the most recent video packet of any replay that named none of its own.
std::atomic<int> g_replayCodingIndex = 0;

DATE PacketTime(uint32_t seconds, uint16_t milliseconds)
{
    return UnixTimeToDate(seconds) + milliseconds / 86'400'000.0;
}

DATE SegmentTime(uint32_t seconds)
{
    if (seconds == 0)
        return -std::numeric_limits<DATE>::infinity();
    return std::numeric_limits<DATE>::infinity();
}
} // namespace

int LastReplayCodingIndex()
{
    return g_replayCodingIndex;
}

void CReplayStreamer::ReadPacket(int channel, Generation generation)
{
    SChannel& record = m_channels[channel];
    CMySocket& socket = *record.reading;
    for (;;)
    {
        const SPacketScan scan = ScanMediaPacket(socket.Peek());
        if (scan.packet)
        {
            // The packet's bytes stay valid until the next receive.
            HandlePacket(channel, *scan.packet, generation);
            socket.Consume(scan.consumed);
            return;
        }
        socket.Consume(scan.consumed);
        if (!scan.needsMore)
            continue;
        if (Interrupted(generation))
            return;
        const bool midPacket = !socket.Peek().empty();
        const SocketStatus status = socket.Receive(kForever, &record.wake);
        if (status == SocketStatus::Stopped)
            return;
        if (status == SocketStatus::Ok)
            continue;
        LOG(LOG_ERROR, "%s", "DataReadThread delete socket.");
        {
            const CScopedLock lock(record.lock);
            if (record.socket == record.reading)
                record.socket.reset();
        }
        record.reading.reset();
        if (status == SocketStatus::Error && midPacket && !Interrupted(generation))
        {
            LOG(LOG_ERROR, "%s: Error while reading data!", "ReplayStreamer");
            m_context.connector->HandleConnectionProblem();
        }
        return;
    }
}

void CReplayStreamer::HandlePacket(int channel, const SMediaPacket& packet, Generation generation)
{
    // A packet that names another channel than its stream's, or none that exists, indexes nothing.
    if (packet.channel != channel)
    {
        LOG(LOG_ERROR, "%s", "channel is invalid");
        return;
    }
    switch (packet.type)
    {
    case kAudioPacket: HandleAudio(channel, packet, generation); break;
    case kVideoPacket: HandleVideo(channel, packet, generation); break;
    case kSegmentPacket: HandleSegment(channel, packet, generation); break;
    default: break;
    }
}

void CReplayStreamer::HandleAudio(int channel, const SMediaPacket& packet, Generation generation)
{
    const std::span<const uint8_t> items = packet.extendedHeader;
    if (items.size() < kDescriptionSize || items[0] != 0x11)
    {
        LOG(LOG_WARNING, "Audio extend header type flag is not 0x11, channel=%d.", channel + 1);
        return;
    }
    if (packet.payload.empty() || !VerifyPacketPayload(items, packet.payload))
    {
        LOG(LOG_WARNING, "%s", "Verify raw audio stream item failed.");
        return;
    }
    const uint32_t id = ReadU32(items, 8);
    if (!AcceptTransaction(channel, id, generation))
        return;
    const STransactionRecord transaction = GetTransactionRecord(channel, id);
    SendStreamItem(skAudio, channel,
                   MakeReplayAudioItem(PacketTime(packet.seconds, packet.milliseconds), channel, items[4],
                                       m_context.proxyData.Get(), packet.payload),
                   transaction, false);
}

void CReplayStreamer::HandleVideo(int channel, const SMediaPacket& packet, Generation generation)
{
    SChannel& record = m_channels[channel];
    const std::span<const uint8_t> items = packet.extendedHeader;
    if (items.size() < kDescriptionSize || items[0] != 0x21)
    {
        LOG(LOG_ERROR, "___[my test]___Extend video header error.Channel=%d. seq=%u.", channel + 1, packet.sequence);
        return;
    }
    if (packet.payload.empty())
        return;
    const uint32_t id = ReadU32(items, 12);
    if (!AcceptTransaction(channel, id, generation))
    {
        LOG(LOG_DEBUG, "old frame,channel=%d, ulDeviceTransactionId is %u.", channel, id);
        return;
    }
    const STransactionRecord transaction = GetTransactionRecord(channel, id);
    if (!VerifyPacketPayload(items, packet.payload))
    {
        LOG(LOG_WARNING, "%s", "Verify video stream item failed.");
        return;
    }

    const uint8_t codec = items[4];
    const int codingIndex = codec == 2 ? 0 : codec == 3 ? 1 : g_replayCodingIndex.load();
    g_replayCodingIndex = codingIndex;
    const SReplayFrame frame{.channel = channel,
                             .frameKind = items[5] - 1,
                             .sequence = packet.sequence,
                             .width = ReadU16(items, 6),
                             .height = ReadU16(items, 8),
                             .eventFlags = PacketEventFlags(items)};

    if (items[5] == 1)
        record.videoBroken = false;
    else if (record.videoBroken || packet.sequence != record.lastSequence + 1)
    {
        LOG(LOG_ERROR, "Sequence is not continuous. Last sequence is %u, current one is %u, channel is %d.",
            record.lastSequence, packet.sequence, channel);
        record.videoBroken = true;
        return;
    }
    record.lastSequence = packet.sequence;

    const DATE time = PacketTime(packet.seconds, packet.milliseconds);
    if (items[5] == 1 && m_metadataEnabled)
        SendStreamItem(
            skMetadata, channel,
            MakeReplayMetadataItem(time, frame, static_cast<int>(packet.payload.size()), m_context.proxyData.Get()),
            transaction, false);
    const bool marker = !IsPauseRate(transaction.rate) && m_context.connector->IsLowBandwidth() && !m_exportMode;
    SendStreamItem(skVideo, channel,
                   MakeReplayVideoItem(time, frame, m_context.proxyData.Get(), marker, codingIndex, packet.payload),
                   transaction, false, codingIndex);
}

void CReplayStreamer::HandleSegment(int channel, const SMediaPacket& packet, Generation generation)
{
    SChannel& record = m_channels[channel];
    DATE start = SegmentTime(packet.seconds);
    DATE end = start;
    STransactionRecord transaction = record.lastRecord;
    if (packet.seconds != 0 && packet.seconds != 0xFFFFFFFF)
    {
        const std::span<const uint8_t> items = packet.extendedHeader;
        if (items.size() < 24 || items[0] != 0x24)
        {
            LOG(LOG_WARNING, "Extend video header error.Channel=%d. seq=%u.", channel + 1, packet.sequence);
            return;
        }
        // A segment of a superseded request would be shown under a transaction that the host has left.
        const uint32_t id = ReadU32(items, 4);
        if (!AcceptTransaction(channel, id, generation))
            return;
        start = PacketTime(ReadU32(items, 8), ReadU16(items, 12));
        end = PacketTime(ReadU32(items, 16), ReadU16(items, 20));
        transaction = GetTransactionRecord(channel, id);
    }
    IiProxyData* const proxyData = m_context.proxyData.Get();
    // Backwards, a segment is entered at its end.
    const bool backwards = transaction.rate < 0;
    for (const StreamKind kind : {skMetadata, skVideo})
        SendStreamItem(kind, channel, MakeReplaySegmentItem(!backwards, start, channel, proxyData), transaction, true);
    for (const StreamKind kind : {skMetadata, skVideo})
        SendStreamItem(kind, channel, MakeReplaySegmentItem(backwards, end, channel, proxyData), transaction, true);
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

void CReplayStreamer::SendStreamItem(StreamKind kind, int channel, ComPtr<IStreamItem> item,
                                     const STransactionRecord& record, bool segment, int codingIndex)
{
    SChannel& state = m_channels[channel];
    state.lastRecord = record;
    if (m_stop || !item)
        return;
    unsigned long flags = 0;
    item->get_Flags(&flags);
    SQueuedStreamItem queued{.transactionId = record.hostTransactionId,
                             .item = std::move(item),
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
