// How fast live pictures reach the host through the plug-in, against a bare receiver of the same streams.

#include "rig/bench/BareRequest.h"
#include "rig/bench/Bench.h"
#include "rig/bench/LiveReceiver.h"
#include "rig/bench/Measure.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <mutex>

namespace rig::bench
{
namespace
{
using namespace std::chrono_literals;

constexpr int kChannels = 32;
constexpr auto kThroughputTime = 9s;
constexpr auto kLatencyTime = 15s;
constexpr auto kSettlingTime = 2s;
constexpr size_t kBlockSize = size_t{256} * 1024;
constexpr std::string_view kFrameOptions = " --channels 32 --frame-size 65536";

std::string LivePath(int channel)
{
    return "cgi-bin/realmonitor.cgi?action=getStream&channel=" + std::to_string(channel + 1) + "&subtype=0";
}

/// The 32 live streams as a bare receiver reads them: `select`, then one large `recv` on each socket that is ready.
class BareReceiver
{
public:
    explicit BareReceiver(const std::string& url)
    {
        for (int channel = 0; channel < kChannels; ++channel)
            m_streams.push_back(std::make_unique<BareRequest>(url, LivePath(channel)));
        m_buffers.resize(kChannels);
    }

    /// Reads for that long; `onBlock(channel, bytes)` sees each piece.
    template <class OnBlock>
    void Run(std::chrono::steady_clock::duration duration, OnBlock&& onBlock)
    {
        std::vector<char> block(kBlockSize);
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            fd_set ready;
            FD_ZERO(&ready);
            for (int channel = 0; channel < kChannels; ++channel)
            {
                if (m_streams[channel]->HasBuffered())
                    onBlock(channel, Take(channel, block));
                else
                    FD_SET(m_streams[channel]->Handle(), &ready);
            }
            timeval timeout{0, 100'000};
            if (select(0, &ready, nullptr, nullptr, &timeout) == SOCKET_ERROR)
                throw std::runtime_error("the bare receiver's select failed");
            for (int channel = 0; channel < kChannels; ++channel)
                if (FD_ISSET(m_streams[channel]->Handle(), &ready))
                    onBlock(channel, Take(channel, block));
        }
    }

    /// The stamps of the pictures that the block completes; a light parser of the packets, sharing no code.
    void Stamps(int channel, std::span<const char> bytes, const std::function<void(const FrameStamp&)>& onStamp)
    {
        std::vector<uint8_t>& held = m_buffers[channel];
        held.insert(held.end(), bytes.begin(), bytes.end());
        size_t at = 0;
        while (held.size() - at >= 24)
        {
            const uint8_t* packet = held.data() + at;
            const uint32_t total = packet[4] | packet[5] << 8 | packet[6] << 16 | uint32_t(packet[7]) << 24;
            const size_t items = packet[10] | packet[11] << 8;
            if (held.size() - at < total)
                break;
            if (packet[2] == 0x20)
                if (const auto stamp = FrameStamp::Read({packet + 24 + items, total - 24 - items}))
                    onStamp(*stamp);
            at += total;
        }
        held.erase(held.begin(), held.begin() + std::ptrdiff_t(at));
    }

private:
    std::span<const char> Take(int channel, std::vector<char>& block)
    {
        const size_t count = m_streams[channel]->Receive(block);
        if (count == 0)
            throw std::runtime_error("the recorder ended a live stream");
        return {block.data(), count};
    }

