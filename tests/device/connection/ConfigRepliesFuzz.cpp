#include "device/connection/ConfigReplies.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CKeyValueReply reply(text);

    ConfigJson config;
    for (const auto parse : {ParseConnectionInfo_Alarm, ParseConnectionInfo_Chtitle, ParseConnectionInfo_Locales,
                             ParseConnectionInfo_Network, ParseConnectionInfo_TimeZone, ParseConnectionInfo_VideoColor,
                             ParseConnectionInfo_User})
        parse(reply, config);
    IsBeInDst(ToDstRule(config.Get("dst")), 45000.5);
    ParseConnectionInfo_MachineName(reply);
    ParsePtzMask(reply);
    ParseChannelMask(reply);
    ParseStateMask(reply, kLongValueSize);
    ParseFWVersion(text);
    ParseValueAfterColon(text);

    const SDeviceCaps caps = ParseDeviceCaps(reply);
    for (const int count : {caps.channels, caps.alarmInputs, caps.relays, int(config.Get("chtitle").GetSize())})
        if (count < 0 || count > kMaxTableEntries)
            std::abort();
    return 0;
}
