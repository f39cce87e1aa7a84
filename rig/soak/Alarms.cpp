// Listens to the alarm inputs and the proxy's own events. Inside them the host reads states, switches a relay, stops
// listening, and once in a while disconnects the proxy.

#include "rig/host/EventSink.h"
#include "rig/soak/Soak.h"

namespace rig::soak
{
namespace
{
// Subscribes one sink to each alarm input and one to the proxy, and from then on does its work
// inside their events, as Step is empty. The sinks can outlive this object once Surrender has
// handed them over, so their handlers hold a weak pointer to m_listening and look at it before
// they touch anything else. Dropping that one strong reference turns later events into no-ops.
constexpr DISPID kStateChanged = 1;
constexpr DISPID kConnectionStateChanged = 1;

class Alarms final : public Activity
{
public:
    // The draw can read m_context because that member is declared, and so initialised, before
    // m_disconnects.
    explicit Alarms(const Context& context) : m_context(context), m_disconnects(Chance(m_context.random, 0.2))
    {
        m_context.tally.Begun(Kind::Alarms);
        m_relays = Read(context.proxy, &IDeviceProxy::get_Relays);
        for (const ComPtr<IAlarmInput>& input : ItemsOf(Read(context.proxy, &IDeviceProxy::get_AlarmInputs)))
        {
            auto sink = std::make_shared<EventSink>(input, __uuidof(_IAlarmInputEvents));
            // The handler takes a plain pointer to its own sink, as a shared one would have the
            // sink keep itself alive.
            sink->OnEvent([this, listening = std::weak_ptr(m_listening), sink = sink.get()](const FiredEvent& event) {
                if (!listening.expired() && event.id == kStateChanged)
                    OnAlarm(*sink, event);
            });
            m_sinks.push_back(std::move(sink));
        }
        auto sink = std::make_shared<EventSink>(context.proxy, __uuidof(_IDeviceProxyEvents));
        sink->OnEvent([this, listening = std::weak_ptr(m_listening)](const FiredEvent& event) {
            if (!listening.expired() && event.id == kConnectionStateChanged && Chance(m_context.random, 0.5))
                Quietly([&] { Read(Read(m_context.proxy, &IDeviceProxy::get_Info), &IDeviceInfo::get_Name); });
        });
        m_sinks.push_back(std::move(sink));
    }

    void Step() override {}

    void Surrender(Held& held) override
    {
        // This goes first: the handlers use the relays and the proxy that the lines below move
        // away.
        m_listening.reset();
        for (auto& sink : m_sinks)
            held.push_back(std::move(sink));
        m_sinks.clear();
        Hold(held, std::move(m_relays));
        Hold(held, std::move(m_context.proxy));
    }

private:
    void OnAlarm(EventSink& sink, const FiredEvent& event)
    {
        // Only the first alarm finds false here, so an activity counts as worked once at most.
        if (!std::exchange(m_worked, true))
            m_context.tally.Worked(Kind::Alarms);
        Random& random = m_context.random;
        if (Chance(random, 0.3))
            Quietly([&] {
                const auto input = event.Object<IAlarmInput>(0);
                Read(input, &IAlarmInput::get_Name);
                Read(input, &IAlarmInput::GetState);
            });
        if (Chance(random, 0.2))
            Quietly([&] {
                Require(ItemOf(m_relays, Between(random, 1, 2))
                            ->SetState(Chance(random, 0.5) ? VARIANT_TRUE : VARIANT_FALSE));
            });
        if (Chance(random, 0.05))
            sink.Unadvise();
        if (m_disconnects && Chance(random, 0.1))
        {
            // Cleared before the call, so that an alarm handled while Disconnect runs can't start
            // a second one.
            m_disconnects = false;
            m_context.proxy->Disconnect();
        }
    }

    Context m_context;
    ComPtr<IRelays> m_relays;
    std::vector<std::shared_ptr<EventSink>> m_sinks;
    /// Lives while the sinks' events are this object's.
    std::shared_ptr<bool> m_listening = std::make_shared<bool>();
    bool m_disconnects = false;
    bool m_worked = false;
};
} // namespace

std::unique_ptr<Activity> MakeAlarms(const Context& context)
{
    return std::make_unique<Alarms>(context);
}
} // namespace rig::soak