    std::vector<std::unique_ptr<BareRequest>> m_streams;
    std::vector<std::vector<uint8_t>> m_buffers;
};

/// Flat out, in turns, so that a change in the machine's load strikes both alike: bytes a second of the bare
/// receiver and of the plug-in, against the same recorder.
void MeasureThroughput(const Bench& bench)
{
    constexpr int kRounds = 3;
    constexpr auto kPhase = kThroughputTime / kRounds;
    const RecorderProcess recorder = StartRecorder(std::string(kFrameOptions) + " --rate 0");
    const auto proxy = bench.plugin.Connect(recorder.Url());
    double bareBytes = 0;
    double bareSeconds = 0;
    double pluginBytes = 0;
    double pluginSeconds = 0;
    double cpuSeconds = 0;
    long metadata = 0;
    std::int64_t lost = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        {
            BareReceiver bare(recorder.Url());
            std::int64_t bytes = 0;
            bare.Run(500ms, [](int, std::span<const char>) {});
            const Stopwatch stopwatch;
            bare.Run(kPhase, [&](int, std::span<const char> block) { bytes += std::ssize(block); });
            bareSeconds += stopwatch.Seconds();
            bareBytes += double(bytes);
        }

        std::atomic<std::int64_t> bytes = 0;
        std::array<StampCounter, kChannels> counters;
        std::array<std::atomic<bool>, kChannels> started{};
        PluginReceiver plugin(proxy, kChannels, [&](int channel, std::span<const uint8_t> payload) {
            bytes += std::ssize(payload);
            started[channel] = true;
            if (const auto stamp = FrameStamp::Read(payload))
                counters[channel].Count(*stamp);
        });
        if (!PumpUntil([&] { return std::ranges::all_of(started, [](const auto& flag) { return flag.load(); }); }))
            throw std::runtime_error("not every channel's pictures arrived");
        PumpFor(500ms);
        bytes = 0;
        const long metadataBefore = plugin.Metadata();
        const Stopwatch stopwatch;
        PumpFor(kPhase);
        pluginSeconds += stopwatch.Seconds();
        cpuSeconds += stopwatch.CpuSeconds();
        pluginBytes += double(bytes);
        metadata += plugin.Metadata() - metadataBefore;
        for (const StampCounter& counter : counters)
            lost += counter.Lost();
    }

    const double bareRate = bareBytes / bareSeconds;
    const double pluginRate = pluginBytes / pluginSeconds;
    bench.Report("bare_mb_per_s", bareRate / 1e6);
    bench.Report("mb_per_s", pluginRate / 1e6);
    bench.Report("throughput_ratio", pluginRate / bareRate);
    bench.Report("throughput_cpu_percent", 100 * cpuSeconds / pluginSeconds);
    bench.Report("metadata_per_s", double(metadata) / pluginSeconds);
    bench.Report("throughput_lost_frames", double(lost));
    Require(proxy->Disconnect(), "Disconnect");
}

double MillisecondsSince(const FrameStamp& stamp)
{
    return InMilliseconds(SendClockNow() - stamp.sentAt);
}

/// At 25 pictures a second, the plug-in and the bare receiver at the same time: how late the pictures come.
void MeasureLatency(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder(std::string(kFrameOptions) + " --rate 25");
    const auto proxy = bench.plugin.Connect(recorder.Url());
    std::mutex mutex;
    std::vector<double> plugin;
    std::array<StampCounter, kChannels> counters;
    std::int64_t pictures = 0;
    // Both take their samples in the same window, once every stream of both has settled.
    std::atomic<bool> sampling = false;
    {
        PluginReceiver receiver(proxy, kChannels, [&](int channel, std::span<const uint8_t> payload) {
            if (const auto stamp = FrameStamp::Read(payload))
            {
                const std::scoped_lock lock(mutex);
                counters[channel].Count(*stamp);
                ++pictures;
                if (sampling)
                    plugin.push_back(MillisecondsSince(*stamp));
            }
        });
        auto bare = std::async(std::launch::async, [&] {
            const ComApartment apartment;
            BareReceiver receiver(recorder.Url());
            std::vector<double> latencies;
            const auto take = [&](int channel, std::span<const char> block) {
                receiver.Stamps(channel, block, [&](const FrameStamp& stamp) {
                    if (sampling)
                        latencies.push_back(MillisecondsSince(stamp));
                });
            };
            receiver.Run(kSettlingTime, take);
            sampling = true;
            receiver.Run(kLatencyTime, take);
            sampling = false;
            return latencies;
        });
        while (bare.wait_for(0s) != std::future_status::ready)
            PumpFor(100ms);
        const std::vector<double> bareLatencies = bare.get();
        const std::scoped_lock lock(mutex);
        bench.Report("bare_latency_p99_ms", Percentile(bareLatencies, 99));
        bench.Report("latency_p99_ms", Percentile(plugin, 99));
        bench.Report("added_latency_p99_ms", Percentile(plugin, 99) - Percentile(bareLatencies, 99));
    }
    std::int64_t lost = 0;
    for (const StampCounter& counter : counters)
        lost += counter.Lost();
    bench.Report("pictures", double(pictures));
    bench.Report("lost_frames", double(lost));
    Require(proxy->Disconnect(), "Disconnect");
}

void MeasureLive(const Bench& bench)
{
    MeasureThroughput(bench);
    MeasureLatency(bench);
}

const Group kGroup("live", MeasureLive);
} // namespace
} // namespace rig::bench
