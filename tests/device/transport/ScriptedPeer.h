/// The far end of a loopback connection, which the test's thread plays by hand.
#pragma once

#include "device/transport/Socket.h"

#include <gtest/gtest.h>

class ScriptedPeer
{
public:
    ScriptedPeer()
    {
        sockaddr_in address{.sin_family = AF_INET};
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        EXPECT_EQ(bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(m_listener.get(), 1), 0);
        getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    CURL Url() const { return CURL::Parse("127.0.0.1:" + std::to_string(m_port)); }

    void Accept() { m_connection.reset(accept(m_listener.get(), nullptr, nullptr)); }

    /// False once the other end has gone.
    bool Send(std::string_view bytes) const
    {
        return send(m_connection.get(), bytes.data(), int(bytes.size()), 0) >= 0;
    }

    /// Empty once the other end has gone.
    std::string Receive() const
    {
        std::string bytes(65536, 0);
        bytes.resize(std::max(recv(m_connection.get(), bytes.data(), int(bytes.size()), 0), 0));
        return bytes;
    }

    /// Ends the connection with a reset, as a recorder that crashes or reboots does.
    void Reset()
    {
        const linger abort{1, 0};
        setsockopt(m_connection.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        Close();
    }

    void Close() { m_connection.reset(); }

private:
    UniqueSocket m_listener{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    UniqueSocket m_connection;
    int m_port = 0;
};
