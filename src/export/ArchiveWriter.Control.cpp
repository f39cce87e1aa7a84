// The archive writer's operations for the host, its control thread, the size estimation, and the set-up and
// completion of a recording.

#include "export/ArchiveWriterEngine.h"

#include "com/ByteArray.h"
#include "com/Strings.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"

CRefPtr<IiCArchiveWriter> CArchiveWriter::Create(const SProxyContext& context, ComPtr<IMediaDatabase> database)
{
    return MakeRef<CArchiveWriter>(context, std::move(database));
}

CArchiveWriter::CArchiveWriter(SProxyContext context, ComPtr<IMediaDatabase> database)
    : m_context(std::move(context)), m_database(std::move(database))
{
}

CArchiveWriter::~CArchiveWriter()
{
    m_context.connector->RemoveListener(this);
}

void CArchiveWriter::FinalConstruct()
{
    m_context.connector->AddListener(this);
    OnConnectionStateChanged(m_context.connector->GetConnectionState(), m_context.connector->GetConnectResult());
    StartThread([this] { ControlThread(); });
    StartThread([this] { ReaderThread(); });
    StartThread([this] { CommandThread(); });
}

void CArchiveWriter::FinalRelease()
{
    m_context.connector->RemoveListener(this);
    bool recording = false;
    {
        const CScopedLock lock(m_mailboxLock);
        m_releasing = true;
        recording = m_recordingActive;
    }
    // A recording in progress is finished as if cancelled, so that the file is whole; anything else just ends.
    if (recording)
        Cancel();
    else
        StopAll();
    m_mailboxChanged.NotifyAll();
}

HRESULT CArchiveWriter::AddTrack(int track)
{
    if (track < 0 || track >= kMaxChannels)
        return E_INVALIDARG;
    m_trackMask[track] = true;
    return S_OK;
}

void CArchiveWriter::ClearTracks()
{
    for (auto& selected : m_trackMask)
        selected = false;
}

void CArchiveWriter::SetFileName(std::wstring name)
{
    const CScopedLock lock(m_mailboxLock);
    m_fileName = std::move(name);
}

std::optional<std::wstring> CArchiveWriter::GetFileName() const
{
    const CScopedLock lock(m_mailboxLock);
    return m_fileName;
}

HRESULT CArchiveWriter::StartSizeEstimation()
{
    return Start(Command::Estimate);
}

HRESULT CArchiveWriter::StartRecording()
{
    return Start(Command::Record);
}

HRESULT CArchiveWriter::Start(Command command)
{
    const ArchiveWriterStatusEnum status = m_status;
    if (status == awsEstimating || status == awsRecording)
        LOG(LOG_ERROR, "This Archive Writer is already busy recording/estimating");
    const CScopedLock lock(m_mailboxLock);
    if (m_hasJob)
        return E_FAIL;
    m_hasJob = true;
    m_commands.push_back(command);
    m_mailboxChanged.NotifyAll();
    return S_OK;
}

void CArchiveWriter::Cancel()
{
    Post(Command::Cancel);
    m_readerStop.Set();
}

void CArchiveWriter::Post(Command command)
{
    const CScopedLock lock(m_mailboxLock);
    m_commands.push_back(command);
    m_mailboxChanged.NotifyAll();
}

std::optional<CArchiveWriter::Command> CArchiveWriter::TakeCommand()
{
    const CScopedLock lock(m_mailboxLock);
    const bool estimating = m_status == awsEstimating;
    const Milliseconds wait = estimating ? g_durations.estimationProgressInterval : kForever;
    const bool woken = m_mailboxChanged.Wait(
        m_mailboxLock, [this] { return !m_commands.empty() || (m_releasing && !m_recordingActive); }, wait);
    if (!woken || m_commands.empty())
        return std::nullopt;
    const Command command = m_commands.front();
    m_commands.pop_front();
    return command;
}

void CArchiveWriter::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    if (state == ecsConnected)
        return;
    m_connectionLost = true;
    Post(Command::ConnectionLost);
    m_readerStop.Set();
}

void CArchiveWriter::ControlThread()
{
    if (m_connectionLost)
    {
        {
            const CScopedLock lock(m_mailboxLock);
            m_hasJob = true;
        }
        m_status = awsConnectionLost;
        return;
    }
    while (!m_stop.IsSet())
    {
        const std::optional<Command> command = TakeCommand();
        if (command && !RunCommand(*command))
            break;
        if (!command && m_status == awsEstimating)
            Notify(&_IiCArchiveWriterEvents::OnEstimationProgress, m_estimationPercent.load());
        else if (!command)
        {
            const CScopedLock lock(m_mailboxLock);
            if (m_releasing && !m_recordingActive)
                break;
        }
    }
    if (m_search)
        CompleteSizeEstimationSearch();
    const CScopedLock lock(m_mailboxLock);
    m_hasJob = true;
}

