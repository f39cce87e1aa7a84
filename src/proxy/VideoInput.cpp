#include "proxy/VideoInput.h"

#include "proxy/CameraController.h"
#include "runtime/Log.h"
#include "streaming/live/LiveDataStreams.h"

namespace
{
const HookMessage<SInputStatus> WM_VIDEOINPUT_SIGNALSTATECHANGED("WM_VIDEOINPUT_SIGNALSTATECHANGED");
const HookMessage<VideoInputStateEnum> WM_VIDEOINPUTSTATECHANGED("WM_VIDEOINPUTSTATECHANGED");

constexpr SInputStatus kNotYetReported{.covert = true, .signal = true, .motion = true, .alarm = true};

/// A channel that no status record reaches must not stand in alarm for ever.
constexpr SInputStatus kNeverReported{.signal = true};

constexpr VideoInputStateEnum StateBits(const SInputStatus& input)
{
    return static_cast<VideoInputStateEnum>((input.alarm ? visAlarm : visNone) | (input.motion ? visMotion : visNone) |
                                            (input.signal ? visNone : visVideoLoss));
}
} // namespace

STDMETHODIMP CoVideoInput::get_Stream(IDataStream** stream) noexcept
{
    return LockedGet(stream, [&] {
        if (!m_hostStream)
            m_hostStream = CreateStreamChain();
        return m_hostStream;
    });
}

STDMETHODIMP CoVideoInput::CreateStream(IDataStream** stream) noexcept
{
    return LockedGet(stream, [&] {
        if (m_hostStream)
            Throw(E_FAIL);
        m_hostStream = CreateStreamChain();
        return m_hostStream;
    });
}

STDMETHODIMP CoVideoInput::get_Brightness(long* brightness) noexcept
{
    return LockedGet(brightness, [&] {
        LOG(LOG_OPERATE, "Get brightness=%d.", m_init.brightness);
        return m_init.brightness;
    });
}

STDMETHODIMP CoVideoInput::get_Contrast(long* contrast) noexcept
{
    return LockedGet(contrast, [&] {
        LOG(LOG_OPERATE, "Get contrast=%d.", m_init.contrast);
        return m_init.contrast;
    });
}

STDMETHODIMP CoVideoInput::get_CameraController(ICameraController** controller) noexcept
{
    return LockedGet(controller, [&] { return CameraController(); });
}

STDMETHODIMP CoVideoInput::GetSignalState(VARIANT_BOOL* signal) noexcept
{
    return LockedGet(signal, [&] { return Status().signal; });
}

STDMETHODIMP CoVideoInput::GetMotionState(VARIANT_BOOL* motion) noexcept
{
    return LockedGet(motion, [&] { return Status().motion; });
}

STDMETHODIMP CoVideoInput::GetAlarmState(VARIANT_BOOL* alarm) noexcept
{
    return LockedGet(alarm, [&] { return Status().alarm; });
}

STDMETHODIMP CoVideoInput::GetVideoInputState(VideoInputStateEnum* state) noexcept
{
    return LockedGet(state, [&] {
        const VideoInputStateEnum bits = StateBits(Status());
        LOG(LOG_OPERATE, "Get video input state=%d.", bits);
        return bits;
    });
}

STDMETHODIMP CoVideoInput::GetMotionDetectorsState(long* count, long* states) noexcept
{
    return count && states ? E_NOTIMPL : E_POINTER;
}

const SHookMessageMap& CoVideoInput::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_VIDEOINPUT_SIGNALSTATECHANGED, &CoVideoInput::HookSignalStateChanged),
                                     On(WM_VIDEOINPUTSTATECHANGED, &CoVideoInput::HookVideoInputStateChanged)};
    return map;
}

void CoVideoInput::OnSystemStatusChanged(const SSystemStatus& status)
{
    if (m_init.index >= kMaxChannels)
        return;
    const SInputStatus& input = status.inputs[m_init.index];
    const auto before = ExchangeState(input);
    if (before && StateBits(*before) == StateBits(input))
        return;

    // A refused message may have held the last reference.
    if (PostHookMessage(WM_VIDEOINPUT_SIGNALSTATECHANGED, input))
        PostHookMessage(WM_VIDEOINPUTSTATECHANGED, StateBits(input));
}

void CoVideoInput::HookSignalStateChanged(const SInputStatus& input)
{
    Fire<_IVideoInputEvents>(1, static_cast<IVideoInput*>(this), input.signal, input.motion, input.alarm);
}

void CoVideoInput::HookVideoInputStateChanged(VideoInputStateEnum state)
{
    Fire<_IVideoInputStateEvents>(1, static_cast<IVideoInput*>(this), state);
}

SInputStatus CoVideoInput::Status()
{
    return CachedState().value_or(m_init.index < kMaxChannels ? kNotYetReported : kNeverReported);
}

ComPtr<ICameraController> CoVideoInput::CameraController()
{
    if (!m_cameraController)
        m_cameraController =
            CoCameraController::Create({m_init.context, m_init.mailbox, m_init.index, m_init.ptzEnabled});
    return m_cameraController;
}

ComPtr<IDataStream> CoVideoInput::CreateStreamChain()
{
    SStreamContext context{m_init.context};
    context.owner = CameraController();
    const auto stream = CoDataStreamLiveVideo::Create(context, m_init.index);
    return WrapForHost(stream.Get());
}
