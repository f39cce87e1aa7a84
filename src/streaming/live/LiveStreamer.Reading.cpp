// The data thread: matching the open streams to what is wanted, reading them and handing the items on.

#include "streaming/live/LiveStreamer.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/time/DateTime.h"
#include "streaming/StreamItemBuilder.h"
#include "streaming/packet/FailedHeaders.h"

#include <cstdint>

namespace
{

/// In the process's current folder.
constexpr const char* kHeadFailedFile = "Head_Failed";

// Keeps one busy channel from holding the data thread: after four receives in one pass of Run, the
// next ready channel has its turn.
constexpr int kReceivesInARow = 4;

std::string PacketTimeText(const SPacketTime& time)
{
    return FormatDateTime(CStreamItemBuilder::TimeOf(time), true);
}

/// Says which part of a packet never came whole. `held` begins with a header that has passed, if it is whole; a
/// header that is not whole is reported to the host's logger only.
void LogCutPacket(std::span<const std::uint8_t> held)
{
    if (held.size() < packet::kHeaderSize)
        return;
    const SPacketHeader header{held.first<packet::kHeaderSize>()};
    const EPacketType type = header.type();
    const std::size_t items = header.sExtendHeaderLen();
    const long payload = long(header.PayloadLength());
    // The lengths that the header states tell which part is missing: fewer bytes than header and
    // items mean a cut extended header, otherwise the payload was cut. With items = 16, ten bytes
    // beyond the header report the extended header and twenty the payload. A packet of another
    // type logs nothing.
    const bool audio = type == EPacketType::Audio;
    // The read that gave up answers -1.
    if (audio && held.size() < packet::kHeaderSize + items)
        LOG(LOG_WARNING, "stHead.sExtendHeaderLen is not equal to recv len.");
    else if (audio)
        LOG(LOG_WARNING, "Read raw audio data error, recv len=%d, expect raw audio len=%d.", -1, int(payload));
    else if (type == EPacketType::Video && held.size() < packet::kHeaderSize + items)
        LOG(LOG_DEBUG, "nRecv != stHead.sExtendHeaderLen.");
    else if (type == EPacketType::Video)
        LOG(LOG_DEBUG, "nRecv != ulVideoBuffLen, nRecv = %d, ulVideoBuffLen = %d.", -1, int(payload));
}

} // namespace

// Each pass first brings the streams in line with the wishes and the time limits, then sleeps
// until a socket is ready, m_wake is set or the earliest deadline comes, and reads what is ready.
// m_channels is used on this thread alone and so needs no lock.
void CLiveStreamer::Run()
{
    m_builder = std::make_unique<CStreamItemBuilder>(m_context.proxyData);
    while (!m_stop)
    {
        if (m_state != ecsConnected)
        {
            CloseAll();
            // The state is read again because closing takes time. A change after this check is not
            // lost either: it is stored before m_wake is set, and an automatic event stays set
            // until a wait takes it.
            if (!m_stop && m_state != ecsConnected)
                m_wake.Wait();
            continue;
        }

        const std::optional<Clock::time_point> opening = MatchWishes(WishesWithoutNames());
        // After the matching, so that the silence of a stream that it has just taken over is watched from the start.
        std::optional<Clock::time_point> due = CloseSilentStreams(Clock::now());
        // Gathered after the matching and the closing of silent streams, which may reset sockets;
        // DropStalledPackets below only empties them, so the pointers hold until the wait is over.
        std::array<CMySocket*, kMaxChannels> sockets{};
        for (int index = 0; index < kMaxChannels; ++index)
            sockets[index] = m_channels[index].socket.get();

        for (const std::optional<Clock::time_point> next : {DropStalledPackets(Clock::now()), opening})
            if (next && (!due || *next < *due))
                due = next;
        // Rounded up, since a wait cut short would find nothing due yet: with 0.4 ms left,
        // rounding down gives 0 and the loop would spin until the time has come, while rounding up
        // gives 1 ms. A deadline already passed gives 0, and without one the wait is left to the
        // sockets and m_wake.
        const Milliseconds timeout =
            due ? std::chrono::ceil<Milliseconds>(std::max(*due - Clock::now(), Clock::duration::zero())) : kForever;
        const CMySocket::SReadiness readiness = CMySocket::WaitForAny(sockets, m_wake, timeout);
        for (int index = 0; index < kMaxChannels && !m_stop; ++index)
            if (readiness.IsReady(std::size_t(index)) && m_channels[index].socket)
                ReadChannel(index);
    }
    CloseAll();
    m_builder.reset();
}

