// How the searches scale with the files in their window, and what they cost beyond fetching the recorder's pages.

#include "rig/bench/BareRequest.h"
#include "rig/bench/Bench.h"
#include "rig/bench/Measure.h"
#include "rig/host/EventSink.h"

#include <algorithm>
#include <cstdio>

namespace rig::bench
{
namespace
{
constexpr DISPID kProgress = 1;
constexpr int kChannels = 4;
// At 4 channels this is 25,000 files each, or 1,500,000 seconds of recording, a little over 17
// days.
constexpr int kLargeFiles = 100'000;
constexpr int kSmallFiles = 10'000;
constexpr int kFileSeconds = 60;
// The bare fetch asks for this many at a time and takes a shorter page as the last.
constexpr int kPageSize = 2000;
// The fastest run counts, which keeps a passing load on the machine out of the figures.
constexpr int kRuns = 2;
/// The recorder's files start here by default: 2024-01-01 00:00:00 UTC.
constexpr int64_t kFirstFile = 1'704'067'200;
constexpr double kSecondsADay = 86'400;

struct SearchKind
{
    const char* name;
    SearchTypeEnum type;
    /// What the search appends to its opening request, for the bare fetch of the same pages; null: none is made.
    const char* conditions;
};

// These strings serve as printf formats: the timeline's takes the granularity at its %d, and the
// data size's has no place for it, so the argument is ignored there.
constexpr SearchKind kKinds[] = {
    {"timeline", steTimeline,
     "&condition.flags[0]=Timing&condition.flags[1]=Event&condition.events[0]=AlarmLocal"
     "&condition.events[1]=VideoMotion&combineMode.granularity=%d&combineMode.types[0]=AlarmLocal"
     "&combineMode.types[1]=VideoMotion&combineMode.types[2]=Timing"},
    {"event", steEvent, nullptr},
    {"data_size", steDataSize,
     "&combineMode.granularity=0&combineMode.types[0]=AlarmLocal&combineMode.types[1]=VideoMotion"
     "&combineMode.types[2]=Timing"},
};

/// Of `files` files dealt to the channels in turn, back to back.
struct Window
{
    int64_t start = kFirstFile;
    int64_t end = 0;

