#include "discovery/DetectorEngine.h"

#include "com/Strings.h"
#include "runtime/Durations.h"
#include "runtime/Log.h"
#include "runtime/PluginUtils.h"

std::atomic<bool> g_bWithinSubnet;

namespace
{
std::string PortText(const SDiscoveryReply& reply)
{
    return reply.httpPort ? std::to_string(*reply.httpPort) : "";
}

DeviceInfoData Describe(const SDiscoveryReply& reply)
{
    DeviceInfoData data;
    data.name = ToBstr(reply.name);
    data.ipAddress = ToBstr(reply.ipAddress);
    data.macAddress = ToBstr(PluginFormatMacAddress(reply.macAddress));
    if (reply.httpPort)
        data.url = ToBstr(Format("http://%s:%d", reply.ipAddress.c_str(), *reply.httpPort));
    data.type = PluginGetModelCode(reply.deviceClass);
    data.description = ToBstr(reply.description);
    data.softwareVersion = ToBstr(reply.version);
    return data;
}
} // namespace

CRefPtr<IiDetector> CDetector::Create()
{
    return MakeRef<CDetector>();
}

void CDetector::StartDetect(ProbeMode mode)
{
    StartThread([this, mode] { DetectorThread(mode); });
}

void CDetector::DetectorThread(ProbeMode mode)
{
    // The host has no event for a detector that cannot open its sockets; the log says why it finds nothing.
    std::optional<CProbeSockets> sockets;
    Call([&] { sockets.emplace(mode); });

    while (!m_stop.Wait(g_durations.scanInterval))
    {
        LOG(LOG_OPERATE, "Scan the network to find new/removed devices with %s mode.",
            mode == ProbeMode::Broadcast ? "within subnet" : "cross subnet");
        if (sockets)
            RunGuarded([&] {
                const auto scanStart = Clock::now();
                sockets->SendDetectorRequest();
                HandleDetectorResponses(mode, *sockets);
                CheckRemoveDevice(scanStart);
            });
    }
    sockets.reset();
    LOG(LOG_OPERATE, "Detector thread end.");
}

void CDetector::HandleDetectorResponses(ProbeMode mode, CProbeSockets& sockets)
{
    const bool broadcast = mode == ProbeMode::Broadcast;
    const Milliseconds wait = broadcast ? g_durations.broadcastReplyWait : g_durations.multicastReplyWait;

    // Each datagram starts the wait anew, but steady traffic on the port must not keep the window open.
    const auto latestEnd = Clock::now() + 2 * wait;
    for (auto now = Clock::now(); now < latestEnd; now = Clock::now())
    {
        const auto datagram = sockets.Receive(std::min(wait, std::chrono::ceil<Milliseconds>(latestEnd - now)), m_stop);
        if (!datagram)
            return;
        if (broadcast)
            HandleBroadcastReply(*datagram);
        else if (!HandleMulticastReply(*datagram))
            LOG(LOG_ERROR, "Parse data failed!");
    }
}

void CDetector::HandleBroadcastReply(std::string_view datagram)
{
    const auto reply = ParseDeviceInfoWithinSubnet(datagram);
    if (!reply)
        return;
    LOG(LOG_DEBUG, "subnet success");
    if (!reply->ipAddress.empty())
        LOG(LOG_DEBUG, "IP=%s", reply->ipAddress.c_str());
    if (PluginGetModelCode(reply->deviceClass) != dteUnknown)
        NoteDevice(*reply);
}

bool CDetector::HandleMulticastReply(std::string_view datagram)
{
    LOG(LOG_DEBUG, "Handle detect response.");
    const auto reply = ParseDeviceInfoCrossSubnet(datagram);
    if (!reply || (g_bWithinSubnet && reply->subnetMask && !CheckMaskFromIp(*reply->subnetMask)))
        return false;
    if (PluginGetModelCode(reply->deviceClass) == dteUnknown)
    {
        LOG(LOG_OPERATE, "DeviceType is %s", reply->deviceClass.c_str());
        return false;
    }

    if (!reply->ipAddress.empty())
        LOG(LOG_OPERATE, "Detector-Ip is %s", reply->ipAddress.c_str());
    if (!NoteDevice(*reply))
        LOG(LOG_OPERATE, "Detector-a old device: IP=%s, Mac=%s, Port=%s.", reply->ipAddress.c_str(),
            reply->macAddress.c_str(), PortText(*reply).c_str());
    return true;
}

bool CDetector::NoteDevice(const SDiscoveryReply& reply)
{
    const SDetectedDevice device{reply.ipAddress, reply.macAddress, PortText(reply), Clock::now()};
    if (SDetectedDevice* known = FindDevice(device))
    {
        known->lastSeen = device.lastSeen;
        return false;
    }

    const ComPtr<IDeviceInfo> info = CoDeviceInfo::Create(Describe(reply));
    m_devices.push_back(device);
    LOG(LOG_OPERATE, "Detector find new device: IP=%s, Mac=%s, Port=%s.", device.ipAddress.c_str(),
        device.macAddress.c_str(), device.port.c_str());
    Notify(&_IiDetectorEvents::OnDeviceDetected, info);
    LOG(LOG_DEBUG, "Notify ZVN is %lx", GetTickCount());
    return true;
}

CDetector::SDetectedDevice* CDetector::FindDevice(const SDetectedDevice& wanted)
{
    for (SDetectedDevice& device : m_devices)
        if (EqualsNoCase(device.ipAddress, wanted.ipAddress) && EqualsNoCase(device.macAddress, wanted.macAddress) &&
            device.port == wanted.port)
            return &device;
    return nullptr;
}

void CDetector::CheckRemoveDevice(Clock::time_point scanStart)
{
    const auto now = Clock::now();
    std::erase_if(m_devices, [&](const SDetectedDevice& device) {
        // A window can last as long as the silence allowed, so one that answered this very probe always stays.
        const auto silence = std::chrono::floor<Milliseconds>(now - device.lastSeen);
        if (device.lastSeen >= scanStart || silence <= g_durations.deviceSilence)
            return false;
        LOG(LOG_DEBUG, "Detector: Device removed: ip=%s  port=%s  time=%lu", device.ipAddress.c_str(),
            device.port.c_str(), GetTickCount() - static_cast<DWORD>(silence.count()));
        Notify(&_IiDetectorEvents::OnDeviceRemoved, device.ipAddress);
        return true;
    });
}
