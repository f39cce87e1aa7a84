/// The host's archive writer: it exports recorded or live media of one recorder to a media file, or tells how large
/// such an export would be. The device proxy makes one for each request. The host calls on any thread; events are
/// fired on the connection's owning thread.
#pragma once

#include "com/EventSource.h"
#include "device/ProxyObject.h"
#include "export/ArchiveWriterEngine.h"
#include "runtime/ThreadHook.h"

#include "TamriNetwork_QRN.h"

class CoArchiveWriter final : public ProxyObject<Dispatch<IArchiveWriter>,
                                                 EventSource<_IArchiveWriterEvents, IPropertyNotifySink>, CThreadHook>,
                              private _IiCArchiveWriterEvents
{
public:
    static ComPtr<IArchiveWriter> Create(const SProxyContext& context, ComPtr<IMediaDatabase> database);

    CoArchiveWriter(const SProxyContext& context, ComPtr<IMediaDatabase> database);
    void FinalConstruct() override;

    STDMETHODIMP AddTrack(long trackId) noexcept override;
    STDMETHODIMP ClearTracks() noexcept override;
    STDMETHODIMP put_StartTime(DATE time) noexcept override;
    STDMETHODIMP get_StartTime(DATE* time) noexcept override;
    STDMETHODIMP put_EndTime(DATE time) noexcept override;
    STDMETHODIMP get_EndTime(DATE* time) noexcept override;
    STDMETHODIMP StartSizeEstimation() noexcept override;
    STDMETHODIMP StartRecording() noexcept override;
    STDMETHODIMP Cancel() noexcept override;
    STDMETHODIMP put_Filename(BSTR name) noexcept override;
    STDMETHODIMP get_Filename(BSTR* name) noexcept override;
    STDMETHODIMP get_Status(ArchiveWriterStatusEnum* status) noexcept override;
    STDMETHODIMP put_MaxFileSize(long size) noexcept override;
    STDMETHODIMP get_MaxFileSize(long* size) noexcept override;
    STDMETHODIMP put_Mode(ArchiveWriterModeEnum mode) noexcept override;
    STDMETHODIMP get_Mode(ArchiveWriterModeEnum* mode) noexcept override;

private:
    void FinalRelease() override;
    const CLSID& ClassId() const override { return __uuidof(CoArchiveWriter); }
    const SHookMessageMap& GetMessageMap() const override;

    void OnRecordingProgress(int percent) override;
    void OnEstimationProgress(int percent) override;
    void OnSizeEstimation(uint64_t bytes) override;
    void HookRecordingProgress(int percent);
    void HookEstimationProgress(int percent);
    void HookSizeEstimation(uint64_t bytes);

    /// A getter whose null pointer is an invalid argument; it logs `text` with the value that it hands out.
    template <class Out, class Reader>
    HRESULT Read(Out* out, const char* method, const char* text, Reader&& reader) noexcept;

    const CRefPtr<IiCArchiveWriter> m_engine;
};
