#include "discovery/Datagrams.h"

#include "runtime/KeyValue.h"
#include "runtime/Text.h"
#include "runtime/json/JsonReader.h"
#include "runtime/json/JsonWriter.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr size_t kHeaderSize = 32;

// The binary reply: the header, an information block, the MAC address and text lines.
constexpr uint32_t kBinaryReplyMark = 0xB3;
constexpr size_t kMacLengthAt = 2;
constexpr size_t kInfoLengthAt = 4;
constexpr size_t kAddressFamilyAt = 16;
constexpr size_t kTextLengthAt = 20;
constexpr size_t kAddressAt = 56;
constexpr size_t kHttpPortAt = 94;
constexpr size_t kInfoSize = 88;
constexpr size_t kMacAt = kHeaderSize + kInfoSize;
constexpr size_t kMacSize = 17;
constexpr size_t kLongestMacField = 39;
constexpr uint32_t kIPv4 = 2;

// The JSON messages' header.
constexpr std::string_view kMagic = "QZIP";
constexpr size_t kMagicAt = 4;

uint32_t ReadNumber(std::string_view bytes, size_t at, size_t width)
{
    uint32_t value = 0;
    while (width-- > 0)
        value = value << 8 | static_cast<uint8_t>(bytes[at + width]);
    return value;
}

void WriteNumber(std::string& bytes, size_t at, size_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string DottedAddress(std::string_view bytes)
{
    return Format("%u.%u.%u.%u", ReadNumber(bytes, 0, 1), ReadNumber(bytes, 1, 1), ReadNumber(bytes, 2, 1),
                  ReadNumber(bytes, 3, 1));
}

std::optional<Json::JsonValue> JsonBodyOf(std::string_view datagram)
{
    if (datagram.size() < kMagicAt + kMagic.size() || datagram.substr(kMagicAt, kMagic.size()) != kMagic)
        return std::nullopt;
    const size_t offset = ReadNumber(datagram, 0, 4);
    if (offset >= datagram.size())
        return std::nullopt;

    const std::string_view text = datagram.substr(offset);
    Json::JsonValue body;
    if (!Json::JsonReader::Parse(text.substr(0, text.find('\0')), body))
        return std::nullopt;
    return body;
}
} // namespace

std::string MakeBroadcastProbe()
{
    std::string probe(kHeaderSize, '\0');
    probe[0] = '\xA3';
    probe[1] = 1;
    probe[kAddressFamilyAt] = kIPv4;
    return probe;
}

std::string MakeMulticastProbe()
{
    Json::JsonValue request;
    request["method"] = "QZDiscover.search";
    request["params"]["mac"] = "";
    const std::string body = Json::ToText(request);

    std::string header(kHeaderSize, '\0');
    WriteNumber(header, 0, kHeaderSize);
    header.replace(kMagicAt, kMagic.size(), kMagic);
    WriteNumber(header, 16, body.size());
    WriteNumber(header, 24, body.size());
    return header + body;
}

std::optional<SDiscoveryReply> ParseDeviceInfoWithinSubnet(std::string_view datagram)
{
    if (datagram.size() < kMacAt || ReadNumber(datagram, 0, 1) != kBinaryReplyMark ||
        ReadNumber(datagram, kInfoLengthAt, 4) != kInfoSize)
        return std::nullopt;
    const size_t macLength = ReadNumber(datagram, kMacLengthAt, 1);
    if (datagram.size() != kMacAt + macLength + ReadNumber(datagram, kTextLengthAt, 2))
        return std::nullopt;

    const std::string_view lines = datagram.substr(kMacAt + macLength);
    const auto name = ParseValue(lines, "Name:", "\r\n", 32);
    const auto device = ParseValue(lines, "Device:", "\r\n", 128);
    if (!name || !device)
        return std::nullopt;

    SDiscoveryReply reply;
    reply.name = *name;
    reply.deviceClass = *device;
    if (const size_t hyphen = device->rfind('-'); hyphen != std::string_view::npos)
        reply.description = device->substr(0, hyphen);
    reply.version = ParseValue(lines, "Version:", "\r\n", 32).value_or("");
    if (ReadNumber(datagram, kAddressFamilyAt, 1) == kIPv4)
        reply.ipAddress = DottedAddress(datagram.substr(kAddressAt));
    if (macLength >= kMacSize && macLength <= kLongestMacField)
    {
        reply.macAddress = datagram.substr(kMacAt, kMacSize);
        std::ranges::replace(reply.macAddress, ':', '-');
    }
    reply.httpPort = ReadNumber(datagram, kHttpPortAt, 2);
    return reply;
}

std::optional<SDiscoveryReply> ParseDeviceInfoCrossSubnet(std::string_view datagram)
{
    const auto body = JsonBodyOf(datagram);
    if (!body)
        return std::nullopt;
    const Json::JsonValue& method = body->Get("method");
    const Json::JsonValue& info = body->Get("params").Get("deviceInfo");
    if ((!method.IsNull() && !EqualsNoCase(method.ToString(), "client.notifyDevInfo")) ||
        info.Get("DeviceClass").IsNull())
        return std::nullopt;

    SDiscoveryReply reply;
    reply.name = info.Get("MachineName").ToString();
    reply.deviceClass = info.Get("DeviceClass").ToString();
    reply.description = reply.deviceClass;
    reply.version = info.Get("Version").ToString();
    reply.ipAddress = info.Get("IPv4Address").Get("IPAddress").ToString();
    reply.macAddress = body->Get("mac").ToString();
    if (const Json::JsonValue& port = info.Get("HttpPort"); !port.IsNull())
        reply.httpPort = static_cast<int>(port.ToUInt());
    if (const Json::JsonValue& mask = info.Get("IPv4Address").Get("SubnetMask"); !mask.IsNull())
        reply.subnetMask = mask.ToString();
    return reply;
}
