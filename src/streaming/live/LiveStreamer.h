/// Reads the recorder's live media for one connection. There is at most one per connection, made by the first live
/// stream that starts and shared by all; it lives while a started stream holds it. One data thread reads every
/// channel's stream in large blocks, checks the packets and hands the items to the live streams on that thread; an
/// opening thread asks the recorder for the streams, so that a request that hangs holds up no stream that flows. It
/// follows the connector: streams close while the recorder is away and open again once it is back. Host threads only
/// change what is wanted, under the main lock, and wake the data thread.
#pragma once

#include "device/connection/Interfaces.h"
#include "streaming/StreamKind.h"

#include "HostKit.h"

/// A live stream as the streamer sees it. The data thread holds a reference while it calls, and no lock.
struct _IiLiveStreamerEvents
{
    virtual void OnVideoItems(int channel, IOpenStreamItems* items) = 0;
    virtual void OnAudioItems(int channel, IOpenStreamItems* items) = 0;
    virtual void OnMetadataItems(int channel, IOpenStreamItems* items) = 0;

    virtual bool TryAddRef() noexcept = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    ~_IiLiveStreamerEvents() = default;
};

class IiLiveStreamer : public CRefCounted
{
public:
    /// Channels count from 0; others do nothing. A channel streams while it has more enables than disables; the
    /// video and metadata of a channel share its stream. Encoder 2 asks for the second stream.
    virtual void EnableVideoStream(int channel, int encoder) = 0;
    virtual void DisableVideoStream(int channel) = 0;
    /// Audio comes with the channel's video, and only while that streams.
    virtual void EnableAudioStream(int channel) = 0;
    virtual void DisableAudioStream(int channel) = 0;

    /// The listener gets only the items of its channel and kind. It removes itself before it goes.
    virtual void AddListener(_IiLiveStreamerEvents* listener, int channel, StreamKind kind) = 0;
    virtual void RemoveListener(_IiLiveStreamerEvents* listener) = 0;

    /// 0 H.264, 1 H.265: of the channel's latest video packet, or of any channel's before the channel has had one.
    virtual int CodingIndex(int channel) = 0;
};

/// The connection's streamer, made if there is none. The caller holds the main lock.
CRefPtr<IiLiveStreamer> GetOrCreateLiveStreamer(const SProxyContext& context);

/// The connection's streamer, if there is one.
CRefPtr<IiLiveStreamer> FindLiveStreamer(IiProxyData& proxyData);

#include "device/transport/Socket.h"
#include "streaming/StreamItemBuilder.h"
#include "streaming/packet/Continuity.h"
#include "streaming/packet/PacketReader.h"

#include <array>
#include <atomic>
#include <vector>

class CLiveStreamer final : public IiLiveStreamer, private _IiConnectorEvents
{
public:
    explicit CLiveStreamer(SProxyContext context) : m_context(std::move(context)) {}

    void FinalConstruct() override;

    void EnableVideoStream(int channel, int encoder) override;
    void DisableVideoStream(int channel) override;
    void EnableAudioStream(int channel) override;
    void DisableAudioStream(int channel) override;
    void AddListener(_IiLiveStreamerEvents* listener, int channel, StreamKind kind) override;
    void RemoveListener(_IiLiveStreamerEvents* listener) override;
    int CodingIndex(int channel) override;

private:
    using Clock = std::chrono::steady_clock;

    /// What the host wants of a channel.
    struct SWanted
    {
        int videoUsers = 0;
        int substream = 0;
        bool audio = false;
        /// Grows whenever the stream that is open must go: the channel was disabled or changed its encoder.
        unsigned generation = 0;
        /// Of the channel's input, read where the main lock may be taken.
        std::optional<_bstr_t> cameraName;
    };

