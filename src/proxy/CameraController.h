/// Steers the camera of one video channel. The host calls on any thread and never waits for the recorder: requests
/// go through the camera's window into the connection's mailbox.
#pragma once

#include "com/Dispatch.h"
#include "device/ProxyObject.h"
#include "device/connection/Interfaces.h"
#include "proxy/CameraWindow.h"

#include "TamriNetwork_QRN.h"

struct CameraControllerInitData
{
    SProxyContext context;
    CRefPtr<IiAsyncCommand> mailbox;
    int channel = 0; ///< From 0.
    bool controllable = false;
};

class CoCameraController final : public ProxyObject<Dispatch<ICameraController2, ICameraController>>
{
public:
    static ComPtr<ICameraController> Create(const CameraControllerInitData& init);

    explicit CoCameraController(const CameraControllerInitData& init);

    STDMETHODIMP Iris(long speed) noexcept override;
    STDMETHODIMP Focus(long speed) noexcept override;
    STDMETHODIMP PTZ(long panSpeed, long tiltSpeed, long zoomSpeed, PtzModeEnum mode) noexcept override;
    STDMETHODIMP GotoPreset(long preset) noexcept override;
    STDMETHODIMP SetPreset(long preset) noexcept override;
    STDMETHODIMP get_AuxCommands(IQMVCollection** commands) noexcept override { return NotImplemented(commands); }
    STDMETHODIMP get_Parameters(IQMVCollection** parameters) noexcept override { return NotImplemented(parameters); }
    STDMETHODIMP SetController(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SendData(BSTR) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP SendData2(VARIANT) noexcept override { return E_NOTIMPL; }
    STDMETHODIMP get_ModelNames(IQMVCollection** names) noexcept override;
    STDMETHODIMP get_IsControllable(VARIANT_BOOL* controllable) noexcept override;
    STDMETHODIMP get_MaxAbsolutePanSpeed(long* speed) noexcept override { return SpeedLimit(speed, 1); }
    STDMETHODIMP get_MaxAbsoluteTiltSpeed(long* speed) noexcept override { return SpeedLimit(speed, 1); }
    STDMETHODIMP get_MinAbsolutePanSpeed(long* speed) noexcept override { return SpeedLimit(speed, -1); }
    STDMETHODIMP get_MinAbsoluteTiltSpeed(long* speed) noexcept override { return SpeedLimit(speed, -1); }

    STDMETHODIMP SendCommand(long command, CameraFunctionCodeEnum functionCode) noexcept override;

private:
    void FinalRelease() override;

    HRESULT SpeedLimit(long* speed, int sign) noexcept;

    /// Sends the requests that `decide` gives. It is not asked while the camera cannot be steered.
    template <class Decide>
    HRESULT Steer(Decide&& decide) noexcept;

    const CameraControllerInitData m_init;
    const ComPtr<IQMVCollection> m_modelNames;
    const std::shared_ptr<CCameraWindow> m_window;
    CCameraSteering m_steering; // under the main lock
};
