#include "rig/recorder/sim/Server.h"

#include <cstdio>

#include <openssl/crypto.h>

namespace rig::sim
{

Server::Server(Endpoint local, TlsContext tls, Handler handler)
    : m_local(std::move(local)), m_tls(std::move(tls)), m_handler(std::move(handler)), m_socket(Socket::Tcp(m_local))
{
    m_local.port = m_socket.Port();
}

Server::~Server()
{
    StopServing();
}

void Server::ComeUp()
{
    const std::scoped_lock lock(m_powerMutex);
    if (m_acceptor.joinable())
        return;
    if (!m_backlogFillers.empty())
        Rebind();
    m_socket.Listen(1024);
    m_goingDown = false;
    m_acceptor = std::thread(&Server::AcceptConnections, this);
}

void Server::GoDown(bool unreachable)
{
    const std::scoped_lock lock(m_powerMutex);
    StopServing();
    Rebind();
    if (!unreachable)
        return;
    // The system ignores attempts to connect to a listener whose backlog is full.
    m_socket.Listen(0);
    for (int i = 0; i < 3; ++i)
        m_backlogFillers.emplace_back(Socket::Tcp({m_local.address, 0})).StartConnecting(m_local);
    m_socket.Wait(Socket::Ready::ToRead, std::chrono::seconds(5));
}

void Server::StopServing()
{
    m_goingDown = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
}

/// A socket cannot stop listening, so a new one takes over the port and keeps it from other processes.
void Server::Rebind()
{
    m_backlogFillers.clear();
    m_socket = {};
    m_socket = Socket::Tcp(m_local);
}

void Server::AcceptConnections()
{
    std::list<Worker> workers;
    while (!m_goingDown)
    {
        workers.remove_if([](const Worker& worker) { return worker.done.load(); });
        if (!m_socket.Wait(Socket::Ready::ToRead, kWaitSlice))
            continue;
        if (std::optional<Socket> socket = m_socket.Accept())
        {
            Worker& worker = workers.emplace_back();
            worker.thread = std::jthread([this, &done = worker.done, accepted = std::move(*socket)]() mutable {
                Serve(std::move(accepted));
                done = true;
            });
        }
    }
}

void Server::Serve(Socket socket)
{
    try
    {
        Connection connection(std::move(socket), m_tls, m_goingDown);
        m_handler(connection);
    }
    catch (const ConnectionEnded&)
    {
        // The way in which every connection ends.
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "recorder: %s\n", error.what());
    }
    // A static OpenSSL on Windows does not learn by itself that a thread ends.
    OPENSSL_thread_stop();
}

} // namespace rig::sim
