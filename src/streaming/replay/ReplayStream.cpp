#include "streaming/replay/ReplayStream.h"

#include "runtime/Log.h"
#include "streaming/LogicalTypes.h"

#include <algorithm>

namespace
{
constexpr SReplayStreamKind kVideo{skVideo, logical::kVideo, false, true};
constexpr SReplayStreamKind kAudio{skAudio, logical::kAudio, false, false};
constexpr SReplayStreamKind kMetadata{skMetadata, logical::kMetadata, false, true};
constexpr SReplayStreamKind kVCD{skVCD, logical::kVCD, true, false};
} // namespace

ReplayStream::ReplayStream(const SStreamContext& context, int channel, const SReplayStreamKind& kind)
    : ProxyObject(context.proxyData), m_kind(kind), m_context(context), m_channel(channel),
      m_collections(__uuidof(HostStreamItems))
{
}

void ReplayStream::FinalRelease()
{
    // A stream that the host lets go of while it plays leaves its group, or the streamer would keep a stream that no
    // longer exists. Nobody else can call the object now, so the main lock is not needed.
    if (m_streamer)
        Detach();
}

STDMETHODIMP ReplayStream::StartStreaming() noexcept
{
    return LockedCall([&] {
        if (!IsValidReplayChannel(m_channel))
            Throw(E_INVALIDARG);
        if (m_kind.kind == skVideo)
            LOG(LOG_OPERATE, "Start streaming video: chan=%d count=%lu", m_channel, m_startCount + 1ul);
        m_startPending = true;
        if (m_kind.attachesAtStart)
            Attach(pmeComplete);
    });
}

STDMETHODIMP ReplayStream::StopStreaming() noexcept
{
    return LockedCall([&] {
        if (m_kind.kind == skVideo)
            LOG_CALL();
        if (!m_streamer)
            m_startPending = m_timePending = m_ratePending = false;
        else if (--m_startCount == 0)
            Detach();
    });
}

void ReplayStream::Attach(PlaybackModeEnum mode)
{
    if (!std::exchange(m_startPending, false))
        return;
    if (m_startCount++ != 0)
        return;
    const bool exportMode = mode == pmeExport && m_kind.kind != skVCD;
    m_streamer = GetOrCreateReplayStreamer(m_context, exportMode);
    OnAttached(*m_streamer, mode);
    m_streamer->AddListener(this, m_channel);
    m_streamer->AddStream(Handle(), m_kind.kind, m_channel);
    // What the host set before the attachment takes effect now.
    if (m_ratePending)
        m_streamer->SetStreamReplayRate(Handle(), m_rate);
    if (m_movePending)
        m_streamer->SetStreamGotoTime(Handle(), m_transactionId, m_moveTime);
    if (m_modePending)
        m_streamer->SetStreamQORVIframeMode(Handle(), m_mode == pmeScratching);
    m_ratePending = m_movePending = m_modePending = false;
}

void ReplayStream::Detach()
{
    m_streamer->RemoveStream(Handle());
    m_streamer->RemoveListener(this, m_channel);
    m_startCount = 0;
    {
        const CScopedLock lock(m_queueLock);
        m_queue.Clear();
        m_lastQueuedFrame = 0; // the next streamer counts from 1
    }
    // The channel may be waiting to hand this stream an item that it refused; the other streams of the channel
    // would wait with it.
    m_streamer->WakeChannel(m_channel);
    m_streamer = nullptr;
    m_startPending = m_timePending = m_ratePending = false;
}

STDMETHODIMP ReplayStream::get_LogicalType(GUID* type) noexcept
{
    return LockedGet(type, [&] { return m_kind.logicalType; });
}

STDMETHODIMP ReplayStream::get_StreamURL(BSTR* url) noexcept
{
    if (url && m_kind.kind == skVideo)
        LOG(LOG_OPERATE, "Stream url=%s.", "");
    return LockedGet(url, [] { return _bstr_t(L""); });
}

STDMETHODIMP ReplayStream::get_SourceID(BSTR* id) noexcept
{
    if (id && m_kind.kind == skVideo)
        LOG(LOG_OPERATE, "Source id=%s.", "");
    return LockedGet(id, [] { return _bstr_t(L""); });
}

STDMETHODIMP ReplayStream::put_PlaybackTime(DATE time) noexcept
{
    return LockedCall([&] {
        m_time = time;
        if (m_kind.kind == skVideo)
            LOG(LOG_DEBUG, "ZVN playback time is %s.", FormatDateTime(time).c_str());
        if (!m_kind.forwardsTime)
            return;
        if (m_streamer)
            m_streamer->UpdateReplayTime(m_transactionId, time);
        else
            m_timePending = true;
    });
}

