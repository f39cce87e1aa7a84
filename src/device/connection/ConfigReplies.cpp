#include "device/connection/ConfigReplies.h"

#include "runtime/Text.h"

#include <algorithm>
#include <array>
#include <map>

namespace
{

constexpr std::size_t kVersionKeyLength = std::string_view("version=").size();

/// The UTC offset in seconds of each of the recorder's time-zone indexes.
constexpr std::array TimeZoneTable{0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,  19800,
                                   20700,  21600,  23400,  25200,  28800,  32400,  34200,  36000,  39600,
                                   43200,  46800,  -3600,  -7200,  -10800, -12600, -14400, -18000, -21600,
                                   -25200, -28800, -32400, -36000, -39600, -43200, -16200, 37800,  50400};

using AuthorityTable = std::map<std::string, int, std::less<>>;

AuthorityTable BuildAuthorityTable()
{
    AuthorityTable table;
    const auto addRun = [&](int code, std::initializer_list<const char*> names) {
        for (const char* name : names)
            table.emplace(name, code++);
    };

    addRun(1, {"CtrPanel", "ShutDown", "Monitor"});
    addRun(kAuthorityFirstReplay - 1, {"Replay"});
    for (int channel = 0; channel < 32; ++channel)
    {
        table.emplace(Format("Monitor_%02d", channel + 1), kAuthorityFirstMonitor + channel);
        table.emplace(Format("Replay_%02d", channel + 1), kAuthorityFirstReplay + channel);
    }
    addRun(kAuthorityRecord,
           {"Record",       "Backup",      "MHardisk",   "MPTZ",         "Account",       "Sysinfo",
            "Alarm",        "Config",      "QueryLog",   "DelLog",       "SysUpdate",     "Control",
            "AutoMaintain", "GeneralConf", "EncodeConf", "RecordConf",   "ComConf",       "NetConf",
            "AlarmConf",    "VideoConfig", "PtzConfig",  "OutputConfig", "DefaultConfig", "DataFormat"});
    addRun(kAuthorityRecordProtect,
           {"RecordProtect", "RecordUnProtect", "RecordRestrict", "RecordUnRestrict", "RecordDelete"});
    return table;
}

int BoundCount(int count)
{
    return std::clamp(count, 0, kMaxTableEntries);
}

/// The mask of the entries whose value under `key` begins with `expected`.
std::uint32_t MaskOfEntries(const std::vector<CKeyValueReply>& entries, std::string_view key, std::string_view expected)
{
    std::uint32_t mask = 0;
    for (unsigned index = 0; index < entries.size(); ++index)
        if (entries[index].Find(key, kShortValueSize).value_or("").starts_with(expected))
            mask |= MaskOf(index);
    return mask;
}

DstTransition ToDstTransition(const Json::JsonValue& transition)
{
    const auto field = [&](const char* name) { return static_cast<std::uint8_t>(transition.Get(name).ToInt()); };
    return {.month = field("Month"),
            .week = field("Week"),
            .weekday = field("Day"),
            .hour = field("Hour"),
            .minute = field("Minute")};
}

} // namespace

SDeviceCaps ParseDeviceCaps(const CKeyValueReply& reply)
{
    const auto count = [&](const std::string& name) {
        return BoundCount(reply.FindInt("table.DeviceCaps." + name, kShortValueSize).value_or(0));
    };
    return {.channels = BoundCount(count("VideoInputChannels") + count("MaxRemoteInputChannels")),
            .alarmInputs = count("AlarmInputChannels"),
            .relays = count("AlarmOutputChannels")};
}

void ParseConnectionInfo_Alarm(const CKeyValueReply& reply, ConfigJson& config)
{
    const auto inputs = reply.Table("table.Alarm[");
    config["alarmin"] = MaskOfEntries(inputs, "Enable", "true");
    config["alarmtype"] = MaskOfEntries(inputs, "SensorType", "NO");
}

void ParseConnectionInfo_Chtitle(const CKeyValueReply& reply, ConfigJson& config)
{
    const auto channels = reply.Table("table.ChannelTitle[");
    for (unsigned index = 0; index < channels.size(); ++index)
        config["chtitle"][index] = channels[index].Find("Name", kShortValueSize).value_or("");
}

