/*
 * Shortens the plug-in's retry intervals and connects its proxies to a simulated recorder.
 */
#include "tests/support/RecorderTest.h"

using namespace std::chrono_literals;

RecorderTest::RecorderTest(rig::RecorderOptions options) : m_recorder(std::move(options))
{
    // HostTest's destructor puts the defaults back, so nothing has to be undone here.
    g_durations.pollInterval = 100ms;
    g_durations.reconnectInterval = 100ms;
    g_durations.eventReopenInterval = 100ms;
    g_durations.streamReopenInterval = 100ms;
}

RecorderTest::~RecorderTest()
{
    m_recorder.ClearFaults();
    // The proxy is an object of the plug-in, so Finish would count it as left behind.
    m_proxy.Reset();
    Finish();
}

const ComPtr<IDeviceProxy>& RecorderTest::Connect()
{
    return Connect(m_recorder.Url());
}

const ComPtr<IDeviceProxy>& RecorderTest::Connect(std::string_view url)
{
    m_proxy = rig::Connect(CreateProxy().Get(), url);
    return m_proxy;
}

bool RecorderTest::WaitForState(ConnectResultEnum state) const
{
    return rig::PumpUntil([&] { return rig::Read(m_proxy, &IDeviceProxy::get_ConnectionState) == state; });
}
