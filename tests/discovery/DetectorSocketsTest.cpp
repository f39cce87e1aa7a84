#include "discovery/DetectorSockets.h"
#include "tests/support/PluginTest.h"

namespace
{
/// Whether Winsock still knows the socket.
bool IsOpen(SOCKET socket)
{
    int type = 0;
    int size = sizeof type;
    return getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &size) == 0;
}
} // namespace

using ProbeSocketTest = PluginTest;

TEST_F(ProbeSocketTest, ClosesAndLogsTheSocketItHeldWhenItTakesAnother)
{
    ProbeSocket owner(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const SOCKET first = owner.get();
    ASSERT_TRUE(IsOpen(first));
    owner.reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    const SOCKET second = owner.get();
    EXPECT_FALSE(IsOpen(first));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_TRUE(IsOpen(second));
    EXPECT_TRUE(WaitForLog("[CDetector::CloseSocketTemplate], ["));
    EXPECT_TRUE(WaitForLog("closesocket socket=" + std::to_string(static_cast<int>(first)) + ".\r\n"));

    owner.reset();
    EXPECT_FALSE(IsOpen(second));
    EXPECT_TRUE(WaitForLog("closesocket socket=" + std::to_string(static_cast<int>(second)) + ".\r\n"));
    EXPECT_EQ(LogText().find("CloseSocketTemplate() failed!"), std::string::npos);
}
