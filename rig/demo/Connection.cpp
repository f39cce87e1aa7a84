// Connects, lists what the recorder has, and watches its alarm inputs.

#include "rig/demo/Discovery.h"
#include "rig/demo/Tour.h"
#include "rig/host/EventSink.h"

#include <list>

namespace rig::demo
{
namespace
{
constexpr DISPID kStateChanged = 1;

/// A real recorder may well have no alarm while the demo runs.
constexpr std::chrono::seconds kRealWatchTime{5};

/// Says the names of a collection's items, and gives their number with the noun.
template <class Collection, class NameGetter>
std::string List(const std::string& noun, const ComPtr<Collection>& collection, NameGetter getName)
{
    std::string names;
    for (const auto& item : ItemsOf(collection))
        names += (names.empty() ? ": " : ", ") + Read(item, getName);
    const long count = CountOf(collection);
    const std::string counted = std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
    Say(counted + names);
    return counted;
}

std::string ConnectAndList(Tour& tour)
{
    tour.proxy = tour.plugin.Connect(ConnectUrl(tour));
    const auto info = Read(tour.proxy, &IDeviceProxy::get_Info);
    const std::string name = Read(info, &IDeviceInfo::get_Name);
    Say("Connected to \"" + name + "\" at " + Read(info, &IDeviceInfo::get_IPAddress) + " (" +
        Read(info, &IDeviceInfo::get_MacAddress) + "), firmware " + Read(info, &IDeviceInfo4::get_SoftwareVersion));

    std::string summary = "\"" + name + "\" has ";
    summary += List("video input", Read(tour.proxy, &IDeviceProxy::get_VideoInputs), &IVideoInput::get_Name) + ", ";
    summary += List("audio input", Read(tour.proxy, &IDeviceProxy::get_AudioInputs), &IAudioInput::get_Name) + ", ";
    summary += List("alarm input", Read(tour.proxy, &IDeviceProxy::get_AlarmInputs), &IAlarmInput::get_Name) + " and ";
    return summary + List("relay", Read(tour.proxy, &IDeviceProxy::get_Relays), &IRelay::get_Name);
}

std::string WatchAlarms(Tour& tour)
{
    std::string alarmed;
    std::list<EventSink> sinks;
    for (const auto& input : ItemsOf(Read(tour.proxy, &IDeviceProxy::get_AlarmInputs)))
        sinks.emplace_back(input, __uuidof(_IAlarmInputEvents)).OnEvent([&](const FiredEvent& event) {
            if (event.id == kStateChanged && event.Flag(1))
                alarmed = Read(event.Object<IAlarmInput>(0), &IAlarmInput::get_Name);
        });

    Say("Waiting for an alarm...");
    if (PumpUntil([&] { return !alarmed.empty(); }, tour.simulated ? kPatience : kRealWatchTime))
    {
        Say("Alarm on \"" + alarmed + "\"");
        return "an alarm arrived from \"" + alarmed + "\"";
    }
    if (tour.simulated)
        throw std::runtime_error("the recorder's alarm did not arrive");
    Say("None came.");
    return "none in " + std::to_string(kRealWatchTime.count()) + " seconds";
}

const Step kConnectStep(Stage::Connection, "Connection", ConnectAndList);
const Step kAlarmStep(Stage::Connection, "Alarms", WatchAlarms);
} // namespace
} // namespace rig::demo
