// Replay through the plug-in against a bare client of the same playback streams: how fast it delivers, how soon a
// seek shows, and what it costs while the host pulls nothing.

#include "rig/bench/BareRequest.h"
#include "rig/bench/Bench.h"
#include "rig/bench/Measure.h"
#include "rig/host/MediaItems.h"

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

namespace rig::bench
{
namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 16;
constexpr auto kThroughputTime = 4s;
constexpr int kSeeks = 20;
constexpr auto kSettle = 300ms;
constexpr auto kPausedTime = 5s;

/// Each channel has a day from the start of 2024, as the recorder's --recordings lays it out: a bare client reading
/// flat out gets through an hour of 64 KiB pictures in a few seconds, and then waits for a stream that has ended.
constexpr std::chrono::sys_seconds kRecorded{std::chrono::sys_days{std::chrono::January / 1 / 2024}};
constexpr std::chrono::seconds kRecordingLength = std::chrono::days{1};

std::string Recorder(const char* extra)
{
    return "--channels " + std::to_string(kChannels) + " --recordings " + std::to_string(kChannels) +
           " --recording-length " + std::to_string(kRecordingLength.count()) + " " + extra;
}

/// As the recorder reads it, in its own time, which is UTC here.
std::string UrlTime(std::chrono::sys_seconds time, bool withMilliseconds)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u%%20%02ld:%02ld:%02lld%s", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), long(clock.hours().count()), long(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()), withMilliseconds ? ".000" : "");
    return text;
}

DATE DateOf(std::chrono::sys_seconds time)
{
    return 25569.0 + double(time.time_since_epoch().count()) / 86400;
}

/// A playback stream as a bare client holds it: the stream, and the controls that it sends on the side.
class BarePlayback
{
public:
    BarePlayback(const std::string& url, int channel)
        : m_url(url), m_stream(url, "cgi-bin/playBack.cgi?action=getStream&channel=" + std::to_string(channel + 1) +
                                        "&subtype=0&startTime=" + UrlTime(kRecorded, false) +
                                        "&endTime=" + UrlTime(kRecorded + 24h, false))
    {
        const std::string& header = m_stream.Header();
        const size_t at = header.find("streamId=") + std::strlen("streamId=");
        m_streamId = header.substr(at, header.find('\r', at) - at);
    }

    /// Gives the operation id of the reply.
    uint32_t Seek(std::chrono::sys_seconds time)
    {
        BareRequest control(m_url, "cgi-bin/playBack.cgi?action=control&streamId=" + m_streamId +
                                       "&cmd=play&seekTime=" + UrlTime(time, true) + "&speed=1&iframe=0");
        const std::string body = control.ReadBody();
        return uint32_t(std::stoul(body.substr(body.find("operateId=") + std::strlen("operateId="))));
    }

    BareRequest& Stream() { return m_stream; }

    /// Reads until a picture of the operation comes.
    void WaitForPicture(uint32_t operateId)
    {
        std::vector<uint8_t> held;
        for (;;)
        {
            char block[64 * 1024];
            const size_t count = m_stream.Receive(block);
            if (count == 0)
                throw std::runtime_error("the recorder closed the playback stream");
            held.insert(held.end(), block, block + count);
            // Pictures begin "QZ" and type 0x20; their description's operation id is at +12 of the items.
            for (size_t at = 0; at + 40 <= held.size(); ++at)
                if (held[at] == 'Q' && held[at + 1] == 'Z' && held[at + 2] == 0x20 && held[at + 24] == 0x21)
                {
                    uint32_t id = 0;
                    std::memcpy(&id, &held[at + 36], sizeof id);
                    if (id == operateId)
                        return;
                }
            held.erase(held.begin(), held.end() - std::min<std::ptrdiff_t>(std::ssize(held), 40));
        }
    }

