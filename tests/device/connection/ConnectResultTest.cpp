#include "device/connection/Interfaces.h"
#include "tests/support/PluginTest.h"

namespace
{
using ConnectResult = PluginTest;

TEST_F(ConnectResult, MapsEachStateAndResultToWhatTheHostIsTold)
{
    SetLogLevel(LOG_OPERATE);
    const struct
    {
        ConnectorState state;
        int result;
        ConnectResultEnum told;
    } cases[] = {
        {ecsConnected, eceOk, creInitialized},
        {ecsConnected, eceKeepAliveFailed, creInitialized},
        {ecsPermanentlyDisconnected, eceOk, creConnectionTerminated},
        {ecsPermanentlyDisconnected, eceWrongCredentials, creInvalidCredentials},
        {ecsPermanentlyDisconnected, eceIncorrectUrl, creConnectionFailure},
        {ecsPermanentlyDisconnected, eceAccountBlocked, creConnectionFailure},
        {ecsPermanentlyDisconnected, eceAccountBlocked + 1, creUndefined},
        {ecsIdle, eceOk, creUndefined},
        {ecsInitializing, eceOk, creUndefined},
    };
    for (const auto& [state, result, told] : cases)
        EXPECT_EQ(PluginCalcQMVConnectResult(state, static_cast<eCeResult>(result)), told) << state << ' ' << result;
    EXPECT_THAT(LogText(), testing::Not(testing::HasSubstr("_MyTest_")));

    // Only a lost connection leaves a line, whatever its result.
    EXPECT_EQ(PluginCalcQMVConnectResult(ecsTemporarilyDisconnected, eceKeepAliveFailed), creConnectionLost);
    EXPECT_THAT(LogText(), testing::HasSubstr("[.\\PluginUtils], [PluginCalcQMVConnectResult], ["));
    EXPECT_THAT(LogText(), testing::EndsWith("\t_MyTest_:ecsTemporarilyDisconnected\r\n"));
}
} // namespace
