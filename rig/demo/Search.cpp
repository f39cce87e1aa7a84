// Searches the recorder: a timeline of its recent recordings, and the latest entries of its log.

#include "rig/demo/Tour.h"
#include "rig/host/EventSink.h"

#include <map>

namespace rig::demo
{
namespace
{
// Event ids count separately for each event interface, so kProgress of the search session and
// kEventLogItem of the recorder control may both be 1.
constexpr DISPID kProgress = 1;
constexpr DISPID kTimelineAvailable = 3;
constexpr DISPID kEventLogItem = 1;

// Kept as a double so that kHours / 24 gives a fraction of a day, the unit of DATE: 6 / 24 = 0.25.
constexpr double kHours = 6;
constexpr long kGranularity = 600;
constexpr size_t kLogLines = 6;

std::string UtcText(DATE time)
{
    SYSTEMTIME parts{};
    if (!VariantTimeToSystemTime(time, &parts))
        return "?";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", parts.wYear, parts.wMonth, parts.wDay,
                  parts.wHour, parts.wMinute, parts.wSecond);
    return text;
}

const char* LogItemText(long type)
{
    switch (type)
    {
    case LOG_SYS_POWER_ON: return "power on";
    case LOG_LOGIN_LOCAL: return "login";
    case LOG_LOGOUT_LOCAL: return "logout";
    case LOG_REC_ALARM: return "alarm";
    case LOG_REC_MOTIONDETECTION: return "motion";
    case LOG_REC_VIDEOLOSS: return "video loss";
    case LOG_CONFIG: return "configuration saved";
    case LOG_CONFIG_CHG: return "configuration changed";
    default: return "other";
    }
}

/// One line a channel: '#' where something was recorded, 'm' where motion was, '.' where nothing.
std::string PrintTimeline(Tour& tour, DATE now)
{
    // Filters, range and granularity are all set before Start. One search covers both event types,
    // and the timeline returns them as separate rows.
    ComPtr<ISearchSession> session;
    Require(Read(tour.proxy, &IDeviceProxy::get_MediaDatabase)->CreateSearchSession(steTimeline, &session),
            "CreateSearchSession");
    Require(session->put_StartTimeFilter(MakeTime(now - kHours / 24).Get()));
    Require(session->put_EndTimeFilter(MakeTime(now).Get()));
    Require(session->put_TimelineGranularity(kGranularity));
    for (const EventTypeEnum type : {eteVideoRecorded, eteMotion})
        Require(session->AddEventFilter(type));

    // The sink listens before Start, so that no event of the search is missed. WaitFor also looks
    // at events already recorded, including those fired while Start runs.
    EventSink events(session, __uuidof(_ISearchSessionEvents));
    Require(session->Start(60'000), "Start");
    if (!events.WaitFor(kProgress, [](const FiredEvent& event) { return event.Number(0) == 100; }))
        throw std::runtime_error("the timeline search did not end");
    // Progress of 100 only says that the search ended. Success also needs a complete session and
    // exactly one timeline event, whose second argument is the timeline.
    if (!Read(session, &ISearchSession::get_IsComplete) || events.Count(kTimelineAvailable) != 1)
        throw std::runtime_error("the timeline search failed");

    const auto timeline = events.Events(kTimelineAvailable)[0].Object<ITimeline>(1);
    const long rows = Read(timeline, &ITimeline::get_RowCount);
    const long columns = Read(timeline, &ITimeline::get_ColCount);
    Say("Timeline of the last " + std::to_string(static_cast<int>(kHours)) + " hours, one column each " +
        std::to_string(Read(timeline, &ITimeline::get_Granularity) / 60) + " minutes ('#' recorded, 'm' motion):");
    // Keyed by track, so the recorded row and the motion row of one track merge into one line, and
    // the lines print in track order.
    std::map<long, std::string> lines;
    long recordedColumns = 0;
    for (long row = 1; row <= rows; ++row)
    {
        const auto info = Read(timeline, &ITimeline::get_TimelineInfo, row);
        const bool motion = Read(info, &ITimelineRowInfo::get_EventType) == eteMotion;
        // Only the first row of a track creates its line of dots; a later row finds that line and
        // adds to it.
        std::string& line = lines.try_emplace(Read(info, &ITimelineRowInfo::get_TrackID), columns, '.').first->second;
        for (long column = 1; column <= columns; ++column)
            if (Read(timeline, &ITimeline::GetCell, row, column))
            {
                char& cell = line[static_cast<size_t>(column - 1)];
                recordedColumns += !motion;
                // Motion wins whichever row comes first: 'm' replaces '#', but a recorded cell
                // fills only a '.'.
                cell = motion ? 'm' : cell == '.' ? '#' : cell;
            }
    }
    for (const auto& [track, line] : lines)
    {
        char label[16];
        std::snprintf(label, sizeof label, "track %2ld  ", track);
        Say(label + line);
    }
    // Takes the rows as pairs, one recorded and one motion row a track: 8 rows of 36 columns make
    // 4 * 36 = 144 cells.
    return std::to_string(recordedColumns) + " of " + std::to_string(columns * (rows / 2)) + " timeline cells recorded";
}

std::string PrintEventLog(Tour& tour, DATE now)
{
    struct Entry
    {
        DATE time;
        long type;
    };
    std::vector<Entry> entries;
    // The callback below refers to entries and ended, so both are declared before the sink and
    // outlive it.
    bool ended = false;
    const auto control = Query<ITamrixControl>(tour.proxy.Get());
    EventSink events(control, __uuidof(_ITamrixEvents));
    events.OnEvent([&](const FiredEvent& event) {
        if (event.id != kEventLogItem)
            return;
        // The event whose fifth argument is set marks the end of the list and adds no entry.
        if (event.Flag(4))
            ended = true;
        else
            entries.push_back({static_cast<double>(event.arguments.at(0)), event.Number(1)});
    });
    // Reaches one hour further back than the timeline: 7 / 24 of a day.
    Require(control->GetEventLogList(now - kHours / 24 - 1.0 / 24, now), "GetEventLogList");
    if (!PumpUntil([&] { return ended; }))
        throw std::runtime_error("the event log did not end");

    Say("The recorder's log holds " + std::to_string(entries.size()) + " entries in that time; the last of them:");
    // The sizes are unsigned, so the comparison keeps a short log from wrapping around: 10 entries
    // start at index 4, 3 entries at 0.
    for (size_t i = entries.size() > kLogLines ? entries.size() - kLogLines : 0; i < entries.size(); ++i)
        Say("  " + UtcText(entries[i].time) + "  " + LogItemText(entries[i].type));
    if (tour.simulated && entries.empty())
        throw std::runtime_error("the simulated recorder's log is empty");
    return std::to_string(entries.size()) + " log entries";
}

std::string SearchRecordings(Tour& tour)
{
    // Read once from the recorder, so both searches end at the same moment and do not depend on
    // this computer's clock.
    const DATE now = Read(tour.proxy, &ITamrixControl::get_DVRTimeUtc);
    // Held in a variable so that the timeline prints before the log; the operands of + have no
    // fixed order of evaluation.
    const std::string timeline = PrintTimeline(tour, now);
    return timeline + ", " + PrintEventLog(tour, now);
}

const Step kSearchStep(Stage::Search, "Search", SearchRecordings);
} // namespace
} // namespace rig::demo
