/// The replay streamer's insides, spread over files by subject: the parameters and threads here and in
/// ReplayStreamer.cpp, the recorder's commands in ReplayStreamer.Commands.cpp, reading and delivering frames in
/// ReplayStreamer.Reading.cpp.
#pragma once

#include "device/transport/Socket.h"
#include "streaming/StreamItemBuilder.h"
#include "streaming/packet/Continuity.h"
#include "streaming/packet/PacketReader.h"
#include "streaming/replay/ReplayStreamer.h"

#include <array>
#include <deque>
#include <memory>

class CReplayStreamer final : public IiReplayStreamer, public _IiConnectorEvents
{
public:
    CReplayStreamer(SStreamContext context, uintptr_t key);
    ~CReplayStreamer() override;
    CReplayStreamer(const CReplayStreamer&) = delete;
    CReplayStreamer& operator=(const CReplayStreamer&) = delete;

    void FinalConstruct() override;

    void AddStream(StreamHandle stream, StreamKind kind, int channel) override;
    void SetStreamGotoTime(StreamHandle stream, uint64_t transactionId, DATE gotoTime) override;
    void SetStreamUserIFrameMode(StreamHandle stream, bool keyFramesOnly) override;
    void SetStreamQORVIframeMode(StreamHandle stream, bool keyFramesOnly) override;
    void SetStreamReplayRate(StreamHandle stream, int rate) override;
    void CompleteStreamParameters() override;
    void RemoveStream(StreamHandle stream) override;
    void UpdateReplayTime(uint64_t transactionId, DATE time) override;
    void SetExportMode(bool exportMode) override { m_exportMode = exportMode; }
    bool GetMetadataEnabled() const override { return m_metadataEnabled; }
    void SetMetadataEnabled(bool enabled) override { m_metadataEnabled = enabled; }
    void SetSeekTime(uint64_t transactionId, DATE time) override;
    void WakeChannel(int channel) override;
    void RoomMade(int channel) override;
    void SetCameraName(int channel, std::optional<std::wstring> name) override;

    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;

protected:
    void FinalRelease() override;

private:
    /// What a channel's data thread reads, and what the command thread tells it.
    struct SChannel
    {
        CEvent wake{CEvent::Reset::Auto};         // set for a new socket, room in a queue, a control reply, a change
        std::atomic<bool> waitingForRoom = false; // a stream refused the item that the thread holds

        CCriticalSection lock; // guards the members up to the condition
        std::shared_ptr<CMySocket> socket;
        std::string streamId;
        bool active = false;                    // a stream of the channel is registered
        uint32_t currentId = 0;                 // the operation id whose frames are delivered
        int controlsInFlight = 0;               // control requests sent and not yet answered
        std::optional<std::wstring> cameraName; // of the channel's input, none without one
        // By export mode. Every frame looks its request up here, so the channel's own lock guards it, not one that
        // the channels and the host's threads share.
        std::array<CTransactionTable, 2> transactions;
        CCondition controlAnswered; // under `lock`

        // The command thread writes these, the data thread reads them.
        std::atomic<bool> paused = false;          // the last control asked the recorder to pause, or for speed 0
        std::atomic<uint64_t> controlsStarted = 0; // grows with every control request, before it goes out
        std::atomic<uint64_t> lastTakenStart = 0;  // the `controlsStarted` of the last request that the recorder took

        // Only the command thread uses these.
        int sentRate = 0;
        int requestedRate = 0;
        std::optional<std::pair<DATE, uint64_t>> positionedFor; // the goto time and transaction last sent

        // Only the data thread uses these.
        std::shared_ptr<CMySocket> reading;
        std::optional<CPacketReader> reader;
        std::optional<CStreamItemBuilder> items;
        CVideoContinuity continuity;
        uint64_t frameCount = 0;
        uint64_t frameCountAtOpening = 0; // of the stream being read
        uint64_t generationAtOpening = 0; // of the stream being read
        STransactionRecord lastRecord;
        std::deque<std::pair<StreamKind, SQueuedStreamItem>> retryQueue;
        std::chrono::steady_clock::time_point quietSince{}; // of the stream being read, while it waits for bytes
        bool restsAtEnd = false;   // it has marked the end of the recordings in the direction of play
        uint64_t restingSince = 0; // the `controlsStarted` when it marked that end
        uint64_t takenSeen = 0;    // the `lastTakenStart` that the silence last counted from
    };

