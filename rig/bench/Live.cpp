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
            // A select of no sockets fails, and every stream may hold bytes read with its reply's head.
            if (ready.fd_count > 0 && select(0, &ready, nullptr, nullptr, &timeout) == SOCKET_ERROR)
                throw std::runtime_error("the bare receiver's select failed: error " +
                                         std::to_string(WSAGetLastError()));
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

/// The limit of this machine: the same streams on one thread with the plug-in's socket options, a 20 MiB receive
/// buffer and no blocking, reading each ready socket in blocks of one size, a few in a row while they come back full.
class LimitReceiver
{
public:
    static constexpr int kReceiveBufferSize = 20 * 1024 * 1024;

    LimitReceiver(const std::string& url, size_t blockSize) : m_block(blockSize)
    {
        for (int channel = 0; channel < kChannels; ++channel)
        {
            auto& stream =
                m_streams.emplace_back(std::make_unique<BareRequest>(url, LivePath(channel), kReceiveBufferSize));
            u_long nonBlocking = 1;
            if (ioctlsocket(stream->Handle(), FIONBIO, &nonBlocking) != 0)
                throw std::runtime_error("the limit receiver cannot stop blocking");
        }
    }

    /// The bytes read in that time.
    std::int64_t Run(std::chrono::steady_clock::duration duration)
    {
        std::int64_t bytes = 0;
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
        {
            fd_set ready;
            FD_ZERO(&ready);
            for (const auto& stream : m_streams)
            {
                if (stream->HasBuffered())
                    bytes += std::int64_t(stream->Receive(m_block));
                else
                    FD_SET(stream->Handle(), &ready);
            }
            timeval timeout{0, 100'000};
            // A select of no sockets fails.
            if (ready.fd_count > 0 && select(0, &ready, nullptr, nullptr, &timeout) == SOCKET_ERROR)
                throw std::runtime_error("the limit receiver's select failed: error " +
                                         std::to_string(WSAGetLastError()));
            for (const auto& stream : m_streams)
                if (FD_ISSET(stream->Handle(), &ready))
                    bytes += Drain(stream->Handle());
        }
        return bytes;
    }

private:
    /// As many reads in a row as the plug-in takes: a stream whose sender keeps ahead would hold an unbounded drain
    /// for ever, and the other streams' senders would wait.
    static constexpr int kReadsInARow = 4;

    std::int64_t Drain(SOCKET socket)
    {
        std::int64_t bytes = 0;
        for (int round = 0; round < kReadsInARow; ++round)
        {
            const int count = recv(socket, m_block.data(), static_cast<int>(m_block.size()), 0);
            if (count < 0 && WSAGetLastError() == WSAEWOULDBLOCK)
                return bytes;
            if (count <= 0)
                throw std::runtime_error("a live stream of the limit receiver ended");
            bytes += count;
            if (static_cast<size_t>(count) < m_block.size())
                return bytes;
        }
        return bytes;
    }

    std::vector<std::unique_ptr<BareRequest>> m_streams;
    std::vector<char> m_block;
};

/// Bytes and seconds of one way of reading.
struct Rate
{
    double bytes = 0;
    double seconds = 0;

    double PerSecond() const { return bytes / seconds; }
};

/// Flat out, in turns whose order alternates, so that a change in the machine's load strikes all alike: bytes a
/// second of the bare receiver, of the limit receiver at its best block size, and of the plug-in, against the same
/// recorder.
void MeasureThroughput(const Bench& bench)
{
    constexpr int kRounds = 3;
    constexpr auto kPhase = kThroughputTime / kRounds;
    constexpr std::array<size_t, 3> kLimitBlocks{size_t{256} * 1024, size_t{1024} * 1024, size_t{4096} * 1024};
    const RecorderProcess recorder = StartRecorder(std::string(kFrameOptions) + " --rate 0");
    const auto proxy = bench.plugin.Connect(recorder.Url());
    Rate bare;
    std::array<Rate, kLimitBlocks.size()> limit;
    Rate plugin;
    double cpuSeconds = 0;
    long metadata = 0;
    std::int64_t lost = 0;

    const auto runBare = [&] {
        BareReceiver receiver(recorder.Url());
        std::int64_t bytes = 0;
        receiver.Run(500ms, [](int, std::span<const char>) {});
        const Stopwatch stopwatch;
        receiver.Run(kPhase, [&](int, std::span<const char> block) { bytes += std::ssize(block); });
        bare.seconds += stopwatch.Seconds();
        bare.bytes += double(bytes);
    };
    const auto runLimit = [&] {
        for (size_t size = 0; size < kLimitBlocks.size(); ++size)
        {
            LimitReceiver receiver(recorder.Url(), kLimitBlocks[size]);
            receiver.Run(500ms);
            const Stopwatch stopwatch;
            const std::int64_t bytes = receiver.Run(kPhase);
            limit[size].seconds += stopwatch.Seconds();
            limit[size].bytes += double(bytes);
        }
    };
    const auto runPlugin = [&] {
        std::atomic<std::int64_t> bytes = 0;
        std::array<StampCounter, kChannels> counters;
        std::array<std::atomic<bool>, kChannels> started{};
        PluginReceiver receiver(proxy, kChannels, [&](int channel, std::span<const uint8_t> payload) {
            bytes += std::ssize(payload);
            started[channel] = true;
            if (const auto stamp = FrameStamp::Read(payload))
                counters[channel].Count(*stamp);
        });
        if (!PumpUntil([&] { return std::ranges::all_of(started, [](const auto& flag) { return flag.load(); }); }))
            throw std::runtime_error("not every channel's pictures arrived");
        PumpFor(500ms);
        bytes = 0;
        const long metadataBefore = receiver.Metadata();
        const Stopwatch stopwatch;
        PumpFor(kPhase);
        plugin.seconds += stopwatch.Seconds();
        cpuSeconds += stopwatch.CpuSeconds();
        plugin.bytes += double(bytes);
        metadata += receiver.Metadata() - metadataBefore;
        for (const StampCounter& counter : counters)
            lost += counter.Lost();
    };
    for (int round = 0; round < kRounds; ++round)
    {
        if (round % 2 == 0)
        {
            runBare();
            runLimit();
            runPlugin();
        }
        else
        {
            runPlugin();
            runLimit();
            runBare();
        }
    }

    const auto* const best = std::ranges::max_element(limit, {}, &Rate::PerSecond);
    bench.Report("bare_mb_per_s", bare.PerSecond() / 1e6);
    bench.Report("limit_mb_per_s", best->PerSecond() / 1e6);
    bench.Report("limit_block_kib", double(kLimitBlocks[size_t(best - limit.begin())]) / 1024);
    bench.Report("mb_per_s", plugin.PerSecond() / 1e6);
    bench.Report("throughput_ratio", plugin.PerSecond() / bare.PerSecond());
    bench.Report("limit_ratio", plugin.PerSecond() / best->PerSecond());
    bench.Report("throughput_cpu_percent", 100 * cpuSeconds / plugin.seconds);
    bench.Report("metadata_per_s", double(metadata) / plugin.seconds);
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
