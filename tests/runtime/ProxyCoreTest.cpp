#include "runtime/ProxyCore.h"

#include "tests/support/PluginTest.h"

#include <thread>

namespace
{
using ProxyCore = PluginTest;

HRESULT TryCreateBuffer()
{
    return Call([] { GetProxyCore()->CreateBuffer(); });
}

TEST_F(ProxyCore, LendsTheHostsServicesAndLogsFromStartupToShutdown)
{
    EXPECT_EQ(Core().Startup(nullptr), E_POINTER);
    EXPECT_EQ(TryCreateBuffer(), S_OK);
    EXPECT_EQ(Core().Shutdown(), S_OK);
    EXPECT_EQ(Core().Shutdown(), S_OK);
    EXPECT_EQ(TryCreateBuffer(), E_POINTER);
    EXPECT_EQ(rig::Read(&Core(), &IOpenQRNCore::get_Status), "QMV.TamriNetwork.DeviceProxy is alive");

    using testing::HasSubstr;
    EXPECT_THAT(LogText(), HasSubstr("[.\\ProxyCore], [CoProxyCore::Startup], ["));
    EXPECT_THAT(LogText(), testing::EndsWith("\tShutdown proxy core.\r\n"));
}

TEST_F(ProxyCore, SurvivesThreadsThatLogAndUseItDuringShutdown)
{
    std::atomic<int> calls = 0;
    std::vector<std::jthread> threads;
    threads.reserve(3);
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&](const std::stop_token& stop) {
            for (; !stop.stop_requested(); ++calls)
            {
                LOG(LOG_OPERATE, "racing");
                EXPECT_THAT(TryCreateBuffer(), testing::AnyOf(S_OK, E_POINTER));
            }
        });
    for (int round = 0; round < 30 || calls < 100; ++round)
        SetLogLevel(LOG_OPERATE);
}
} // namespace
