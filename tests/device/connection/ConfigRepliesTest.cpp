#include "device/connection/ConfigReplies.h"

#include <gtest/gtest.h>

namespace
{

ConfigJson Parsed(void (*parse)(const CKeyValueReply&, ConfigJson&), const std::string& text)
{
    ConfigJson config;
    parse(CKeyValueReply(text), config);
    return config;
}

} // namespace

TEST(ConfigReplies, CountsAreSummedAndBounded)
{
    const SDeviceCaps caps = ParseDeviceCaps(CKeyValueReply("table.DeviceCaps.VideoInputChannels=4\r\n"
                                                            "table.DeviceCaps.MaxRemoteInputChannels=16\r\n"
                                                            "table.DeviceCaps.AlarmInputChannels=2000000000\r\n"
                                                            "table.DeviceCaps.AlarmOutputChannels=-3\r\n"));
    EXPECT_EQ(caps.channels, 20);
    EXPECT_EQ(caps.alarmInputs, 256);
    EXPECT_EQ(caps.relays, 0);
}

TEST(ConfigReplies, AHighIndexNeverLandsOnALowerOne)
{
    const ConfigJson config = Parsed(ParseConnectionInfo_Alarm, "table.Alarm[0].Enable=false\r\n"
                                                                "table.Alarm[0].SensorType=NC\r\n"
                                                                "table.Alarm[1].SensorType=NO\r\n"
                                                                "table.Alarm[2].Enable=true\r\n"
                                                                "table.Alarm[32].Enable=true\r\n");
    EXPECT_EQ(config.Get("alarmin").ToUInt(), 4u);
    EXPECT_EQ(config.Get("alarmtype").ToUInt(), 2u);
    EXPECT_EQ(
        ParseChannelMask(CKeyValueReply("channels[0]=3\r\nchannels[1]=5\r\nchannels[2]=33\r\nchannels[3]=-1\r\n")),
        0x28u);
    EXPECT_EQ(ParsePtzMask(CKeyValueReply("table.Ptz[0].Enable=false\ntable.Ptz[70].Enable=true\n")),
              PtzMask().set(70));
}

TEST(ConfigReplies, TheHighestInputIsReadSignedOrUnsigned)
{
    for (const char* reply : {"result=2147483649\r\n", "result=-2147483647\r\n"})
        EXPECT_EQ(ParseStateMask(CKeyValueReply(reply), kShortValueSize), 0x80000001u);
    EXPECT_EQ(ParseStateMask(CKeyValueReply("Error\r\n"), kShortValueSize), std::nullopt);
}

TEST(ConfigReplies, AMissingTitleIsEmpty)
{
    const ConfigJson config = Parsed(ParseConnectionInfo_Chtitle, "table.ChannelTitle[0].Name=Gate\r\n"
                                                                  "table.ChannelTitle[2].Name=a=b\r\n"
                                                                  "table.ChannelTitle[999999999].Name=Far\r\n");
    const Json::JsonValue& titles = config.Get("chtitle");
    ASSERT_EQ(titles.GetSize(), 3u);
    EXPECT_EQ(titles.Get(0u).ToString(), "Gate");
    EXPECT_EQ(titles.Get(1u).ToString(), "");
    EXPECT_EQ(titles.Get(2u).ToString(), "a=b");
}

TEST(ConfigReplies, TimeZoneIndexesGiveOffsets)
{
    for (const auto& [index, offset] :
         {std::pair{9, 20700}, {19, 46800}, {20, -3600}, {33, -16200}, {35, 50400}, {36, 0}, {-1, 0}})
    {
        const std::string reply = "table.NTP.TimeZone=" + std::to_string(index) + "\r\n";
        EXPECT_EQ(Parsed(ParseConnectionInfo_TimeZone, reply).Get("timezone").ToInt(), offset) << index;
    }
}

TEST(ConfigReplies, AuthorityNamesGiveCodes)
{
    for (const auto& [name, code] : {std::pair{"Monitor_32", 35},
                                     {"Replay", 36},
                                     {"Replay_05", 41},
                                     {"AlarmConf", 87},
                                     {"DataFormat", 92},
                                     {"RecordDelete", 2004},
                                     {"record", -1}})
    {
        const ConfigJson config =
            Parsed(ParseConnectionInfo_User, std::string("user.AuthorityList[0]=") + name + "\r\n");
        EXPECT_EQ(config.Get("user").Get(0u).Get("AuthorityList").Get(0u).ToInt(), code) << name;
    }
}

TEST(ConfigReplies, OnlyColourSectionsInUseCount)
{
    const ConfigJson config =
        Parsed(ParseConnectionInfo_VideoColor, "table.VideoColor[0][0].TimeSection=0 00:00:00-24:00:00\r\n"
                                               "table.VideoColor[0][0].Brightness=1\r\n"
                                               "table.VideoColor[0][1].TimeSection=1 00:00:00-24:00:00\r\n"
                                               "table.VideoColor[0][1].Brightness=2\r\n"
                                               "table.VideoColor[1][0].TimeSection=1 00:00:00-24:00:00\r\n"
                                               "table.VideoColor[1][0].Contrast=3\r\n");
    const Json::JsonValue& colours = config.Get("color");
    ASSERT_EQ(colours.GetSize(), 2u);
    EXPECT_EQ(colours.Get(0u).Get("Brightness").ToInt(), 2);
    EXPECT_EQ(colours.Get(1u).Get("Contrast").ToInt(), 3);
}

TEST(ConfigReplies, LocalesGiveTheDaylightSavingRule)
{
    const auto ruleOf = [](const std::string& text) {
        return ToDstRule(Parsed(ParseConnectionInfo_Locales, text).Get("dst"));
    };
    EXPECT_EQ(ruleOf("table.Locales.DSTEnable=False\r\n"
                     "table.Locales.DSTStart.Month=3\r\ntable.Locales.DSTStart.Week=5\r\n"
                     "table.Locales.DSTStart.Day=6\r\ntable.Locales.DSTStart.Year=2020\r\n"
                     "table.Locales.DSTEnd.Hour=2\r\ntable.Locales.DSTEnd.Minute=30\r\n"),
              (DstRule{true, {.month = 3, .week = 5, .weekday = 6}, {.hour = 2, .minute = 30}}));
    EXPECT_FALSE(ruleOf("table.Locales.DSTEnable=false\r\n").on);
    EXPECT_FALSE(ruleOf("").on);
}

TEST(ConfigReplies, TheSoftwareVersionIsSplit)
{
    EXPECT_EQ(ParseFWVersion("version=3.2.1,build:2015-06-11\r\n"), "3.2.1");
    EXPECT_EQ(ParseValueAfterColon("version=3.2.1,build:2015-06-11\r\n"), "2015-06-11\r\n");
    EXPECT_EQ(ParseFWVersion("version=3.2.1"), "3.2.1");
    for (const char* reply : {"", "Error", "a,b:c and more"})
        EXPECT_EQ(ParseFWVersion(reply) + ParseValueAfterColon(reply), "") << reply;
}
