/*
 * Answers two kinds of discovery probe, a fixed binary one that comes by broadcast and a JSON one
 * that comes by multicast. Both replies are built once from the announcement, and then a single
 * thread polls the two sockets, compares each datagram with the expected probe and answers those
 * that match. The public methods work on state that they share with that thread, under the mutex
 * in `Listener`. Destroying the responder stops the thread and waits for it.
 */
#include "rig/recorder/DiscoveryResponder.h"

#include "rig/recorder/sim/LittleEndian.h"
#include "rig/recorder/sim/Socket.h"

#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

namespace rig
{
namespace
{

using nlohmann::json;
using sim::AsText;
using sim::PutLittleEndian;

constexpr int kBroadcastPort = 5052;
constexpr int kMulticastPort = 37810;
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kInfoBlockSize = 88;

Bytes Joined(Bytes bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// The whole datagram must match: 32 bytes, zero except for the three set here. One byte more or
// less and it is ignored.
bool IsBroadcastProbe(std::string_view datagram)
{
    Bytes probe(kHeaderSize);
    probe[0] = 0xA3;
    probe[1] = 0x01;
    probe[16] = 0x02;
    return datagram == AsText(probe);
}

bool IsMulticastProbe(std::string_view datagram)
{
    // The `min` keeps `substr` from throwing on a datagram shorter than the header. Ten bytes give
    // an empty body, and the comparison below then fails on length.
    const std::string_view body = datagram.substr(std::min(datagram.size(), kHeaderSize));
    // Wrapping the body again and comparing the result checks the entire header, both lengths
    // included, in one step. The JSON is compared by value, so spacing and key order do not
    // matter. Text that does not parse gives a discarded value, which equals nothing, instead of
    // an exception.
    return datagram == AsText(MulticastDatagram(body)) &&
           json::parse(body, nullptr, false) == json{{"method", "QZDiscover.search"}, {"params", {{"mac", ""}}}};
}

} // namespace

// The reply is a 32-byte header, an 88-byte block, the MAC address as text and then the lines.
// With the default announcement that is 32 + 88 + 17 + 52 = 189 bytes.
Bytes Announcement::BroadcastReply() const
{
    const std::string lines = "Name:" + name + "\r\nDevice:" + deviceClass + "\r\nVersion:" + version + "\r\n";
    Bytes reply(kHeaderSize + kInfoBlockSize);
    reply[0] = 0xB3;
    // No separator stands between the MAC address and the lines, so their lengths in the header
    // are what tells a reader where each ends.
    PutLittleEndian(reply, 2, 1, macAddress.size());
    PutLittleEndian(reply, 4, 4, kInfoBlockSize);
    reply[16] = 2;
    PutLittleEndian(reply, 20, 2, lines.size());
    // These offsets count from the start of the block, so the address lies at byte 56 of the
    // datagram and the port at byte 94.
    PutLittleEndian(reply, kHeaderSize + 24, 4, sim::ParseAddress(address));
    PutLittleEndian(reply, kHeaderSize + 62, 2, httpPort);
    return Joined(std::move(reply), macAddress + lines);
}

Bytes Announcement::MulticastReply() const
{
    const json device = {{"DeviceClass", deviceClass},
                         {"MachineName", name},
                         {"HttpPort", httpPort},
                         {"Version", version},
                         {"IPv4Address", {{"IPAddress", address}, {"SubnetMask", subnetMask}}}};
    const json reply = {{"method", "client.notifyDevInfo"}, {"mac", macAddress}, {"params", {{"deviceInfo", device}}}};
    return MulticastDatagram(reply.dump());
}

Bytes MulticastDatagram(std::string_view json)
{
    Bytes header = {kHeaderSize, 0, 0, 0, 'Q', 'Z', 'I', 'P'};
    // Fills the remaining header bytes with zeros. The text length then goes in twice, at bytes 16
    // and 24.
    header.resize(kHeaderSize);
    PutLittleEndian(header, 16, 4, json.size());
    PutLittleEndian(header, 24, 4, json.size());
    return Joined(std::move(header), json);
}

class DiscoveryResponder::Listener
{
public:
    explicit Listener(const Announcement& announcement)
        : m_broadcastReply(announcement.BroadcastReply()), m_multicastReply(announcement.MulticastReply())
    {
        m_multicast.JoinGroup("239.255.255.251");
        m_thread = std::jthread([this](const std::stop_token& stop) {
            // The stop request is looked at between rounds, so the destructor may have to wait for
            // the current round to end.
            while (!stop.stop_requested())
                ServeOnce();
        });
    }

    mutable std::mutex mutex; ///< Guards the three below.
    bool silent = false;
    std::vector<Bytes> noise;
    std::vector<Bytes> probes;

private:
    void ServeOnce()
    {
        // Waits on the broadcast socket alone. A multicast probe that comes during the wait is
        // picked up when it ends, so its answer can come up to one slice late.
        m_broadcast.Wait(sim::Socket::Ready::ToRead, sim::kWaitSlice);
        // The prober listens on the probe's own port, which on one machine only a broadcast is sure to reach.
        while (const auto datagram = m_broadcast.ReceiveDatagram())
            if (IsBroadcastProbe(datagram->bytes))
                Answer(*datagram, m_broadcast, m_broadcastReply, {"255.255.255.255", kBroadcastPort});
        while (const auto datagram = m_multicast.ReceiveDatagram())
            if (IsMulticastProbe(datagram->bytes))
                Answer(*datagram, m_multicast, m_multicastReply, datagram->sender);
    }

    void Answer(const sim::Datagram& probe, const sim::Socket& socket, const Bytes& reply, const sim::Endpoint& to)
    {
        // Held while sending too. Once `FallSilent` has returned, no reply is still on its way
        // out.
        const std::scoped_lock lock(mutex);
        probes.push_back(Joined({}, probe.bytes));
        for (const Bytes& datagram : noise)
            socket.SendDatagram(AsText(datagram), to);
        if (!silent)
            socket.SendDatagram(AsText(reply), to);
    }

    const sim::Socket m_broadcast = sim::Socket::Udp(kBroadcastPort);
    const sim::Socket m_multicast = sim::Socket::Udp(kMulticastPort);
    const Bytes m_broadcastReply;
    const Bytes m_multicastReply;
    // Declared last, so it is destroyed first: `std::jthread` asks for the stop and joins while
    // the sockets, replies and mutex still exist.
    std::jthread m_thread;
};

DiscoveryResponder::DiscoveryResponder(const Announcement& announcement)
    : m_listener(std::make_unique<Listener>(announcement))
{
}

// Defined here because `std::unique_ptr` needs the complete `Listener` to delete it, and the
// header only declares that class.
DiscoveryResponder::~DiscoveryResponder() = default;

void DiscoveryResponder::FallSilent()
{
    const std::scoped_lock lock(m_listener->mutex);
    m_listener->silent = true;
}

void DiscoveryResponder::ComeBack()
{
    const std::scoped_lock lock(m_listener->mutex);
    m_listener->silent = false;
}

void DiscoveryResponder::SetNoise(std::vector<Bytes> datagrams)
{
    const std::scoped_lock lock(m_listener->mutex);
    // Replaces the earlier noise as a whole; an empty list ends it.
    m_listener->noise = std::move(datagrams);
}

std::vector<Bytes> DiscoveryResponder::Probes() const
{
    const std::scoped_lock lock(m_listener->mutex);
    // Returns a copy made under the lock, since the thread may add to the list at any moment.
    return m_listener->probes;
}

} // namespace rig
