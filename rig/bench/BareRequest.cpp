#include "rig/bench/BareRequest.h"

#include "rig/recorder/sim/Crypto.h"
#include "rig/recorder/sim/Socket.h"

#include <stdexcept>

namespace rig::bench
{
namespace
{
constexpr DWORD kReceiveTimeoutMs = 30'000;
constexpr std::string_view kHeaderEnd = "\r\n\r\n";

struct Target
{
    std::string user;
    std::string password;
    std::string host;
    sockaddr_in address{};
};

/// What stands between the first `before` and the next `after`, or the end.
std::string Between(const std::string& text, const std::string& before, char after)
{
    const size_t found = text.find(before);
    if (found == std::string::npos)
        throw std::runtime_error("the bare client misses " + before);
    const size_t start = found + before.size();
    return text.substr(start, text.find(after, start) - start);
}

Target ParseUrl(const std::string& url)
{
    Target target{Between(url, "http://", ':')};
    target.password = Between(url, "//" + target.user + ":", '@');
    target.host = Between(url, "@", ':');
    target.address.sin_family = AF_INET;
    target.address.sin_addr.s_addr = sim::ParseAddress(target.host);
    target.address.sin_port = htons(static_cast<u_short>(std::stoi(Between(url, "@" + target.host + ":", '/'))));
    return target;
}

std::string Authorization(const Target& target, const std::string& uri, const std::string& challenge)
{
    using sim::Md5LowerHex;
    const std::string realm = Between(challenge, "realm=\"", '"');
    const std::string nonce = Between(challenge, "nonce=\"", '"');
    const std::string clientNonce = sim::RandomText();
    const std::string response = Md5LowerHex(Md5LowerHex(target.user + ":" + realm + ":" + target.password) + ":" +
                                             nonce + ":00000001:" + clientNonce + ":auth:" + Md5LowerHex("GET:" + uri));
    return "Authorization: Digest username=\"" + target.user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
           "\", uri=\"" + uri + "\", qop=auth, nc=00000001, cnonce=\"" + clientNonce + "\", response=\"" + response +
           "\", opaque=\"" + Between(challenge, "opaque=\"", '"') + "\"\r\n";
}

[[noreturn]] void ThrowSocketError(const std::string& what)
{
    throw std::runtime_error("the bare client cannot " + what + ": error " + std::to_string(WSAGetLastError()));
}
} // namespace

BareRequest::BareRequest(const std::string& url, const std::string& path, std::optional<int> receiveBufferSize)
{
    const Target target = ParseUrl(url);
    const std::string start = "GET /" + path + " HTTP/1.1\r\nHost: " + target.host + "\r\n";
    Exchange(target.address, start + "\r\n", {});
    Exchange(target.address, start + Authorization(target, "/" + path, m_header) + "\r\n", receiveBufferSize);
    if (const std::string status = Between(m_header, " ", ' '); status != "200")
        throw std::runtime_error("the recorder answers " + status + " to " + path);
}

size_t BareRequest::Receive(std::span<char> buffer)
{
    if (m_buffered.empty())
        return ReceiveFromSocket(buffer);
    const size_t count = m_buffered.copy(buffer.data(), buffer.size());
    m_buffered.erase(0, count);
    return count;
}

std::string BareRequest::ReadBody()
{
    std::string body(std::stoul(Between(m_header, "Content-Length:", '\r')), '\0');
    for (std::span<char> rest = body; !rest.empty();)
    {
        const size_t count = Receive(rest);
        if (count == 0)
            throw std::runtime_error("the recorder's reply is cut short");
        rest = rest.subspan(count);
    }
    return body;
}

void BareRequest::Exchange(const sockaddr_in& address, const std::string& request, std::optional<int> receiveBufferSize)
{
    m_socket = std::make_unique<OwnedSocket>();
    if (receiveBufferSize &&
        setsockopt(Handle(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&*receiveBufferSize),
                   sizeof *receiveBufferSize) != 0)
        ThrowSocketError("set the receive buffer");
    setsockopt(Handle(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kReceiveTimeoutMs),
               sizeof kReceiveTimeoutMs);
    if (connect(Handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ThrowSocketError("connect");
    if (send(Handle(), request.data(), static_cast<int>(request.size()), 0) != std::ssize(request))
        ThrowSocketError("send");

    std::string received;
    while (received.find(kHeaderEnd) == std::string::npos)
    {
        char block[4096];
        const size_t count = ReceiveFromSocket(block);
        if (count == 0)
            throw std::runtime_error("the recorder closed the connection without a reply");
        received.append(block, count);
    }
    const size_t headerSize = received.find(kHeaderEnd) + kHeaderEnd.size();
    m_header = received.substr(0, headerSize);
    m_buffered = received.substr(headerSize);
}

size_t BareRequest::ReceiveFromSocket(std::span<char> buffer) const
{
    const int count = recv(Handle(), buffer.data(), static_cast<int>(buffer.size()), 0);
    if (count < 0)
        ThrowSocketError("receive");
    return count;
}
} // namespace rig::bench
