/*
 * Runs TLS over a socket that is already connected and non-blocking. Each OpenSSL call is a single
 * attempt whose result `StatusOfTlsResult` translates; `TimedOut` there means "not yet" and makes
 * `Retry` wait for the network and call again. OpenSSL can hold bytes that the socket's event no
 * longer announces, so `m_tlsHoldsBytes` records when another read is worthwhile without a wait.
 */
#include "device/transport/Socket.h"

#include "runtime/Log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace
{
using ContextPtr = CUnique<SClosedBy<SSL_CTX*, &SSL_CTX_free>>;

/// Recorders sign their own certificates, so there is nothing to verify those against.
ContextPtr MakeContext(size_t readSize)
{
    ContextPtr context(SSL_CTX_new(TLS_client_method()));
    if (!context)
        return context;

    // Old recorders speak only TLS 1.0, with short keys and without secure renegotiation.
    SSL_CTX_set_security_level(context.get(), 0);
    SSL_CTX_set_min_proto_version(context.get(), TLS1_VERSION);
    // The second option makes a connection that ends without a TLS closing message count as an
    // ordinary end.
    SSL_CTX_set_options(context.get(), SSL_OP_LEGACY_SERVER_CONNECT | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // A write may finish after part of the data, and a repeated one may pass the same bytes from
    // another address.
    SSL_CTX_set_mode(context.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    // Otherwise every record would cost two receives.
    SSL_CTX_set_read_ahead(context.get(), 1);
    SSL_CTX_set_default_read_buffer_len(context.get(), readSize);
    return context;
}
} // namespace

void CMySocket::STlsTraits::Close(ssl_st* tls) noexcept
{
    SSL_free(tls);
}

SocketStatus CMySocket::Handshake(Milliseconds timeout, const CEvent* stop)
{
    LOG(LOG_DEBUG, "support ssl");
    // Freed when this method returns; the `SSL` object holds its own reference.
    const ContextPtr context = MakeContext(kReadSize);
    if (!context)
    {
        LOG(LOG_ERROR, "SSL_CTX_new failed.");
        return SocketStatus::Error;
    }
    m_tls.reset(SSL_new(context.get()));
    if (!m_tls || SSL_set_fd(m_tls.get(), static_cast<int>(m_socket.get())) != 1)
    {
        LOG(LOG_ERROR, "SSL_new failed.");
        return SocketStatus::Error;
    }

    int result = 0;
    const auto step = [&] {
        // `SSL_get_error` also looks at the thread's error queue, where an old entry would make a
        // mere "not yet" look like a failure.
        ERR_clear_error();
        result = SSL_connect(m_tls.get());
        return StatusOfTlsResult(result);
    };
    const SocketStatus status = Retry(step, CDeadline(timeout), stop);
    // Reading ahead may have fetched data behind the handshake, for which the socket gives no
    // further signal.
    m_tlsHoldsBytes = SSL_has_pending(m_tls.get()) != 0;
    if (status == SocketStatus::Ok || status == SocketStatus::Stopped)
        return status;
    LOG(LOG_ERROR, "SSL_connect failed. error is %d", result);
    // A handshake that runs out of time ends here too, as `Error`.
    return SocketStatus::Error;
}

SocketStatus CMySocket::SendSomeTls(std::string_view& data)
{
    ERR_clear_error();
    size_t sent = 0;
    const SocketStatus status = StatusOfTlsResult(SSL_write_ex(m_tls.get(), data.data(), data.size(), &sent));
    // `sent` stays 0 when the write fails, so the retry offers the same bytes, as OpenSSL demands.
    data.remove_prefix(sent);
    return status;
}

SocketStatus CMySocket::ReceiveTls()
{
    // A read yields one record at most.
    ERR_clear_error();
    std::span<uint8_t> room = m_buffer.Prepare(kReadSize);
    SocketStatus status = SocketStatus::Ok;
    // Reads record after record until the room is full or nothing more is ready. The status of the
    // last read is returned even if earlier ones brought bytes; `ReceiveNow` sees those by the
    // grown buffer.
    while (status == SocketStatus::Ok && !room.empty())
    {
        size_t received = 0;
        status = StatusOfTlsResult(SSL_read_ex(m_tls.get(), room.data(), room.size(), &received));
        m_buffer.Commit(received);
        room = room.subspan(received);
    }
    // The loop ends with `Ok` only when the room ran out, so OpenSSL may hold more.
    m_tlsHoldsBytes = status == SocketStatus::Ok;
    m_lastReceiveFilled = m_tlsHoldsBytes;
    return status;
}

SocketStatus CMySocket::StatusOfTlsResult(int result)
{
    if (result == 1)
        return SocketStatus::Ok;

    // Read first, before another call can overwrite it.
    const int systemError = WSAGetLastError();
    switch (SSL_get_error(m_tls.get(), result))
    {
    case SSL_ERROR_WANT_READ:
    case SSL_ERROR_WANT_WRITE: return SocketStatus::TimedOut;
    case SSL_ERROR_ZERO_RETURN: return StatusOfEnd();
    default: m_lastError = systemError; return SocketStatus::Error;
    }
}
