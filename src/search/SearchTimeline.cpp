/*
 * Asks the recorder for the recorded files of each channel and draws them into a grid of time
 * columns, which goes to the host as one timeline object. LayOutGrid first fixes the event types
 * and columns, then DVRFastFileSearch marks the columns that the files touch, and PostTimeline
 * turns the marks into rows. The continuous type repeats the last two steps on the same grid until
 * a round fails, finds nothing or Pause ends it. The host's property calls and the run share the
 * granularity and the type mask under m_filterLock.
 */
#include "search/SearchTimeline.h"

#include "com/HostObject.h"
#include "runtime/Durations.h"
#include "runtime/PluginUtils.h"
#include "runtime/Text.h"

namespace
{
constexpr SSessionTexts MakeTexts(const char* name)
{
    return {.file = __FILE__,
            .className = "CoSearchTimeline",
            .name = name,
            .type = "Get type=%d.",
            .putFirstAndLast = "Value=%d.",
            .getFirstAndLast = "Value=%d.",
            .search = "Do search"};
}

constexpr SSessionTexts kSingleTexts = MakeTexts("Timeline");
constexpr SSessionTexts kContinuousTexts = MakeTexts("ContinuousTimeline");

constexpr SFindProtocol kTimelineFind = [] {
    SFindProtocol protocol = kFileFind;
    protocol.zeroIdOpens = false;
    return protocol;
}();

std::string MakeConditions(int granularity)
{
    return FormatArray("condition.flags", {"Timing", "Event"}) +
           FormatArray("condition.events", {"AlarmLocal", "VideoMotion"}) +
           Format("&combineMode.granularity=%d", granularity) +
           FormatArray("combineMode.types", {"AlarmLocal", "VideoMotion", "Timing"});
}

// Rows and columns count from 1: column is raised before each SetCell, so words[0] lands in column
// 1. A cell is set when the word's flags match the row's event type.
void FillRow(ITimelineSetter& timeline, long row, int channel, EventTypeEnum type, std::span<const uint8_t> words)
{
    const auto info = CreateHostObject<ITimelineRowInfo>(__uuidof(HostTimelineRowInfo));
    const auto setter = Query<ITimelineRowInfoSetter>(info.Get());
    Check(setter->SetTrackID(channel));
    Check(setter->SetEventType(type));
    Check(timeline.SetRowInfo(row, setter.Get()));

    long column = 0;
    for (const uint8_t word : words)
        Check(timeline.SetCell(row, ++column, PluginEventTypeMatchesFlags(type, word)));
}
} // namespace

ComPtr<ISearchSession> CoSearchTimeline::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchTimeline>(context);
}

CoSearchTimeline::CoSearchTimeline(const SSearchContext& context)
    : CSearchSession(context, context.type == steTimeline ? kSingleTexts : kContinuousTexts)
{
}

STDMETHODIMP CoSearchTimeline::put_TimelineGranularity(long seconds) noexcept
{
    LOG(LOG_OPERATE, "Vaule=%ld.", seconds);
    // The column arithmetic divides by this value. Until one is set it is 0, which gives no
    // columns, so Search posts no timeline.
    if (seconds <= 0)
        return E_INVALIDARG;
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        m_granularity = seconds;
    });
}

STDMETHODIMP CoSearchTimeline::get_TimelineGranularity(long* seconds) noexcept
{
    return LockedGet(seconds, [&] {
        const CScopedLock lock(m_filterLock);
        LOG(LOG_OPERATE, "Value=%d.", m_granularity);
        return m_granularity;
    });
}

STDMETHODIMP CoSearchTimeline::AddEventFilter(EventTypeEnum type) noexcept
{
    LOG(LOG_OPERATE, "Event type=%d.", type);
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        if (type == eteNone || (m_supportedTypes & EventTypeBit(type)))
            return;
        // Set even for an unsupported type: on a cleared filter, asking for that type alone gives
        // an empty grid instead of the default of all types.
        m_typesRequested = true;
        if (PluginIsSupportedEventType(type))
            m_supportedTypes |= EventTypeBit(type);
    });
}

STDMETHODIMP CoSearchTimeline::ClearEventFilter() noexcept
{
    return LockedCall([&] {
        const CScopedLock lock(m_filterLock);
        // The two are reset together: an empty mask with a request standing would mean no types,
        // while without a request LayOutGrid fills in all of them.
        m_supportedTypes = 0;
        m_typesRequested = false;
    });
}

