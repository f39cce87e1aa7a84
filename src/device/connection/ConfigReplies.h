/// Readers of the recorder's configuration and state replies. What a reply lacks is left as it was in the object
/// that is being filled.
#pragma once

#include "device/DstRule.h"
#include "runtime/KeyValue.h"
#include "runtime/json/JsonValue.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The recorder's configuration: "alarmin", "alarmtype", "chtitle", "dst", "network", "timezone", "color",
/// "alarmlocal", "user", "videomotion" and "videoloss".
using ConfigJson = Json::JsonValue;

/// What a poll has learnt: "alarmout", "dst" and "time".
using PollJson = Json::JsonValue;

/// The room that the protocol gives a value.
constexpr std::size_t kShortValueSize = 32;
constexpr std::size_t kLongValueSize = 64;

/// The codes in a user's "AuthorityList" that the plug-in acts on.
enum Authority
{
    kAuthorityUnknown = -1,
    kAuthorityFirstMonitor = 4, ///< one for each of 32 channels
    kAuthorityFirstReplay = 37, ///< likewise
    kAuthorityRecord = 69,
    kAuthorityAlarmConf = 87,
    kAuthorityRecordProtect = 2000,
    kAuthorityRecordUnProtect,
    kAuthorityRecordRestrict,
    kAuthorityRecordUnRestrict,
    kAuthorityRecordDelete
};

/// The bit of a channel or input in a 32-bit mask; 0 for one that the mask has no room for.
constexpr std::uint32_t MaskOf(std::int64_t index)
{
    return index >= 0 && index < 32 ? 1u << index : 0;
}

/// Each count lies within 0 to `kMaxTableEntries`.
struct SDeviceCaps
{
    int channels = 0;
    int alarmInputs = 0;
    int relays = 0;
};

SDeviceCaps ParseDeviceCaps(const CKeyValueReply& reply);

void ParseConnectionInfo_Alarm(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_Chtitle(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_Locales(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_Network(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_TimeZone(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_VideoColor(const CKeyValueReply& reply, ConfigJson& config);
void ParseConnectionInfo_User(const CKeyValueReply& reply, ConfigJson& config);
std::string ParseConnectionInfo_MachineName(const CKeyValueReply& reply);

/// Stores one time section of a channel's colour table, if it is in use, as "color"[index]; gives the next index.
unsigned PluginParseVideoColor(const CKeyValueReply& channel, int section, unsigned index, ConfigJson& config);

/// The channels whose cameras can be steered.
using PtzMask = std::bitset<kMaxTableEntries>;
PtzMask ParsePtzMask(const CKeyValueReply& reply);

/// The channels that an event-index reply lists.
std::uint32_t ParseChannelMask(const CKeyValueReply& reply);

/// The mask in an alarm-state reply, which a recorder may write signed or unsigned.
std::optional<std::uint32_t> ParseStateMask(const CKeyValueReply& reply, std::size_t size);

/// From the "dst" member of a configuration or poll object.
DstRule ToDstRule(const Json::JsonValue& dst);

/// The version and the build date in a reply such as "version=3.200.0001.0,build:2015-06-11".
std::string ParseFWVersion(std::string_view reply);
std::string ParseValueAfterColon(std::string_view reply);