    /// Reads and drops what the stream sends for that long, as a host keeps taking the frames of a seek; with no time,
    /// what it has sent so far.
    void Drain(Clock::duration time = {})
    {
        char block[64 * 1024];
        const auto end = Clock::now() + time;
        for (;;)
        {
            if (!m_stream.HasBuffered())
            {
                fd_set readable;
                FD_ZERO(&readable);
                FD_SET(m_stream.Handle(), &readable);
                timeval wait{0, Clock::now() < end ? 10'000 : 0};
                if (select(0, &readable, nullptr, nullptr, &wait) <= 0)
                {
                    if (Clock::now() < end)
                        continue;
                    return;
                }
            }
            if (m_stream.Receive(block) == 0)
                throw std::runtime_error("the recorder closed the playback stream");
        }
    }

private:
    const std::string m_url;
    BareRequest m_stream;
    std::string m_streamId;
};

/// A replayed channel as a host holds it.
struct Player
{
    Player(const ComPtr<IMediaDatabase>& database, IPlaybackController* controller, long channel)
    {
        Require(database->GetMediaSession(channel, controller, &session), "GetMediaSession");
        const auto dataStream = Read(session, &IMediaSession::GetVideoStream);
        video = Query<IOpenReplayStream>(Read(dataStream, &IOpenDataStream3::GetStream, 0L).Get());
        Require(video->StartStreaming(), "StartStreaming");
        Require(video->put_PlaybackMode(pmeComplete), "PlaybackMode");
        Require(video->put_PlaybackRate(100), "PlaybackRate");
    }

    void Seek(std::chrono::sys_seconds time, uint64_t transaction) const
    {
        Require(video->put_PlaybackTime(DateOf(time)), "PlaybackTime");
        Require(video->MoveTo(transaction), "MoveTo");
    }

    /// The payload bytes of the pictures pulled, and whether one came under `transaction`.
    size_t Pull(std::optional<uint64_t> transaction = {}, bool* arrived = nullptr) const
    {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        uint64_t pulled = 0;
        Require(video->Next(100, &items, &flags, &pulled), "Next");
        if (!items)
            return 0;
        size_t bytes = 0;
        for (const ComPtr<IStreamItem>& item : StreamItemsOf(items.Get()))
            bytes += PayloadOf(item.Get()).size();
        // A picture has a payload; the marks of a recording's bounds have none.
        if (arrived && transaction == pulled && bytes != 0)
            *arrived = true;
        return bytes;
    }

    ComPtr<IMediaSession> session;
    ComPtr<IOpenReplayStream> video;
};

/// A player of each channel, started at the beginning of the recordings.
std::vector<std::unique_ptr<Player>> StartPlayers(const ComPtr<IMediaDatabase>& database,
                                                  IPlaybackController* controller)
{
    std::vector<std::unique_ptr<Player>> players;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        players.push_back(std::make_unique<Player>(database, controller, channel));
        players.back()->Seek(kRecorded + 1s, 1);
    }
    return players;
}

/// Each stream on a thread of its own, blocking in `recv`, as the plug-in gives each channel a thread.
double BareThroughput(const std::string& url)
{
    std::vector<std::unique_ptr<BarePlayback>> streams;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        streams.push_back(std::make_unique<BarePlayback>(url, channel));
        streams.back()->Seek(kRecorded + 1s);
    }
    std::atomic<std::int64_t> bytes = 0;
    std::atomic<bool> counting = true;
    const Stopwatch stopwatch;
    std::vector<std::future<void>> readers;
    readers.reserve(streams.size());
    for (const auto& stream : streams)
        readers.push_back(std::async(std::launch::async, [&, playback = stream.get()] {
            std::vector<char> block(size_t{256} * 1024);
            while (counting)
            {
                const size_t count = playback->Stream().Receive(block);
                if (count == 0)
                    throw std::runtime_error("the recorder ended a playback stream");
                if (counting)
                    bytes += std::int64_t(count);
            }
        }));
    std::this_thread::sleep_for(kThroughputTime);
    counting = false;
    const double seconds = stopwatch.Seconds();
    // The streams are flat out, so each reader returns from its receive at once.
    for (auto& reader : readers)
        reader.get();
    return double(bytes) / seconds;
}

