// What a connection costs while nothing happens, and how long an alarm takes to reach the host.

#include "rig/bench/BareRequest.h"
#include "rig/bench/Bench.h"
#include "rig/bench/Measure.h"
#include "rig/host/EventSink.h"
#include "rig/recorder/Media.h"

#include <algorithm>
#include <future>

namespace rig::bench
{
namespace
{
using namespace std::chrono_literals;

constexpr DISPID kStateChanged = 1;
constexpr auto kSettlingTime = 1s;
constexpr auto kIdleTime = 15s;
constexpr size_t kAlarmCount = 500;

struct AlarmChange
{
    bool active = false;
    SendTime receivedAt;
    SendTime sentAt; ///< known only to the bare receiver
};

void MeasureIdle(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder("--channels 32");
    const auto proxy = bench.plugin.Connect(recorder.Url());
    PumpFor(kSettlingTime);

    const Stopwatch stopwatch;
    PumpFor(kIdleTime);
    const double percent = stopwatch.CpuPercent();
    if (Read(proxy, &IDeviceProxy::get_ConnectionState) != creInitialized)
        throw std::runtime_error("the idle connection was lost");
    bench.Report("idle_cpu_percent", percent);
    Require(proxy->Disconnect(), "Disconnect");
}

std::vector<AlarmChange> ReceiveBare(const std::string& url)
{
    constexpr std::string_view kStamp = "sentAt=";
    BareRequest stream(url, "cgi-bin/eventManager.cgi?action=attach&codes=[VideoMotion,VideoLoss,AlarmLocal]");
    std::vector<AlarmChange> changes;
    std::string text;
    while (changes.size() < kAlarmCount)
    {
        char block[4096];
        const size_t count = stream.Receive(block);
        const SendTime now = SendClockNow();
        if (count == 0)
            throw std::runtime_error("the recorder closed the event stream");
        text.append(block, count);

        // The stamp is a record's last line.
        for (size_t stamp = text.find(kStamp); text.find('\n', stamp) != std::string::npos; stamp = text.find(kStamp))
        {
            const std::chrono::microseconds sentAt(std::stoll(text.substr(stamp + kStamp.size())));
            changes.push_back({text.find("action=Start") < stamp, now, SendTime(sentAt)});
            text.erase(0, stamp + kStamp.size());
        }
    }
    return changes;
}

/// The host's event carries no stamp, so it is the first with that state after the send.
auto FindDelivery(const std::vector<AlarmChange>& delivered, const AlarmChange& sent)
{
    return std::ranges::find_if(delivered, [&](const AlarmChange& change) {
        return change.active == sent.active && change.receivedAt >= sent.sentAt;
    });
}

/// The plug-in and the bare receiver listen to the same alarms at the same time.
void MeasureEventLatency(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder("--alarm-interval 20");
    const auto proxy = bench.plugin.Connect(recorder.Url());
    std::vector<AlarmChange> delivered;
    EventSink sink(ItemOf(Read(proxy, &IDeviceProxy::get_AlarmInputs), 1), __uuidof(_IAlarmInputEvents));
    sink.OnEvent([&](const FiredEvent& event) { delivered.push_back({event.Flag(1), SendClockNow()}); });
    PumpFor(kSettlingTime);

    auto receiver = std::async(std::launch::async, ReceiveBare, recorder.Url());
    while (receiver.wait_for(0s) != std::future_status::ready)
        PumpFor(100ms);

    std::vector<double> bare;
    std::vector<double> plugin;
    for (const AlarmChange& sent : receiver.get())
    {
        if (!PumpUntil([&] { return FindDelivery(delivered, sent) != delivered.end(); }))
            throw std::runtime_error("an alarm never reached the host");
        bare.push_back(InMilliseconds(sent.receivedAt - sent.sentAt));
        plugin.push_back(InMilliseconds(FindDelivery(delivered, sent)->receivedAt - sent.sentAt));
    }
    bench.Report("event_bare_latency_p99_ms", Percentile(bare, 99));
    bench.Report("event_latency_p99_ms", Percentile(plugin, 99));
    bench.Report("event_added_latency_p99_ms", Percentile(plugin, 99) - Percentile(bare, 99));
    Require(proxy->Disconnect(), "Disconnect");
}

void MeasureConnection(const Bench& bench)
{
    MeasureIdle(bench);
    MeasureEventLatency(bench);
}

const Group kGroup("connection", MeasureConnection);
} // namespace
} // namespace rig::bench
