#include "rig/host/DeviceSink.h"
#include "rig/recorder/DiscoveryResponder.h"
#include "runtime/Handles.h"
#include "tests/support/PluginTest.h"

#include <thread>

using namespace std::chrono_literals;
using rig::Read;

namespace
{
const rig::Announcement kGate{.name = "Gate", .address = "192.0.2.10", .httpPort = 8080};
const rig::Announcement kNeighbour{.name = "Dock", .macAddress = "02:00:5e:10:00:02", .address = "192.0.2.11"};
const rig::Announcement kFarAway{.name = "Far", .address = "198.51.100.7", .subnetMask = "255.255.240.0"};
const rig::Announcement kForeign{.deviceClass = "QND50-16", .address = "192.0.2.99"};

/// No mode means that the host never sets one.
using Mode = std::optional<DiscoveryModeEnum>;

class Detector : public PluginTest, public testing::WithParamInterface<Mode>
{
protected:
    Detector()
    {
        g_durations.scanInterval = 20ms;
        g_durations.broadcastReplyWait = g_durations.multicastReplyWait = 150ms;
        if (GetParam())
            m_detector->SetDeviceDiscoveryMode(*GetParam());
    }

    [[nodiscard]] bool WaitForScans(size_t count)
    {
        const size_t target = m_gate.Probes().size() + count;
        return rig::PumpUntil([&] { return m_gate.Probes().size() >= target; });
    }

    rig::DiscoveryResponder m_gate{kGate};
    ComPtr<IOpenDeviceDetect> m_detector = CreateDetector();
    const ComPtr<rig::DeviceSink> m_sink = MakeObject<rig::DeviceSink>();
    rig::Advise m_advise{m_detector, __uuidof(_IOpenDeviceDetectEvents), m_sink->Identity()};
};

/// Keeps a datagram arriving on both of the detector's ports.
std::jthread StartSteadyTraffic()
{
    return std::jthread([](const std::stop_token& stop) {
        const UniqueSocket sender(socket(AF_INET, SOCK_DGRAM, 0));
        const BOOL allow = TRUE;
        setsockopt(sender.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&allow), sizeof allow);
        for (; !stop.stop_requested(); Sleep(5))
            for (const auto& [address, port] : {std::pair("192.0.2.255", 5052), std::pair("192.0.2.1", 37812)})
            {
                sockaddr_in target{AF_INET, htons(port)};
                target.sin_addr.s_addr = inet_addr(address);
                sendto(sender.get(), "x", 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
            }
    });
}

TEST_P(Detector, ReportsEachRecorderOnceAmongMalformedForeignAndOversizedDatagrams)
{
    const rig::DiscoveryResponder neighbour(kNeighbour);
    const rig::DiscoveryResponder farAway(kFarAway);
    rig::Bytes cut = kGate.BroadcastReply();
    cut.pop_back();
    m_gate.SetNoise({rig::Bytes(), rig::Bytes(20'000, 0xB3), cut, rig::MulticastDatagram("{\"params\":"),
                     kForeign.BroadcastReply(), kForeign.MulticastReply()});
    // Long enough that a recorder read only in a later window shows up after the next probe.
    g_durations.broadcastReplyWait = g_durations.multicastReplyWait = 1s;
    ASSERT_EQ(m_detector->Detect(), S_OK);

    const size_t expected = GetParam() == dmeWithinSubnet ? 2 : 3;
    ASSERT_TRUE(rig::PumpUntil([&] { return m_sink->detected.size() >= expected; }));
    EXPECT_EQ(m_gate.Probes().size(), 1u) << "a bad datagram hid the recorders behind it until the next window";
    ASSERT_TRUE(WaitForScans(2));
    ASSERT_EQ(m_sink->detected.size(), expected);
    EXPECT_THAT(m_sink->threads, testing::Each(GetCurrentThreadId()));
    EXPECT_EQ(m_gate.Probes().front().size(), GetParam() ? 94u : 32u);
    EXPECT_TRUE(WaitForLog(GetParam() ? "with cross subnet mode." : "with within subnet mode."));
    EXPECT_TRUE(!GetParam() || WaitForLog("select time out!"));

    std::map<std::string, ComPtr<IDeviceInfo>> byName;
    for (const auto& device : m_sink->detected)
        byName[Read(device, &IDeviceInfo::get_Name)] = device;
    EXPECT_EQ(byName.contains("Far"), GetParam() != dmeWithinSubnet);
    ASSERT_TRUE(byName.contains("Gate") && byName.contains("Dock"));
    EXPECT_EQ(Read(byName["Dock"], &IDeviceInfo::get_MacAddress), "02-00-5e-10-00-02");
    const auto& gate = byName["Gate"];
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_URL), "http://192.0.2.10:8080");
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_IPAddress), "192.0.2.10");
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_MacAddress), "02-00-5e-10-00-01");
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_ProgID), "QMV.TamriNetwork.DeviceProxy");
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_Type), dteQND50);
    EXPECT_EQ(Read(gate, &IDeviceInfo::get_Description), GetParam() ? "QND50" : "");
    EXPECT_EQ(Read(gate, &IDeviceInfo4::get_SoftwareVersion), kGate.version);
}