STDMETHODIMP ReplayStream::put_PlaybackRate(long rate) noexcept
{
    return LockedCall([&] {
        if (m_kind.kind == skVideo)
            LOG(LOG_OPERATE, "Playback rate=%ld.go to time=%s.", rate, FormatDateTime(m_time).c_str());
        m_rate = static_cast<int>(rate);
        if (m_streamer)
            m_streamer->SetStreamReplayRate(Handle(), m_rate);
        else
            m_ratePending = true;
    });
}

STDMETHODIMP ReplayStream::put_PlaybackMode(PlaybackModeEnum mode) noexcept
{
    return LockedCall([&] {
        if (!m_kind.attachesAtStart)
            Attach(mode);
        m_mode = mode;
        if (!m_streamer)
        {
            m_modePending = true;
            return;
        }
        m_streamer->SetStreamQORVIframeMode(Handle(), mode == pmeScratching);
        if (std::exchange(m_timePending, false))
            m_streamer->UpdateReplayTime(m_transactionId, m_time);
    });
}

STDMETHODIMP ReplayStream::MoveTo(unsigned long long transactionId) noexcept
{
    return LockedCall([&] {
        if (m_kind.kind != skAudio)
            LOG(LOG_OPERATE, "Move to time:%s.Transaction id=%llu.", FormatDateTime(m_time).c_str(), transactionId);
        m_transactionId = transactionId;
        if (m_streamer)
            m_streamer->SetStreamGotoTime(Handle(), transactionId, m_time);
        else
        {
            // Later playback times only report where the host is; the position is the one moved to.
            m_moveTime = m_time;
            m_movePending = true;
        }
        if (m_kind.kind == skMetadata)
            LOG(LOG_OPERATE, "TransactionId=%llu.Go to time=%s.", transactionId, FormatDateTime(m_time).c_str());
    });
}

STDMETHODIMP ReplayStream::Next(long count, IOpenStreamItems** items, long* flags,
                                unsigned long long* transactionId) noexcept
{
    if (!items || !flags || !transactionId)
        return E_POINTER;
    *items = nullptr;
    *flags = 0;
    *transactionId = 0;
    if (m_kind.kind == skMetadata)
        LOG(LOG_DEBUG, "ReplayStreamMetadata - enter Next 2.");
    return LockedCall([&] {
        if (!m_streamer)
            return;
        if (m_kind.kind == skVideo)
            m_streamer->CompleteStreamParameters();
        ComPtr<IOpenStreamItems> collection = m_collections.Create<IOpenStreamItems>();
        size_t taken = 0;
        size_t left = 0;
        {
            const CScopedLock lock(m_queueLock);
            const size_t limit = std::min(m_queue.Size(), static_cast<size_t>(std::max(count, 0L)));
            // One collection holds the items of one transaction and one pace. Items leave the queue only once the
            // collection holds them: one that fails part-way is handed out with what it took, and the next call
            // gets the rest.
            for (; taken < limit; ++taken)
            {
                const SQueuedStreamItem& item = m_queue[taken];
                if (taken != 0 &&
                    (item.transactionId != m_queue.Front().transactionId || item.fast != m_queue.Front().fast))
                    break;
                const HRESULT added = collection->AddItem(item.item.Get());
                if (FAILED(added) && taken == 0)
                    Throw(added);
                if (FAILED(added))
                    break;
            }
            if (taken != 0)
            {
                *transactionId = m_queue.Front().transactionId;
                *flags = m_queue.Front().fast ? 1 : 0;
            }
            for (size_t handed = 0; handed < taken; ++handed)
            {
                const SQueuedStreamItem& item = m_queue.Front();
                OnHandedOut(item);
                if (m_kind.kind == skVideo && !item.segment)
                {
                    DATE time = 0;
                    item.item->get_DeviceTime(&time);
                    m_streamer->SetSeekTime(item.transactionId, time);
                }
                m_queue.PopFront();
            }
            left = m_queue.Size();
        }
        if (taken != 0 && left <= kQueueLimit / 2)
            m_streamer->RoomMade(m_channel);
        *items = collection.Detach();
    });
}

STDMETHODIMP ReplayStream::get_PlaybackController(IPlaybackController** controller) noexcept
{
    return LockedGet(controller, [&] {
        ComPtr<IPlaybackController> owner;
        if (m_context.owner)
            m_context.owner.As(&owner);
        return owner;
    });
}

