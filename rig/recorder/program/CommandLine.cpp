/*
 * Turns the command line into `Settings` by way of one table, from which the usage text is printed
 * too. Each argument is looked up by name, its number is checked if it takes one, and the entry's
 * function then writes to the settings. Options take effect in the order given, so where two set
 * the same field the later one wins.
 */
#include "rig/recorder/program/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace rig::program
{
namespace
{

using namespace std::chrono;

struct Option
{
    std::string_view name;
    /// Empty for a switch; every value is a number.
    std::string_view value;
    std::string_view help;
    // Gets 0 for a switch. A plain function pointer, so the lambdas in the table can capture
    // nothing.
    void (*apply)(Settings&, int);
};

// Overwrites what earlier options set in these fields: "--alarm-interval 500 --demo" toggles every
// 3 seconds, the other order every 500 ms.
void SetUpDemo(Settings& settings, int)
{
    settings.demo = true;
    settings.alarmInterval = 3s;
    settings.options.titles = {"Main gate", "Loading bay", "Reception", "Car park"};
    settings.options.utcOffset = 1h;
    settings.options.daylightSaving.enabled = true;
    settings.options.media.audio = Codec::MuLaw;
    settings.options.channelMedia[1] = {.video = Codec::H265, .audio = Codec::ALaw};
    settings.options.playback.pace = Pace::RealTime;
}

void SetRate(Settings& settings, int rate)
{
    settings.options.live.pace = rate == 0 ? Pace::FlatOut : Pace::RealTime;
    // A rate of 25 gives 1,000,000 / 25 = 40,000 microseconds. `max` keeps a rate of 0 from
    // dividing by zero.
    settings.options.live.interval = microseconds(1s) / std::max(rate, 1);
}

void SetFrameSize(Settings& settings, int size)
{
    settings.options.media.syntheticSize = size;
    settings.options.media.stampSendTime = true;
}

void SetAlarmInterval(Settings& settings, int interval)
{
    settings.alarmInterval = milliseconds(interval);
    settings.options.stampEvents = true;
}

// `Usage` lists the entries in this order. An entry with an empty value name consumes no further
// argument.
constexpr Option kOptions[] = {
    {"--demo", "", "sound, six hours of recordings, a log, and an alarm that comes and goes", SetUpDemo},
    {"--discovery", "", "answer discovery probes; only for use inside a network namespace",
     [](Settings& s, int) { s.discovery = true; }},
    {"--tls", "", "speak HTTPS", [](Settings& s, int) { s.options.tls = Tls::On; }},
    {"--port", "N", "the first recorder's port, the others following it (chosen by the system)",
     [](Settings& s, int n) { s.options.port = n; }},
    {"--recorders", "N", "how many recorders (1)", [](Settings& s, int n) { s.recorders = n; }},
    {"--channels", "N", "channels of each (4)", [](Settings& s, int n) { s.options.channels = n; }},
    {"--frame-size", "BYTES", "made-up pictures of this size, stamped with their send time", SetFrameSize},
    {"--rate", "N", "live pictures a second, or 0 for flat out (25)", SetRate},
    {"--pictures", "N", "a live stream falls silent after this many",
     [](Settings& s, int n) { s.options.live.pictureLimit = n; }},
    {"--paced-playback", "", "play at the speed asked for, not flat out",
     [](Settings& s, int) { s.options.playback.pace = Pace::RealTime; }},
    {"--recordings", "N", "files, dealt out to the channels in turn and back to back on each",
     [](Settings& s, int n) { s.recordings = n; }},
    {"--recording-length", "SECONDS", "of each file (60)", [](Settings& s, int n) { s.recordingLength = seconds(n); }},
    {"--recordings-start", "SECONDS", "since 1970, in UTC (the start of 2024)",
     [](Settings& s, int n) { s.recordingsStart = UtcTime(seconds(n)); }},
    {"--alarm-interval", "MS", "toggle the first alarm input; its events are stamped with their send time",
     SetAlarmInterval},
};

int ParseValue(const Option& option, const std::string& text)
{
    int number = -1;
    // The -1 stays when nothing could be read or the number does not fit an `int`, so empty and
    // overflowing texts fail the last test, as negative numbers do. The pointer test catches
    // trailing characters, as in "12x".
    if (std::from_chars(text.data(), text.data() + text.size(), number).ptr != text.data() + text.size() || number < 0)
        throw std::invalid_argument(std::string(option.name) + " needs a number.");
    return number;
}

} // namespace

Settings ParseCommandLine(std::span<const std::string> arguments)
{
    Settings settings;
    for (auto argument = arguments.begin(); argument != arguments.end();)
    {
        const Option* const option = std::ranges::find(kOptions, *argument, &Option::name);
        if (option == std::end(kOptions))
            throw std::invalid_argument("There is no option " + *argument + ".");
        ++argument;
        // Whatever follows is taken as the value, even another option: "--port --tls" fails as not
        // a number. At the end of the line the empty text stands in, which `ParseValue` rejects.
        const int value =
            option->value.empty() ? 0 : ParseValue(*option, argument == arguments.end() ? "" : *argument++);
        option->apply(settings, value);
    }
    // Checked after the loop, when the last word on both counts is known. Dealing out recordings
    // divides by the channel count, so 0 must not get through.
    if (settings.recorders == 0 || settings.options.channels == 0)
        throw std::invalid_argument("There must be a recorder, and it must have a channel.");
    return settings;
}

std::string Usage()
{
    std::string text = "Usage: recorder [OPTION]...\n"
                       "Simulates recorders on this machine and prints their URLs on one line. It ends when its\n"
                       "standard input closes, or on SIGTERM. On standard input, \"down N\" takes the Nth\n"
                       "recorder (from 0) off the network and \"reboot N\" restarts it.\n\n";
    for (const Option& option : kOptions)
    {
        std::string form = "  " + std::string(option.name) + " " + std::string(option.value);
        // Pads to 30 characters so that the help texts line up; a longer form would be cut off
        // here.
        form.resize(30, ' ');
        text += form + std::string(option.help) + "\n";
    }
    return text;
}

} // namespace rig::program
