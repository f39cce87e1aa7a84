// How fast the plug-in exports recorded media of four channels into a writer that discards it, against a bare
// receiver of the same streams, and how much memory a long export adds to what the process held before it.

#include "rig/bench/BareRequest.h"
#include "rig/bench/Bench.h"
#include "rig/bench/Measure.h"
#include "rig/host/Pump.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace rig::bench
{
namespace
{
using namespace std::chrono_literals;

constexpr int kChannels = 4;
constexpr int kFrameSize = 64 * 1024;
/// The recordings' start, as the recorder program takes it; each channel has one file of this length.
constexpr std::int64_t kRecordingsStart = 1'704'067'200;
constexpr int kRecordingSeconds = 700;
/// A window of this many bytes of pictures, over all channels.
constexpr std::int64_t kShortExport = 256LL << 20;
constexpr std::int64_t kLongExport = 4LL << 30;
constexpr int kRounds = 3;

/// Seconds of recording that give `bytes` on all channels at 25 pictures a second.
std::int64_t WindowMilliseconds(std::int64_t bytes)
{
    return bytes / kFrameSize / kChannels * 40;
}

std::string UrlTime(std::int64_t unixSeconds)
{
    const std::time_t time = unixSeconds;
    std::tm parts{};
    gmtime_s(&parts, &time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%%20%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

DATE DateOf(std::int64_t unixMilliseconds)
{
    return 25569.0 + static_cast<double>(unixMilliseconds) / 86'400'000.0;
}

/// Plays each channel's window as the export asks for it, reads all of them to their ends on one thread with
/// `select` and `recv`, and gives the seconds taken.
double ReceiveBare(const std::string& url, std::int64_t windowMilliseconds)
{
    const std::string start = UrlTime(kRecordingsStart + 10);
    const std::string end = UrlTime(kRecordingsStart + 10 + (windowMilliseconds + 999) / 1000);
    const Stopwatch stopwatch;
    std::vector<std::unique_ptr<BareRequest>> streams;
    for (int channel = 0; channel < kChannels; ++channel)
    {
        auto& stream = streams.emplace_back(std::make_unique<BareRequest>(
            url, "cgi-bin/playBack.cgi?action=getStream&channel=" + std::to_string(channel + 1) +
                     "&subtype=0&startTime=" + start + "&endTime=" + end));
        const std::string& header = stream->Header();
        const size_t id = header.find("streamId=");
        if (id == std::string::npos)
            throw std::runtime_error("no stream id");
        const std::string streamId = header.substr(id + 9, header.find('\r', id) - id - 9);
        BareRequest(url, "cgi-bin/playBack.cgi?action=control&streamId=" + streamId + "&cmd=play&speed=4&iframe=0")
            .ReadBody();
    }
    std::vector<char> block(size_t{256} * 1024);
    while (!streams.empty())
    {
        fd_set readable;
        FD_ZERO(&readable);
        for (const auto& stream : streams)
            FD_SET(stream->Handle(), &readable);
        if (select(0, &readable, nullptr, nullptr, nullptr) < 0)
            throw std::runtime_error("select failed");
        std::erase_if(streams, [&](const auto& stream) {
            return (stream->HasBuffered() || FD_ISSET(stream->Handle(), &readable)) && stream->Receive(block) == 0;
        });
    }
    return stopwatch.Seconds();
}

/// Exports the window of every channel into the null device and gives the seconds taken. `mostMiB`, if given, becomes
/// the most private memory seen while it ran, sampled every few milliseconds.
double Export(const ComPtr<IDeviceProxy>& proxy, std::int64_t windowMilliseconds, double* mostMiB = nullptr)
{
    const auto writer = Read(Query<ITamrixControl>(proxy.Get()), &ITamrixControl::GetArchiveWriter);
    Require(writer->put_Mode(awmPlayback), "put_Mode");
    for (int channel = 0; channel < kChannels; ++channel)
        Require(writer->AddTrack(channel), "AddTrack");
    const std::int64_t start = (kRecordingsStart + 10) * 1000;
    Require(writer->put_StartTime(DateOf(start)), "put_StartTime");
    Require(writer->put_EndTime(DateOf(start + windowMilliseconds)), "put_EndTime");
    Require(writer->put_Filename(_bstr_t(L"NUL")), "put_Filename");
    const Stopwatch stopwatch;
    Require(writer->StartRecording(), "StartRecording");
    const bool ended = PumpUntil(
        [&] {
            if (mostMiB)
                *mostMiB = std::max(*mostMiB, PrivateMiB());
            const ArchiveWriterStatusEnum status = Read(writer, &IArchiveWriter::get_Status);
            return status != awsRecording && status != awsInitialized;
        },
        10min);
    const double seconds = stopwatch.Seconds();
    if (!ended || Read(writer, &IArchiveWriter::get_Status) != awsCompleted)
        throw std::runtime_error("the export did not complete");
    return seconds;
}

void MeasureExport(const Bench& bench)
{
    const RecorderProcess recorder = StartRecorder(
        "--channels 4 --frame-size " + std::to_string(kFrameSize) + " --recordings 4 --recording-length " +
        std::to_string(kRecordingSeconds) + " --recordings-start " + std::to_string(kRecordingsStart));
    const auto proxy = bench.plugin.Connect(recorder.Url());

    // The two take turns, and the middle ratio counts, so that a busy moment of the machine does not.
    const std::int64_t window = WindowMilliseconds(kShortExport);
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round)
    {
        const double bare = ReceiveBare(recorder.Url(), window);
        ratios.push_back(bare / Export(proxy, window));
    }
    bench.Report("throughput_ratio", Percentile(ratios, 50));

    // From just before, so that growth below an earlier peak counts as well.
    const double baseline = PrivateMiB();
    double most = baseline;
    Export(proxy, WindowMilliseconds(kLongExport), &most);
    bench.Report("memory_growth_mib", most - baseline);
    Require(proxy->Disconnect(), "Disconnect");
}

const Group kGroup("export", MeasureExport);
} // namespace
} // namespace rig::bench
