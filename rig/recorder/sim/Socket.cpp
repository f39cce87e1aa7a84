#include "rig/recorder/sim/Socket.h"

#include <stdexcept>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace rig::sim
{
namespace
{

#ifdef _WIN32
using NativeSocket = SOCKET;
constexpr int kWouldBlock = WSAEWOULDBLOCK;
const auto Close = closesocket;
const auto Control = ioctlsocket;
const auto Poll = WSAPoll;

int LastError()
{
    return WSAGetLastError();
}

bool StartNetworking()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
#else
using NativeSocket = int;
constexpr int kWouldBlock = EWOULDBLOCK;
const auto Close = close;
const auto Control = ioctl;
const auto Poll = poll;

int LastError()
{
    return errno;
}

bool StartNetworking()
{
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}
#endif

NativeSocket Native(std::intptr_t handle)
{
    return static_cast<NativeSocket>(handle);
}

void Check(bool succeeded, const std::string& what)
{
    if (!succeeded)
        throw std::runtime_error("The recorder cannot " + what + ": error " + std::to_string(LastError()) + ".");
}

template <class Value>
bool SetOption(std::intptr_t handle, int level, int name, const Value& value)
{
    return setsockopt(Native(handle), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

/// A socket address in the form that the system's calls take and fill.
struct Address
{
    sockaddr_in value{};
    socklen_t size = sizeof value;

    Address() = default;
    explicit Address(const Endpoint& endpoint)
    {
        value.sin_family = AF_INET;
        value.sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
        value.sin_addr.s_addr = ParseAddress(endpoint.address);
    }

    sockaddr* Generic() { return reinterpret_cast<sockaddr*>(&value); }

    Endpoint ToEndpoint() const
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &value.sin_addr, text, sizeof text);
        return {text, ntohs(value.sin_port)};
    }
};

std::optional<std::size_t> Transferred(std::ptrdiff_t result)
{
    if (result > 0)
        return result;
    if (result < 0 && LastError() == kWouldBlock)
        return 0;
    return std::nullopt;
}

} // namespace

std::uint32_t ParseAddress(const std::string& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        throw std::invalid_argument(address + " is no IPv4 address.");
    return parsed.s_addr;
}

Socket::Socket(std::intptr_t handle) : m_handle(handle)
{
    u_long on = 1;
    Control(Native(m_handle), FIONBIO, &on);
#ifdef _WIN32
    // A child process that inherited the socket would keep it open.
    SetHandleInformation(reinterpret_cast<HANDLE>(m_handle), HANDLE_FLAG_INHERIT, 0);
#endif
}

Socket::Socket(Socket&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

Socket& Socket::operator=(Socket other) noexcept
{
    std::swap(m_handle, other.m_handle);
    return *this;
}

Socket::~Socket()
{
    if (m_handle != -1)
        Close(Native(m_handle));
}

Socket Socket::Bound(int type, const Endpoint& local)
{
    static const bool started = StartNetworking();
    Check(started, "use the network");
    Socket result(static_cast<std::intptr_t>(socket(AF_INET, type, 0)));
    Check(SetOption(result.m_handle, SOL_SOCKET, SO_REUSEADDR, 1), "open a socket");
    Address address(local);
    Check(bind(Native(result.m_handle), address.Generic(), address.size) == 0,
          "bind to " + local.address + ":" + std::to_string(local.port));
    return result;
}

Socket Socket::Tcp(const Endpoint& local)
{
    return Bound(SOCK_STREAM, local);
}

Socket Socket::Udp(int port)
{
    Socket result = Bound(SOCK_DGRAM, {"0.0.0.0", port});
    Check(SetOption(result.m_handle, SOL_SOCKET, SO_BROADCAST, 1), "broadcast");
    return result;
}

int Socket::Port() const
{
    Address address;
    Check(getsockname(Native(m_handle), address.Generic(), &address.size) == 0, "learn its port");
    return address.ToEndpoint().port;
}

bool Socket::Wait(Ready ready, std::chrono::milliseconds timeout) const
{
    pollfd entry{Native(m_handle), static_cast<short>(ready == Ready::ToRead ? POLLIN : POLLOUT), 0};
    return Poll(&entry, 1, static_cast<int>(timeout.count())) > 0;
}

void Socket::Listen(int backlog) const
{
    Check(listen(Native(m_handle), backlog) == 0, "listen");
}

std::optional<Socket> Socket::Accept() const
{
    const auto handle = static_cast<std::intptr_t>(accept(Native(m_handle), nullptr, nullptr));
    if (handle == -1)
        return std::nullopt;
    SetOption(handle, IPPROTO_TCP, TCP_NODELAY, 1);
    return Socket(handle);
}

void Socket::StartConnecting(const Endpoint& remote) const
{
    Address address(remote);
    // A connection under way is waited for with the socket.
    (void)connect(Native(m_handle), address.Generic(), address.size);
}

void Socket::ResetOnClose() const
{
    SetOption(m_handle, SOL_SOCKET, SO_LINGER, linger{1, 0});
}

std::optional<std::size_t> Socket::Receive(std::span<char> buffer) const
{
    return Transferred(recv(Native(m_handle), buffer.data(), static_cast<int>(buffer.size()), 0));
}

std::optional<std::size_t> Socket::Send(std::string_view bytes) const
{
    return Transferred(send(Native(m_handle), bytes.data(), static_cast<int>(bytes.size()), 0));
}

void Socket::JoinGroup(const std::string& group) const
{
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = ParseAddress(group);
    Check(SetOption(m_handle, IPPROTO_IP, IP_ADD_MEMBERSHIP, membership), "join " + group);
}

std::optional<Datagram> Socket::ReceiveDatagram() const
{
    std::string bytes(65536, '\0');
    Address sender;
    const auto count =
        recvfrom(Native(m_handle), bytes.data(), static_cast<int>(bytes.size()), 0, sender.Generic(), &sender.size);
    if (count < 0)
        return std::nullopt;
    return Datagram{bytes.substr(0, count), sender.ToEndpoint()};
}

void Socket::SendDatagram(std::string_view bytes, const Endpoint& to) const
{
    Address address(to);
    sendto(Native(m_handle), bytes.data(), static_cast<int>(bytes.size()), 0, address.Generic(), address.size);
}

} // namespace rig::sim
