#include "proxy/Relay.h"

#include "runtime/Log.h"
#include "runtime/Text.h"

namespace
{
const HookMessage<bool> WM_RELAY_STATECHANGED("WM_RELAY_STATECHANGED");

constexpr int kModeOn = 1;
constexpr int kModeOff = 2;
constexpr int kReportedRelays = std::tuple_size_v<decltype(SSystemStatus::relays)>;
} // namespace

STDMETHODIMP CoRelay::GetState(VARIANT_BOOL* state) noexcept
{
    return LockedGet(state, [&] { return Status().state; });
}

STDMETHODIMP CoRelay::SetState(VARIANT_BOOL state) noexcept
{
    LOG(LOG_OPERATE, "State=%d.", state);
    return LockedCall([&] {
        if (!Status().enabled)
            Throw(E_UNEXPECTED);
        DVRRelay(m_init.index, state != VARIANT_FALSE);
    });
}

STDMETHODIMP CoRelay::get_Enabled(VARIANT_BOOL* enabled) noexcept
{
    return LockedGet(enabled, [&] {
        const bool value = Status().enabled;
        LOG(LOG_OPERATE, "Enable=%d.", value);
        return value;
    });
}

const SHookMessageMap& CoRelay::GetMessageMap() const
{
    static const SHookMessageMap map{On(WM_RELAY_STATECHANGED, &CoRelay::HookStateChanged)};
    return map;
}

void CoRelay::OnSystemStatusChanged(const SSystemStatus& status)
{
    if (m_init.index >= kReportedRelays)
        return;
    const SRelayStatus& relay = status.relays[m_init.index];
    const auto before = ExchangeState(relay);
    if (!before || before->state != relay.state)
        PostHookMessage(WM_RELAY_STATECHANGED, relay.state);
}

void CoRelay::HookStateChanged(bool state)
{
    Fire<_IRelayEvents>(1, static_cast<IRelay*>(this), state);
}

SRelayStatus CoRelay::Status()
{
    // A relay that no status record reaches can still be switched, but is never known to be on.
    if (m_init.index >= kReportedRelays)
        return {.state = false, .enabled = m_proxyData->GetRelayRight()};
    return CachedState().value_or(SRelayStatus{.state = true, .enabled = true});
}

void CoRelay::DVRRelay(int index, bool state)
{
    const std::string command =
        Format("cgi-bin/configManager.cgi?action=setConfig&AlarmOut[%d].Mode=%d", index, state ? kModeOn : kModeOff);
    m_init.mailbox->Post(command);
    LOG(LOG_OPERATE, "Set dvr relay, cmd:%s.", command.c_str());
}
