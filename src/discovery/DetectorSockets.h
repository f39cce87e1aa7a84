/// The UDP sockets of one discovery mode. They belong to the detector's thread.
#pragma once

#include "runtime/Sync.h"

#include <string>
#include <string_view>

/// A socket of the detector's, whose closing is logged.
struct SProbeSocketTraits : SSocketTraits
{
    static void Close(SOCKET socket) noexcept;
};
using ProbeSocket = CUnique<SProbeSocketTraits>;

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
    void OpenBroadcast();
    void OpenMulticast();
    void AllowSharedPort();
    void JoinGroup(in_addr local);
    void WatchReceiver();
    in_addr GetLocalIP() const;

    const ProbeMode m_mode;
    const CEvent m_readable{CEvent::Reset::Auto};
    ProbeSocket m_receiver; // also sends the multicast probe
    ProbeSocket m_broadcaster;
    ProbeSocket m_leaf;
    std::string m_datagram;
};

/// Whether some local adapter's first mask is written exactly so.
bool CheckMaskFromIp(std::string_view mask);
