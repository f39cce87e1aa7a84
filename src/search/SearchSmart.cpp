/*
 * Runs a motion search on the recorder, one channel after another. The host stores a region filter
 * through put_VcaConfigDataFilter; Search decodes its buffer into a grid, turns the grid into
 * request conditions and has FindMotion post a result for each hit. The filter must be set before
 * the search runs, since a search without one fails. Host calls and the search share it under
 * m_filterLock.
 */
#include "search/SearchSmart.h"

#include "com/ByteArray.h"
#include "runtime/HostTime.h"
#include "runtime/Text.h"
#include "search/SearchResult.h"

namespace
{
constexpr SSessionTexts kTexts{.file = __FILE__, .className = "CoSearchSmart", .name = "Smart"};
constexpr auto kMotionAlgorithmId = static_cast<long>(0xB0C20606);

/// A motion find tells its last page by any count other than a full one.
constexpr SFindProtocol kMotionFind = [] {
    SFindProtocol protocol = kFileFind;
    protocol.onlyFullPagesGoOn = true;
    return protocol;
}();

/// Recorders expect level 1 whatever the region's own, and every rectangle under index 0.
std::string MakeConditions(const MotionGrid& grid)
{
    std::string text = "&motionRegion.senseLevel=1";
    // Two rectangles repeat the same four keys, in the order that BuildMotionRegion gives them.
    // With no rectangle, the text holds the sense level alone.
    for (const SGridRect& rect : BuildMotionRegion(grid))
        text += Format("&motionRegion.rects[0][0]=%d&motionRegion.rects[0][1]=%d&motionRegion.rects[0][2]=%d"
                       "&motionRegion.rects[0][3]=%d",
                       rect.left, rect.top, rect.right, rect.bottom);
    return text;
}
} // namespace

ComPtr<ISearchSession> CoSearchSmart::Create(const SSearchContext& context)
{
    return MakeObject<CoSearchSmart>(context);
}

CoSearchSmart::CoSearchSmart(const SSearchContext& context) : CSearchSession(context, kTexts, Selection::FirstOnly) {}

STDMETHODIMP CoSearchSmart::put_VcaConfigDataFilter(IVcaConfigData* filter) noexcept
{
    return LockedCall([&] {
        // Declared before the lock and so destroyed after it: the old filter is released once
        // m_filterLock is free. A null filter clears the region.
        ComPtr<IVcaConfigData> other(filter);
        const CScopedLock lock(m_filterLock);
        m_regionFilter.Swap(other);
    });
}

bool CoSearchSmart::Search(const SSearchFilter& filter)
{
    const auto region = ReadRegion();
    if (!region)
        return false;
    // Tested after the region, so a missing region fails the search even when there are no
    // channels.
    if (filter.channels.empty())
        return true;
    const bool succeeded = FindMotion(filter, MakeConditions(region->grid));
    PostProgress(99);
    return succeeded;
}

std::optional<SMotionRegion> CoSearchSmart::ReadRegion()
{
    CScopedLock lock(m_filterLock);
    // This copy holds its own reference, so the host may swap the filter while get_Buffer runs
    // outside the lock.
    const ComPtr<IVcaConfigData> filter = m_regionFilter;
    lock.Unlock();
    if (!filter)
        return std::nullopt;

    SAFEARRAY* buffer = nullptr;
    Check(filter->get_Buffer(&buffer));
    const SafeArrayPtr owner(buffer);
    return DecodeVcaConfigData(BytesOf(buffer));
}

// Stops at the first channel whose find is not Done: an abort counts as success, any other outcome
// as failure. Hits posted before that stand.
bool CoSearchSmart::FindMotion(const SSearchFilter& filter, const std::string& conditions)
{
    CRecorderFind find = MakeFind(kMotionFind);
    CHostFactory times(__uuidof(HostTime64));
    const auto toTime = [&](int64_t seconds) {
        return MakeHostTime(times, m_timeConverter->DeviceSecondsToDateNoDst(seconds));
    };
    for (const int channel : filter.channels)
    {
        const std::string request = MakeFileRequest("startMotionFind", channel, ClampWindow(filter.window));
        const FindOutcome outcome = find.ReadAll(request + conditions, [&](const SReplyPage& page) {
            for (const SFoundFile& hit : ReadFoundFiles(page, channel))
            {
                const STrackSpan span{m_proxyData, toTime(hit.start), toTime(hit.end), channel};
                PostResult(ResultEvent::Result,
                           CoSearchResult::Create({span, eteMotion, nullptr, kMotionAlgorithmId}).Get());
            }
        });
        // A recorder opens a motion find even when there are no hits, so one that is not opened was refused.
        if (outcome != FindOutcome::Done)
            return outcome == FindOutcome::Aborted;
    }
    return true;
}
