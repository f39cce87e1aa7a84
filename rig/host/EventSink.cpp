/*
 * Records the events of a COM source and lets a host wait for them or react to them. The source
 * calls Invoke on the receiver, which stores a copy of the event in the shared record and then
 * runs the callback. The sink owns the record while the receiver holds it weakly, so a source that
 * keeps the receiver too long does no more than fire into nothing. Readers get copies taken under
 * the lock.
 */
#include "rig/host/EventSink.h"

#include "com/Object.h"

#include <algorithm>
#include <mutex>

namespace rig
{
struct EventSink::Record
{
    std::mutex lock;
    std::vector<FiredEvent> events; // under lock
    Callback callback;              // under lock
};

/// The COM side, which the source may still hold after the sink has gone.
class EventSink::Receiver final : public ComObject<IDispatch>
{
public:
    Receiver(const std::shared_ptr<Record>& record, REFIID events) : m_record(record), m_events(events) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) noexcept override
    {
        // A source asks the sink for its event interface by that interface's own id; the receiver
        // answers with IDispatch, through which the events arrive.
        return ComObject::QueryInterface(iid == m_events ? IID_IDispatch : iid, object);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return NotImplemented(count); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return NotImplemented(info); }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override
    {
        FiredEvent event{id, {}, GetCurrentThreadId(), std::chrono::steady_clock::now()};
        // DISPPARAMS holds the arguments last to first. Reading from the end restores the declared
        // order: of three, rgvarg[2] becomes argument 0.
        for (UINT index = parameters->cArgs; index > 0; --index)
            event.arguments.emplace_back(parameters->rgvarg[index - 1]);

        const auto record = m_record.lock();
        if (!record)
            return S_OK;
        std::unique_lock lock(record->lock);
        record->events.push_back(event);
        // The callback is copied and run after unlocking, so it may itself call Events, Clear or
        // OnEvent; the mutex is not recursive and would otherwise deadlock.
        const Callback callback = record->callback;
        lock.unlock();
        if (callback)
            RunInsideEvent([&] { callback(event); });
        return S_OK;
    }

private:
    const std::weak_ptr<Record> m_record;
    const IID m_events;
};

std::shared_ptr<EventSink::Record> EventSink::MakeRecord()
{
    return std::make_shared<Record>();
}

ComPtr<IUnknown> EventSink::MakeReceiver(const std::shared_ptr<Record>& record, REFIID events)
{
    return MakeObject<Receiver>(record, events)->Identity();
}

void EventSink::OnEvent(Callback callback)
{
    const std::lock_guard lock(m_record->lock);
    // The swap leaves the old callback in the parameter, which is destroyed only after the lock is
    // released.
    m_record->callback.swap(callback);
}

std::vector<FiredEvent> EventSink::Events() const
{
    const std::lock_guard lock(m_record->lock);
    return m_record->events;
}

std::vector<FiredEvent> EventSink::Events(DISPID id) const
{
    std::vector<FiredEvent> events = Events();
    std::erase_if(events, [&](const FiredEvent& event) { return event.id != id; });
    return events;
}

std::vector<long> EventSink::Numbers(DISPID id, size_t argument) const
{
    std::vector<long> numbers;
    for (const FiredEvent& event : Events(id))
        numbers.push_back(event.Number(argument));
    return numbers;
}

bool EventSink::WaitFor(DISPID id, size_t count) const
{
    return PumpUntil([&] { return Count(id) >= count; });
}

bool EventSink::WaitFor(DISPID id, const std::function<bool(const FiredEvent&)>& matches) const
{
    // Each check searches the whole record again, so an event that came before the call satisfies
    // the wait too.
    return PumpUntil([&] { return std::ranges::any_of(Events(id), matches); });
}

void EventSink::Clear()
{
    std::vector<FiredEvent> events; // released after the lock: an object's end may fire another event
    const std::lock_guard lock(m_record->lock);
    m_record->events.swap(events);
}
} // namespace rig
