/*
 * Opens a non-blocking TCP connection, with TLS on request, and sends and receives under deadlines
 * and a stop event. Each single attempt returns `TimedOut` when the system would block; `Retry`
 * then waits for the socket's event and tries again. `Open` comes first and sets `m_state` to `Ok`
 * once all its steps have succeeded; later an end or error found by a receive is kept there.
 * Received bytes collect in `m_buffer` until the reader consumes them.
 */
#include "device/transport/Socket.h"

#include "device/transport/NameLookup.h"
#include "runtime/Log.h"

#include <algorithm>
#include <utility>

Milliseconds CDeadline::Left() const
{
    if (m_timeout == kForever)
        return kForever;
    // Rounded down, so a wait does not end early: after 99.7 of 100 ms there is still 1 ms left.
    const auto waited = std::chrono::floor<Milliseconds>(std::chrono::steady_clock::now() - m_start);
    return std::max(m_timeout - waited, Milliseconds(0));
}

SocketStatus CMySocket::Open(const CURL& url, const SOptions& options, const CEvent* stop)
{
    const std::optional<in_addr> address = LookUpHost(url.host, stop);
    // Comes before the check of the address, since a stopped lookup gives no address either.
    if (stop && stop->IsSet())
        return SocketStatus::Stopped;
    if (!address)
    {
        // Most often a mistyped name, so it is said; the URL's credentials are no part of it.
        LOG(LOG_ERROR, "Looking up host='%s' failed!", url.host.c_str());
        return SocketStatus::Error;
    }
    // An open socket is not replaced; its connection stays as it is.
    if (m_socket)
        return SocketStatus::Error;
    m_largestReadSize = options.largeBlocks ? kLargestLargeReadSize : kLargestReadSize;

    m_socket.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!m_socket)
        return StatusOfLastError();
    // Set before connecting, because TCP agrees on its window scaling while it connects.
    if (const std::optional<int>& size = options.receiveBufferSize;
        size &&
        setsockopt(m_socket.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&*size), sizeof *size) != 0)
        return StatusOfLastError();

    // This also makes the socket non-blocking.
    if (WSAEventSelect(m_socket.get(), m_activity.Handle(), FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0)
        return StatusOfLastError();

    // The events are selected by now, so the outcome of the connect is signalled. The handshake
    // gets the full timeout again, so both together may take twice as long.
    SocketStatus status = Connect(*address, url.port, options.connectTimeout, stop);
    if (status == SocketStatus::Ok && url.https)
        status = Handshake(options.connectTimeout, stop);
    if (status == SocketStatus::Ok)
        m_state = status;
    return status;
}

