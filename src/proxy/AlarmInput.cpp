#include "proxy/AlarmInput.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace
{
const HookMessage<bool> WM_ALARMINPUT_STATECHANGED("WM_ALARMINPUT_STATECHANGED");
} // namespace

STDMETHODIMP CoAlarmInput::GetState(VARIANT_BOOL* state) noexcept
{
    // An input that no status record reaches must not stand in alarm for ever.
    return LockedGet(state, [&] { return m_init.index < kMaxChannels && CachedState().value_or(true); });
}

STDMETHODIMP CoAlarmInput::get_IsControllable(VARIANT_BOOL* controllable) noexcept
{
    return LockedGet(controllable, [&] { return m_init.controllable; });
}

STDMETHODIMP CoAlarmInput::SetState(VARIANT_BOOL state) noexcept
{
    LOG_CALL();
    return LockedCall([&] {
        if (!m_init.controllable)
            Throw(E_UNEXPECTED);
        // An open contact reads as an alarm once it is declared normally closed.
        m_init.mailbox->PostSlow(Format("cgi-bin/configManager.cgi?action=setConfig&Alarm[%d].SensorType=%s",
                                        m_init.index, state != VARIANT_FALSE ? "NC" : "NO"));
    });
}

const SHookMessageMap& CoAlarmInput::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_ALARMINPUT_STATECHANGED, &CoAlarmInput::HookStateChanged)};
    return map;
}

void CoAlarmInput::OnSystemStatusChanged(const SSystemStatus& status)
{
    if (m_init.index >= kMaxChannels)
        return;
    const bool alarm = status.inputs[m_init.index].alarm;
    if (ExchangeState(alarm) != alarm)
        PostHookMessage(WM_ALARMINPUT_STATECHANGED, alarm);
}

void CoAlarmInput::HookStateChanged(bool state)
{
    Fire<_IAlarmInputEvents>(1, static_cast<IAlarmInput*>(this), state);
}