/// False when the job has ended.
bool CArchiveWriter::RunCommand(Command command)
{
    {
        // Whatever the command, no later start is to be taken: a host that sees the status change may try one.
        const CScopedLock lock(m_mailboxLock);
        m_hasJob = true;
    }
    const ArchiveWriterStatusEnum status = m_status;
    switch (command)
    {
    case Command::Record: {
        const CScopedLock lock(m_mailboxLock);
        if (m_releasing)
            return false;
        m_recordingActive = true;
    }
        m_status = awsRecording;
        StartArchiveWrite();
        return true;
    case Command::Estimate:
        m_status = awsEstimating;
        StartSizeEstimationSearch();
        return m_status == awsEstimating;
    case Command::EstimationDone:
        if (status != awsEstimating)
            return true;
        m_status = m_estimationState == DataSizeState::Complete ? awsCompleted : awsFailure;
        CompleteSizeEstimationSearch();
        return false;
    case Command::ReaderEnded:
        if (!m_recordingActive)
            return true;
        CompleteArchiveWrite();
        return false;
    case Command::Cancel:
    case Command::ConnectionLost: {
        const ArchiveWriterStatusEnum ending = command == Command::Cancel ? awsCancelled : awsConnectionLost;
        if (m_recordingActive)
        {
            // The recording completes once the reader has let go of the channels; the first ending counts.
            if (!m_ending)
                m_ending = ending;
            return true;
        }
        m_status = ending;
        if (status == awsEstimating)
            CompleteSizeEstimationSearch();
        StopAll();
        return false;
    }
    }
    return true;
}

void CArchiveWriter::StartSizeEstimationSearch()
{
    m_estimatedKilobytes = 0;
    m_estimationPercent = 0;
    // A writer made while the proxy had no media database cannot estimate.
    const bool started = m_database && RunGuarded([&] {
                             ComPtr<ISearchSession> search;
                             Check(m_database->CreateSearchSession(static_cast<SearchTypeEnum>(steDataSize), &search));
                             auto& worker = WorkerOf<IiSearchDataSizeWorker>(search);
                             worker.SetTimeRange(m_startTime, m_endTime);
                             const int channels = m_context.proxyData->GetChannelCount();
                             for (int channel = 0; channel < channels && channel < kMaxChannels; ++channel)
                                 worker.AddTrackFilter(m_trackMask[channel], channel);
                             worker.AddListener(this);
                             m_search = search;
                             Check(search->Start(0));
                         });
    if (!started)
    {
        // Without a search there is no size to tell: the estimation fails rather than report nothing as a size.
        m_status = awsFailure;
        CompleteSizeEstimationSearch();
    }
}

void CArchiveWriter::OnDataSizeSearchEvent(int percent, int64_t kilobytes, DataSizeState state)
{
    m_estimatedKilobytes += kilobytes;
    m_estimationPercent = percent;
    if (state == DataSizeState::Running)
        return;
    m_estimationState = state;
    Post(Command::EstimationDone);
}

void CArchiveWriter::CompleteSizeEstimationSearch()
{
    Notify(&_IiCArchiveWriterEvents::OnEstimationProgress, 100);
    if (m_status == awsCompleted)
        Notify(&_IiCArchiveWriterEvents::OnSizeEstimation, static_cast<uint64_t>(m_estimatedKilobytes.load()) * 1024);
    if (m_search)
    {
        LOG(LOG_DEBUG, "CArchiveWriter::CompleteSizeEstimationSearch");
        RunGuarded([&] { Check(m_search->Stop()); });
        WorkerOf<IiSearchDataSizeWorker>(m_search).RemoveListener(this);
        m_search.Reset();
    }
}

namespace
{
/// The name of the channel's video input, or "ERROR" when the host's collection does not have it.
std::wstring CameraName(const SHostCollections& collections, int channel)
{
    std::wstring camera = L"ERROR";
    Call([&] {
        if (!collections.videoInputs)
            Throw(E_POINTER);
        ComPtr<IVideoInput> input;
        Check(collections.videoInputs->get_Item(_variant_t(static_cast<short>(channel + 1)), &input));
        _bstr_t name;
        Check(input->get_Name(name.GetAddress()));
        camera = name.length() ? static_cast<const wchar_t*>(name) : L"";
    });
    return camera;
}

/// Logs `text` when `step` throws, and throws on.
template <class Step>
void Logged(const char* text, Step&& step)
{
    try
    {
        step();
    }
    catch (...)
    {
        LOG(LOG_ERROR, "%s", text);
        throw;
    }
}
} // namespace

