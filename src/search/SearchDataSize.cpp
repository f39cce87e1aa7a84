#include "search/SearchDataSize.h"

#include "runtime/HostTime.h"
#include "search/SearchResult.h"

namespace
{
constexpr SSessionTexts kTexts{
    .file = __FILE__,
    .className = "CoSearchDataSize",
    .name = "DataSize",
    .putStart = "Put start time:%s.",
    .getStart = "get start tiem:%s",
    .putEnd = "put end time:%s",
    .getEnd = "get end timestamp:%s.",
};
} // namespace

ComPtr<ISearchSession> CoSearchDataSize::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchDataSize>(context);
}

CoSearchDataSize::CoSearchDataSize(const SSearchContext& context) : CSearchSession(context, kTexts) {}

void CoSearchDataSize::AddTrackFilter(bool selected, int track)
{
    if (selected)
        AddIdentifierFilter(track);
}

void CoSearchDataSize::SetTimeRange(DATE start, DATE end)
{
    SetTimeFilters(start, end);
    ClearIdentifierFilter();
}

bool CoSearchDataSize::Search(const SSearchFilter& filter)
{
    const int channelCount = std::max(m_proxyData->GetChannelCount(), 1);
    bool succeeded = true;
    int channelsFound = 0;

    // A size is held back until the next one comes, because the last is reported as 99 percent.
    std::optional<SChannelSize> held;
    for (const int channel : filter.channels)
    {
        std::optional<SChannelSize> size;
        const FindOutcome outcome = MeasureChannel(channel, filter.window, size);
        if (outcome == FindOutcome::Aborted)
            return succeeded;
        if (outcome == FindOutcome::Failed)
            succeeded = false;
        else if (size)
        {
            if (held)
                PostDataSizeAvailable(*held, 100 * channelsFound / channelCount);
            held = size;
            PostProgress(100 * ++channelsFound / channelCount);
        }
    }

    // With no recordings at all the host still gets one result, an empty one.
    if (held || succeeded)
        PostDataSizeAvailable(held.value_or(SChannelSize{}), 99);
    return succeeded;
}

void CoSearchDataSize::OnCompleted(bool succeeded)
{
    CSearchSession::OnCompleted(succeeded);
    Notify(&_IiSearchDataSizeEvents::OnDataSizeSearchEvent, 100, 0,
           succeeded ? DataSizeState::Complete : DataSizeState::Failed);
}

FindOutcome CoSearchDataSize::MeasureChannel(int channel, const SSearchWindow& window,
                                             std::optional<SChannelSize>& size)
{
    const std::string request = MakeFileRequest("startFind", channel, window) + "&combineMode.granularity=0" +
                                FormatArray("combineMode.types", {"AlarmLocal", "VideoMotion", "Timing"});
    LOG(LOG_DEBUG, "Start search-Search event:%s.", request.c_str());
    return MakeFind().ReadAll(request, [&](const SReplyPage& page) {
        for (const SFoundFile& file : ReadFoundFiles(page, channel))
        {
            if (!size)
                size = SChannelSize{file.channel, window};
            size->kilobytes = AddKilobytes(size->kilobytes, KilobytesInWindow(file, window));
        }
    });
}

void CoSearchDataSize::PostDataSizeAvailable(const SChannelSize& size, int percent)
{
    const auto toTime = [&](int64_t seconds) {
        return MakeHostTime(m_timeConverter->DeviceSecondsToDateNoDst(seconds));
    };
    const STrackSpan span{m_proxyData, toTime(size.window.start), toTime(size.window.end), size.track};
    PostResult(ResultEvent::DataSize, CoDataSizeResult::Create({span, size.kilobytes}).Get());
    Notify(&_IiSearchDataSizeEvents::OnDataSizeSearchEvent, percent, size.kilobytes, DataSizeState::Running);
}
