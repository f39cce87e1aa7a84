// How the plug-in bears many recorders in one host: the live video of 16 recorders of 16 channels at 25 pictures a
// second, against that of one such recorder in the same run.

#include "rig/bench/Bench.h"
#include "rig/bench/LiveReceiver.h"
#include "rig/bench/Measure.h"

#include <algorithm>
#include <numeric>

namespace rig::bench
{
namespace
{
using namespace std::chrono_literals;

constexpr int kRecorders = 16;
constexpr int kChannels = 16;
/// As large as the live group's, some 13 Mbit/s a channel: a camera's main stream at a high quality. The stamp that
/// each picture begins with tells its number.
constexpr int kPictureSize = 65536;
constexpr int kRounds = 2;
constexpr auto kPhaseTime = 10s;
constexpr auto kSettlingTime = 2s;
/// A channel this far behind the newest picture of any channel has stalled, and what it lacks counts as lost. All
/// channels stamp their pictures by the same clock.
constexpr std::int64_t kStallPictures = 25;

struct Sample
{
    double seconds = 0;
    double cpuSeconds = 0;
    std::int64_t pictures = 0;

    Sample& operator+=(const Sample& other)
    {
        seconds += other.seconds;
        cpuSeconds += other.cpuSeconds;
        pictures += other.pictures;
        return *this;
    }

    double CpuPerPicture() const { return cpuSeconds / static_cast<double>(pictures); }
};

/// Recorders connected through the plug-in, each streaming all its channels to the host while this lives.
class Streaming
{
public:
    Streaming(const Bench& bench, std::span<const std::string> urls) : m_counters(urls.size() * kChannels)
    {
        for (const std::string& url : urls)
        {
            m_proxies.push_back(bench.plugin.Connect(url));
            StampCounter* const counters = &m_counters[m_receivers.size() * kChannels];
            m_receivers.push_back(std::make_unique<PluginReceiver>(
                m_proxies.back(), kChannels, [counters](int channel, std::span<const uint8_t> payload) {
                    if (const auto stamp = FrameStamp::Read(payload))
                        counters[channel].Count(*stamp);
                }));
        }
        if (!PumpUntil([&] { return std::ranges::all_of(m_counters, [](const auto& c) { return c.Pictures() > 0; }); }))
            throw std::runtime_error("not every channel's pictures arrived");
        PumpFor(kSettlingTime);
    }

    /// The pictures that reach the host in that time, and what they cost.
    Sample Measure(std::chrono::milliseconds duration)
    {
        const std::int64_t before = Pictures();
        const Stopwatch stopwatch;
        PumpFor(duration);
        const Sample sample{stopwatch.Seconds(), stopwatch.CpuSeconds(), Pictures() - before};
        CountStalls();
        return sample;
    }

    /// Stops the streams and disconnects; what was lost stays counted.
    void End()
    {
        m_receivers.clear();
        for (const auto& proxy : m_proxies)
            Require(proxy->Disconnect(), "Disconnect");
        m_proxies.clear();
    }

    std::int64_t Lost() const
    {
        return m_stalled + std::accumulate(m_counters.begin(), m_counters.end(), std::int64_t{0},
                                           [](std::int64_t sum, const StampCounter& c) { return sum + c.Lost(); });
    }

private:
    std::int64_t Pictures() const
    {
        return std::accumulate(m_counters.begin(), m_counters.end(), std::int64_t{0},
                               [](std::int64_t sum, const StampCounter& c) { return sum + c.Pictures(); });
    }

    void CountStalls()
    {
        std::vector<std::int64_t> last;
        for (const StampCounter& counter : m_counters)
            last.push_back(counter.Last().value_or(0));
        const std::int64_t newest = std::ranges::max(last);
        for (const std::int64_t number : last)
            if (newest - number > kStallPictures)
                m_stalled += newest - number;
    }

    std::vector<StampCounter> m_counters;
    std::vector<ComPtr<IDeviceProxy>> m_proxies;
    std::vector<std::unique_ptr<PluginReceiver>> m_receivers;
    std::int64_t m_stalled = 0;
};

/// The two loads take turns, so that a change in the machine's load strikes both alike.
void MeasureScale(const Bench& bench)
{
    const RecorderProcess recorders =
        StartRecorder("--recorders " + std::to_string(kRecorders) + " --channels " + std::to_string(kChannels) +
                      " --frame-size " + std::to_string(kPictureSize) + " --rate 25");
    const std::span<const std::string> urls = recorders.Urls();
    if (urls.size() != kRecorders)
        throw std::runtime_error("the recorders did not all come up");

    const double privateBefore = PrivateMiB();
    double privateGrowth = 0;
    Sample one;
    Sample all;
    std::int64_t lost = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        Streaming single(bench, urls.first(1));
        one += single.Measure(kPhaseTime);
        single.End();
        lost += single.Lost();

        Streaming many(bench, urls);
        all += many.Measure(kPhaseTime);
        privateGrowth = std::max(privateGrowth, PrivateMiB() - privateBefore);
        many.End();
        lost += many.Lost();
    }

    bench.Report("lost_frames", double(lost));
    bench.Report("pictures_per_s", double(all.pictures) / all.seconds);
    bench.Report("cpu_percent", 100 * all.cpuSeconds / all.seconds);
    bench.Report("one_recorder_cpu_percent", 100 * one.cpuSeconds / one.seconds);
    bench.Report("cpu_per_frame_ratio", all.CpuPerPicture() / one.CpuPerPicture());
    bench.Report("memory_per_recorder_mib", privateGrowth / kRecorders);
}

const Group kGroup("scale", MeasureScale);
} // namespace
} // namespace rig::bench
