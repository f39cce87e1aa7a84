/// An event source's list of listeners. Any thread may add, remove and notify.
///
/// Listeners are called under the list's lock, so that none is called after `RemoveListener` has returned. Hence a
/// listener only notes the change, sets an event or posts a hook message: it never calls the host and never takes
/// the connection's main lock, and nobody adds or removes one while holding a lock that a listener takes.
#pragma once

#include "runtime/Sync.h"
#include "runtime/Thread.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

template <class Listener>
class ListenerList
{
public:
    /// The list holds no reference: a listener removes itself before it goes.
    void AddListener(Listener* listener)
    {
        const CScopedLock lock(m_lock);
        m_listeners.push_back(listener);
    }

    void RemoveListener(Listener* listener) noexcept
    {
        const CScopedLock lock(m_lock);
        if (const auto entry = std::ranges::find(m_listeners, listener); entry != m_listeners.end())
            m_listeners.erase(entry);
    }

    /// Calls `event` on every listener in order. One that fails does not keep the event from the others.
    template <class Event, class... Arguments>
    void Notify(Event event, const Arguments&... arguments)
    {
        const CScopedLock lock(m_lock);
        // A call may release a listener's last reference, which removes it on this very thread, so the calls go by a
        // copy of the list. A short list is copied without touching the heap, whose lock all threads share.
        constexpr size_t kShortList = 8;
        std::array<Listener*, kShortList> shortCopy{};
        std::vector<Listener*> longCopy;
        std::span<Listener* const> listeners;
        if (m_listeners.size() <= kShortList)
            listeners = std::span(shortCopy.begin(), std::ranges::copy(m_listeners, shortCopy.begin()).out);
        else
            listeners = longCopy = m_listeners;
        for (Listener* listener : listeners)
            if (std::ranges::find(m_listeners, listener) != m_listeners.end())
                RunGuarded([&] { std::invoke(event, *listener, arguments...); });
    }

private:
    CCriticalSection m_lock;
    std::vector<Listener*> m_listeners; // under m_lock
};
