/*
 * Builds the list of rights by name, and picks the media settings that hold for a channel.
 */
#include "rig/recorder/RecorderOptions.h"

#include "rig/recorder/sim/Access.h"

namespace rig
{

std::vector<std::string> AllRights(std::initializer_list<std::string> except)
{
    std::vector<std::string> rights = {
        "Monitor",          "Replay",      "Record",        "Backup",          "MPTZ",
        "AlarmConf",        "QueryLog",    "RecordProtect", "RecordUnProtect", "RecordRestrict",
        "RecordUnRestrict", "RecordDelete"};
    for (const char* right : {"Monitor", "Replay"})
        for (int channel = 0; channel < 32; ++channel)
            rights.push_back(sim::ChannelRight(right, channel));
    // Names are compared whole, so leaving out "Monitor" keeps the rights of the single channels,
    // and a name that is not in the list changes nothing.
    for (const std::string& right : except)
        std::erase(rights, right);
    return rights;
}

const Media& RecorderOptions::MediaOf(int channel) const
{
    const auto own = channelMedia.find(channel);
    return own == channelMedia.end() ? media : own->second;
}

} // namespace rig
