// Reading the configuration tables, and the two settings that clients write.
#include "rig/recorder/sim/Calendar.h"
#include "rig/recorder/sim/Events.h"

namespace rig::sim
{
namespace
{

/// Collects the lines of one table.
class Table
{
public:
    // Keeps a reference to the options, so a table must not outlive them. Each key follows the
    // prefix directly and brings its own dot: ".MachineName" in "General" becomes
    // "table.General.MachineName".
    Table(const RecorderOptions& options, const std::string& name) : m_options(options), m_prefix("table." + name) {}

    // An override with a value replaces the one given, and an override without a value leaves the
    // line out. Overrides are looked up only for keys that a writer adds, so they cannot bring new
    // lines into a table.
    void Add(const std::string& key, const std::string& value)
    {
        const auto changed = m_options.configOverrides.find(m_prefix + key);
        if (changed == m_options.configOverrides.end())
            m_text += Line(m_prefix + key, value);
        else if (changed->second)
            m_text += Line(m_prefix + key, *changed->second);
    }
    void Add(const std::string& key, int value) { Add(key, std::to_string(value)); }
    // Has a name of its own because an Add for bool would also catch string literals: a pointer
    // converts to bool more readily than to std::string.
    void AddFlag(const std::string& key, bool value) { Add(key, value ? "true" : "false"); }

