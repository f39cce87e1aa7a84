/// Host names to IPv4 addresses. Any thread may call; a set `stop` event ends the wait for the name server.
#pragma once

#include "device/transport/URL.h"
#include "runtime/Sync.h"

#include <optional>
#include <string>

/// The address that a dotted text stands for, or the first IPv4 address of a name.
std::optional<in_addr> LookUpHost(const std::string& host, const CEvent* stop = nullptr);

/// Replaces a host name by its dotted address, so that all sockets of a connection reach the same machine. A name that
/// cannot be resolved stays.
void ChangeDomainToIp(CURL& url, const CEvent* stop = nullptr);