bool CoSearchTimeline::Search(const SSearchFilter& filter)
{
    const SGrid grid = LayOutGrid(filter);
    for (bool again = !filter.channels.empty() && !grid.types.empty() && grid.columns.count > 0; again;)
    {
        CellWords words;
        // An abort is not a failure here: it goes on to PostTimeline, which checks IsAborted
        // before each channel.
        if (DVRFastFileSearch(filter, grid, words) == FindOutcome::Failed)
            return false;
        // Must be worked out before PostTimeline, whose words[channel] adds an entry for channels
        // without recordings; after it, the map would no longer tell whether anything was found.
        again = m_context.type == steContinuousTimeline && !words.empty();
        PostTimeline(filter, grid, words);
        if (again)
        {
            LOG(LOG_DEBUG, "%s search: Fired a new timeline; waiting for the next iteration.", Name());
            again = Pause(g_durations.continuousTimelineInterval);
        }
    }
    PostProgress(99);
    return true;
}

CoSearchTimeline::SGrid CoSearchTimeline::LayOutGrid(const SSearchFilter& filter)
{
    const CScopedLock lock(m_filterLock);
    if (!m_typesRequested)
        m_supportedTypes = kAllEventTypes;

    SGrid grid;
    for (const EventTypeEnum type : kSearchableEventTypes)
        if (m_supportedTypes & EventTypeBit(type))
            grid.types.push_back(type);
    grid.columns = LayOutColumns(filter.startUtc, filter.endUtc, m_granularity);
    // Stored back so that get_TimelineGranularity tells the column width in use, which may be
    // coarser than the one set.
    m_granularity = grid.columns.granularity;
    return grid;
}

FindOutcome CoSearchTimeline::DVRFastFileSearch(const SSearchFilter& filter, const SGrid& grid, CellWords& words)
{
    CRecorderFind find = MakeFind(kTimelineFind);
    const std::string conditions = MakeConditions(grid.columns.granularity);
    size_t channelsFound = 0;
    for (const int channel : filter.channels)
    {
        const std::string request = MakeFileRequest("startFind", channel, ClampWindow(filter.window));
        LOG(LOG_DEBUG, "Start search-Search event:%s.", request.c_str());
        const FindOutcome outcome = find.ReadAll(request + conditions, [&](const SReplyPage& page) {
            for (const SFoundFile& file : ReadFoundFiles(page, channel))
            {
                LOG(LOG_DEBUG, "searchtimeline2, record end time is %s",
                    FormatDateTime(UnixTimeToDate(file.end)).c_str());
                LOG(LOG_DEBUG, "searchtimeline1, record start time is %s",
                    FormatDateTime(UnixTimeToDate(file.start)).c_str());
                if (file.channel < 0 || file.channel >= kMaxChannels)
                    continue;
                // The row belongs to the channel named in the file, not the one asked for. The
                // first file creates it with zeroed columns; later files add their marks to the
                // same row.
                auto& row = words.try_emplace(file.channel, static_cast<size_t>(grid.columns.count)).first->second;
                MarkColumns(row, grid.columns.granularity, filter.window, file);
            }
        });
        // Outcomes other than these two, not just Done, move on to the next channel, so one
        // without an answer merely stays blank.
        if (outcome == FindOutcome::Failed || outcome == FindOutcome::Aborted)
            return outcome;
        // The find takes the first half of the progress, and channels without recordings do not
        // advance it: with four channels, the first one found gives 12 and the second 25.
        if (words.contains(channel))
            PostProgress(static_cast<int>(50 * ++channelsFound / filter.channels.size()));
    }
    return FindOutcome::Done;
}

void CoSearchTimeline::PostTimeline(const SSearchFilter& filter, const SGrid& grid, CellWords& words)
{
    const auto rows = static_cast<long>(filter.channels.size() * grid.types.size());
    const auto timeline = CreateHostObject<ITimelineSetter>(__uuidof(HostTimeline));
    Check(timeline->SetSearchType(static_cast<SearchTypeEnum>(m_context.type)));
    Check(timeline->SetStartTime(filter.start.Get()));
    Check(timeline->SetEndTime(filter.end.Get()));
    Check(timeline->SetGranularity(grid.columns.granularity));
    Check(timeline->SetRowCount(rows));
    Check(timeline->SetColCount(grid.columns.count));

    long row = 0;
    for (const int channel : filter.channels)
    {
        if (IsAborted())
            return;
        // A channel without recordings gets an empty vector here, which resize fills with zeros,
        // so its rows are still written, all blank.
        std::vector<uint8_t>& channelWords = words[channel];
        channelWords.resize(static_cast<size_t>(grid.columns.count));
        for (const EventTypeEnum type : grid.types)
            FillRow(*timeline.Get(), ++row, channel, type, channelWords);

        // The grid takes the second half. With two channels and three types there are six rows, so
        // the first channel ends at row 3 and progress 75. Search has ruled out empty channels and
        // types, so rows is not zero.
        const int progress = 50 + 50 * row / rows;
        LOG(LOG_DEBUG, "progress=%d.", progress);
        PostProgress(progress);
    }
    PostResult(ResultEvent::Timeline, Query<ITimeline>(timeline.Get()).Get());
}
