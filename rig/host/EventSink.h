/// Listens to one dispatch event interface of an object and records what is fired. Any thread may use it.
///
///     rig::EventSink events(relay, __uuidof(_IRelayEvents));
///     ASSERT_TRUE(events.WaitFor(1));
///     EXPECT_TRUE(events.Events(1)[0].Flag(1));
#pragma once

#include "rig/host/Advise.h"
#include "rig/host/Pump.h"

#include <memory>

namespace rig
{
struct FiredEvent
{
    DISPID id = 0;
    std::vector<_variant_t> arguments; ///< in the order in which the event declares them
    DWORD thread = 0;
    std::chrono::steady_clock::time_point time;

    long Number(size_t index) const { return arguments.at(index); }
    bool Flag(size_t index) const { return arguments.at(index); }

    /// Null for a null argument.
    template <class Interface>
    ComPtr<Interface> Object(size_t index) const
    {
        const _variant_t& argument = arguments.at(index);
        if (argument.vt != VT_DISPATCH && argument.vt != VT_UNKNOWN)
            Require(DISP_E_TYPEMISMATCH, "reading an event's argument as an object");
        return argument.punkVal ? Query<Interface>(argument.punkVal) : nullptr;
    }
};

class EventSink
{
public:
    using Callback = std::function<void(const FiredEvent&)>;

    /// `source` is a pointer or `ComPtr` to any interface of the object.
    template <class Pointer>
    EventSink(const Pointer& source, REFIID events) : m_advise(source, events, MakeReceiver(m_record, events).Get())
    {
    }

    /// Runs `callback` inside every later event, after the event has been recorded.
    void OnEvent(Callback callback);

    std::vector<FiredEvent> Events() const;
    std::vector<FiredEvent> Events(DISPID id) const;
    size_t Count(DISPID id) const { return Events(id).size(); }

    /// One argument of every recorded event `id`, as a number.
    std::vector<long> Numbers(DISPID id, size_t argument) const;

    /// Pumps until the record holds `count` events `id`, or one of them that `matches`.
    [[nodiscard]] bool WaitFor(DISPID id, size_t count = 1) const;
    [[nodiscard]] bool WaitFor(DISPID id, const std::function<bool(const FiredEvent&)>& matches) const;

    /// Forgets the recorded events, and so releases the objects in their arguments.
    void Clear();

    /// Stops listening and lets go of the source; the record stays.
    void Unadvise() { m_advise.End(); }

private:
    struct Record;
    class Receiver;

    static std::shared_ptr<Record> MakeRecord();
    static ComPtr<IUnknown> MakeReceiver(const std::shared_ptr<Record>& record, REFIID events);

    const std::shared_ptr<Record> m_record = MakeRecord();
    Advise m_advise;
};
} // namespace rig
