/// The bytes of the two discovery protocols: a binary probe that is broadcast within the subnet, and a JSON probe
/// that is multicast across subnets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// What a recorder says of itself.
struct SDiscoveryReply
{
    std::string name;
    std::string deviceClass;
    std::string description;
    std::string version;
    std::string ipAddress;
    /// From the binary reply with "-" for ":", from the JSON reply as written; the detector tells recorders apart by
    /// it.
    std::string macAddress;
    std::optional<int> httpPort;
    std::optional<std::string> subnetMask;
};

std::string MakeBroadcastProbe();
std::string MakeMulticastProbe();

/// Nothing for a datagram that is malformed or is no recorder's reply.
std::optional<SDiscoveryReply> ParseDeviceInfoWithinSubnet(std::string_view datagram);
std::optional<SDiscoveryReply> ParseDeviceInfoCrossSubnet(std::string_view datagram);
