#include "device/transport/Command.h"

#include "runtime/Log.h"

#include <array>
#include <iphlpapi.h>
#include <ws2tcpip.h>

// This one needs the types of iphlpapi.h.
#include <icmpapi.h>

namespace
{
constexpr WORD kEchoSize = 64;

struct SEchoReply
{
    ICMP_ECHO_REPLY header;
    uint8_t data[kEchoSize];
    uint8_t scratch[64]; // the system wants room for an ICMP error message and for a status block of its own
};

/// `IP_SUCCESS`, or why there was no echo. A router's "unreachable" is a reply too, but no echo.
DWORD SendEcho(HANDLE icmp, const std::string& host, Milliseconds timeout)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return IP_BAD_DESTINATION;

    std::array<uint8_t, kEchoSize> data{};
    data.fill(0xAA);
    SEchoReply reply{};
    if (IcmpSendEcho(icmp, address.s_addr, data.data(), kEchoSize, nullptr, &reply, sizeof reply, ToWaitTime(timeout)))
        return reply.header.Status;
    const DWORD error = GetLastError();
    return error != IP_SUCCESS ? error : IP_GENERAL_FAILURE;
}
} // namespace

bool CCommand::Ping(std::optional<Milliseconds> timeout)
{
    CScopedLock lock(m_settingsLock);
    const std::string host = m_url.host;
    const Milliseconds wait = timeout.value_or(m_defaultTimeout);
    lock.Unlock();

    const CUnique<SInvalidHandleClosedBy<&IcmpCloseHandle>> icmp(IcmpCreateFile());
    if (!icmp)
    {
        const DWORD error = GetLastError();
        LOG(LOG_ERROR, "[%s] Ping: IcmpCreateFile() failed! Error code=%lu.", host.c_str(), error);
        return false;
    }

    const DWORD status = SendEcho(icmp.get(), host, wait);
    if (status == IP_SUCCESS)
        LOG(LOG_DEBUG, "[%s] Ping ok!", host.c_str());
    else
        LOG(LOG_ERROR, "[%s] Ping failed! Error code=%lu.", host.c_str(), status);
    return status == IP_SUCCESS;
}
