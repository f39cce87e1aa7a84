/*
 * Moves bytes over a plain or TLS connection in single attempts that may achieve nothing yet. An
 * attempt yields a count, with zero for "try later", and Checked turns an ended connection into an
 * exception. Receive and Send repeat attempts with short waits between them, so a shutdown is
 * noticed within about one slice.
 */
#include "rig/recorder/sim/Connection.h"

#include <openssl/ssl.h>

namespace rig::sim
{

Connection::Connection(Socket socket, const TlsContext& tls, const std::atomic<bool>& goingDown)
    : m_socket(std::move(socket)), m_tls(tls ? SSL_new(tls.get()) : nullptr, SSL_free), m_goingDown(goingDown)
{
    if (!m_tls)
        return;
    // The first read makes the handshake.
    SSL_set_fd(m_tls.get(), static_cast<int>(m_socket.Handle()));
    // SSL_read needs to know the role before it can make the handshake.
    SSL_set_accept_state(m_tls.get());
}

void Connection::Receive(std::string& buffer)
{
    std::array<char, 4096> block{};
    std::size_t count = 0;
    // Reads before it waits, since TLS may hold decrypted bytes that the socket no longer shows.
    while ((count = TryReceive(block)) == 0)
        m_socket.Wait(Socket::Ready::ToRead, kWaitSlice);
    buffer.append(block.data(), count);
}

void Connection::Send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        // After a zero the same bytes are offered again, as SSL_write demands of a retry.
        bytes.remove_prefix(TrySend(bytes));
        if (!bytes.empty())
            m_socket.Wait(Socket::Ready::ToWrite, kWaitSlice);
    }
}

void Connection::WatchForEnd(std::chrono::milliseconds timeout)
{
    std::array<char, 256> dropped{};
    // During a shutdown the read is made for its check, which resets the connection.
    if (m_socket.Wait(Socket::Ready::ToRead, timeout) || m_goingDown)
        TryReceive(dropped);
}

void Connection::Close()
{
    if (m_tls)
        SSL_shutdown(m_tls.get());
    throw ConnectionEnded();
}

void Connection::Reset()
{
    m_socket.ResetOnClose();
    throw ConnectionEnded();
}

void Connection::Stall()
{
    for (;;)
        WatchForEnd(kWaitSlice);
}

std::size_t Connection::TryReceive(std::span<char> buffer)
{
    if (!m_tls)
        return Checked(m_socket.Receive(buffer));
    return Checked(TlsOutcome(SSL_read(m_tls.get(), buffer.data(), static_cast<int>(buffer.size()))));
}

std::size_t Connection::TrySend(std::string_view bytes)
{
    if (!m_tls)
        return Checked(m_socket.Send(bytes));
    return Checked(TlsOutcome(SSL_write(m_tls.get(), bytes.data(), static_cast<int>(bytes.size()))));
}

std::optional<std::size_t> Connection::TlsOutcome(int result) const
{
    if (result > 0)
        return result;
    const int error = SSL_get_error(m_tls.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return 0;
    return std::nullopt;
}

std::size_t Connection::Checked(std::optional<std::size_t> count)
{
    if (m_goingDown)
        Reset();
    if (!count)
        throw ConnectionEnded();
    return *count;
}

} // namespace rig::sim
