#include "export/ArchiveWriter.h"

#include "com/Strings.h"
#include "runtime/Log.h"
#include "runtime/time/DateTime.h"

namespace
{
constexpr DISPID kRecordingProgressEvent = 1;
constexpr DISPID kEstimationProgressEvent = 2;
constexpr DISPID kSizeEstimationEvent = 3;

const HookMessage<int> WM_ARCHIVEWRITER_RECORDINGPROGRESSEVENT("WM_ARCHIVEWRITER_RECORDINGPROGRESSEVENT",
                                                               Backlog::Unlimited);
const HookMessage<int> WM_ARCHIVEWRITER_ESTIMATIONPROGRESSEVENT("WM_ARCHIVEWRITER_ESTIMATIONPROGRESSEVENT",
                                                                Backlog::Unlimited);
const HookMessage<uint64_t> WM_ARCHIVEWRITER_SIZEESTIMATIONEVENT("WM_ARCHIVEWRITER_SIZEESTIMATIONEVENT",
                                                                 Backlog::Unlimited);

std::string TextOf(DATE time)
{
    return FormatDateTime(time, true);
}
} // namespace

ComPtr<IArchiveWriter> CoArchiveWriter::Create(const SProxyContext& context, ComPtr<IMediaDatabase> database)
{
    return MakeObject<CoArchiveWriter>(context, std::move(database));
}

CoArchiveWriter::CoArchiveWriter(const SProxyContext& context, ComPtr<IMediaDatabase> database)
    : ProxyObject(context.proxyData), m_engine(CArchiveWriter::Create(context, std::move(database)))
{
}

void CoArchiveWriter::FinalConstruct()
{
    AttachThread(m_proxyData->GetOwnerThreadId());
    m_engine->AddListener(this);
}

void CoArchiveWriter::FinalRelease()
{
    m_engine->RemoveListener(this);
}

template <class Out, class Reader>
HRESULT CoArchiveWriter::Read(Out* out, const char* method, const char* text, Reader&& reader) noexcept
{
    if (!out)
        return E_INVALIDARG;
    return LockedGet(out, [&] {
        auto value = reader();
        if constexpr (std::is_same_v<decltype(value), DATE>)
            LOG_FROM(__FILE__, method, LOG_OPERATE, text, TextOf(value).c_str());
        else if constexpr (std::is_same_v<decltype(value), _bstr_t>)
            LOG_FROM(__FILE__, method, LOG_OPERATE, text, value.length() ? ToUtf8(value).c_str() : "");
        else
            LOG_FROM(__FILE__, method, LOG_OPERATE, text, static_cast<int>(value));
        return value;
    });
}

STDMETHODIMP CoArchiveWriter::AddTrack(long trackId) noexcept
{
    LOG(LOG_OPERATE, "Track id=%d.", static_cast<int>(trackId));
    return LockedCall([&] { return m_engine->AddTrack(trackId); });
}

STDMETHODIMP CoArchiveWriter::ClearTracks() noexcept
{
    LOG_CALL();
    return LockedCall([&] { m_engine->ClearTracks(); });
}

STDMETHODIMP CoArchiveWriter::put_StartTime(DATE time) noexcept
{
    return LockedCall([&] {
        LOG(LOG_OPERATE, "Put start time=%s.", TextOf(time).c_str());
        m_engine->SetStartTime(time);
    });
}

STDMETHODIMP CoArchiveWriter::get_StartTime(DATE* time) noexcept
{
    return Read(time, "CoArchiveWriter::get_StartTime", "Get start time=%s.", [&] { return m_engine->GetStartTime(); });
}

STDMETHODIMP CoArchiveWriter::put_EndTime(DATE time) noexcept
{
    return LockedCall([&] {
        LOG(LOG_OPERATE, "Put end time=%s", TextOf(time).c_str());
        m_engine->SetEndTime(time);
    });
}

STDMETHODIMP CoArchiveWriter::get_EndTime(DATE* time) noexcept
{
    return Read(time, "CoArchiveWriter::get_EndTime", "Get end time=%s.", [&] { return m_engine->GetEndTime(); });
}

STDMETHODIMP CoArchiveWriter::StartSizeEstimation() noexcept
{
    LOG_CALL();
    return LockedCall([&] { return m_engine->StartSizeEstimation(); });
}

