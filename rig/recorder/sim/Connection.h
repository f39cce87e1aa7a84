// One accepted connection, plain or TLS. Only its own thread uses it.
#pragma once

#include "rig/recorder/sim/Crypto.h"
#include "rig/recorder/sim/Socket.h"

#include <atomic>
#include <exception>

struct ssl_st;

namespace rig::sim
{

/// Ends the work on a connection, from any depth: the client has gone, or the recorder hangs up.
struct ConnectionEnded : std::exception
{
};

class Connection
{
public:
    /// Once `goingDown` is set, every operation resets the connection.
    Connection(Socket socket, const TlsContext& tls, const std::atomic<bool>& goingDown);

    /// Waits for at least one byte, and appends what has come.
    void Receive(std::string& buffer);
    void Send(std::string_view bytes);
    /// Waits up to `timeout`, and throws if the client has gone. What it sends meanwhile is dropped.
    void WatchForEnd(std::chrono::milliseconds timeout = {});

    [[noreturn]] void Close();
    [[noreturn]] void Reset();
    /// Says nothing more until the client gives up.
    [[noreturn]] void Stall();

private:
    std::size_t TryReceive(std::span<char> buffer);
    std::size_t TrySend(std::string_view bytes);
    std::optional<std::size_t> TlsOutcome(int result) const;
    std::size_t Checked(std::optional<std::size_t> count);

    Socket m_socket;
    std::unique_ptr<ssl_st, void (*)(ssl_st*)> m_tls;
    const std::atomic<bool>& m_goingDown;
};

} // namespace rig::sim
