/*
 * Keeps the sinks registered for one event interface and sends events to them. Advise appends each
 * sink under a higher cookie and Unadvise erases without reordering, so the list stays sorted by
 * cookie, which After relies on. One lock guards the list and the newest cookie. The free
 * functions at the end find and list the points of a container.
 */
#include "com/ConnectionPoint.h"

#include "com/Enumerator.h"

#include <olectl.h>

static void HandOut(CONNECTDATA* out, const SConnection& connection)
{
    *out = {ComPtr<IUnknown>(connection.sink).Detach(), connection.cookie};
}

STDMETHODIMP CConnectionPoint::QueryInterface(REFIID iid, void** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = iid == IID_IUnknown || iid == IID_IConnectionPoint ? this : nullptr;
    if (!*object)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP CConnectionPoint::GetConnectionInterface(IID* iid) noexcept
{
    return Get(iid, [&] { return m_iid; });
}

STDMETHODIMP CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) noexcept
{
    return Get(container, [&] { return ComPtr<IConnectionPointContainer>(m_container); });
}

STDMETHODIMP CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) noexcept
{
    return Get(cookie, [&] {
        if (!sink)
            Throw(E_POINTER);
        ComPtr<IUnknown> events;
        // The pointer kept is the one that the sink returns for m_iid, which is what lets Invoke
        // cast it to IDispatch. The sink is asked before the lock is taken, so its code does not
        // run under it.
        if (FAILED(sink->QueryInterface(m_iid, reinterpret_cast<void**>(events.GetAddressOf()))))
            Throw(CONNECT_E_CANNOTCONNECT);

        const std::lock_guard lock(m_lock);
        // The counter moves only after the entry is in, so a failed push_back uses up no cookie:
        // with 4 as the newest, the sink gets 5 and then the counter becomes 5.
        m_connections.push_back({m_newestCookie + 1, events});
        return ++m_newestCookie;
    });
}

STDMETHODIMP CConnectionPoint::Unadvise(DWORD cookie) noexcept
{
    return Call([&] {
        ComPtr<IUnknown> sink; // released after the lock: its destructor may come back here
        const std::lock_guard lock(m_lock);
        const auto connection = std::ranges::find(m_connections, cookie, &SConnection::cookie);
        if (connection == m_connections.end())
            return CONNECT_E_NOCONNECTION;
        sink.Swap(connection->sink);
        m_connections.erase(connection);
        return S_OK;
    });
}

STDMETHODIMP CConnectionPoint::EnumConnections(IEnumConnections** connections) noexcept
{
    return Get(connections, [&] {
        const std::lock_guard lock(m_lock);
        return Enumerator<IEnumConnections, CONNECTDATA, SConnection>::Create(m_connections);
    });
}

void CConnectionPoint::Invoke(DISPID id, std::span<VARIANT> arguments)
{
    // Done once, outside the loop, because a second reversal would give the next sink the wrong
    // order. It changes the caller's own array.
    std::ranges::reverse(arguments); // IDispatch takes the last argument first
    ForEachSink([&](IUnknown* sink) {
        DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        _variant_t result;
        // The sink's result is ignored, so one that fails does not keep the event from the others.
        static_cast<IDispatch*>(sink)->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &parameters, &result,
                                              nullptr, nullptr);
    });
}

DWORD CConnectionPoint::NewestCookie()
{
    const std::lock_guard lock(m_lock);
    return m_newestCookie;
}

SConnection CConnectionPoint::After(DWORD cookie)
{
    const std::lock_guard lock(m_lock);
    // Finds the first cookie above the given one, which works even if that one has been removed:
    // with 2, 5 and 7, After(2) gives 5 and After(7) an empty connection. The copy holds its own
    // reference, so the sink outlives the lock.
    const auto next = std::ranges::upper_bound(m_connections, cookie, {}, &SConnection::cookie);
    return next == m_connections.end() ? SConnection{} : *next;
}

HRESULT FindConnectionPointIn(std::span<CConnectionPoint> points, REFIID iid, IConnectionPoint** point) noexcept
{
    return Get(point, [&] {
        for (CConnectionPoint& candidate : points)
            if (candidate.Iid() == iid)
                return ComPtr<IConnectionPoint>(&candidate);
        // Get turns this into the returned HRESULT and leaves the caller's pointer null.
        Throw(CONNECT_E_NOCONNECTION);
    });
}

HRESULT EnumerateConnectionPoints(std::span<CConnectionPoint> points, IEnumConnectionPoints** enumerator) noexcept
{
    return Get(enumerator, [&] {
        std::vector<ComPtr<IConnectionPoint>> items;
        for (CConnectionPoint& point : points)
            items.emplace_back(&point);
        return Enumerator<IEnumConnectionPoints, IConnectionPoint*, ComPtr<IConnectionPoint>>::Create(std::move(items));
    });
}
