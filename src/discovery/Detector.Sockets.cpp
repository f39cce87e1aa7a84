#include "discovery/DetectorSockets.h"

#include "discovery/Datagrams.h"
#include "runtime/Log.h"

#include <iphlpapi.h>
#include <vector>
#include <ws2tcpip.h>

namespace
{
constexpr u_short kBroadcastPort = 5052;
constexpr u_short kGroupPort = 37810;
constexpr u_short kMulticastReplyPort = 37812;
constexpr u_long kGroup = 0xEFFFFFFB; // 239.255.255.251
constexpr char kMulticastTtl = 64;
constexpr size_t kLargestDatagram = 65536;

struct SEndpoint
{
    SEndpoint(u_long address, u_short port) : value{AF_INET, htons(port)} { value.sin_addr.s_addr = htonl(address); }

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&value); }

    static constexpr int kSize = sizeof(sockaddr_in);
    sockaddr_in value;
};

template <class Value>
bool SetOption(SOCKET socket, int level, int option, Value value)
{
    return setsockopt(socket, level, option, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

bool SendTo(SOCKET socket, const std::string& probe, const SEndpoint& target)
{
    return sendto(socket, probe.data(), static_cast<int>(probe.size()), 0, target.Get(), SEndpoint::kSize) >= 0 ||
           WSAGetLastError() == WSA_IO_PENDING;
}

/// Takes over a new socket, closing the one held before; false when there is none.
bool Own(ProbeSocket& owner, SOCKET socket)
{
    owner.reset(socket);
    return static_cast<bool>(owner);
}

void Require(bool succeeded, const char* failure)
{
    if (succeeded)
        return;
    const int error = WSAGetLastError();
    LOG_FROM(__FILE__, "CDetector::DoStartDetect", LOG_ERROR, "%s failed! Error code=%d.", failure, error);
    Throw(HRESULT_FROM_WIN32(error));
}
} // namespace

void SProbeSocketTraits::Close(SOCKET socket) noexcept
{
    constexpr const char* kName = "CDetector::CloseSocketTemplate";
    LOG_FROM(__FILE__, kName, LOG_WARNING, "closesocket socket=%d.", static_cast<int>(socket));
    if (closesocket(socket) != 0)
        LOG_FROM(__FILE__, kName, LOG_ERROR, "CloseSocketTemplate() failed! Winsock error=%d", WSAGetLastError());
}

CProbeSockets::CProbeSockets(ProbeMode mode) : m_mode(mode), m_datagram(kLargestDatagram, '\0')
{
    if (mode == ProbeMode::Broadcast)
        OpenBroadcast();
    else
        OpenMulticast();
}

void CProbeSockets::OpenBroadcast()
{
    Require(Own(m_broadcaster, socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)), "socket()");
    Require(SetOption(m_broadcaster.get(), SOL_SOCKET, SO_BROADCAST, TRUE), "setsockopt() set broadcast send");

    Require(Own(m_receiver, socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)), "socket()");
    WatchReceiver();
    AllowSharedPort();
    Require(bind(m_receiver.get(), SEndpoint(INADDR_ANY, kBroadcastPort).Get(), SEndpoint::kSize) == 0,
            "Recv socket bind()");
    LOG(LOG_DEBUG, "Recv socket bind() success");
}

void CProbeSockets::OpenMulticast()
{
    constexpr DWORD kFlags = WSA_FLAG_OVERLAPPED | WSA_FLAG_MULTIPOINT_C_LEAF | WSA_FLAG_MULTIPOINT_D_LEAF;
    Require(Own(m_receiver, WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, kFlags)), "WSASocket()");
    SetOption(m_receiver.get(), IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTtl);

    AllowSharedPort();
    const in_addr local = GetLocalIP();
    Require(bind(m_receiver.get(), SEndpoint(ntohl(local.s_addr), kMulticastReplyPort).Get(), SEndpoint::kSize) == 0,
            "bind()");
    // Joined while the socket still blocks, so that the join is done, not pending, when it returns.
    JoinGroup(local);
    WatchReceiver();
}

void CProbeSockets::AllowSharedPort()
{
    Require(SetOption(m_receiver.get(), SOL_SOCKET, SO_REUSEADDR, TRUE), "setsockopt()");
}