double PluginThroughput(const ShippedPlugin& plugin, const std::string& url)
{
    const auto proxy = plugin.Connect(url);
    const auto database = Read(proxy, &IDeviceProxy::get_MediaDatabase);
    const auto controller = MakePlaybackController();
    auto players = StartPlayers(database, controller.Get());
    size_t bytes = 0;
    const Stopwatch stopwatch;
    while (stopwatch.Seconds() < std::chrono::duration<double>(kThroughputTime).count())
    {
        size_t round = 0;
        for (const auto& player : players)
            round += player->Pull();
        if (round == 0)
            SwitchToThread();
        bytes += round;
    }
    const double rate = double(bytes) / stopwatch.Seconds();
    players.clear();
    Require(proxy->Disconnect(), "Disconnect");
    return rate;
}

void MeasureThroughput(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder(Recorder("--frame-size 65536"));
    const double bare = BareThroughput(recorder.Url());
    const double plugin = PluginThroughput(bench.plugin, recorder.Url());
    bench.Report("throughput_mb_per_s", plugin / 1e6);
    bench.Report("bare_throughput_mb_per_s", bare / 1e6);
    bench.Report("throughput_ratio", plugin / bare);
}

double Median(std::vector<double> samples)
{
    return Percentile(std::move(samples), 50);
}

/// Bare and plug-in seeks take turns, so that both meet the same load on a shared machine.
void MeasureSeek(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder(Recorder("--frame-size 4096 --paced-playback"));
    const auto proxy = bench.plugin.Connect(recorder.Url());
    const auto controller = MakePlaybackController();
    std::vector<double> bare;
    std::vector<double> plugin;
    {
        BarePlayback stream(recorder.Url(), 0);
        Player player(Read(proxy, &IDeviceProxy::get_MediaDatabase), controller.Get(), 0);
        for (int seek = 0; seek <= kSeeks; ++seek)
        {
            stream.Drain();
            auto start = Clock::now();
            stream.WaitForPicture(stream.Seek(kRecorded + seek * 97s));
            if (seek > 0)
                bare.push_back(InMilliseconds(Clock::now() - start));
            stream.Drain(kSettle);

            start = Clock::now();
            player.Seek(kRecorded + 1s + seek * 97s, uint64_t(seek) + 1);
            bool arrived = false;
            while (!arrived)
                if (player.Pull(uint64_t(seek + 1), &arrived) == 0 && !arrived)
                    SwitchToThread();
            if (seek > 0)
                plugin.push_back(InMilliseconds(Clock::now() - start));
            for (const auto settled = Clock::now() + kSettle; Clock::now() < settled;)
                player.Pull();
        }
    }
    Require(proxy->Disconnect(), "Disconnect");
    bench.Report("seek_ms", Median(plugin));
    bench.Report("bare_seek_ms", Median(bare));
    bench.Report("seek_ratio", Median(plugin) / Median(bare));
}

void MeasurePaused(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder(Recorder("--frame-size 65536"));
    const auto proxy = bench.plugin.Connect(recorder.Url());
    const auto database = Read(proxy, &IDeviceProxy::get_MediaDatabase);
    const auto controller = MakePlaybackController();
    auto players = StartPlayers(database, controller.Get());
    for (const auto& player : players)
        player->Pull();
    // The host stops pulling: the queues fill, and the recorder waits in the sockets.
    for (const auto& player : players)
        Require(player->video->put_PlaybackRate(1), "PlaybackRate");
    players.front()->Pull();
    PumpFor(2s);

    const Stopwatch stopwatch;
    PumpFor(kPausedTime);
    bench.Report("paused_cpu_percent", stopwatch.CpuPercent());
    players.clear();
    Require(proxy->Disconnect(), "Disconnect");
}

void MeasureReplay(const Bench& bench)
{
    MeasureThroughput(bench);
    MeasureSeek(bench);
    MeasurePaused(bench);
}

const Group kGroup("replay", MeasureReplay);
} // namespace
} // namespace rig::bench
