#include "runtime/Log.h"
#include "runtime/Thread.h"
#include "streaming/replay/ReplayStreamerEngine.h"

#include <algorithm>

CRefPtr<IiReplayStreamer> GetOrCreateReplayStreamer(const SStreamContext& context, bool exportMode)
{
    // The key keeps the controller's address whole: two controllers never share a streamer.
    const uintptr_t key = reinterpret_cast<uintptr_t>(context.owner.Get()) + (exportMode ? 1 : 0);
    const CScopedLock lock(context.proxyData->GetLock());
    if (CRefPtr<CRefCounted> shared = context.proxyData->GetSharedObject(key))
        return CRefPtr<IiReplayStreamer>(static_cast<IiReplayStreamer*>(shared.Get()));
    CRefPtr<CReplayStreamer> streamer = MakeRef<CReplayStreamer>(context, key);
    context.proxyData->SetSharedObject(key, streamer.Get());
    return streamer;
}

CReplayStreamer::CReplayStreamer(SStreamContext context, uintptr_t key) : m_context(std::move(context)), m_key(key) {}

CReplayStreamer::~CReplayStreamer()
{
    m_context.connector->RemoveListener(this);
}

void CReplayStreamer::FinalConstruct()
{
    LOG(LOG_DEBUG, "Replay stream thread num=%d.", std::max(2, ProcessorCount()));
    for (int channel = 0; channel < kReplayChannels; ++channel)
        StartThread([this, channel] { RunGuarded([&] { DataThread(channel); }); });
    StartThread([this] { RunGuarded([&] { CommandThread(); }); });
    m_context.connector->AddListener(this);
    OnConnectionStateChanged(m_context.connector->GetConnectionState(), m_context.connector->GetConnectResult());
}

void CReplayStreamer::FinalRelease()
{
    m_context.proxyData->RemoveSharedObject(m_key, this);
    m_context.connector->RemoveListener(this);
    m_stop = true;
    m_stopEvent.Set();
    WakeAll();
}

void CReplayStreamer::WakeAll()
{
    for (SChannel& channel : m_channels)
    {
        {
            const CScopedLock lock(channel.lock);
            channel.controlAnswered.NotifyAll();
        }
        channel.wake.Set();
    }
    m_commandEvent.Set();
}

void CReplayStreamer::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    m_state = state;
    ++m_generation;
    WakeAll();
}

void CReplayStreamer::AddStream(StreamHandle stream, StreamKind kind, int channel)
{
    const CScopedLock lock(m_parameterLock);
    m_streams[stream] = {.channel = channel, .kind = kind};
    {
        const CScopedLock channelLock(m_channels[channel].lock);
        m_channels[channel].active = true;
    }
    m_parametersPending = true;
}

template <class Change>
static void ChangeEntry(CCriticalSection& lock, ReplayStreamMap& streams, bool& pending, StreamHandle stream,
                        Change change)
{
    const CScopedLock scoped(lock);
    change(streams[stream]);
    pending = true;
}

void CReplayStreamer::SetStreamGotoTime(StreamHandle stream, uint64_t transactionId, DATE gotoTime)
{
    ChangeEntry(m_parameterLock, m_streams, m_parametersPending, stream, [&](SReplayStreamEntry& entry) {
        entry.hostTransactionId = transactionId;
        entry.gotoTime = gotoTime;
    });
}

void CReplayStreamer::SetStreamUserIFrameMode(StreamHandle stream, bool keyFramesOnly)
{
    LOG(LOG_DEBUG, "User wants I frames? %d.", keyFramesOnly);
    ChangeEntry(m_parameterLock, m_streams, m_parametersPending, stream,
                [&](SReplayStreamEntry& entry) { entry.userKeyFrames = keyFramesOnly; });
}

void CReplayStreamer::SetStreamQORVIframeMode(StreamHandle stream, bool keyFramesOnly)
{
    LOG(LOG_DEBUG, "QORV wants I frames? %d.", keyFramesOnly);
    ChangeEntry(m_parameterLock, m_streams, m_parametersPending, stream,
                [&](SReplayStreamEntry& entry) { entry.hostKeyFrames = keyFramesOnly; });
}

void CReplayStreamer::SetStreamReplayRate(StreamHandle stream, int rate)
{
    LOG(LOG_DEBUG, "Replay rate=%d.", rate);
    ChangeEntry(m_parameterLock, m_streams, m_parametersPending, stream,
                [&](SReplayStreamEntry& entry) { entry.rate = rate; });
}

