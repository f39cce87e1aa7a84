/// Turns the recorded files into a grid: a row for each channel and event type, a column for each slot of time. The
/// continuous kind delivers a new grid at intervals, for as long as it finds recordings.
#pragma once

#include "search/EventTypes.h"
#include "search/SearchSession.h"

#include <map>

class CoSearchTimeline final : public CSearchSession
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchTimeline(const SSearchContext& context);

    STDMETHODIMP put_TimelineGranularity(long seconds) noexcept override;
    STDMETHODIMP get_TimelineGranularity(long* seconds) noexcept override;
    STDMETHODIMP AddEventFilter(EventTypeEnum type) noexcept override;
    STDMETHODIMP ClearEventFilter() noexcept override;

private:
    struct SGrid
    {
        std::vector<EventTypeEnum> types;
        STimelineColumns columns;
    };

    /// By channel, the kinds of recording in each column. A channel without recordings has no entry.
    using CellWords = std::map<int, std::vector<uint8_t>>;

    const CLSID& ClassId() const override { return __uuidof(CoSearchTimeline); }
    bool Search(const SSearchFilter& filter) override;

    SGrid LayOutGrid(const SSearchFilter& filter);
    FindOutcome DVRFastFileSearch(const SSearchFilter& filter, const SGrid& grid, CellWords& words);
    void PostTimeline(const SSearchFilter& filter, const SGrid& grid, CellWords& words);

    // All under m_filterLock.
    int m_granularity = 0;
    uint32_t m_supportedTypes = 0;
    bool m_typesRequested = false;
};