// Copies the wishes under one lock, so that MatchWishes can close and log without holding it. The
// values follow the order of SWanted's members; cameraName, the last, stays empty, and HandleVideo
// fetches it when it needs it.
std::array<CLiveStreamer::SWanted, kMaxChannels> CLiveStreamer::WishesWithoutNames()
{
    std::array<SWanted, kMaxChannels> wishes;
    const CScopedLock lock(m_lock);
    for (int index = 0; index < kMaxChannels; ++index)
    {
        const SWanted& wish = m_wanted[index];
        wishes[index] = {wish.videoUsers, wish.substream, wish.audio, wish.generation};
    }
    return wishes;
}

// Collecting comes before closing, so that a stream just taken over is checked like the others,
// and closing before requesting, so that a changed encoder can lead to a new request in the same
// pass. A channel with an opening under way gets no second one.
std::optional<CLiveStreamer::Clock::time_point> CLiveStreamer::MatchWishes(
    const std::array<SWanted, kMaxChannels>& wishes)
{
    std::optional<Clock::time_point> next;
    const uint32_t rights = m_context.proxyData->GetLiveRightMask();
    for (int index = 0; index < kMaxChannels && !m_stop && m_state == ecsConnected; ++index)
    {
        const SWanted& wish = wishes[index];
        SChannel& channel = m_channels[index];
        channel.audio = wish.audio;
        if (channel.opening)
            CollectOpening(index, wish);
        if (channel.socket && (wish.videoUsers == 0 || wish.generation != channel.generation))
            Close(index);
        // Bit n of the mask stands for channel n, so 5 (binary 101) lets channels 0 and 2 open. A
        // channel passed over here sets no deadline: a finished opening, a changed wish and a
        // report of the connection each set m_wake.
        if (channel.socket || channel.opening || wish.videoUsers == 0 || (rights >> index & 1) == 0 ||
            m_configurationBlocked)
            continue;
        if (!channel.lastAttempt || *channel.lastAttempt + g_durations.streamReopenInterval <= Clock::now())
            RequestOpening(index, wish);
        if (channel.opening)
            continue;
        // lastAttempt has a value here: without one, RequestOpening has just run and the check
        // above has moved on. With an attempt at 10 s and an interval of 5 s, the channel is due
        // at 15 s.
        const Clock::time_point due = *channel.lastAttempt + g_durations.streamReopenInterval;
        if (!next || due < *next)
            next = due;
    }
    return next;
}

// Leaves lastAttempt and opening as they are, so the reopening interval still counts from the last
// attempt and an answer under way is still collected.
void CLiveStreamer::Close(int index)
{
    SChannel& channel = m_channels[index];
    if (channel.socket)
        LOG(LOG_OPERATE, "delete ssl socket.pSocket=%x.",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(channel.socket.get())));
    channel.socket.reset();
    channel.continuity.Reset();
}

void CLiveStreamer::CloseAll()
{
    for (int index = 0; index < kMaxChannels; ++index)
    {
        Close(index);
        // Without an attempt on record, a wanted channel is due at once when the connection is
        // back, rather than after the interval.
        m_channels[index].lastAttempt.reset();
    }
}