SocketStatus CMySocket::Connect(in_addr address, int port, Milliseconds timeout, const CEvent* stop)
{
    const sockaddr_in peer{.sin_family = AF_INET, .sin_port = htons(static_cast<u_short>(port)), .sin_addr = address};
    if (connect(m_socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return SocketStatus::Ok;
    // `TimedOut` here means that the connect is under way.
    if (StatusOfLastError() == SocketStatus::Error)
        return SocketStatus::Error;

    // Makes no system call: `TakeActivity` fills in `m_connectError` when the event fires, with 0
    // for success.
    const auto outcome = [&] {
        if (!m_connectError)
            return SocketStatus::TimedOut;
        m_lastError = *m_connectError;
        if (m_lastError == 0)
            return SocketStatus::Ok;
        return SocketStatus::Error;
    };
    const SocketStatus status = Retry(outcome, CDeadline(timeout), stop);

    // The system may run out of patience before the caller does.
    return m_lastError == WSAETIMEDOUT ? SocketStatus::TimedOut : status;
}

SocketStatus CMySocket::Send(std::string_view data, Milliseconds timeout, const CEvent* stop)
{
    // One deadline covers all the data, however many attempts it takes.
    const CDeadline deadline(timeout);
    SocketStatus status = m_state;
    // Each attempt cuts what it has sent from the front of `data`, so the loop goes on with the
    // rest.
    while (status == SocketStatus::Ok && !data.empty())
        status = Retry([&] { return m_tls ? SendSomeTls(data) : SendSome(data); }, deadline, stop);
    return status;
}

SocketStatus CMySocket::SendSome(std::string_view& data)
{
    // The limit also keeps the size within an `int`.
    const int sent = send(m_socket.get(), data.data(), static_cast<int>(std::min(data.size(), kReadSize)), 0);
    if (sent < 0)
        return StatusOfLastError();
    data.remove_prefix(sent);
    return SocketStatus::Ok;
}

SocketStatus CMySocket::Receive(Milliseconds timeout, const CEvent* stop)
{
    const CDeadline deadline(timeout);
    SocketStatus status = SocketStatus::Ok;
    // The wait notices a set `stop` before any bytes, and on a quiet socket it saves a receive that would find nothing.
    if (IsQuiet())
        status = WaitForActivity(deadline.Left(), stop);
    else if (stop && stop->IsSet())
        status = SocketStatus::Stopped;
    if (status == SocketStatus::Ok)
        status = Retry([this] { return ReceiveNow(); }, deadline, stop);
    // A would-block leaves `m_lastError` untouched, so the timeout is entered here for those who
    // log it.
    if (status == SocketStatus::TimedOut)
        m_lastError = WSAETIMEDOUT;
    return status;
}

SocketStatus CMySocket::ReceiveNow()
{
    m_lastReceiveFilled = false;
    // Bytes marked as unread are reported once without asking the network; the mark is cleared
    // either way.
    if (std::exchange(m_unread, false) && !Peek().empty())
        return SocketStatus::Ok;
    // An end or error is final: each later call returns it without another receive.
    if (m_state != SocketStatus::Ok)
        return m_state;

    const size_t before = Peek().size();
    m_signalled = false;
    const SocketStatus status = m_tls ? ReceiveTls() : ReceivePlain();
    // A would-block is no lasting state. An end is stored even when this call reports `Ok` for
    // bytes that came with it, and the next call returns it.
    if (status != SocketStatus::TimedOut)
        m_state = status;
    else
        m_ending = false; // the system spoke too soon; its next signal is waited for

    // Bytes that came together with the end are reported first.
    return Peek().size() > before ? SocketStatus::Ok : status;
}

size_t CMySocket::NextReadSize(size_t size, size_t received) const
{
    // Full reads double the size and those under a quarter halve it. At four times `kReadSize`, a
    // receive of less than `kReadSize` bytes leads to twice `kReadSize`. The wide gap between the
    // two conditions keeps the size from swinging with each receive.
    if (received == size)
        return size < kReadSize ? kReadSize : std::min(2 * size, m_largestReadSize);
    if (size > kReadSize && received < size / 4)
        return size / 2;
    return size;
}

SocketStatus CMySocket::ReceivePlain()
{
    const std::span<uint8_t> room = m_buffer.Prepare(m_readSize);
    const int received = recv(m_socket.get(), reinterpret_cast<char*>(room.data()), static_cast<int>(room.size()), 0);
    // A quiet socket makes the next `Receive` wait for the event first. The error is read before
    // other calls can change it.
    m_quiet = received < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
    if (received < 0)
        return StatusOfLastError();
    m_buffer.Commit(received);
    m_lastReceiveFilled = static_cast<size_t>(received) == room.size();
    m_readSize = NextReadSize(m_readSize, static_cast<size_t>(received));
    // Zero bytes mean that the peer has ended its side.
    return received > 0 ? SocketStatus::Ok : StatusOfEnd();
}

std::span<uint8_t> CMySocket::Rewritable(std::span<const uint8_t> part)
{
    const std::span<uint8_t> held = m_buffer.Bytes();
    // Compared as integers, as ordering pointers into unrelated blocks has no defined result.
    const auto at = reinterpret_cast<uintptr_t>(part.data());
    const auto begin = reinterpret_cast<uintptr_t>(held.data());
    if (part.empty())
        return {};
    // Written with differences so that no sum can overflow. With 100 bytes held, a part of 30 at
    // offset 70 fits, while one at offset 80 exceeds the 20 that remain and throws.
    if (at < begin || at - begin > held.size() || part.size() > held.size() - (at - begin))
        Throw(E_INVALIDARG);
    return held.subspan(at - begin, part.size());
}

SocketStatus CMySocket::StatusOfEnd()
{
    // Wine reads a reset as an ordinary end unless a receive was blocked when it came, yet a poll still tells it.
    WSAPOLLFD state{.fd = m_socket.get(), .events = POLLRDNORM, .revents = 0};
    // The zero timeout makes this a look, not a wait.
    if (WSAPoll(&state, 1, 0) == 1 && (state.revents & POLLERR) != 0)
    {
        m_lastError = WSAECONNRESET;
        return SocketStatus::Error;
    }
    return SocketStatus::Closed;
}

SocketStatus CMySocket::StatusOfLastError()
{
    const int error = WSAGetLastError();
    // "Would block" becomes `TimedOut`, the status on which `Retry` waits and tries again.
    if (error == WSAEWOULDBLOCK)
        return SocketStatus::TimedOut;
    m_lastError = error;
    return SocketStatus::Error;
}
