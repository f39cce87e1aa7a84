// The little of Winsock and of POSIX sockets that the recorder needs, behind one face.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rig::sim
{

/// The recorder's threads wait in slices of this length, and look between two whether to stop.
inline constexpr std::chrono::milliseconds kWaitSlice{20};

struct Endpoint
{
    std::string address;
    int port = 0;
};

struct Datagram
{
    std::string bytes;
    Endpoint sender;
};

inline std::string_view AsText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The four bytes of a dotted address, as they lie on the wire.
std::uint32_t ParseAddress(const std::string& address);

/// An IPv4 socket that never blocks. A failure to set one up throws.
class Socket // NOLINT(cppcoreguidelines-special-member-functions): its one assignment, by value, also moves
{
public:
    enum class Ready
    {
        ToRead,
        ToWrite,
    };

    Socket() = default;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket other) noexcept;
    ~Socket();

    /// A stream socket that holds the port, and refuses connections until it listens.
    static Socket Tcp(const Endpoint& local);
    /// A datagram socket that shares its port with others and may broadcast.
    static Socket Udp(int port);

    std::intptr_t Handle() const { return m_handle; }
    int Port() const;
    bool Wait(Ready ready, std::chrono::milliseconds timeout) const;

    void Listen(int backlog) const;
    std::optional<Socket> Accept() const;
    void StartConnecting(const Endpoint& remote) const;
    /// Makes closing send a reset in place of an orderly end.
    void ResetOnClose() const;

    /// Both give the count of bytes, 0 when they would have to wait, and nothing once the connection is gone.
    std::optional<std::size_t> Receive(std::span<char> buffer) const;
    std::optional<std::size_t> Send(std::string_view bytes) const;

    void JoinGroup(const std::string& group) const;
    std::optional<Datagram> ReceiveDatagram() const;
    void SendDatagram(std::string_view bytes, const Endpoint& to) const;

private:
    explicit Socket(std::intptr_t handle);
    static Socket Bound(int type, const Endpoint& local);

    std::intptr_t m_handle = -1;
};

} // namespace rig::sim