void CLiveStreamer::ReadChannel(int index)
{
    SChannel& channel = m_channels[index];
    SocketStatus status = SocketStatus::Ok;
    // A stream that filled its block has more waiting, which is cheaper to take now than after another wait.
    for (int round = 0; round < kReceivesInARow && status == SocketStatus::Ok; ++round)
    {
        status = channel.socket->ReceiveNow();
        if (status == SocketStatus::Ok)
            channel.lastByte = Clock::now();
        // Runs after a failed receive too, so that packets already whole in the socket reach the
        // listeners before Close drops it.
        DeliverReceived(index);
        if (!channel.socket->LastReceiveFilled())
            break;
    }
    // TimedOut only means that nothing more is there for now; CloseSilentStreams and
    // DropStalledPackets judge whether that lasts too long.
    if (status == SocketStatus::Ok || status == SocketStatus::TimedOut)
        return;

    // The stream has ended or failed; it is opened again once the time has come.
    const bool inPacket = !channel.socket->Peek().empty();
    LogCutPacket(channel.socket->Peek());
    if (status == SocketStatus::Error && !m_stop && m_state == ecsConnected)
    {
        LOG(LOG_ERROR, "[%s] %s: Error while reading data!",
            m_context.proxyData->GetConnectionUpdateData()->url.host.c_str(), "LiveStreamer");
        // Only an error in the middle of a packet is reported to the connector; one between
        // packets costs this stream alone.
        if (inPacket)
            m_context.connector->HandleConnectionProblem();
    }
    else
        LOG(LOG_WARNING, "Live stream of channel %d ended.", index + 1);
    Close(index);
}

void CLiveStreamer::DeliverReceived(int index)
{
    m_channels[index].reader.ReadFrom(
        *m_channels[index].socket,
        [&](const SMediaPacket& packet) {
            // An item that cannot be made costs its packet, not the stream.
            RunGuarded([&] { HandlePacket(index, packet); });
            return true;
        },
        [&](const SPacketRejection& rejection) {
            HandleRejection(index, rejection);
            return true;
        });
}

// Only reports: the packet reaches no listener, and the stream and its continuity stay as they
// are. Most faults log as a warning for audio and as debug for video, while the checksum faults
// have a line of fixed level.
void CLiveStreamer::HandleRejection(int index, const SPacketRejection& rejection)
{
    const SPacketHeader& header = rejection.header;
    const int channel = header.channel();
    const std::uint32_t sequence = header.sequence();
    const int itemsLength = header.sExtendHeaderLen();
    const int payloadLength = int(header.PayloadLength());
    const bool audio = header.type() == EPacketType::Audio;
    const LogLevel level = audio ? LOG_WARNING : LOG_DEBUG;
    switch (rejection.fault)
    {
    case EPacketFault::HeaderChecksum:
        KeepFailedHeader(kHeadFailedFile, header.bytes);
        // The values come from a header that failed its own sum, so the channel, sequence and time
        // shown may themselves be wrong.
        LOG(LOG_WARNING,
            "Head checksum is failed, ret=%d, expect check sum=%d, channel=%d, sequence number=%ld, UTC time is %s",
            header.Sum(), header.checksum(), channel + 1, long(sequence), PacketTimeText(header.time()).c_str());
        break;
    case EPacketFault::UnknownType: break; // such as a segment record, which only playback has
    case EPacketFault::ExtendedHeaderShort:
        if (audio)
            LOG(level, "Extend header len is error, len=%d.", itemsLength);
        else
            LOG(level, "Header len is < 16.");
        break;
    case EPacketFault::ExtendedHeaderLong:
    case EPacketFault::EmptyPayload:
        if (!audio)
            LOG(level, "ulVideoBuffLen <=0 or stHead.sExtendHeaderLen > ecvExtHeader.");
        else if (rejection.fault == EPacketFault::EmptyPayload)
            LOG(level, "audio len is error.len=%d.", payloadLength);
        else
            LOG(level, "Extend header len is error, len=%d.", itemsLength);
        break;
    case EPacketFault::WrongFirstItem:
        if (audio)
            LOG(level, "extaudio flag is error.flag=%d.",
                rejection.extendedHeader.empty() ? 0 : rejection.extendedHeader[0]);
        else
            LOG(level, "byExtHead[0] != 21.");
        break;
    case EPacketFault::PayloadChecksum:
        LOG(LOG_ERROR,
            "Live stream's checksums are not equal.Plugin checksum=%d, device checksum=%d.Stream type=%x, channel=%d, "
            "sequence=%d.",
            int(PayloadChecksum(rejection.payload)), int(FindPayloadCheck(rejection.extendedHeader).expected),
            unsigned(header.type()), channel + 1, int(sequence));
        if (audio)
            LOG(level, "Verify stream item failed.");
        else
            LOG(level, "VerifyStreamItem failed.");
        break;
    default:
        LOG(level, "Packet of channel %d (stream %d), sequence %ld rejected: %s.", channel + 1, index + 1,
            long(sequence), FaultName(rejection.fault));
        break;
    }
}