TEST_P(Detector, RemovesASilentRecorderAndReportsItsReturnUnderSteadyTraffic)
{
    g_durations.deviceSilence = 1s;
    const std::jthread traffic = StartSteadyTraffic();
    ASSERT_EQ(m_detector->Detect(), S_OK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !m_sink->detected.empty(); }));

    m_gate.FallSilent();
    ASSERT_TRUE(rig::PumpUntil([&] { return !m_sink->removed.empty(); }));
    EXPECT_EQ(m_sink->removed.front(), "192.0.2.10");

    m_gate.ComeBack();
    EXPECT_TRUE(rig::PumpUntil([&] { return m_sink->detected.size() > 1; }));
}

TEST_P(Detector, DetectsOnceAndEndsItsThreadInTheMiddleOfAWindow)
{
    g_durations.broadcastReplyWait = g_durations.multicastReplyWait = 1h;
    EXPECT_EQ(m_detector->CancelDetect(), E_UNEXPECTED);
    ASSERT_EQ(m_detector->Detect(), S_OK);
    EXPECT_EQ(m_detector->Detect(), E_UNEXPECTED);
    ASSERT_TRUE(rig::PumpUntil([&] { return !m_sink->detected.empty(); }));

    EXPECT_EQ(m_detector->CancelDetect(), S_OK);
    EXPECT_TRUE(WaitForLog("Detector thread end."));
    EXPECT_EQ(m_detector->Detect(), E_UNEXPECTED);
}

TEST_P(Detector, EndsItsThreadInTheMiddleOfAWindowWhenTheHostLetsGoWithoutCancelling)
{
    g_durations.broadcastReplyWait = g_durations.multicastReplyWait = 1h;
    ASSERT_EQ(m_detector->Detect(), S_OK);
    ASSERT_TRUE(rig::PumpUntil([&] { return !m_sink->detected.empty(); }));

    m_advise.End();
    m_detector.Reset();
    EXPECT_TRUE(WaitForLog("Detector thread end."));
}

/// The multicast mode, whose reply port another program can hold.
using MulticastDetector = Detector;

TEST_P(MulticastDetector, SendsNothingWhenItCannotTakeItsPortAndStillEnds)
{
    const UniqueSocket holder(socket(AF_INET, SOCK_DGRAM, 0));
    sockaddr_in port{AF_INET, htons(37812)};
    ASSERT_EQ(bind(holder.get(), reinterpret_cast<sockaddr*>(&port), sizeof port), 0);

    ASSERT_EQ(m_detector->Detect(), S_OK);
    EXPECT_TRUE(WaitForLog("bind() failed! Error code="));
    EXPECT_TRUE(WaitForLog("with cross subnet mode."));
    rig::PumpFor(200ms);
    EXPECT_TRUE(m_gate.Probes().empty());
    EXPECT_EQ(m_detector->CancelDetect(), S_OK);
    EXPECT_TRUE(WaitForLog("Detector thread end."));
}

INSTANTIATE_TEST_SUITE_P(Cross, MulticastDetector, testing::Values(dmeCrossSubnet));

INSTANTIATE_TEST_SUITE_P(Modes, Detector, testing::Values(Mode(), dmeCrossSubnet, dmeWithinSubnet),
                         [](const auto& test) {
                             return !test.param ? "Broadcast" : test.param == dmeCrossSubnet ? "Cross" : "Within";
                         });
} // namespace
