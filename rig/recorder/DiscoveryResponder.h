// Answers both discovery probes for one recorder, on a thread of its own; any thread may call it. It
// broadcasts and joins a multicast group, so run it only inside a network namespace with a default route.
#pragma once

#include "rig/recorder/Packet.h"

#include <memory>
#include <string>

namespace rig
{

/// What a recorder says about itself when it is probed.
struct Announcement
{
    std::string name = "Gatehouse";
    std::string deviceClass = "QND50";
    std::string version = "3.200.0001.6";
    std::string macAddress = "02:00:5e:10:00:01";
    std::string address = "127.0.0.1";
    std::string subnetMask = "255.255.255.0";
    int httpPort = 80;

    /// The reply to the binary probe.
    Bytes BroadcastReply() const;
    /// The reply to the JSON probe.
    Bytes MulticastReply() const;
};

/// Any text behind the header of the multicast protocol.
Bytes MulticastDatagram(std::string_view json);

class DiscoveryResponder
{
public:
    explicit DiscoveryResponder(const Announcement& announcement = {});
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;
    ~DiscoveryResponder();

    void FallSilent();
    void ComeBack();
    /// Datagrams to send ahead of every reply, to the same place; also while silent.
    void SetNoise(std::vector<Bytes> datagrams);

    /// The well-formed probes of both kinds that have come, also while silent.
    std::vector<Bytes> Probes() const;

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
};

} // namespace rig