// The index is the channel whose stream brought the packet and picks the stream's state;
// packet.channel is the one that the packet names and picks the listeners. Whatever is not video
// is handled as audio.
void CLiveStreamer::HandlePacket(int index, const SMediaPacket& packet)
{
    if (packet.type == EPacketType::Video)
    {
        HandleVideo(index, packet);
        return;
    }
    LOG(LOG_DEBUG, "livestreamer-audio,channel:%d,sequnece:%ld", packet.channel + 1, long(packet.sequence));
    // Open's request says nothing of audio, so the wish is applied here, to the packets as they
    // come. The flag is the copy made by MatchWishes, so a change counts from the data thread's
    // next pass and needs no new stream.
    if (!m_channels[index].audio)
    {
        LOG(LOG_WARNING, "pSocketMap->fEnableAudio is disable.");
        return;
    }
    LOG(LOG_DEBUG, "audio.Ch: %d - Sequence : %ld - audioType: %d - Time: %s - Length: %ld. \n", packet.channel + 1,
        long(packet.sequence), packet.audioEncoding, PacketTimeText(packet.time).c_str(), long(packet.payload.size()));
    if (HasListener(packet.channel, skAudio))
    {
        const auto item =
            m_builder->Audio(CStreamItemBuilder::TimeOf(packet.time), AudioFrameInfo(packet), packet.payload);
        Deliver(packet.channel, skAudio, m_builder->Collect({item.Get()}).Get());
    }
    LOG(LOG_DEBUG, "test time -  SendAudioItem.");
}

void CLiveStreamer::HandleVideo(int index, const SMediaPacket& packet)
{
    const int channel = packet.channel;
    LOG(LOG_DEBUG, "livestreamer,channel:%d,sequnece:%ld", channel + 1, long(packet.sequence));
    // A codec that is not known keeps the coding that the channel had, or that of the connection before its first.
    const int own = m_channelCodingIndex[channel];
    // With the connection at 0 and this channel at 1, an unknown codec leaves both as they are; as
    // the channel's first packet it would give the channel the connection's 0.
    m_codingIndex = coding::IndexOfCodec(packet.codec, m_codingIndex);
    const int codingIndex = coding::IndexOfCodec(packet.codec, own >= 0 ? own : m_codingIndex.load());
    // Stored before the continuity check, so CodingIndex follows even a packet that is then
    // refused.
    m_channelCodingIndex[channel] = codingIndex;

    CVideoContinuity& continuity = m_channels[index].continuity;
    const std::uint32_t last = continuity.Last();
    if (!continuity.Accept(packet.IsKeyFrame(), packet.sequence))
    {
        LOG(LOG_ERROR, "Sequence is not continuous. Last sequence is %d, current one is %d, channel is %d.\n",
            int(last), int(packet.sequence), channel + 1);
        return;
    }

    const SFrameInfo frame = VideoFrameInfo(packet);
    const DATE time = CStreamItemBuilder::TimeOf(packet.time);
    if (HasListener(channel, skMetadata))
    {
        std::optional<_bstr_t> camera;
        {
            const CScopedLock lock(m_lock);
            camera = m_wanted[channel].cameraName;
        }
        // A record that cannot be made costs the picture nothing.
        RunGuarded([&] {
            const auto item = m_builder->Metadata(time, frame, packet.payload.size(), camera ? &*camera : nullptr);
            Deliver(channel, skMetadata, m_builder->Collect({item.Get()}).Get());
        });
    }
    LOG(LOG_DEBUG, "test time - RetrieveStreamingData 8,channel:%d", channel + 1);
    // The I line has one space before its dash where the P and B lines have two.
    if (frame.kind <= 2)
        LOG(LOG_DEBUG, "%c - Ch: %d%s- Sequence : %ld - Width: %d - HEight: %d - Time: %s - Length: %ld.\n",
            "IPB"[frame.kind], channel + 1, frame.kind == 0 ? " " : "  ", long(packet.sequence), int(packet.width),
            int(packet.height), PacketTimeText(packet.time).c_str(), long(packet.payload.size()));
    if (HasListener(channel, skVideo))
    {
        const auto item = m_builder->Video(time, frame, m_channels[index].socket->Rewritable(packet.payload),
                                           packet.zeroBlocks, codingIndex);
        Deliver(channel, skVideo, m_builder->Collect({item.Get()}).Get());
    }
}

