/// One video channel of the recorder: its states, its camera and its live stream. The host calls on any thread, the
/// status listener on its own; events are fired on the connection's owning thread.
#pragma once

#include "proxy/StatusResource.h"

#include "TamriNetwork_QRN.h"

class CoVideoInput final
    : public StatusResource<VideoInputInitData, SInputStatus, Dispatch<IVideoInput2, IVideoInput>,
                            EventSource<_IVideoInputEvents, _IVideoInputStateEvents, IPropertyNotifySink>>
{
public:
    using StatusResource::StatusResource;

    static ComPtr<CoVideoInput> Create(const VideoInputInitData& init) { return MakeObject<CoVideoInput>(init); }

    STDMETHODIMP get_Stream(IDataStream** stream) noexcept override;
    STDMETHODIMP get_Brightness(long* brightness) noexcept override;
    STDMETHODIMP put_Brightness(long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_Contrast(long* contrast) noexcept override;
    STDMETHODIMP put_Contrast(long) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_CameraController(ICameraController** controller) noexcept override;
    STDMETHODIMP GetSignalState(VARIANT_BOOL* signal) noexcept override;
    STDMETHODIMP GetMotionState(VARIANT_BOOL* motion) noexcept override;
    STDMETHODIMP GetAlarmState(VARIANT_BOOL* alarm) noexcept override;
    STDMETHODIMP CreateStream(IDataStream** stream) noexcept override;

    STDMETHODIMP GetRecordingState(long* state) noexcept override { return NotImplemented(state); }
    STDMETHODIMP GetVideoInputState(VideoInputStateEnum* state) noexcept override;
    STDMETHODIMP GetMotionDetectorsState(long* count, long* states) noexcept override;

    bool GetCovertState() { return Status().covert; }

private:
    const CLSID& ClassId() const override { return __uuidof(CoVideoInput); }
    const SHookMessageMap& GetMessageMap() const override;
    void OnSystemStatusChanged(const SSystemStatus& status) override;
    void HookSignalStateChanged(const SInputStatus& input);
    void HookVideoInputStateChanged(VideoInputStateEnum state);

    SInputStatus Status();
    ComPtr<ICameraController> CameraController();
    ComPtr<IDataStream> CreateStreamChain();

    // Made on first use, under the main lock.
    ComPtr<ICameraController> m_cameraController;
    ComPtr<IDataStream> m_hostStream;
};
