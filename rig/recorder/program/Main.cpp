// The simulated recorder as a native program, for the demo and the benchmarks.
#include "rig/recorder/DiscoveryResponder.h"
#include "rig/recorder/Recorder.h"
#include "rig/recorder/program/CommandLine.h"

#include <array>
#include <charconv>
#include <csignal>
#include <functional>
#include <iostream>
#include <list>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace rig::program
{
namespace
{

using namespace std::chrono;

/// Tells when the program is to end, and hands on the commands that come on standard input, one a line. Made
/// before any thread, so that all inherit its signal mask.
class Ending
{
public:
    using OnCommand = std::function<void(std::string_view)>;

    Ending()
    {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGTERM);
        sigaddset(&signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        m_signals = signalfd(-1, &signals, 0);
    }
    ~Ending() { close(m_signals); }

    /// Runs the commands that arrive meanwhile; with no time, waits only for the end.
    bool ComesWithin(std::optional<milliseconds> time, const OnCommand& onCommand)
    {
        const auto deadline = steady_clock::now() + time.value_or(milliseconds::zero());
        for (;;)
        {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
            if (time && left < milliseconds::zero())
                return false;
            std::array<pollfd, 2> sources = {{{m_signals, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}}};
            poll(sources.data(), sources.size(), time ? static_cast<int>(left.count()) : -1);
            if (sources[0].revents != 0)
                return true;
            if (sources[1].revents != 0 && !ReadCommands(onCommand))
                return true;
        }
    }

private:
    /// False when standard input has closed.
    bool ReadCommands(const OnCommand& onCommand)
    {
        std::array<char, 256> block{};
        const ssize_t count = read(STDIN_FILENO, block.data(), block.size());
        if (count <= 0)
            return false;
        m_pending.append(block.data(), static_cast<size_t>(count));
        for (size_t end; (end = m_pending.find('\n')) != std::string::npos; m_pending.erase(0, end + 1))
            onCommand(std::string_view(m_pending).substr(0, end));
        return true;
    }

    int m_signals = -1;
    std::string m_pending;
};

/// "down N" takes the Nth recorder, counted from 0, off the network: it refuses connections and keeps its sessions.
/// "reboot N" brings it back as from a restart, with no session left. Anything else is ignored.
void RunCommand(std::list<Recorder>& recorders, std::string_view command)
{
    const size_t space = command.find(' ');
    int index = -1;
    const std::string_view number = space == std::string_view::npos ? "" : command.substr(space + 1);
    if (std::from_chars(number.data(), number.data() + number.size(), index).ec != std::errc() || index < 0 ||
        index >= std::ssize(recorders))
        return;
    Recorder& recorder = *std::next(recorders.begin(), index);
    if (command.starts_with("down "))
        recorder.GoDown();
    else if (command.starts_with("reboot "))
        recorder.Reboot();
}

/// Files of ten minutes up to now, with a few gaps in all but the last hour, and the log that goes with them.
void AddDemoHistory(Recorder& recorder, int channels)
{
    constexpr std::array kTriggers = {Trigger::Schedule, Trigger::Schedule, Trigger::Motion, Trigger::Schedule,
                                      Trigger::Schedule, Trigger::Alarm,    Trigger::Motion};
    constexpr int kFiles = 36;
    constexpr minutes kLength = 10min;
    const UtcTime first = floor<seconds>(recorder.Now()) - kFiles * kLength;

    std::vector<Recording> files;
    std::vector<RecorderLogEntry> log = {{first, "System.StartUp"}, {first + 2min, "Account.LogIn"}};
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < kFiles; ++i)
        {
            if (i < kFiles - 6 && (i + 3 * channel) % 11 >= 9)
                continue;
            const UtcTime start = first + i * kLength;
            const Trigger trigger = kTriggers[(i + channel) % kTriggers.size()];
            files.push_back({channel, start, start + kLength, trigger, 30'000'000});
            if (channel == 0 && trigger != Trigger::Schedule)
                log.push_back(
                    {start, trigger == Trigger::Alarm ? "Event.AlarmLocal.Start" : "Event.VideoMotion.Start"});
        }
    recorder.AddRecordings(files);
    recorder.AddLogEntries(log);
}

/// On each channel, scheduled and motion files take turns.
std::vector<Recording> EvenRecordings(const Settings& settings)
{
    const std::uint64_t bytes =
        settings.recordingLength / kFrameInterval * std::max<std::uint64_t>(settings.options.media.syntheticSize, 2048);
    std::vector<Recording> files;
    for (int i = 0; i < settings.recordings; ++i)
    {
        const int place = i / settings.options.channels;
        const UtcTime start = settings.recordingsStart + place * settings.recordingLength;
        files.push_back({i % settings.options.channels, start, start + settings.recordingLength,
                         place % 2 == 0 ? Trigger::Schedule : Trigger::Motion, bytes});
    }
    return files;
}

Announcement AnnouncementOf(const RecorderOptions& options)
{
    return {.name = options.name,
            .deviceClass = options.deviceClass,
            .version = options.softwareVersion.substr(0, options.softwareVersion.find(',')),
            .macAddress = options.macAddress,
            .address = options.address,
            .httpPort = options.port};
}

void Run(const Settings& settings)
{
    Ending ending;
    std::list<Recorder> recorders;
    std::list<DiscoveryResponder> responders;
    std::string urls;
    for (int i = 0; i < settings.recorders; ++i)
    {
        RecorderOptions options = settings.options;
        options.port += options.port == 0 ? 0 : i;
        Recorder& recorder = recorders.emplace_back(options);
        recorder.AddRecordings(EvenRecordings(settings));
        if (settings.demo)
            AddDemoHistory(recorder, options.channels);
        if (settings.discovery)
            responders.emplace_back(AnnouncementOf(recorder.Options()));
        urls += (i == 0 ? "" : " ") + recorder.Url();
    }
    std::cout << urls << '\n' << std::flush;

    const auto onCommand = [&](std::string_view command) { RunCommand(recorders, command); };
    for (bool alarm = true; !ending.ComesWithin(settings.alarmInterval, onCommand); alarm = !alarm)
        if (settings.alarmInterval)
            for (Recorder& recorder : recorders)
                recorder.SetAlarm(0, alarm);
}

} // namespace
} // namespace rig::program

int main(int argc, char** argv)
{
    try
    {
        rig::program::Run(rig::program::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
        return 0;
    }
    catch (const std::invalid_argument& error)
    {
        std::cerr << error.what() << "\n\n" << rig::program::Usage();
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << '\n';
    }
    return 1;
}
