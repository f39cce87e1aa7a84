#include "proxy/CameraController.h"

#include "proxy/QMVCollection.h"

namespace
{
constexpr const wchar_t* kModelNames[] = {L"RZB10", L"RZB14", L"RZB18",       L"RZA10",
                                          L"RZA16", L"RZA18", L"RZA10RT-8CH", L"RZA10RT-16CH"};

PtzRequests RequestsOfCommand(int command, CameraFunctionCodeEnum functionCode)
{
    switch (functionCode)
    {
    case cfcOff: return {AuxRequest(command, false)};
    case cfcOn: return {AuxRequest(command, true)};
    case cfcShot: return {GotoPresetRequest(command)};
    case cfcSet: return {SetPresetRequest(command)};
    default: return {};
    }
}

/// It holds nothing of the controller, which may be gone when the window's timer fires.
CCameraWindow::Sender MakeSender(const CameraControllerInitData& init)
{
    return [mailbox = init.mailbox, channel = init.channel](const SPtzRequest& request) {
        mailbox->Post(FormatPtzRequest(channel, request));
    };
}
} // namespace

ComPtr<ICameraController> CoCameraController::Create(const CameraControllerInitData& init)
{
    return MakeObject<CoCameraController>(init);
}

CoCameraController::CoCameraController(const CameraControllerInitData& init)
    : ProxyObject(init.context.proxyData), m_init(init),
      m_modelNames(CoQMVCollection::Create(m_proxyData,
                                           std::vector<_variant_t>(std::begin(kModelNames), std::end(kModelNames)))),
      m_window(std::make_shared<CCameraWindow>(MakeSender(init)))
{
}

void CoCameraController::FinalRelease()
{
    m_window->Abort();
}

template <class Decide>
HRESULT CoCameraController::Steer(Decide&& decide) noexcept
{
    return LockedCall([&] {
        if (m_init.controllable && m_init.context.connector->GetConnectionState() == ecsConnected)
            for (const SPtzRequest& request : decide())
                m_window->Submit(request);
    });
}

STDMETHODIMP CoCameraController::Iris(long speed) noexcept
{
    if (!IsWithin(SpeedScale::Normalized, speed))
        return E_INVALIDARG;
    return Steer([&] { return m_steering.Iris(speed); });
}

STDMETHODIMP CoCameraController::Focus(long speed) noexcept
{
    if (!IsWithin(SpeedScale::Normalized, speed))
        return E_INVALIDARG;
    return Steer([&] { return m_steering.Focus(speed); });
}

STDMETHODIMP CoCameraController::PTZ(long panSpeed, long tiltSpeed, long zoomSpeed, PtzModeEnum mode) noexcept
{
    if (mode != ptzAbsolute && mode != ptzNormalized)
        return E_INVALIDARG;
    const SpeedScale scale = mode == ptzAbsolute ? SpeedScale::Absolute : SpeedScale::Normalized;
    if (!IsWithin(scale, panSpeed) || !IsWithin(scale, tiltSpeed) || !IsWithin(scale, zoomSpeed))
        return E_INVALIDARG;

    return Steer([&] {
        const SPtzSpeeds speeds{panSpeed, tiltSpeed, zoomSpeed, scale};
        // Asked each time, since a recorder may come back from a reboot with new firmware.
        return SupportsContinuousMove(m_proxyData->GetLoginUpdateData()->firmwareBuildDate)
                   ? m_steering.MoveContinuously(speeds)
                   : m_steering.MoveByDirection(speeds);
    });
}

STDMETHODIMP CoCameraController::GotoPreset(long preset) noexcept
{
    return preset < 0 ? E_FAIL : SendCommand(preset, cfcShot);
}

STDMETHODIMP CoCameraController::SetPreset(long preset) noexcept
{
    return preset < 0 ? E_FAIL : SendCommand(preset, cfcSet);
}

STDMETHODIMP CoCameraController::SendCommand(long command, CameraFunctionCodeEnum functionCode) noexcept
{
    return Steer([&] { return RequestsOfCommand(command, functionCode); });
}

STDMETHODIMP CoCameraController::get_ModelNames(IQMVCollection** names) noexcept
{
    return LockedGet(names, [&] { return m_modelNames; });
}

STDMETHODIMP CoCameraController::get_IsControllable(VARIANT_BOOL* controllable) noexcept
{
    return LockedGet(controllable, [&] { return m_init.controllable; });
}

HRESULT CoCameraController::SpeedLimit(long* speed, int sign) noexcept
{
    return LockedGet(speed, [&] { return sign * static_cast<int>(SpeedScale::Absolute); });
}