    // Divides first, so the window covers whole files: 10,000 files are 2,500 a channel, and at 60
    // seconds each the end lies 150,000 seconds after the start.
    explicit Window(int files) : end(kFirstFile + int64_t{files} / kChannels * kFileSeconds) {}
};

DATE DateOf(int64_t unixSeconds)
{
    // A DATE counts days from 1899-12-30, and 1970-01-01 is day 25,569. The first file's time is
    // 19,723 days after that, which gives 45,292.
    return 25'569 + static_cast<double>(unixSeconds) / kSecondsADay;
}

std::string UrlTime(int64_t unixSeconds)
{
    const auto days = unixSeconds / 86'400;
    const auto second = unixSeconds % 86'400;
    // Civil from days, for the recorder that keeps UTC.
    const int64_t z = days + 719'468;
    // An era is 400 years of 146,097 days. The years here begin in March, so that a leap day comes
    // last and the month lengths follow one formula. Day 19,723 gives z = 739,191, era 5 and day
    // 8,706 of the era.
    const int64_t era = z / 146'097;
    const int64_t dayOfEra = z - era * 146'097;
    // Takes out the leap days before dividing by 365: 8,706 less 5 is 8,701, which gives year 23
    // of the era and day 306 of that year.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 306 gives 10, which is January, and day 1 of it.
    const int64_t monthPart = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthPart + 2) / 5 + 1;
    const int64_t month = monthPart < 10 ? monthPart + 3 : monthPart - 9;
    // January and February belong to the March year before, so they add one: 23 + 2000 + 1 is
    // 2024.
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    char text[40];
    // The doubled percent signs leave "%20", the space between date and time as a URL carries it.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%%20%02d:%02d:%02d", static_cast<int>(year),
                  static_cast<int>(month), static_cast<int>(day), static_cast<int>(second / 3600),
                  static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
    return text;
}

/// From `Start` until the progress of 100 has reached the host, with every result taken.
double TimeSearch(const ComPtr<IDeviceProxy>& proxy, const SearchKind& kind, const Window& window, long& granularity)
{
    ComPtr<ISearchSession> session;
    Require(Read(proxy, &IDeviceProxy::get_MediaDatabase)->CreateSearchSession(kind.type, &session));
    Require(session->put_StartTimeFilter(MakeTime(DateOf(window.start)).Get()));
    Require(session->put_EndTimeFilter(MakeTime(DateOf(window.end)).Get()));
    if (kind.type == steTimeline)
        Require(session->put_TimelineGranularity(kFileSeconds));
    // A host that looks at each event once; searching the record after every event would cost the square.
    EventSink events(session, __uuidof(_ISearchSessionEvents));
    bool ended = false;
    // The handler is in place before the search starts, so that no progress is missed. Once set,
    // the flag stays set whatever events follow, and the number is read from progress events
    // alone.
    events.OnEvent(
        [&](const FiredEvent& event) { ended = ended || (event.id == kProgress && event.Number(0) == 100); });

    const Stopwatch stopwatch;
    Require(session->Start(0), "Start");
    if (!PumpUntil([&] { return ended; }))
        throw std::runtime_error(std::string("the ") + kind.name + " search did not end");
    // Taken before the checks below, so that their calls stay out of the result.
    const double seconds = stopwatch.Seconds();
    // Progress of 100 says only that the search has ended, so success is asked for separately.
    if (!Read(session, &ISearchSession::get_IsComplete))
        throw std::runtime_error(std::string("the ") + kind.name + " search failed");
    // Handed back so that the bare fetch can ask the recorder for the same granularity.
    granularity = Read(session, &ISearchSession::get_TimelineGranularity);
    return seconds;
}

int FoundIn(const std::string& page)
{
    const size_t found = page.find("found=");
    // A reply without the count gives 0, which ends the paging loop like an empty page.
    return found == std::string::npos ? 0 : std::atoi(page.c_str() + found + 6);
}

/// The same requests as the search, channel by channel, on a bare socket.
double TimeBareFetch(const std::string& url, const SearchKind& kind, const Window& window, long granularity)
{
    char conditions[512];
    // The buffer must hold the longest conditions with the number filled in, as snprintf cuts off
    // what does not fit.
    std::snprintf(conditions, sizeof conditions, kind.conditions, static_cast<int>(granularity));
    const Stopwatch stopwatch;
    for (int channel = 1; channel <= kChannels; ++channel)
    {
        const std::string opened =
            BareRequest(url,
                        "cgi-bin/FileFindHelper.cgi?action=startFind&condition.channel=" + std::to_string(channel) +
                            "&condition.startTime=" + UrlTime(window.start) +
                            "&condition.endTime=" + UrlTime(window.end) + "&condition.streamType=Main" + conditions)
                .ReadBody();
        const size_t result = opened.find("result=");
        if (result == std::string::npos)
            throw std::runtime_error("the bare fetch opened no find");
        // Going through a number drops whatever follows the digits, such as a line end, which must
        // not get into the next URL.
        const std::string id = std::to_string(std::atoi(opened.c_str() + result + 7));
        // A full page may have more behind it. For 25,000 records that is 12 full pages and one of
        // 1,000, so 13 requests; an exact multiple of the page size takes one more, which finds
        // nothing.
        while (FoundIn(BareRequest(url, "cgi-bin/FileFindHelper.cgi?action=findNext&findId=" + id +
                                            "&count=" + std::to_string(kPageSize))
                           .ReadBody()) >= kPageSize)
            continue;
        // Closes the find on the recorder before the next channel opens its own. This request is
        // part of the measured time.
        BareRequest(url, "cgi-bin/FileFindHelper.cgi?action=stopFind&findId=" + id).ReadBody();
    }
    return stopwatch.Seconds();
}

void MeasureSearch(const Bench& bench)
{
    const RecorderProcess recorder =
        StartRecorder("--channels " + std::to_string(kChannels) + " --recordings " + std::to_string(kLargeFiles) +
                      " --recording-length " + std::to_string(kFileSeconds));
    const auto proxy = bench.plugin.Connect(recorder.Url());
    const Window small(kSmallFiles);
    const Window large(kLargeFiles);

    double worstScaling = 0;
    double worstOverhead = 0;
    for (const SearchKind& kind : kKinds)
    {
        // Larger than any real run, so the first result replaces it.
        double smallSeconds = 1e9;
        double largeSeconds = 1e9;
        double bareSeconds = 1e9;
        long granularity = 0;
        for (int run = 0; run < kRuns; ++run)
        {
            smallSeconds = std::min(smallSeconds, TimeSearch(proxy, kind, small, granularity));
            largeSeconds = std::min(largeSeconds, TimeSearch(proxy, kind, large, granularity));
            // Comes after the large search, whose granularity it needs and whose window it shares.
            if (kind.conditions)
                bareSeconds = std::min(bareSeconds, TimeBareFetch(recorder.Url(), kind, large, granularity));
        }
        const std::string name = kind.name;
        bench.Report(name + "_10k_seconds", smallSeconds);
        bench.Report(name + "_100k_seconds", largeSeconds);
        // The large window holds ten times the files, so a search whose time grows in step with
        // them gives about 10, and a higher ratio means that the cost per file rises.
        worstScaling = std::max(worstScaling, largeSeconds / smallSeconds);
        if (kind.conditions)
        {
            bench.Report(name + "_bare_100k_seconds", bareSeconds);
            // At 1 the search takes as long as the bare fetch of its pages; 1.5 means half as long
            // again. Kinds without conditions have no part in this ratio.
            worstOverhead = std::max(worstOverhead, largeSeconds / bareSeconds);
        }
    }
    bench.Report("scaling_ratio", worstScaling);
    bench.Report("overhead_ratio", worstOverhead);
    Require(proxy->Disconnect(), "Disconnect");
}

const Group kGroup("search", MeasureSearch);
} // namespace
} // namespace rig::bench
