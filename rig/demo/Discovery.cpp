// Finds the simulated recorder by both probes. A real recorder is reached at the URL given, and its network gets no
// probe from the demo.

#include "rig/demo/Discovery.h"

#include "rig/host/DeviceSink.h"

#include <list>
#include <optional>

namespace rig::demo
{
namespace
{
using Clock = std::chrono::steady_clock;

/// The user and password of `given` put into `found`, which has none.
std::string WithCredentials(const std::string& found, const std::string& given)
{
    // The credentials lie between "://" and the last @, so a password may itself contain an @.
    const size_t givenHost = given.find("://");
    const size_t at = given.rfind('@');
    const size_t foundHost = found.find("://");
    // Without a scheme in either URL, or without an @ after the given one's scheme, there is
    // nothing to carry over and the found URL is used as it is.
    if (givenHost == std::string::npos || at == std::string::npos || at < givenHost || foundHost == std::string::npos)
        return found;
    const size_t credentials = givenHost + 3;
    return found.substr(0, foundHost + 3) + given.substr(credentials, at + 1 - credentials) +
           found.substr(foundHost + 3);
}

std::string Seconds(Clock::duration duration)
{
    // Whole tenths, cut off and not rounded: 10480 ms is 104 tenths and reads "10.4 s".
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}
} // namespace

/// A detector of each probe, with what each has found.
class Discovery
{
public:
    explicit Discovery(const ShippedPlugin& plugin)
    {
        // No mode is given for broadcast, so this detector keeps the one it was created with.
        Start(plugin, "broadcast", std::nullopt);
        Start(plugin, "multicast", dmeCrossSubnet);
    }

    ~Discovery()
    {
        for (Search& search : m_searches)
        {
            // The subscription ends first, so the sink hears nothing more while its detector is
            // being cancelled. The result of CancelDetect is ignored, since a destructor must not
            // throw.
            search.advise.reset();
            search.detector->CancelDetect();
        }
    }

    // A copy would cancel the same detectors a second time.
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    /// The URL of the recorder that both have found, or throws.
    std::string WaitForRecorder()
    {
        Say("Waiting for the detectors' first probes...");
        const bool found = PumpUntil([&] {
            bool all = true;
            for (Search& search : m_searches)
            {
                // Each detector's time is noted once, at the first look that sees a device. It
                // runs from the start of the discovery to that look, so a late call to this method
                // gives a later time.
                if (!search.foundAfter && !search.sink->detected.empty())
                    search.foundAfter = Clock::now() - m_start;
                // The optional counts as true once it holds a time, whatever the time is. The loop
                // does not stop at a detector still waiting, so the others are looked at in every
                // round.
                all = all && search.foundAfter;
            }
            return all;
        });
        // One silent detector is enough to fail, even when the other has found the recorder.
        if (!found)
            throw std::runtime_error("a detector found no recorder");

        std::string url;
        for (const Search& search : m_searches)
        {
            // The wait has ended with every sink holding at least one device, so front() is valid.
            // Devices after the first are not looked at.
            const auto& device = search.sink->detected.front();
            const std::string foundUrl = Read(device, &IDeviceInfo::get_URL);
            Say("By " + std::string(search.how) + " after " + Seconds(*search.foundAfter) + ": \"" +
                Read(device, &IDeviceInfo::get_Name) + "\" at " + foundUrl + " (" +
                Read(device, &IDeviceInfo::get_MacAddress) + "), firmware " +
                Read(device, &IDeviceInfo4::get_SoftwareVersion));
            // The first search sets the URL that the next must match exactly, which proves that
            // both probes lead to the same recorder.
            if (url.empty())
                url = foundUrl;
            else if (foundUrl != url)
                throw std::runtime_error("the detectors found the recorder at " + url + " and at " + foundUrl);
        }
        return url;
    }

private:
    struct Search
    {
        Search(const char* how, ComPtr<IOpenDeviceDetect> detector) : how(how), detector(std::move(detector)) {}

        const char* how;
        ComPtr<IOpenDeviceDetect> detector;
        ComPtr<DeviceSink> sink = MakeObject<DeviceSink>();
        // Filled only in Start, once detector and sink exist. As it is declared after both, it is
        // also destroyed before them.
        std::optional<Advise> advise;
        std::optional<Clock::duration> foundAfter;
    };

    void Start(const ShippedPlugin& plugin, const char* how, std::optional<DiscoveryModeEnum> mode)
    {
        // The reference stays valid when the next search is added, because a list does not move
        // its elements.
        Search& search = m_searches.emplace_back(how, plugin.CreateDetector());
        if (mode)
            Require(search.detector->SetDeviceDiscoveryMode(*mode), "SetDeviceDiscoveryMode");
        // Subscribing comes before Detect, so that no device can be reported while nobody listens.
        search.advise.emplace(search.detector, __uuidof(_IOpenDeviceDetectEvents), search.sink->Identity());
        Require(search.detector->Detect(), "Detect");
    }

    // Set before the constructor's body starts the detectors, so the times said later include the
    // wait for the first probe.
    const Clock::time_point m_start = Clock::now();
    std::list<Search> m_searches;
};

namespace
{
std::string StartDiscovery(Tour& tour)
{
    if (!tour.simulated)
    {
        Say("A real recorder is reached at the URL given: the demo sends no probe onto its network.");
        return "none: the tour connects to the URL given";
    }
    // The detectors keep running in the tour while other steps go on, until ConnectUrl takes their
    // result and lets go of them.
    tour.discovery = std::make_shared<Discovery>(tour.plugin);
    Say("Probing by broadcast and by multicast; the first probes leave 10 seconds after Detect.");
    return "started a detector of each probe; the connection takes the recorder they find";
}

const Step kDiscoveryStep(Stage::Discovery, "Discovery", StartDiscovery);
} // namespace

std::string ConnectUrl(Tour& tour)
{
    // StartDiscovery leaves this empty for a real recorder, whose URL is then used as given.
    if (!tour.discovery)
        return tour.url;
    const std::string found = tour.discovery->WaitForRecorder();
    // Destroys the detectors before the connection is made. When WaitForRecorder throws, this is
    // not reached and the tour still holds them.
    tour.discovery.reset();
    Say("Connecting to the recorder found, at " + found);
    return WithCredentials(found, tour.url);
}
} // namespace rig::demo
