// Holds the recorder's port, and gives each connection a thread. Any thread may call it.
#pragma once

#include "rig/recorder/sim/Connection.h"

#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace rig::sim
{

class Server
{
public:
    using Handler = std::function<void(Connection&)>;

    /// Starts out down.
    Server(Endpoint local, TlsContext tls, Handler handler);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    int Port() const { return m_local.port; }

    void ComeUp();
    /// Returns when every connection's thread has ended.
    void GoDown(bool unreachable);

private:
    struct Worker
    {
        std::atomic<bool> done = false;
        std::jthread thread;
    };

    void StopServing();
    void Rebind();
    void AcceptConnections();
    void Serve(Socket socket);

    Endpoint m_local;
    const TlsContext m_tls;
    const Handler m_handler;
    std::atomic<bool> m_goingDown = false;

    std::mutex m_powerMutex; ///< Guards the three below; the accepting thread reads `m_socket` while it runs.
    Socket m_socket;
    std::vector<Socket> m_backlogFillers;
    std::thread m_acceptor;
};

} // namespace rig::sim
