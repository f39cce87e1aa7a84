// The short questions about the recorder's identity and state, and camera control.
#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Calendar.h"

namespace rig::sim
{
namespace
{

// Bit n stands for index n, so the indexes 0 and 3 give 9. Others than 0 to 31 have no bit and are
// left out, as shifting by 32 or more is undefined.
std::uint32_t MaskOf(const std::set<int>& indexes)
{
    std::uint32_t mask = 0;
    for (const int index : indexes)
        if (index >= 0 && index < 32)
            mask |= 1U << index;
    return mask;
}

Reply GetDeviceClass(const Call& call)
{
    return {Line("class", call.state.options.deviceClass)};
}

Reply GetSoftwareVersion(const Call& call)
{
    return {Line("version", call.state.options.softwareVersion)};
}

Reply GetLimitState(const Call& call)
{
    return {Line("limit", call.state.options.bandwidthLimited ? "true" : "false")};
}

Reply GetInState(const Call& call)
{
    return {Line("result", MaskOf(call.state.activeEvents.at(kAlarmCode)))};
}

Reply GetOutState(const Call& call)
{
    return {Line("result", MaskOf(call.state.closedRelays))};
}

// A code that the state does not know is refused, whereas a known code with nothing active is
// answered with the error text. The lines are numbered from 0 in the order of the set, whatever
// the channels are.
Reply GetEventIndexes(const Call& call)
{
    const auto active = call.state.activeEvents.find(call.query.Text("code"));
    Require(active != call.state.activeEvents.end());
    std::string body;
    std::size_t count = 0;
    for (const int channel : active->second)
        body += Line(Indexed("channels", count++), channel);
    return {count == 0 ? "Error: No Events\r\n" : body};
}

Reply GetDst(const Call& call)
{
    return {Line("result", IsDaylightTime(call.state.options, ClockNow(call.state.options)) ? 1 : 0)};
}

Reply GetClock(const Call& call)
{
    const RecorderOptions& options = call.state.options;
    const FrameTime now = ClockNow(options);
    // The extra hour goes only into the text shown: at 12:00 UTC with an offset of 60 minutes, the
    // clock reads 14:00 in summer and 13:00 in winter.
    const std::chrono::hours saving(IsDaylightTime(options, now) ? 1 : 0);
    return {Line("result", FormatTime(now, options.utcOffset + saving))};
}

Reply GetUserInfo(const Call& call)
{
    const Account* const account = FindAccount(call.state.options, call.query.Text("name"));
    Require(account != nullptr);
    // An account may read its own entry without a further right. The comparison is by address, so
    // it needs call.account to refer to the entry in the options' list and not to a copy.
    if (account != &call.account)
        call.RequireRight("Account");
    std::string body;
    for (std::size_t i = 0; i < account->rights.size(); ++i)
        body += Line(Indexed("user.AuthorityList", i), account->rights[i]);
    return {body + Line("user.Name", account->name)};
}

/// No camera moves; the journal shows what was asked of it.
Reply SteerCamera(const Call& call)
{
    static const std::set<std::string> codes = {
        "Up",        "Down",         "Left",      "Right",    "LeftUp",    "LeftDown", "RightUp",
        "RightDown", "Continuously", "ZoomTele",  "ZoomWide", "FocusNear", "FocusFar", "IrisLarge",
        "IrisSmall", "GotoPreset",   "SetPreset", "AuxOn",    "AuxOff",
    };
    call.RequireRight("MPTZ");
    // Channel turns the client's number, counted from 1, into the index that the set holds: camera
    // 1 is looked up as 0.
    Require(call.state.options.ptzChannels.contains(call.Channel("channel")));
    Require(codes.contains(call.query.Text("code")));
    for (const char* argument : {"arg1", "arg2", "arg3", "arg4"})
        call.query.Number(argument);
    return {};
}

// Starting and stopping share one handler, so a stop needs the same right, channel and known code
// as a start.
constexpr Route kRoutes[] = {
    {"cgi-bin/magicBox.cgi", "getDeviceClass", GetDeviceClass},
    {"cgi-bin/magicBox.cgi", "getSoftwareVersion", GetSoftwareVersion},
    {"cgi-bin/BandLimit.cgi", "getLimitState", GetLimitState},
    {"cgi-bin/alarm.cgi", "getInState", GetInState},
    {"cgi-bin/alarm.cgi", "getOutState", GetOutState},
    {"cgi-bin/eventManager.cgi", "getEventIndexes", GetEventIndexes},
    {"cgi-bin/global.cgi", "getDST", GetDst},
    {"cgi-bin/global.cgi", "getCurrentTime", GetClock},
    {"cgi-bin/userManager.cgi", "getUserInfo", GetUserInfo},
    {"cgi-bin/ptz.cgi", "start", SteerCamera},
    {"cgi-bin/ptz.cgi", "stop", SteerCamera},
};

} // namespace

std::span<const Route> DeviceRoutes()
{
    return kRoutes;
}

} // namespace rig::sim