std::optional<CLiveStreamer::Clock::time_point> CLiveStreamer::CloseSilentStreams(Clock::time_point now)
{
    std::optional<Clock::time_point> next;
    const Milliseconds limit = StreamSilenceLimit(m_context.connector->IsLowBandwidth());
    for (int index = 0; index < kMaxChannels; ++index)
    {
        SChannel& channel = m_channels[index];
        // A packet that has begun is the stall limit's, which is shorter.
        if (!channel.socket || !channel.socket->Peek().empty())
            continue;
        // A receive that succeeds moves lastByte on. With a limit of 30 s and the last byte at 100
        // s, a pass at 120 s gives 130 s as the deadline, and one at 130 s closes the stream.
        const Clock::time_point due = channel.lastByte + limit;
        if (due <= now)
        {
            // The recorder's streaming may have restarted, or the connection been dropped on the way without a word;
            // either way nothing more will come on this one, while a new one may bring the picture back.
            LOG(LOG_WARNING, "Live stream of channel %d brought nothing for %lld ms; it is opened again.", index + 1,
                static_cast<long long>(limit.count()));
            Close(index);
            // The next pass, at once, opens it again, as one that ended is.
            next = now;
        }
        else if (!next || due < *next)
            next = due;
    }
    return next;
}

// The counterpart of CloseSilentStreams: it looks only at sockets that hold an unfinished packet,
// and gives up that packet rather than the stream.
std::optional<CLiveStreamer::Clock::time_point> CLiveStreamer::DropStalledPackets(Clock::time_point now)
{
    const Milliseconds limit = PacketStallLimit(m_context.connector->IsLowBandwidth());
    std::optional<Clock::time_point> next;
    for (int index = 0; index < kMaxChannels; ++index)
    {
        SChannel& channel = m_channels[index];
        if (!channel.socket || channel.socket->Peek().empty())
            continue;
        // Counted from the last bytes, not from the packet's start, so a slow packet that keeps
        // arriving is not dropped, however long it takes.
        const Clock::time_point due = channel.lastByte + limit;
        if (due <= now)
        {
            // The packet is lost; the next one is searched for in what comes after.
            LogCutPacket(channel.socket->Peek());
            LOG(LOG_DEBUG, "test time - timeout %lld, ulSize=%ld, channel=%d", static_cast<long long>(limit.count()),
                long(channel.socket->Peek().size()), index + 1);
            channel.socket->Consume(channel.socket->Peek().size());
        }
        else if (!next || due < *next)
            next = due;
    }
    return next;
}
