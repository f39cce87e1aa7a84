#include "device/transport/Socket.h"

#include <array>

SocketStatus CMySocket::Retry(const std::function<SocketStatus()>& attempt, const CDeadline& deadline,
                              const CEvent* stop)
{
    for (;;)
    {
        if (const SocketStatus status = attempt(); status != SocketStatus::TimedOut || deadline.HasPassed())
            return status;
        if (const SocketStatus status = WaitForActivity(deadline.Left(), stop); status != SocketStatus::Ok)
            return status;
    }
}

SocketStatus CMySocket::WaitForActivity(Milliseconds timeout, const CEvent* stop)
{
    const std::optional<size_t> signalled = stop ? ::WaitForAny({stop->Handle(), m_activity.Handle()}, timeout)
                                                 : ::WaitForAny({m_activity.Handle()}, timeout);
    if (!signalled)
        return SocketStatus::TimedOut;
    if (stop && signalled == 0u)
        return SocketStatus::Stopped;
    TakeActivity();
    return SocketStatus::Ok;
}

void CMySocket::TakeActivity()
{
    // The wake has taken the signal, so the system's account is read without the event, which may already carry a
    // newer one. A socket that has bytes or its end counts as ready until a receive has looked.
    m_quiet = false;
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(m_socket.get(), nullptr, &events) != 0)
    {
        m_lastError = WSAGetLastError();
        if (!m_connectError)
            m_connectError = m_lastError;
        m_state = SocketStatus::Error;
        return;
    }
    if (!m_connectError && (events.lNetworkEvents & FD_CONNECT) != 0)
        m_connectError = events.iErrorCode[FD_CONNECT_BIT];
    m_signalled = m_signalled || (events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
    // The end is told once. When it comes together with the last bytes, the receive that takes those leaves no
    // signal behind, so the socket stays ready until a receive has found the end.
    m_ending = m_ending || (events.lNetworkEvents & FD_CLOSE) != 0;
}

bool CMySocket::IsReadyWithoutNetwork() const
{
    return m_state != SocketStatus::Ok || m_signalled || m_ending || m_tlsHoldsBytes || (m_unread && !Peek().empty());
}

CMySocket::SReadiness CMySocket::WaitForAny(std::span<CMySocket* const> sockets, const CEvent& wake,
                                            Milliseconds timeout)
{
    if (sockets.size() > kMaxWaitCount)
        Throw(E_INVALIDARG);

    // The wake comes last: a wait reports the lowest event that is set, so the sockets that woke are taken first, and
    // the pass over the events behind the one that woke ends with the wake, which tells it without a call of its own.
    std::array<HANDLE, kMaxWaitCount + 1> events{};
    std::array<size_t, kMaxWaitCount + 1> owners{};
    DWORD count = 0;
    for (size_t i = 0; i < sockets.size(); ++i)
    {
        if (!sockets[i])
            continue;
        owners[count] = i;
        events[count++] = sockets[i]->m_activity.Handle();
    }
    const DWORD wakeIndex = count;
    events[count++] = wake.Handle();
    uint32_t ready = 0;
    const auto take = [&](DWORD index) {
        CMySocket& socket = *sockets[owners[index]];
        socket.TakeActivity();
        if (socket.IsReadyWithoutNetwork())
            ready |= 1u << owners[index];
    };

    // A receive leaves a socket's event set while bytes are left or once more come, so the events, and the system's
    // account of each socket that woke, tell which sockets have something. A `select` would not add to that, and
    // under Wine it is a call to the Wine server made under a lock of the whole process, on which the data threads of
    // many connections queue on a busy machine.
    const CDeadline deadline(timeout);
    for (;;)
    {
        for (DWORD index = 0; index < wakeIndex; ++index)
            if (sockets[owners[index]]->IsReadyWithoutNetwork())
                ready |= 1u << owners[index];

        DWORD next = 0;
        if (ready == 0)
        {
            const DWORD result = WaitForMultipleObjects(count, events.data(), FALSE, ToWaitTime(deadline.Left()));
            if (result == WAIT_FAILED)
                Throw(E_HANDLE);
            if (result == WAIT_TIMEOUT)
                return {};
            next = result - WAIT_OBJECT_0;
            if (next == wakeIndex)
                return {.woken = true};
            take(next++);
        }
        // The sockets behind the one that woke, whose events a wait would report only after it, are taken now too,
        // so that a busy socket early in the table keeps none of the later ones waiting.
        bool woken = false;
        while (next < count)
        {
            const DWORD result = WaitForMultipleObjects(count - next, events.data() + next, FALSE, 0);
            if (result == WAIT_FAILED)
                Throw(E_HANDLE);
            if (result == WAIT_TIMEOUT)
                break;
            next += result - WAIT_OBJECT_0;
            if (next == wakeIndex)
            {
                woken = true;
                break;
            }
            take(next++);
        }
        if (ready != 0 || woken)
            return {ready, woken};
    }
}
