// Connects, lists what the recorder has, and watches its alarm inputs.

#include "rig/demo/Discovery.h"
#include "rig/demo/Tour.h"
#include "rig/host/EventSink.h"

#include <list>

#include <ws2tcpip.h>

namespace rig::demo
{
namespace
{
// The dispatch id by which WatchAlarms picks a state change out of the events its sinks receive;
// events with other ids are ignored.
constexpr DISPID kStateChanged = 1;

/// A real recorder may well have no alarm while the demo runs.
constexpr std::chrono::seconds kRealWatchTime{5};

/// Says the names of a collection's items, and gives their number with the noun.
template <class Collection, class NameGetter>
std::string List(const std::string& noun, const ComPtr<Collection>& collection, NameGetter getName)
{
    // The first item adds ": " and the later ones ", ", so relays A and B are said as "2 relays:
    // A, B" and an empty collection as "0 relays". The caller gets back only the counted noun, "2
    // relays", to build its summary from.
    std::string names;
    for (const auto& item : ItemsOf(collection))
        names += (names.empty() ? ": " : ", ") + Read(item, getName);
    const long count = CountOf(collection);
    std::string counted = std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    Say(counted + names);
    return counted;
}

/// The host and port that a recorder URL names, read as the plug-in reads them.
std::pair<std::string, std::string> AddressOf(std::string_view url)
{
    // The port stands unless the scheme or an explicit ":port" replaces it, so a URL without a
    // scheme is probed at 80.
    std::string port = "80";
    if (const size_t scheme = url.find("://"); scheme != std::string_view::npos)
    {
        // A scheme of five characters ending in s or S counts as https. The length test comes
        // first, so that url[4] is known to lie within the scheme.
        if (url.substr(0, scheme).size() == 5 && (url[4] == 's' || url[4] == 'S'))
            port = "443";
        url.remove_prefix(scheme + 3);
    }
    // The last @ ends the credentials, so a password may hold one itself: "u:p@ss@cam" leaves
    // "cam". They have to go before the colon is searched for, or the one between user and
    // password would be taken for the port's.
    if (const size_t credentials = url.rfind('@'); credentials != std::string_view::npos)
        url.remove_prefix(credentials + 1);
    url = url.substr(0, url.find_first_of("?/"));
    const size_t colon = url.find(':');
    if (colon != std::string_view::npos)
        port = std::string(url.substr(colon + 1));
    return {std::string(url.substr(0, colon)), port};
}

/// Whether anything accepts a connection there, which tells a recorder out of reach from one that refuses the login.
std::string DescribeReach(std::string_view url)
{
    // Declared first and so destroyed last, after the address list has been freed.
    const WinsockUse winsock;
    const auto [host, port] = AddressOf(url);
    const std::string where = host + ":" + port;
    // Only IPv4 addresses are asked for, to match the AF_INET socket below, and only the first one
    // found is probed.
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM, .ai_protocol = IPPROTO_TCP};
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return "the name " + host + " cannot be looked up";
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> address(found, &freeaddrinfo);

    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Non-blocking mode makes connect return at once with the attempt pending. Its result says
    // nothing yet, and select below waits for the outcome.
    u_long nonBlocking = 1;
    ioctlsocket(probe, FIONBIO, &nonBlocking);
    (void)connect(probe, address->ai_addr, static_cast<int>(address->ai_addrlen));
    fd_set writable{};
    fd_set failed{};
    FD_SET(probe, &writable);
    FD_SET(probe, &failed);
    // Winsock reports a finished connection in the write set and a failed one in the exception
    // set. Watching both lets a refusal end the wait early; silence ends it after three seconds,
    // when select gives 0.
    timeval patience{.tv_sec = 3, .tv_usec = 0};
    const bool accepted = select(0, nullptr, &writable, &failed, &patience) > 0 && FD_ISSET(probe, &writable);
    closesocket(probe);
    return accepted ? where + " accepts connections, so the recorder refused the login or speaks another protocol"
                    : "nothing accepts connections at " + where;
}

std::string ConnectAndList(Tour& tour)
{
    const std::string url = ConnectUrl(tour);
    try
    {
        tour.proxy = tour.plugin.Connect(url);
    }
    catch (const std::runtime_error& error)
    {
        // The plug-in gives one result for every failure but a refused password.
        const std::string text = error.what();
        // Only the general connection failure is worth a probe. Any other error, such as a refused
        // password, goes on unchanged.
        if (text.find(ConnectResultText(creConnectionFailure)) == std::string::npos)
            throw;
        throw std::runtime_error(text + "; " + DescribeReach(url));
    }
    // The proxy stays in the tour, where the later steps find it and the Stop step disconnects it.
    const auto info = Read(tour.proxy, &IDeviceProxy::get_Info);
    const std::string name = Read(info, &IDeviceInfo::get_Name);
    Say("Connected to \"" + name + "\" at " + Read(info, &IDeviceInfo::get_IPAddress) + " (" +
        Read(info, &IDeviceInfo::get_MacAddress) + "), firmware " + Read(info, &IDeviceInfo4::get_SoftwareVersion));

    // Each List call says its own line with the names and adds only the count here, as in "2 video
    // inputs, 1 audio input, ".
    std::string summary = "\"" + name + "\" has ";
    summary += List("video input", Read(tour.proxy, &IDeviceProxy::get_VideoInputs), &IVideoInput::get_Name) + ", ";
    summary += List("audio input", Read(tour.proxy, &IDeviceProxy::get_AudioInputs), &IAudioInput::get_Name) + ", ";
    summary += List("alarm input", Read(tour.proxy, &IDeviceProxy::get_AlarmInputs), &IAlarmInput::get_Name) + " and ";
    return summary + List("relay", Read(tour.proxy, &IDeviceProxy::get_Relays), &IRelay::get_Name);
}

std::string WatchAlarms(Tour& tour)
{
    // The handlers below write to this string by reference, so it is declared before the sinks and
    // outlives them.
    std::string alarmed;
    // A list never moves its elements as it grows, so each sink stays where it was made while
    // others are added.
    std::list<EventSink> sinks;
    for (const auto& input : ItemsOf(Read(tour.proxy, &IDeviceProxy::get_AlarmInputs)))
        sinks.emplace_back(input, __uuidof(_IAlarmInputEvents)).OnEvent([&](const FiredEvent& event) {
            // Argument 1 tells whether the alarm is on, and argument 0 is the input it belongs to.
            // A change back to no alarm leaves the name empty and the wait going on.
            if (event.id == kStateChanged && event.Flag(1))
                alarmed = Read(event.Object<IAlarmInput>(0), &IAlarmInput::get_Name);
        });

    Say("Waiting for an alarm...");
    if (PumpUntil([&] { return !alarmed.empty(); }, tour.simulated ? kPatience : kRealWatchTime))
    {
        Say("Alarm on \"" + alarmed + "\"");
        return "an alarm arrived from \"" + alarmed + "\"";
    }
    // A simulated recorder is expected to raise an alarm, so silence fails the tour. With a real
    // one it is an ordinary result.
    if (tour.simulated)
        throw std::runtime_error("the recorder's alarm did not arrive");
    Say("None came.");
    return "none in " + std::to_string(kRealWatchTime.count()) + " seconds";
}

// The two steps share a stage and are constructed in this order. WatchAlarms needs the proxy that
// ConnectAndList puts into the tour.
const Step kConnectStep(Stage::Connection, "Connection", ConnectAndList);
const Step kAlarmStep(Stage::Connection, "Alarms", WatchAlarms);
} // namespace
} // namespace rig::demo