void CProbeSockets::WatchReceiver()
{
    // Selecting an event also makes the socket non-blocking.
    Require(WSAEventSelect(m_receiver.get(), m_readable.Handle(), FD_READ) == 0, "ioctlsocket() set non-blocking");
}

void CProbeSockets::JoinGroup(in_addr local)
{
    const SEndpoint group(kGroup, kGroupPort);
    const SOCKET leaf =
        WSAJoinLeaf(m_receiver.get(), group.Get(), SEndpoint::kSize, nullptr, nullptr, nullptr, nullptr, JL_BOTH);
    // A provider may answer with the joining socket itself, which must not be closed twice.
    if (leaf == m_receiver.get() || Own(m_leaf, leaf))
        return;
    // Where the call is not to be had, the group is joined as an IP member. A provider that lacks it may fail without
    // setting an error, so the error left from before says nothing.
    Require(SetOption(m_receiver.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, ip_mreq{group.value.sin_addr, local}),
            "WSAJoinLeaf()");
}

/// The address of the interface that routes a broadcast, or 0.0.0.0 when none does.
in_addr CProbeSockets::GetLocalIP() const
{
    SEndpoint everyone(INADDR_BROADCAST, 0);
    sockaddr_in local{};
    DWORD size = 0;
    if (WSAIoctl(m_receiver.get(), SIO_ROUTING_INTERFACE_QUERY, &everyone.value, SEndpoint::kSize, &local, sizeof local,
                 &size, nullptr, nullptr) != 0)
        return {};
    return local.sin_addr;
}

void CProbeSockets::SendDetectorRequest()
{
    if (m_mode == ProbeMode::Broadcast)
    {
        if (SendTo(m_broadcaster.get(), MakeBroadcastProbe(), {INADDR_BROADCAST, kBroadcastPort}))
            LOG(LOG_DEBUG, "send success");
        else
            LOG(LOG_ERROR, "sendto broadcast failed! error=%d.", WSAGetLastError());
    }
    else if (SendTo(m_receiver.get(), MakeMulticastProbe(), {kGroup, kGroupPort}))
    {
        SYSTEMTIME now;
        GetLocalTime(&now);
        LOG(LOG_DEBUG, "Send OK is %lx", GetTickCount());
        LOG(LOG_DEBUG, "the hour is %d, the minute is %d, the second is %d", now.wHour, now.wMinute, now.wSecond);
    }
    else
        LOG(LOG_ERROR, "WSASendTo() failed! error=%d.", WSAGetLastError());
}

std::optional<std::string_view> CProbeSockets::Receive(Milliseconds timeout, const CEvent& stop)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stop.IsSet())
    {
        const int size = recv(m_receiver.get(), m_datagram.data(), static_cast<int>(m_datagram.size()), 0);
        if (size >= 0)
            return std::string_view(m_datagram.data(), size);
        // The multicast socket also sends, and so hears of probes that bounced; those end nothing.
        if (const int error = WSAGetLastError(); error != WSAEWOULDBLOCK && m_mode == ProbeMode::Broadcast)
        {
            LOG(LOG_ERROR, "recvfrom() failed! Winsock error=%d", error);
            break;
        }

        const auto left = std::chrono::ceil<Milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= Milliseconds(0) || !WaitForAny({stop.Handle(), m_readable.Handle()}, left))
        {
            if (m_mode == ProbeMode::Multicast)
                LOG(LOG_ERROR, "select time out!");
            break;
        }
    }
    return std::nullopt;
}

bool CheckMaskFromIp(std::string_view mask)
{
    std::vector<IP_ADAPTER_INFO> adapters(1);
    ULONG size = sizeof(IP_ADAPTER_INFO);
    DWORD result = GetAdaptersInfo(adapters.data(), &size);
    if (result == ERROR_BUFFER_OVERFLOW)
    {
        adapters.resize(size / sizeof(IP_ADAPTER_INFO) + 1);
        result = GetAdaptersInfo(adapters.data(), &size);
    }
    if (result != NO_ERROR)
        return false;

    for (const IP_ADAPTER_INFO* adapter = adapters.data(); adapter; adapter = adapter->Next)
    {
        LOG(LOG_DEBUG, "\tIP Mask: \t%s\n", adapter->IpAddressList.IpMask.String);
        if (mask == adapter->IpAddressList.IpMask.String)
            return true;
    }
    return false;
}