    /// The data thread's own record of a channel.
    struct SChannel
    {
        std::unique_ptr<CMySocket> socket;
        unsigned generation = 0; ///< of the wish that the socket was opened for
        bool audio = false;
        CVideoContinuity continuity;
        CPacketReader reader;
        Clock::time_point lastByte{};
        std::optional<Clock::time_point> lastAttempt; ///< of opening; none when one is due at once
        bool opening = false;                         ///< the opening thread has been asked for it
    };

    /// A channel's stream between the two threads.
    struct SOpening
    {
        bool requested = false;
        bool done = false;
        unsigned generation = 0;
        int substream = 0;
        unsigned epoch = 0;                ///< of the connection at the request
        std::unique_ptr<CMySocket> socket; ///< when done; none after a failure
    };

    struct SListener
    {
        _IiLiveStreamerEvents* events;
        int channel;
        StreamKind kind;
    };

    void FinalRelease() override;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;

    template <class Change>
    void ChangeWish(int channel, Change change);

    // The opening thread.
    void RunOpener();
    void AskConfiguration();
    std::optional<int> NextOpening();
    std::unique_ptr<CMySocket> Open(int index, int substream);

    // The data thread.
    void Run();
    void RequestOpening(int index, const SWanted& wish);
    void CollectOpening(int index, const SWanted& wish);
    std::array<SWanted, kMaxChannels> WishesWithoutNames();
    /// Opens and closes to match the wishes; gives when the next opening is due.
    std::optional<Clock::time_point> MatchWishes(const std::array<SWanted, kMaxChannels>& wishes);
    void Close(int index);
    void CloseAll();
    void ReadChannel(int index);
    /// Hands on every whole packet that the channel's socket holds.
    void DeliverReceived(int index);
    void HandlePacket(int index, const SMediaPacket& packet);
    static void HandleRejection(int index, const SPacketRejection& rejection);
    void HandleVideo(int index, const SMediaPacket& packet);
    /// Closes the streams that have brought nothing between packets for too long, as if they had ended; gives when
    /// the next would be due, or now when one was closed and is to be opened again.
    std::optional<Clock::time_point> CloseSilentStreams(Clock::time_point now);
    /// Gives when the next stall would be due.
    std::optional<Clock::time_point> DropStalledPackets(Clock::time_point now);
    bool HasListener(int channel, StreamKind kind);
    void Deliver(int channel, StreamKind kind, IOpenStreamItems* items);

    const SProxyContext m_context;
    CEvent m_wake{CEvent::Reset::Auto};
    CEvent m_openerWake{CEvent::Reset::Auto};
    /// Set at the end and by every change of the connection, so that an opening under way gives up.
    CEvent m_interrupt{CEvent::Reset::Manual};
    /// Counts the changes of the connection: a stream opened before the latest one is not used.
    std::atomic<unsigned> m_epoch = 0;
    /// The channel whose stream the opening thread is asking for, or -1: a change of its wish ends the opening.
    std::atomic<int> m_openingChannel = -1;
    std::atomic<bool> m_stop = false;
    std::atomic<ConnectorState> m_state = ecsIdle;
    /// The configuration request timed out: nothing opens until the next report of a connection.
    std::atomic<bool> m_configurationBlocked = false;

    CCriticalSection m_lock;
    std::array<SWanted, kMaxChannels> m_wanted;    // under m_lock
    std::array<SOpening, kMaxChannels> m_openings; // under m_lock

    CCriticalSection m_listenersLock;
    std::vector<SListener> m_listeners; // under m_listenersLock

    std::atomic<int> m_codingIndex = 0;
    std::array<std::atomic<int>, kMaxChannels> m_channelCodingIndex; // -1 until the channel's first video packet

    // Only the data thread uses these.
    std::array<SChannel, kMaxChannels> m_channels;
    std::unique_ptr<CStreamItemBuilder> m_builder;
    std::vector<_IiLiveStreamerEvents*> m_targets;

    // Only the opening thread uses this.
    bool m_configurationAsked = false;
};
