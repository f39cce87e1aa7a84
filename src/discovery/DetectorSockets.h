/// The UDP sockets of one discovery mode. They belong to the detector's thread.
#pragma once

#include "runtime/Sync.h"

#include <string>
#include <string_view>

enum class ProbeMode
{
    Multicast,
    Broadcast
};

class CProbeSockets
{
public:
    /// A step that fails is logged and thrown.
    explicit CProbeSockets(ProbeMode mode);

    void SendDetectorRequest();

    /// The next datagram, whole, and valid until the next call. None when the reply window is over: the time ran
    /// out, `stop` is set or the socket failed.
    std::optional<std::string_view> Receive(Milliseconds timeout, const CEvent& stop);

private:
    class CSocket
    {
    public:
        CSocket() = default;
        ~CSocket();
        CSocket(const CSocket&) = delete;
        CSocket& operator=(const CSocket&) = delete;

        /// Takes over a new socket; false when there is none.
        bool Own(SOCKET socket);
        SOCKET Get() const { return m_socket; }

    private:
        SOCKET m_socket = INVALID_SOCKET;
    };

    void OpenBroadcast();
    void OpenMulticast();
    void AllowSharedPort();
    void JoinGroup(in_addr local);
    void WatchReceiver();
    in_addr GetLocalIP() const;

    const ProbeMode m_mode;
    const CEvent m_readable{CEvent::Reset::Auto};
    CSocket m_receiver; // also sends the multicast probe
    CSocket m_broadcaster;
    CSocket m_leaf;
    std::string m_datagram;
};

/// Whether some local adapter's first mask is written exactly so.
bool CheckMaskFromIp(std::string_view mask);
