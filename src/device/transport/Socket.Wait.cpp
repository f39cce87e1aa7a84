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
    // The wake has taken the signal. Once connected, a receive finds out what happened as cheaply as the system's
    // account of it would.
    m_quiet = false;
    if (m_connectError)
        return;
    WSANETWORKEVENTS events{};
    if (WSAEnumNetworkEvents(m_socket.get(), m_activity.Handle(), &events) != 0)
    {
        m_connectError = m_lastError = WSAGetLastError();
        m_state = SocketStatus::Error;
    }
    else if (events.lNetworkEvents & FD_CONNECT)
    {
        m_connectError = events.iErrorCode[FD_CONNECT_BIT];
        // Nothing was received yet, so the first bytes will be announced.
        m_quiet = (events.lNetworkEvents & FD_READ) == 0;
    }
}

bool CMySocket::IsReadyWithoutNetwork() const
{
    return m_state != SocketStatus::Ok || m_tlsHoldsBytes || (m_unread && !Peek().empty());
}

uint32_t CMySocket::Poll(std::span<CMySocket* const> sockets)
{
    fd_set readable{};
    for (const CMySocket* socket : sockets)
        if (socket && !socket->IsReadyWithoutNetwork())
            readable.fd_array[readable.fd_count++] = socket->m_socket.get();

    // After a failure all count as ready, so that the receives find the socket that is at fault.
    timeval now{};
    const bool failed = readable.fd_count > 0 && select(0, &readable, nullptr, nullptr, &now) < 0;

    uint32_t ready = 0;
    for (size_t i = 0; i < sockets.size(); ++i)
        if (sockets[i] &&
            (failed || sockets[i]->IsReadyWithoutNetwork() || FD_ISSET(sockets[i]->m_socket.get(), &readable)))
            ready |= 1u << i;
    return ready;
}

CMySocket::SReadiness CMySocket::WaitForAny(std::span<CMySocket* const> sockets, const CEvent& wake,
                                            Milliseconds timeout)
{
    if (sockets.size() > kMaxWaitCount)
        Throw(E_INVALIDARG);

    std::array<HANDLE, kMaxWaitCount + 1> events{wake.Handle()};
    std::array<CMySocket*, kMaxWaitCount + 1> owners{};
    DWORD count = 1;
    for (CMySocket* socket : sockets)
    {
        if (!socket)
            continue;
        owners[count] = socket;
        events[count++] = socket->m_activity.Handle();
    }

    // One `select` tells about all sockets but cannot be woken, so their events serve only to sleep on.
    const CDeadline deadline(timeout);
    for (;;)
    {
        if (const uint32_t ready = Poll(sockets))
            return {ready, wake.IsSet()};

        const DWORD result = WaitForMultipleObjects(count, events.data(), FALSE, ToWaitTime(deadline.Left()));
        if (result == WAIT_FAILED)
            Throw(E_HANDLE);
        if (result == WAIT_TIMEOUT)
            return {};
        if (result == WAIT_OBJECT_0)
            return {.woken = true};
        owners[result - WAIT_OBJECT_0]->TakeActivity();
    }
}