void CReplayStreamer::CompleteStreamParameters()
{
    const CScopedLock lock(m_parameterLock);
    if (!m_parametersPending)
        return;
    std::vector<DATE> steps;
    const SGotoParameters merged = MergeGotoParameters(m_streams, &steps);
    for (const DATE step : steps)
        LOG(LOG_DEBUG, "GotoTime=%s.", FormatDateTime(step).c_str());
    if (merged.gotoTime != m_merged.gotoTime || merged.hostTransactionId != m_merged.hostTransactionId)
    {
        m_mergedTransactionId = merged.hostTransactionId;
        m_seekTime = merged.gotoTime;
    }
    m_merged = merged;
    m_replayTime = m_merged.gotoTime;
    LOG(LOG_OPERATE, "%s: Got new GOTO parameters time=%s", "ReplayStreamer",
        FormatDateTime(m_merged.gotoTime).c_str());
    m_parametersPending = false;
    m_commandEvent.Set();
}

SReplayParameters CReplayStreamer::GetReplayParameters()
{
    const CScopedLock lock(m_parameterLock);
    return SnapshotReplayParameters(m_merged, m_streams);
}

void CReplayStreamer::RemoveStream(StreamHandle stream)
{
    LOG(LOG_ERROR, "%s", "RemoveStream delete socket1.");
    const CScopedLock lock(m_parameterLock);
    const auto entry = m_streams.find(stream);
    if (entry == m_streams.end())
        return;
    const int channel = entry->second.channel;
    m_streams.erase(entry);
    const auto sameChannel = [&](const auto& other) { return other.second.channel == channel; };
    const auto left = std::ranges::count_if(m_streams, sameChannel);
    LOG(LOG_DEBUG, "RemoveStream: ulStreamHandle : %llu, nCameraCount : %d", static_cast<unsigned long long>(stream),
        static_cast<int>(left));
    m_parametersPending = true;
    if (left == 0)
    {
        SChannel& record = m_channels[channel];
        {
            const CScopedLock channelLock(record.lock);
            if (record.socket)
                LOG(LOG_ERROR, "%s", "RemoveStream delete socket.");
            record.socket.reset();
            record.active = false;
            // The data thread may be holding a frame until a control reply tells whose it is; the socket is gone,
            // and the frame with it, so it need not wait for the reply.
            record.controlAnswered.NotifyAll();
        }
        record.wake.Set();
    }
    m_commandEvent.Set();
}

void CReplayStreamer::UpdateReplayTime(uint64_t transactionId, DATE time)
{
    const CScopedLock lock(m_parameterLock);
    if (transactionId != m_merged.hostTransactionId)
        return;
    m_replayTime = time;
    LOG(LOG_DEBUG, "Replay time=%s.", FormatDateTime(time).c_str());
}

void CReplayStreamer::SetSeekTime(uint64_t transactionId, DATE time)
{
    if (transactionId == m_mergedTransactionId)
        m_seekTime = time;
}

void CReplayStreamer::WakeChannel(int channel)
{
    if (IsValidReplayChannel(channel))
        m_channels[channel].wake.Set();
}

void CReplayStreamer::RoomMade(int channel)
{
    if (IsValidReplayChannel(channel) && m_channels[channel].waitingForRoom.exchange(false))
        m_channels[channel].wake.Set();
}

void CReplayStreamer::SetCameraName(int channel, std::optional<std::wstring> name)
{
    SChannel& record = m_channels[channel];
    const CScopedLock lock(record.lock);
    record.cameraName = std::move(name);
}

void CReplayStreamer::DataThread(int channel)
{
    SChannel& record = m_channels[channel];
    while (!m_stop)
    {
        const Generation generation = m_generation;
        if (!IsConnected())
        {
            record.wake.Wait();
            continue;
        }
        {
            const CScopedLock lock(record.lock);
            if (record.reading != record.socket)
            {
                // A new stream starts at a key frame, and what the old one left waiting is out of date.
                record.reading = record.socket;
                record.frameCountAtOpening = record.frameCount;
                record.generationAtOpening = generation;
                record.continuity.Reset();
                record.retryQueue.clear();
                record.quietSince = std::chrono::steady_clock::now();
                record.restsAtEnd = false;
                record.takenSeen = record.lastTakenStart;
            }
        }
        if (!record.reading)
            record.wake.Wait();
        else if (!record.retryQueue.empty())
        {
            // Said before the attempt, so that room made after a refusal ends the wait.
            record.waitingForRoom = true;
            const bool sent = RetrySendStreamItem(channel);
            if (!sent)
                record.wake.Wait();
            record.waitingForRoom = false;
            if (record.retryQueue.empty())
                record.quietSince = std::chrono::steady_clock::now(); // the stream had no cause to send meanwhile
        }
        else
            ReadPacket(channel, generation);
    }
    record.reading.reset();
    record.retryQueue.clear();
    record.items.reset();
    m_commandEvent.Set();
    LOG(LOG_DEBUG, "Test DataReadThread - 11,channel is %d.", channel);
}

void CReplayStreamer::CommandThread()
{
    while (!m_stop)
    {
        const Generation generation = m_generation;
        if (!IsConnected())
            m_commandEvent.Wait();
        else
            ExecuteCommands(generation);
    }
}