void CArchiveWriter::StartArchiveWrite()
{
    const bool ready = RunGuarded([&] {
        m_exportFile = GetFileName().value_or(L"");
        Logged("IQorvMediaFileWriterPtr/CreateInstance failed.",
               [&] { m_writer = CreateHostObject<IQorvMediaFileWriter>(__uuidof(HostMediaFileWriter)); });
        Logged("IQorvMediaFileWriterPtr/Initialize failed.",
               [&] { Check(m_writer->Initialize(_bstr_t(m_exportFile.c_str()), m_maxFileSize, -2, -1)); });
        const auto login = m_context.proxyData->GetLoginUpdateData();
        m_zoneSeconds = login->timeOffset;
        m_converter = m_context.proxyData->GetTimeConverter();
        m_audioRate = static_cast<uint32_t>(login->loginSetting);
        for (int channel = 0; channel < login->channelCount && channel < kMaxChannels; ++channel)
            if (m_trackMask[channel])
                AddChannel(channel, *login);
        Logged("IQorvMediaFileWriterPtr/StartRecording failed.", [&] { Check(m_writer->StartRecording()); });
    });
    if (ready && m_mode == awmPlayback)
        m_progress.emplace(DateToUnixMilliseconds(m_startTime).value_or(0),
                           DateToUnixMilliseconds(m_endTime).value_or(0), false);
    if (!ready)
    {
        // The reader then reads nothing and ends, and the export completes as a failure.
        m_exportFailed = true;
        m_readerStop.Set();
    }
    m_writerReady.Set();
}

void CArchiveWriter::AddChannel(int channel, const LoginUpdateData& login)
{
    auto entry = std::make_unique<SChannel>();
    entry->channel = channel;
    const std::wstring camera = CameraName(m_context.proxyData->GetCollections(), channel);
    const std::wstring recorder = ToWide(login.dvrName);
    entry->gop = std::make_unique<CGopBuilder>(SGovHeader{.recorderName = {recorder.begin(), recorder.end()},
                                                          .channel = static_cast<uint8_t>(channel),
                                                          .cameraName = {camera.begin(), camera.end()}});
    entry->stream = std::make_unique<CRecordingStream>(channel, m_writer);
    Logged("IQorvMediaFileWriterPtr/AddTrackToFile failed.",
           [&] { entry->stream->AddStream(camera, m_context.proxyData->GetConnectionUpdateData()->url.host); });
    m_channels.push_back(std::move(entry));
}

void CArchiveWriter::CompleteArchiveWrite()
{
    // The host sees the final status only once the file is finished or deleted.
    ArchiveWriterStatusEnum status = m_ending.value_or(m_status);
    if (m_connectionLost && status == awsRecording)
        status = awsConnectionLost;
    else if (m_exportFailed && (status == awsRecording || status == awsCancelled))
        status = awsFailure;
    else if (status == awsRecording)
        status = awsCompleted;
    const bool stopped = m_writer && SUCCEEDED(m_writer->StopRecording());
    m_writer.Reset();
    m_channels.clear();
    if ((status == awsCompleted || status == awsCancelled) && !stopped && !m_noFrameYet)
        status = awsFailure; // the file could not be finished
    if ((status != awsCompleted && status != awsCancelled) || m_noFrameYet)
    {
        LOG(LOG_WARNING, "Delete file set.");
        DeleteFileset();
    }
    m_status = status;
    StopAll();
    FireRecordingProgress(100);
    LOG(LOG_OPERATE, "CompleteArchiveWriter.");
    m_recordingActive = false;
}

void CArchiveWriter::DeleteFileset()
{
    RunGuarded([&] {
        const auto files = CreateHostObject<IQorvFileSet>(__uuidof(HostFileSet));
        Check(files->SetFileName(_bstr_t(m_exportFile.c_str()), 0));
        SAFEARRAY* names = nullptr;
        Check(files->GetFiles(&names));
        const SafeArrayPtr owned(names);
        LONG lower = 0;
        LONG upper = -1;
        if (names && SafeArrayGetDim(names) == 1)
        {
            SafeArrayGetLBound(names, 1, &lower);
            SafeArrayGetUBound(names, 1, &upper);
        }
        for (LONG index = lower; index <= upper; ++index)
        {
            BSTR name = nullptr;
            if (FAILED(SafeArrayGetElement(names, &index, &name)))
                continue;
            const _bstr_t owner(name, false);
            if (!DeleteFileW(name))
                LOG(LOG_ERROR, "DeleteFile failed due to error: %d", static_cast<int>(GetLastError()));
        }
    });
}

void CArchiveWriter::StopAll()
{
    m_stop.Set();
    m_readerStop.Set();
}

void CArchiveWriter::FireRecordingProgress(int percent)
{
    Notify(&_IiCArchiveWriterEvents::OnRecordingProgress, percent);
}