    using Generation = uint64_t;

    // Threads.
    void DataThread(int channel);
    void CommandThread();
    void WakeAll();
    bool IsConnected() const { return m_state == ecsConnected; }
    bool Interrupted(Generation generation) const { return m_stop || m_generation != generation; }

    // Commands.
    void ExecuteCommands(Generation generation);
    SReplayParameters GetReplayParameters();
    /// False when a channel that is wanted could not be opened.
    bool OpenStreams(const SReplayParameters& parameters, Generation generation);
    bool DVRStartReplayStream(int channel, const SReplayParameters& parameters);
    /// Gives the channels whose rate went out with the time command.
    uint32_t PositionChannels(const SReplayParameters& parameters, Generation generation);
    void ChangeSpeed(const SReplayParameters& parameters, uint32_t positioned, Generation generation);
    /// The id of the channel's playback stream, while it is open and has one.
    std::optional<std::string> OpenStreamId(int channel);
    /// The reply to a control request: none when it failed; else the operation id that it gave, if any.
    struct SControlReply
    {
        bool succeeded = false;
        std::optional<uint32_t> operateId;
        uint32_t currentId = 0; ///< the channel's, once the reply is in
    };
    SControlReply SendControl(int channel, const std::string& request, STransactionRecord answered);
    void AddTransactionRecord(int channel, const STransactionRecord& record);
    STransactionRecord GetTransactionRecord(int channel, uint32_t deviceTransactionId);
    std::string UrlTime(DATE time, bool withMilliseconds);

    // Reading.
    void ReadPacket(int channel, Generation generation);
    /// How long the channel's stream may stay silent from now on; none while the recorder has cause to send nothing.
    static std::optional<Milliseconds> SilenceLeft(SChannel& record, bool lowBandwidth);
    void HandlePacket(int channel, const SMediaPacket& packet, Generation generation);
    void HandleAudio(int channel, const SMediaPacket& packet, Generation generation);
    void HandleVideo(int channel, const SMediaPacket& packet, Generation generation);
    void HandleSegment(int channel, const SMediaPacket& packet, Generation generation);
    void LogFrame(int channel, const SMediaPacket& packet, const STransactionRecord& transaction);
    /// The local time of day as the frame and control lines give it.
    static std::string WallClock();
    bool AcceptTransaction(int channel, uint32_t deviceTransactionId, Generation generation);
    void SendStreamItem(StreamKind kind, int channel, const ComPtr<IiStreamItem>& item,
                        const STransactionRecord& record, bool segment, int codingIndex = -1);
    DeliveryResult Deliver(StreamKind kind, int channel, const SQueuedStreamItem& item);
    bool RetrySendStreamItem(int channel);

    const SStreamContext m_context;
    const uintptr_t m_key;

    std::atomic<bool> m_stop = false;
    CEvent m_stopEvent{CEvent::Reset::Manual}; // set with m_stop, to end a request at once
    std::atomic<int> m_state = -1;
    std::atomic<Generation> m_generation = 0; // grows with every report of the connection's state
    CEvent m_commandEvent{CEvent::Reset::Auto};

    CCriticalSection m_parameterLock; // guards the members up to the channels
    ReplayStreamMap m_streams;
    bool m_parametersPending = false;
    SGotoParameters m_merged;
    DATE m_replayTime = 0;

    std::atomic<DATE> m_seekTime = 0;
    std::atomic<uint64_t> m_mergedTransactionId = 0; // a copy of m_merged's, for the host's threads
    std::atomic<bool> m_exportMode = false;
    std::atomic<bool> m_metadataEnabled = false;
    std::atomic<int> m_channelsInPlay = 0;

    std::array<SChannel, kReplayChannels> m_channels;
};
