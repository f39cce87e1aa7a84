/// The engine behind a detector: one thread that probes the network at intervals and keeps the table of the recorders
/// that answer. Its listeners are called on that thread; the last release ends it at once.
#pragma once

#include "device/DeviceInfo.h"
#include "discovery/Datagrams.h"
#include "discovery/DetectorSockets.h"
#include "runtime/Listeners.h"
#include "runtime/RefCounted.h"

/// Whether JSON replies are taken only from recorders with a local adapter's subnet mask. All detectors share it.
extern std::atomic<bool> g_bWithinSubnet;

struct _IiDetectorEvents
{
    virtual void OnDeviceDetected(const ComPtr<IDeviceInfo>& device) = 0;
    virtual void OnDeviceRemoved(const std::string& ipAddress) = 0;
};

class IiDetector : public CRefCounted, public ListenerList<_IiDetectorEvents>
{
public:
    /// Called once.
    virtual void StartDetect(ProbeMode mode) = 0;
};

class CDetector final : public IiDetector
{
public:
    static CRefPtr<IiDetector> Create();

    void StartDetect(ProbeMode mode) override;

private:
    using Clock = std::chrono::steady_clock;

    struct SDetectedDevice
    {
        std::string ipAddress;
        std::string macAddress;
        std::string port;
        Clock::time_point lastSeen;
    };

    void FinalRelease() override { m_stop.Set(); }

    void DetectorThread(ProbeMode mode);
    void HandleDetectorResponses(ProbeMode mode, CProbeSockets& sockets);
    void HandleBroadcastReply(std::string_view datagram);
    bool HandleMulticastReply(std::string_view datagram);

    /// True for a recorder that was not in the table, which is then reported.
    bool NoteDevice(const SDiscoveryReply& reply);
    SDetectedDevice* FindDevice(const SDetectedDevice& wanted);
    void CheckRemoveDevice(Clock::time_point scanStart);

    const CEvent m_stop{CEvent::Reset::Manual};
    std::vector<SDetectedDevice> m_devices; // the thread's own
};
