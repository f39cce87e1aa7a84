#include "discovery/Datagrams.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace
{
std::string BinaryReply(const std::string& mac, const std::string& lines)
{
    std::string reply(120, '\0');
    reply[0] = '\xB3';
    reply[2] = static_cast<char>(mac.size());
    reply[4] = 88;
    reply[16] = 2;
    reply[20] = static_cast<char>(lines.size());
    reply.replace(56, 4, "\xC0\x00\x02\xC8"s);
    reply.replace(94, 2, "\x90\x1F");
    return reply + mac + lines;
}

std::string JsonReply(const std::string& json, char offset = 32)
{
    return offset + "\0\0\0QZIP"s + std::string(24, '\0') + json;
}

const std::string kMac = "02:00:5e:10:00:01";
const std::string kLines = "Device:QND50\r\nName:Gate\r\n";

TEST(Datagrams, ProbesAreExactToTheByte)
{
    EXPECT_EQ(MakeBroadcastProbe(), "\xA3\x01"s + std::string(14, '\0') + '\x02' + std::string(15, '\0'));
    EXPECT_EQ(MakeMulticastProbe(), "\x20\0\0\0QZIP\0\0\0\0\0\0\0\0\x3E\0\0\0\0\0\0\0\x3E\0\0\0\0\0\0\0"s +
                                        R"({ "method" : "QZDiscover.search", "params" : { "mac" : "" } })" + "\n");
}

TEST(Datagrams, ReadsABinaryReplyAndLeavesEmptyWhatDoesNotFit)
{
    auto reply = ParseDeviceInfoWithinSubnet(BinaryReply(kMac + "tail", kLines + "Version:1.2\r\n"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ipAddress, "192.0.2.200");
    EXPECT_EQ(reply->httpPort, 8080);
    EXPECT_EQ(reply->macAddress, "02-00-5e-10-00-01");
    EXPECT_EQ(reply->version, "1.2");

    std::string sparse = BinaryReply("02:00", kLines + "Version:" + std::string(32, '1') + "\r\n");
    sparse[16] = 0;
    reply = ParseDeviceInfoWithinSubnet(sparse);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->ipAddress + reply->macAddress + reply->version, "");
}

TEST(Datagrams, RejectsBinaryRepliesThatAreCutPaddedOrIncomplete)
{
    const std::string good = BinaryReply(kMac, kLines);
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(ParseDeviceInfoWithinSubnet(good.substr(0, size))) << size;
    for (const std::string& bad :
         {good + 'x', '\xA3' + good.substr(1), BinaryReply(kMac, "Name:Gate\r\n"),
          BinaryReply(kMac, "Name:Gate\r\nDevice:QND50"), BinaryReply(kMac, "Name:" + std::string(32, 'n') + kLines)})
        EXPECT_FALSE(ParseDeviceInfoWithinSubnet(bad));
}

TEST(Datagrams, TakesAJsonReplyOnlyWithTheRightMethodAndADeviceClass)
{
    const std::string params = R"("params":{"deviceInfo":{"DeviceClass":"QND50"}}})";
    const std::pair<std::string, bool> cases[] = {
        {JsonReply("{" + params + "\0junk"s), true},
        {JsonReply(R"({"method":"CLIENT.NOTIFYDEVINFO",)" + params), true},
        {JsonReply(R"({"method":"other",)" + params), false},
        {JsonReply(R"({"params":{"deviceInfo":{}}})"), false},
        {JsonReply("{" + params, 127), false},
        {JsonReply("{"), false},
        {"QZIP", false},
    };
    for (const auto& [datagram, accepted] : cases)
        EXPECT_EQ(ParseDeviceInfoCrossSubnet(datagram).has_value(), accepted) << datagram;
}
} // namespace