STDMETHODIMP CoArchiveWriter::StartRecording() noexcept
{
    LOG(LOG_OPERATE, "StartRecording");
    return LockedCall([&] { return m_engine->StartRecording(); });
}

STDMETHODIMP CoArchiveWriter::Cancel() noexcept
{
    LOG_CALL();
    const HRESULT result = LockedCall([&] { m_engine->Cancel(); });
    LOG(LOG_OPERATE, "export Cancel");
    return result;
}

STDMETHODIMP CoArchiveWriter::put_Filename(BSTR name) noexcept
{
    return LockedCall([&] {
        const std::wstring text = name ? name : L"";
        LOG_FROM(__FILE__, "CoArchiveWriter::put_FileName", LOG_OPERATE, "File name=%s.", ToUtf8(text.c_str()).c_str());
        m_engine->SetFileName(text);
    });
}

STDMETHODIMP CoArchiveWriter::get_Filename(BSTR* name) noexcept
{
    return Read(name, "CoArchiveWriter::get_FileName", "Get file name=%s.", [&] {
        const std::optional<std::wstring> text = m_engine->GetFileName();
        return text ? _bstr_t(text->c_str()) : _bstr_t();
    });
}

STDMETHODIMP CoArchiveWriter::get_Status(ArchiveWriterStatusEnum* status) noexcept
{
    return Read(status, "CoArchiveWriter::get_Status", "Get status=%d.", [&] { return m_engine->GetStatus(); });
}

STDMETHODIMP CoArchiveWriter::put_MaxFileSize(long size) noexcept
{
    LOG(LOG_OPERATE, "Max file size=%d.", static_cast<int>(size));
    return LockedCall([&] { m_engine->SetMaxFileSize(size); });
}

STDMETHODIMP CoArchiveWriter::get_MaxFileSize(long* size) noexcept
{
    return Read(size, "CoArchiveWriter::get_MaxFileSize", "Get max file size=%d.",
                [&] { return m_engine->GetMaxFileSize(); });
}

STDMETHODIMP CoArchiveWriter::put_Mode(ArchiveWriterModeEnum mode) noexcept
{
    LOG(LOG_OPERATE, "Put mode=%d.", static_cast<int>(mode));
    return LockedCall([&] { m_engine->SetMode(mode); });
}

STDMETHODIMP CoArchiveWriter::get_Mode(ArchiveWriterModeEnum* mode) noexcept
{
    return Read(mode, "CoArchiveWriter::get_Mode", "Get mode=%d.", [&] { return m_engine->GetMode(); });
}

const SHookMessageMap& CoArchiveWriter::GetMessageMap() const
{
    static const SHookMessageMap map{
        On(WM_ARCHIVEWRITER_RECORDINGPROGRESSEVENT, &CoArchiveWriter::HookRecordingProgress),
        On(WM_ARCHIVEWRITER_ESTIMATIONPROGRESSEVENT, &CoArchiveWriter::HookEstimationProgress),
        On(WM_ARCHIVEWRITER_SIZEESTIMATIONEVENT, &CoArchiveWriter::HookSizeEstimation),
    };
    return map;
}

void CoArchiveWriter::OnRecordingProgress(int percent)
{
    PostHookMessage(WM_ARCHIVEWRITER_RECORDINGPROGRESSEVENT, percent);
}

void CoArchiveWriter::OnEstimationProgress(int percent)
{
    PostHookMessage(WM_ARCHIVEWRITER_ESTIMATIONPROGRESSEVENT, percent);
}

void CoArchiveWriter::OnSizeEstimation(uint64_t bytes)
{
    PostHookMessage(WM_ARCHIVEWRITER_SIZEESTIMATIONEVENT, bytes);
}

void CoArchiveWriter::HookRecordingProgress(int percent)
{
    Fire<_IArchiveWriterEvents>(kRecordingProgressEvent, static_cast<IArchiveWriter*>(this), percent);
}

void CoArchiveWriter::HookEstimationProgress(int percent)
{
    Fire<_IArchiveWriterEvents>(kEstimationProgressEvent, static_cast<IArchiveWriter*>(this), percent);
}

void CoArchiveWriter::HookSizeEstimation(uint64_t bytes)
{
    Fire<_IArchiveWriterEvents>(kSizeEstimationEvent, static_cast<IArchiveWriter*>(this), bytes);
}