    const std::string& Text() const { return m_text; }

private:
    const RecorderOptions& m_options;
    std::string m_prefix;
    std::string m_text;
};

std::string Entry(int index, const std::string& key)
{
    return Indexed("", index) + key;
}

void WriteDeviceCaps(const State& state, Table& table)
{
    const RecorderOptions& options = state.options;
    table.Add(".AlarmInputChannels", options.alarmInputs);
    table.Add(".AlarmOutputChannels", options.relays);
    table.Add(".AudioInputChannels", 1);
    table.Add(".MaxRemoteInputChannels", options.remoteChannels);
    // The total includes the remote channels: 16 channels of which 4 are remote give 12 here.
    table.Add(".VideoInputChannels", options.channels - options.remoteChannels);
    table.Add(".VideoOutputChannels", 1);
}

void WriteAlarm(const State& state, Table& table)
{
    for (int input = 0; input < state.options.alarmInputs; ++input)
    {
        table.AddFlag(Entry(input, ".Enable"), !state.options.disabledAlarmInputs.contains(input));
        // Comes from the state and not from the options, so a client reads back what SetSensorType
        // has stored.
        table.Add(Entry(input, ".SensorType"), state.normallyClosedInputs.contains(input) ? "NC" : "NO");
    }
}

// The list of titles may be shorter than the number of channels. With one title and three
// channels, the last two are called "Camera 2" and "Camera 3".
void WriteChannelTitle(const State& state, Table& table)
{
    const std::vector<std::string>& titles = state.options.titles;
    for (int channel = 0; channel < state.options.channels; ++channel)
        table.Add(Entry(channel, ".Name"),
                  channel < std::ssize(titles) ? titles[channel] : "Camera " + std::to_string(channel + 1));
}

void WriteLocales(const State& state, Table& table)
{
    const auto addChange = [&](const std::string& key, const ClockChange& change) {
        table.Add(key + ".Day", change.weekday);
        table.Add(key + ".Hour", change.hour);
        table.Add(key + ".Minute", change.minute);
        table.Add(key + ".Month", change.month);
        table.Add(key + ".Week", change.week);
        // A constant without effect on the clock, since IsDaylightTime works out the rule for the
        // year at hand.
        table.Add(key + ".Year", 2019);
    };
    const DaylightSaving& rule = state.options.daylightSaving;
    table.AddFlag(".DSTEnable", rule.enabled);
    addChange(".DSTEnd", rule.end);
    addChange(".DSTStart", rule.start);
}

void WriteNetwork(const State& state, Table& table)
{
    table.Add(".eth0.IPAddress", state.options.address);
    table.Add(".eth0.PhysicalAddress", state.options.macAddress);
}

// An offset that is missing from the table of zones makes TimeZoneIndex throw, and the request for
// this table then gets no text.
void WriteNtp(const State& state, Table& table)
{
    table.Add(".TimeZone", TimeZoneIndex(state.options.utcOffset));
}

/// A channel has two sections of the day, of which the first is in use. The values tell channels apart.
void WriteVideoColor(const State& state, Table& table)
{
    for (int channel = 0; channel < state.options.channels; ++channel)
    {
        // The remainder keeps brightness within 40 to 71 and contrast within 60 to 91. Channel 5
        // shows 45 and 65; channel 33 shows the same values as channel 1.
        table.Add(Entry(channel, "[0].Brightness"), 40 + channel % 32);
        table.Add(Entry(channel, "[0].Contrast"), 60 + channel % 32);
        table.Add(Entry(channel, "[0].TimeSection"), "1 00:00:00-24:00:00");
        table.Add(Entry(channel, "[1].Brightness"), 1);
        table.Add(Entry(channel, "[1].Contrast"), 2);
        table.Add(Entry(channel, "[1].TimeSection"), "0 00:00:00-24:00:00");
    }
}

void WriteGeneral(const State& state, Table& table)
{
    table.Add(".MachineName", state.options.name);
}

void WritePtz(const State& state, Table& table)
{
    for (int channel = 0; channel < state.options.channels; ++channel)
        table.AddFlag(Entry(channel, ".Enable"), state.options.ptzChannels.contains(channel));
}

void WriteWeb(const State& state, Table& table)
{
    table.Add(".Port", state.options.port);
}

// Writes the tables in the order in which the query names them, and a name given twice is written
// twice. One unknown name refuses the whole request, because the text collected so far is never
// returned.
Reply GetConfig(const Call& call)
{
    static const std::map<std::string, void (*)(const State&, Table&)> writers = {
        {"Alarm", WriteAlarm},
        {"ChannelTitle", WriteChannelTitle},
        {"DeviceCaps", WriteDeviceCaps},
        {"General", WriteGeneral},
        {"Locales", WriteLocales},
        {"Network", WriteNetwork},
        {"NTP", WriteNtp},
        {"Ptz", WritePtz},
        {"VideoColor", WriteVideoColor},
        {"Web", WriteWeb},
    };
    std::string body;
    for (const std::string& name : call.query.All("name"))
    {
        Require(writers.contains(name));
        Table table(call.state.options, name);
        writers.at(name)(call.state, table);
        body += table.Text();
    }
    return {body};
}

// Setting the type that an input already has does nothing and announces no event. Otherwise the
// input's alarm flips: an input of type NO without an alarm has one as soon as it becomes NC.
void SetSensorType(State& state, int input, const std::string& type)
{
    Require(type == "NC" || type == "NO");
    if (state.normallyClosedInputs.contains(input) == (type == "NC"))
        return;
    SetMember(state.normallyClosedInputs, input, type == "NC");
    // The contact stays as it is, so its meaning turns round.
    std::set<int>& alarms = state.activeEvents.at(kAlarmCode);
    SetMember(alarms, input, !alarms.contains(input));
    AnnounceEvent(state, kAlarmCode, input);
}

// Only mode "1" closes the relay; "0" and "2" both leave it open, and the state does not keep them
// apart.
void SetRelayMode(State& state, int relay, const std::string& mode)
{
    Require(mode == "0" || mode == "1" || mode == "2");
    SetMember(state.closedRelays, relay, mode == "1");
}

// Carries out one setting per request: the lowest index found in the query wins, and AlarmOut is
// tried only if no alarm input was named. A request that names neither is refused. The keys come
// without the "table." that GetConfig writes in front.
Reply SetConfig(const Call& call)
{
    call.RequireRight("AlarmConf");
    const auto apply = [&](const char* table, int count, const char* key, auto set) {
        for (int index = 0; index < count; ++index)
            if (const auto value = call.query.Find(table + Entry(index, key)))
            {
                set(call.state, index, *value);
                return true;
            }
        return false;
    };
    Require(apply("Alarm", call.state.options.alarmInputs, ".SensorType", SetSensorType) ||
            apply("AlarmOut", call.state.options.relays, ".Mode", SetRelayMode));
    return {};
}

constexpr Route kRoutes[] = {
    {"cgi-bin/configManager.cgi", "getConfig", GetConfig},
    {"cgi-bin/configManager.cgi", "setConfig", SetConfig},
};

} // namespace

// The routes are constants, so the span stays valid for the whole run.
std::span<const Route> ConfigurationRoutes()
{
    return kRoutes;
}

} // namespace rig::sim
