/*
 * Resolves host names to IPv4 addresses, and asks the name server only for text that is not
 * already a dotted address. With a `stop` event the blocking query runs on a worker thread while
 * the caller waits for whichever comes first, the answer or the stop.
 */
#include "device/transport/NameLookup.h"

#include "runtime/Log.h"
#include "runtime/Thread.h"

#include <ws2tcpip.h>

namespace
{
// Caller and worker share ownership, so a worker that was left behind can still write its late
// answer.
struct SLookup
{
    CEvent done{CEvent::Reset::Manual};
    std::optional<in_addr> address; // the worker's until `done` is set
};

std::optional<in_addr> ParseDotted(const std::string& host)
{
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

std::optional<in_addr> AskNameServer(const std::string& host)
{
    // Asking for AF_INET alone is what makes the cast to `sockaddr_in` below valid.
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM, .ai_protocol = IPPROTO_TCP};
    addrinfo* first = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &first) != 0 || !first)
        return std::nullopt;
    // Owns the whole result list; the address is copied out before the list is freed.
    const CUnique<SClosedBy<addrinfo*, &freeaddrinfo>> results(first);
    return reinterpret_cast<const sockaddr_in*>(results.get()->ai_addr)->sin_addr;
}
} // namespace

std::optional<in_addr> LookUpHost(const std::string& host, const CEvent* stop)
{
    if (host.empty())
        return std::nullopt;
    if (const auto address = ParseDotted(host))
        return address;
    if (!stop)
        return AskNameServer(host);

    // The lookup cannot be interrupted, so it gets a thread that can be left behind.
    const auto lookup = std::make_shared<SLookup>();
    StartWorkerThread([lookup, host] {
        // The address has to be written before the event is set, as the caller reads it without a
        // lock once the event wakes it.
        lookup->address = AskNameServer(host);
        lookup->done.Set();
    });
    // Index 0 is the stop event; the worker then goes on alone.
    if (WaitForAny({stop->Handle(), lookup->done.Handle()}) == 0u)
        return std::nullopt;
    return lookup->address;
}

void ChangeDomainToIp(CURL& url, const CEvent* stop)
{
    if (url.scheme == "file" || ParseDotted(url.host))
        return;
    auto address = LookUpHost(url.host, stop);
    if (!address)
        return;

    LOG(LOG_OPERATE, "[host name]--getaddrinfo success,host name is %s.\n", url.host.c_str());
    char dotted[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &*address, dotted, sizeof dotted))
        LOG(LOG_OPERATE, "[host name]--inet_ntoa success, address is %s.\n", dotted);
    else
        LOG(LOG_ERROR, "[host name]--inet_ntoa failed, return NULL");
    url.host = dotted;
}
