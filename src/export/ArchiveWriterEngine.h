/// The work behind one archive writer: for the selected channels of one recorder it estimates how much a window
/// holds, or exports recorded or live media into a file through the host's media-file writer. It runs a control, a
/// command and a reader thread; the host's calls arrive on any thread, under the connection's main lock.
///
/// One writer does one job. Cancelling, or letting go of the writer while it records, keeps what was exported so far;
/// a lost connection, a failed request, a broken stream or a failed write end the export as a failure, which deletes
/// the file.
#pragma once

#include "device/connection/Interfaces.h"
#include "export/ExportRules.h"
#include "export/Gop.h"
#include "export/RecordingStream.h"
#include "search/Interfaces.h"
#include "streaming/packet/Continuity.h"

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>

struct _IiCArchiveWriterEvents
{
    /// On the engine's threads, under the listener list's lock.
    virtual void OnRecordingProgress(int percent) = 0;
    virtual void OnEstimationProgress(int percent) = 0;
    virtual void OnSizeEstimation(uint64_t bytes) = 0;

protected:
    ~_IiCArchiveWriterEvents() = default;
};

class IiCArchiveWriter : public CRefCounted, public ListenerList<_IiCArchiveWriterEvents>
{
public:
    /// `E_INVALIDARG` outside 0 to 31.
    virtual HRESULT AddTrack(int track) = 0;
    virtual void ClearTracks() = 0;
    virtual void SetStartTime(DATE time) = 0;
    virtual DATE GetStartTime() const = 0;
    virtual void SetEndTime(DATE time) = 0;
    virtual DATE GetEndTime() const = 0;
    /// `E_FAIL` once the writer has a job.
    virtual HRESULT StartSizeEstimation() = 0;
    virtual HRESULT StartRecording() = 0;
    virtual void Cancel() = 0;
    virtual void SetFileName(std::wstring name) = 0;
    virtual std::optional<std::wstring> GetFileName() const = 0;
    virtual ArchiveWriterStatusEnum GetStatus() const = 0;
    virtual void SetMaxFileSize(long size) = 0;
    virtual long GetMaxFileSize() const = 0;
    virtual void SetMode(ArchiveWriterModeEnum mode) = 0;
    virtual ArchiveWriterModeEnum GetMode() const = 0;
};

class CArchiveWriter final : public IiCArchiveWriter, private _IiConnectorEvents, private _IiSearchDataSizeEvents
{
public:
    /// `database` makes the data size search of an estimation; without one an estimation fails.
    static CRefPtr<IiCArchiveWriter> Create(const SProxyContext& context, ComPtr<IMediaDatabase> database);

    CArchiveWriter(SProxyContext context, ComPtr<IMediaDatabase> database);
    ~CArchiveWriter() override;
    CArchiveWriter(const CArchiveWriter&) = delete;
    CArchiveWriter& operator=(const CArchiveWriter&) = delete;
    void FinalConstruct() override;

    HRESULT AddTrack(int track) override;
    void ClearTracks() override;
    void SetStartTime(DATE time) override { m_startTime = time; }
    DATE GetStartTime() const override { return m_startTime; }
    void SetEndTime(DATE time) override { m_endTime = time; }
    DATE GetEndTime() const override { return m_endTime; }
    HRESULT StartSizeEstimation() override;
    HRESULT StartRecording() override;
    void Cancel() override;
    void SetFileName(std::wstring name) override;
    std::optional<std::wstring> GetFileName() const override;
    ArchiveWriterStatusEnum GetStatus() const override { return m_status; }
    void SetMaxFileSize(long size) override { m_maxFileSize = size; }
    long GetMaxFileSize() const override { return m_maxFileSize; }
    void SetMode(ArchiveWriterModeEnum mode) override { m_mode = mode; }
    ArchiveWriterModeEnum GetMode() const override { return m_mode; }

private:
    enum class Command
    {
        Record,
        Estimate,
        EstimationDone,
        ReaderEnded,
        Cancel,
        ConnectionLost
    };

    /// One channel's stream from the recorder and what is built from it. The command thread opens the socket before
    /// it wakes the reader; from then on only the reader thread touches the slot.
    struct SChannel
    {
        int channel = 0;
        std::unique_ptr<CMySocket> socket;
        CPacketReader reader{ExportPacketRules()};
        CVideoContinuity continuity;
        std::unique_ptr<CGopBuilder> gop;
        std::unique_ptr<CRecordingStream> stream;
        bool ended = false;
        /// When the socket last brought bytes, or reading began; a packet begun and then left unfinished, or a silence
        /// between packets, for too long breaks the stream.
        std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
    };

