/// The yardstick: a GET with digest authentication on a bare blocking socket, which shares no code with the plug-in.
/// One thread at a time uses it, and a failure is thrown.
#pragma once

#include "com/Com.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace rig::bench
{
class BareRequest
{
public:
    /// Returns once the reply's header has said 200. `url` is "http://user:password@address:port" as the simulated
    /// recorder prints it, and `path` has no leading "/". Like the plug-in, it takes the challenge on a connection of
    /// its own. The recorder opens media streams without a session.
    BareRequest(const std::string& url, const std::string& path, std::optional<int> receiveBufferSize = {});

    /// For `select`. Ask it only while `HasBuffered` is false.
    SOCKET Handle() const { return m_socket->handle; }

    /// The reply's header, with the empty line that ends it.
    const std::string& Header() const { return m_header; }

    /// Whether bytes that came with the header are still to be received.
    bool HasBuffered() const { return !m_buffered.empty(); }

    /// The next bytes of the body, waiting for them; 0 at its end.
    size_t Receive(std::span<char> buffer);

    /// The whole of a body that has a length.
    std::string ReadBody();

private:
    struct OwnedSocket
    {
        OwnedSocket() = default;
        ~OwnedSocket() { closesocket(handle); }
        OwnedSocket(const OwnedSocket&) = delete;
        OwnedSocket& operator=(const OwnedSocket&) = delete;

        const SOCKET handle = socket(AF_INET, SOCK_STREAM, 0);
    };

    void Exchange(const sockaddr_in& address, const std::string& request, std::optional<int> receiveBufferSize);
    size_t ReceiveFromSocket(std::span<char> buffer) const;

    std::unique_ptr<OwnedSocket> m_socket;
    std::string m_header;
    std::string m_buffered;
};
} // namespace rig::bench
