/// The host's handle on one kind of recorded media of one channel: video, audio, metadata or VCD. The host positions
/// and paces playback through it and pulls the media with `Next`; it attaches to the replay streamer of its playback
/// group and keeps the items of its channel and kind, at most 100, until they are pulled.
///
/// The host calls on any thread, under the connection's main lock; the streamer's data threads hand it items.
#pragma once

#include "com/HostObject.h"
#include "device/ProxyObject.h"
#include "runtime/FixedQueue.h"
#include "streaming/replay/ReplayStreamer.h"

#include "TamriNetwork_QRN.h"

/// What tells the four kinds apart.
struct SReplayStreamKind
{
    StreamKind kind;
    GUID logicalType;
    bool attachesAtStart; ///< Rather than at the next `PlaybackMode`.
    bool forwardsTime;    ///< `PlaybackTime` reaches the streamer, not only the stream.
};

class ReplayStream : public ProxyObject<IOpenReplayStream>, public _IiReplayStreamerEvents
{
public:
    static constexpr size_t kQueueLimit = 100;

    STDMETHODIMP StartStreaming() noexcept override;
    STDMETHODIMP StopStreaming() noexcept override;
    STDMETHODIMP get_LogicalType(GUID* type) noexcept override;
    STDMETHODIMP get_StreamURL(BSTR* url) noexcept override;
    STDMETHODIMP get_SourceID(BSTR* id) noexcept override;
    STDMETHODIMP put_PlaybackTime(DATE time) noexcept override;
    STDMETHODIMP put_PlaybackRate(long rate) noexcept override;
    STDMETHODIMP put_PlaybackMode(PlaybackModeEnum mode) noexcept override;
    STDMETHODIMP MoveTo(unsigned long long transactionId) noexcept override;
    STDMETHODIMP Next(long count, IOpenStreamItems** items, long* flags,
                      unsigned long long* transactionId) noexcept override;
    STDMETHODIMP get_PlaybackController(IPlaybackController** controller) noexcept override;
    STDMETHODIMP Invalidate(DATE* from, DATE* to) noexcept override;

    void OnNewVideoFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) override;
    void OnNewAudioFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) override;
    void OnNewMetadataFrame(int channel, const SQueuedStreamItem& item, DeliveryResult* result) override;

protected:
    ReplayStream(const SStreamContext& context, int channel, const SReplayStreamKind& kind);

    void FinalRelease() override;

    /// What a kind does when it attaches, and with each item that it hands out.
    virtual void OnAttached(IiReplayStreamer&, PlaybackModeEnum) {}
    virtual void OnHandedOut(const SQueuedStreamItem&) {}
    virtual void OnQueued(const SQueuedStreamItem&) {}

    int Channel() const { return m_channel; }

    const SReplayStreamKind m_kind;

private:
    void Attach(PlaybackModeEnum mode);
    void Detach();
    void Offer(StreamKind kind, int channel, const SQueuedStreamItem& item, DeliveryResult* result);
    StreamHandle Handle() const { return reinterpret_cast<StreamHandle>(this); }

    const SStreamContext m_context;
    const int m_channel;

    // Under the main lock.
    CRefPtr<IiReplayStreamer> m_streamer;
    PlaybackModeEnum m_mode = pmeComplete;
    int m_rate = 0;
    DATE m_time = 0;
    DATE m_moveTime = 0; // of a move before the attachment
    uint64_t m_transactionId = 0;
    bool m_startPending = false;
    bool m_timePending = false;
    bool m_ratePending = false;
    bool m_movePending = false;
    bool m_modePending = false;
    CHostFactory m_collections;

    std::atomic<int> m_startCount = 0; // written under the main lock, read by the data threads

    CCriticalSection m_queueLock; // guards the queue and the frame number
    CFixedQueue<SQueuedStreamItem, kQueueLimit> m_queue;
    uint64_t m_lastQueuedFrame = 0;
};

class CoReplayStreamMetadata;

class CoReplayStreamVideo final : public ReplayStream
{
public:
    static ComPtr<CoReplayStreamVideo> Create(const SStreamContext& context, int channel);
    CoReplayStreamVideo(const SStreamContext& context, int channel);

    /// Under the main lock.
    void SetMetadataStream(ComPtr<CoReplayStreamMetadata> metadata) { m_metadata = std::move(metadata); }

    /// The coding of the channel's latest video item; none before the first.
    std::optional<int> LastCodingIndex() const;

private:
    void OnAttached(IiReplayStreamer& streamer, PlaybackModeEnum mode) override;
    void OnQueued(const SQueuedStreamItem& item) override;

    ComPtr<CoReplayStreamMetadata> m_metadata; // under the main lock
    std::atomic<int> m_lastCodingIndex = -1;
};

class CoReplayStreamAudio final : public ReplayStream
{
public:
    static ComPtr<CoReplayStreamAudio> Create(const SStreamContext& context, int channel);
    CoReplayStreamAudio(const SStreamContext& context, int channel);
};

class CoReplayStreamMetadata final : public ReplayStream
{
public:
    static ComPtr<CoReplayStreamMetadata> Create(const SStreamContext& context, int channel);
    CoReplayStreamMetadata(const SStreamContext& context, int channel);

    /// The frame number of the last item handed out. Under the main lock.
    uint64_t GetLastTransactionId() const { return m_lastFrameNumber; }

private:
    void OnAttached(IiReplayStreamer& streamer, PlaybackModeEnum mode) override;
    void OnHandedOut(const SQueuedStreamItem& item) override { m_lastFrameNumber = item.frameNumber; }

    uint64_t m_lastFrameNumber = 0;
};

/// The replay reader makes no VCD items, so this stream never has any.
class CoReplayStreamVCD final : public ReplayStream
{
public:
    static ComPtr<CoReplayStreamVCD> Create(const SStreamContext& context, int channel);
    CoReplayStreamVCD(const SStreamContext& context, int channel);
};