    void FinalRelease() override;
    void OnConnectionStateChanged(ConnectorState state, eCeResult result) override;
    void OnDataSizeSearchEvent(int percent, int64_t kilobytes, DataSizeState state) override;

    // Control thread: ArchiveWriter.Control.cpp.
    HRESULT Start(Command command);
    void Post(Command command);
    std::optional<Command> TakeCommand();
    void ControlThread();
    bool RunCommand(Command command);
    void StartSizeEstimationSearch();
    void CompleteSizeEstimationSearch();
    void StartArchiveWrite();
    void AddChannel(int channel, const LoginUpdateData& login);
    void CompleteArchiveWrite();
    void DeleteFileset();
    void StopAll();

    // Command thread: ArchiveWriter.Streams.cpp.
    void CommandThread();
    bool OpenChannelStream(SChannel& channel);
    bool OpenPlaybackStream(SChannel& channel, const CRefPtr<IiCommand>& command);

    // Reader thread: ArchiveWriter.Reader.cpp.
    void ReaderThread();
    void ReadStreams();
    /// How long the reader may wait for the next bytes; none when a stream has left a packet unfinished, or brought
    /// nothing at all, for too long.
    std::optional<Milliseconds> ReadPatience() const;
    /// False when the export cannot go on.
    bool RetrieveStreamingData(SChannel& channel);
    bool HandleReceived(SChannel& channel);
    bool HandlePacket(SChannel& channel, const SMediaPacket& packet);
    static void LogRejection(const SChannel& channel, const SPacketRejection& rejection);
    bool WriteVideoItem(SChannel& channel, const SMediaPacket& packet, int64_t milliseconds);
    void WriteAudioItem(SChannel& channel, const SMediaPacket& packet) const;
    static bool FlushGop(SChannel& channel);
    static bool EndChannel(SChannel& channel);
    void UpdateProgress(int64_t time);
    void FireRecordingProgress(int percent);

    const SProxyContext m_context;
    const ComPtr<IMediaDatabase> m_database;

    // Set by the host's calls under the main lock, read by the threads once the job has been posted.
    std::array<std::atomic<bool>, kMaxChannels> m_trackMask{};
    std::atomic<DATE> m_startTime = -36522.0;
    std::atomic<DATE> m_endTime = 73051.0;
    std::atomic<long> m_maxFileSize = 0;
    std::atomic<ArchiveWriterModeEnum> m_mode = awmLive;

    std::atomic<ArchiveWriterStatusEnum> m_status = awsInitialized;

    mutable CCriticalSection m_mailboxLock; // guards the four below the condition
    CCondition m_mailboxChanged;
    std::optional<std::wstring> m_fileName;
    std::deque<Command> m_commands;
    bool m_hasJob = false;    ///< a start has been posted, or the control thread has ended
    bool m_releasing = false; ///< the host has let go

    // Wake the threads: set once, they stay set.
    CEvent m_stop{CEvent::Reset::Manual};         ///< every thread ends, requests and reads included
    CEvent m_readerStop{CEvent::Reset::Manual};   ///< requests and reads end; set whenever `m_stop` is
    CEvent m_streamsReady{CEvent::Reset::Manual}; ///< the command thread has opened what it could
    CEvent m_writerReady{CEvent::Reset::Manual};  ///< the file is open: the command thread may open streams

    /// From the start of a recording until it has been completed; the control thread sets it.
    std::atomic<bool> m_recordingActive = false;
    /// How a cancelled or cut recording is to end; the host sees it only once the file is finished or deleted. The
    /// control thread's own.
    std::optional<ArchiveWriterStatusEnum> m_ending;
    std::atomic<bool> m_connectionLost = false;
    std::atomic<bool> m_noFrameYet = true;
    /// A request, a stream or a write has failed: the export cannot be whole.
    std::atomic<bool> m_exportFailed = false;

    // Estimation: the search is used by the control thread only; the sizes come on a scheduler thread.
    ComPtr<ISearchSession> m_search;
    std::atomic<int64_t> m_estimatedKilobytes = 0;
    std::atomic<int> m_estimationPercent = 0;
    std::atomic<DataSizeState> m_estimationState = DataSizeState::Running;

    // Recording: made by the control thread before the command thread is woken, then used by the reader alone
    // until it has ended.
    ComPtr<IQorvMediaFileWriter> m_writer;
    /// The name that the file was opened under: what a failure deletes, whatever the host sets later.
    std::wstring m_exportFile;
    std::vector<std::unique_ptr<SChannel>> m_channels;
    std::optional<CExportProgress> m_progress;
    std::optional<int64_t> m_liveEnd; ///< Unix milliseconds; fixed by the first frame of a live export
    int m_zoneSeconds = 0;
    CRefPtr<IiTimeConverter> m_converter;
    uint32_t m_audioRate = 8000;
};