STDMETHODIMP ReplayStream::Invalidate(DATE* from, DATE* to) noexcept
{
    if (!from || !to)
        return E_POINTER;
    // Nothing is invalidated, which an empty span says.
    *from = 0;
    *to = 0;
    return S_FALSE;
}

void ReplayStream::Offer(StreamKind kind, int channel, const SQueuedStreamItem& item, DeliveryResult* result)
{
    if (kind != m_kind.kind)
        return;
    if (kind == skMetadata)
        LOG(LOG_DEBUG, "ulInputNr is %ld, m_sConfig.ulInputNr is %ld,m_ulStartStreamCount = %d", long(channel),
            long(m_channel), m_startCount.load());
    if (channel != m_channel || m_startCount == 0)
        return;
    // Another stream of the channel and kind may refuse an item that this one took; the item is then offered again,
    // and is taken once only. A refusal is kept whatever the streams after it answer, or the item would be lost.
    const CScopedLock lock(m_queueLock);
    if (item.frameNumber > m_lastQueuedFrame)
    {
        if (!m_queue.PushBack(item))
        {
            if (kind == skAudio)
                LOG(LOG_DEBUG, "OnNewAudioFrame - m_cQueue push back failed, m_cQueue.size() = %d, channel is %ld.",
                    int(m_queue.Size()), long(channel));
            *result = DeliveryResult::Refused;
            return;
        }
        if (kind == skAudio)
            LOG(LOG_DEBUG, "OnNewAudioFrame - m_cQueue push back, m_cQueue.size() = %d, channel is %ld.",
                int(m_queue.Size()), long(channel));
        m_lastQueuedFrame = item.frameNumber;
        OnQueued(item);
    }
    if (*result != DeliveryResult::Refused)
        *result = DeliveryResult::Queued;
}

void ReplayStream::OnNewVideoFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result)
{
    Offer(skVideo, channel, item, result);
}

void ReplayStream::OnNewAudioFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result)
{
    Offer(skAudio, channel, item, result);
}

void ReplayStream::OnNewMetadataFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result)
{
    Offer(skMetadata, channel, item, result);
}

ComPtr<CoReplayStreamVideo> CoReplayStreamVideo::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoReplayStreamVideo>(context, channel);
}

CoReplayStreamVideo::CoReplayStreamVideo(const SStreamContext& context, int channel)
    : ReplayStream(context, channel, kVideo)
{
}

std::optional<int> CoReplayStreamVideo::LastCodingIndex() const
{
    const int index = m_lastCodingIndex;
    return index < 0 ? std::nullopt : std::optional(index);
}

void CoReplayStreamVideo::OnAttached(IiReplayStreamer& streamer, PlaybackModeEnum mode)
{
    if (mode == pmeExport)
        streamer.SetExportMode(true);
}

void CoReplayStreamVideo::OnQueued(const SQueuedStreamItem& item)
{
    if (item.codingIndex >= 0)
        m_lastCodingIndex = item.codingIndex;
}

ComPtr<CoReplayStreamAudio> CoReplayStreamAudio::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoReplayStreamAudio>(context, channel);
}

CoReplayStreamAudio::CoReplayStreamAudio(const SStreamContext& context, int channel)
    : ReplayStream(context, channel, kAudio)
{
}

ComPtr<CoReplayStreamMetadata> CoReplayStreamMetadata::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoReplayStreamMetadata>(context, channel);
}

CoReplayStreamMetadata::CoReplayStreamMetadata(const SStreamContext& context, int channel)
    : ReplayStream(context, channel, kMetadata)
{
}

void CoReplayStreamMetadata::OnAttached(IiReplayStreamer& streamer, PlaybackModeEnum)
{
    streamer.SetMetadataEnabled(true);
    // The data threads may not take the main lock that asking the input takes.
    std::optional<std::wstring> name;
    if (const std::optional<_bstr_t> input = m_proxyData->GetVideoInputName(Channel()))
        name.emplace(static_cast<const wchar_t*>(*input) ? static_cast<const wchar_t*>(*input) : L"");
    streamer.SetCameraName(Channel(), std::move(name));
}

ComPtr<CoReplayStreamVCD> CoReplayStreamVCD::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoReplayStreamVCD>(context, channel);
}

CoReplayStreamVCD::CoReplayStreamVCD(const SStreamContext& context, int channel) : ReplayStream(context, channel, kVCD)
{
}