void ParseConnectionInfo_Locales(const CKeyValueReply& reply, ConfigJson& config)
{
    if (const auto enable = reply.Find("table.Locales.DSTEnable", kShortValueSize))
        config["dst"]["DSTEnable"] = *enable;

    for (const char* transition : {"DSTEnd", "DSTStart"})
        for (const char* field : {"Day", "Hour", "Minute", "Month", "Week", "Year"})
            if (const auto value = reply.FindInt(Format("table.Locales.%s.%s", transition, field), kShortValueSize))
                config["dst"][transition][field] = *value;
}

void ParseConnectionInfo_Network(const CKeyValueReply& reply, ConfigJson& config)
{
    if (const auto address = reply.Find("table.Network.eth0.IPAddress", kLongValueSize))
        config["network"]["ip"] = *address;
    if (const auto address = reply.Find("table.Network.eth0.PhysicalAddress", kLongValueSize))
        config["network"]["mac"] = *address;
}

void ParseConnectionInfo_TimeZone(const CKeyValueReply& reply, ConfigJson& config)
{
    if (const auto index = reply.FindInt("table.NTP.TimeZone", kLongValueSize))
        config["timezone"] = *index >= 0 && *index < std::ssize(TimeZoneTable) ? TimeZoneTable[*index] : 0;
}

unsigned PluginParseVideoColor(const CKeyValueReply& channel, int section, unsigned index, ConfigJson& config)
{
    // A time section reads "1 00:00:00-24:00:00"; the number says whether it is in use.
    const std::string prefix = Format("[%d].", section);
    if (channel.FindInt(prefix + "TimeSection").value_or(0) == 0)
        return index;

    for (const char* name : {"Brightness", "Contrast"})
        if (const auto value = channel.FindInt(prefix + name, kShortValueSize))
            config["color"][index][name] = *value;
    return index + 1;
}

void ParseConnectionInfo_VideoColor(const CKeyValueReply& reply, ConfigJson& config)
{
    unsigned index = 0;
    for (const CKeyValueReply& channel : reply.Table("table.VideoColor["))
        for (const int section : {0, 1})
            index = PluginParseVideoColor(channel, section, index, config);
}

void ParseConnectionInfo_User(const CKeyValueReply& reply, ConfigJson& config)
{
    const AuthorityTable codes = BuildAuthorityTable();
    const auto authorities = reply.Table("user.AuthorityList[");
    for (unsigned index = 0; index < authorities.size(); ++index)
    {
        if (const auto name = authorities[index].Find("", kLongValueSize))
        {
            const auto entry = codes.find(*name);
            config["user"][0u]["AuthorityList"][index] = entry == codes.end() ? int{kAuthorityUnknown} : entry->second;
        }
    }
    if (const auto name = reply.Find("user.Name", kLongValueSize))
        config["user"][0u]["Name"] = *name;
}

std::string ParseConnectionInfo_MachineName(const CKeyValueReply& reply)
{
    return std::string(reply.Find("table.General.MachineName", kLongValueSize).value_or(""));
}

PtzMask ParsePtzMask(const CKeyValueReply& reply)
{
    PtzMask mask;
    const auto channels = reply.Table("table.Ptz[");
    for (std::size_t index = 0; index < channels.size(); ++index)
        mask[index] = channels[index].Find("Enable") == "true";
    return mask;
}

std::uint32_t ParseChannelMask(const CKeyValueReply& reply)
{
    std::uint32_t mask = 0;
    for (const CKeyValueReply& entry : reply.Table("channels["))
        if (const auto channel = entry.FindInt("", kLongValueSize))
            mask |= MaskOf(*channel);
    return mask;
}

std::optional<std::uint32_t> ParseStateMask(const CKeyValueReply& reply, std::size_t size)
{
    const auto value = reply.Find("result", size);
    return value ? std::optional(static_cast<std::uint32_t>(ToInt64(*value))) : std::nullopt;
}

DstRule ToDstRule(const Json::JsonValue& dst)
{
    const Json::JsonValue& enable = dst.Get("DSTEnable");
    return {.on = !enable.IsNull() && enable.ToString() != "false",
            .start = ToDstTransition(dst.Get("DSTStart")),
            .end = ToDstTransition(dst.Get("DSTEnd"))};
}

std::string ParseFWVersion(std::string_view reply)
{
    const std::string_view version = reply.substr(0, reply.find(','));
    return version.size() > kVersionKeyLength ? std::string(version.substr(kVersionKeyLength)) : std::string();
}

std::string ParseValueAfterColon(std::string_view reply)
{
    const std::size_t colon = reply.find(':');
    if (colon == std::string_view::npos || colon <= kVersionKeyLength)
        return {};
    return std::string(reply.substr(colon + 1));
}
