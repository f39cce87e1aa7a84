/// Finds the recordings that carry the chosen event types; or, with `FirstAndLastOnly`, only the first and last time
/// of each type on each channel.
#pragma once

#include "search/EventSpans.h"
#include "search/SearchSession.h"

class CoSearchEvent final : public CSearchSession
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchEvent(const SSearchContext& context);

    STDMETHODIMP AddEventFilter(EventTypeEnum type) noexcept override;
    STDMETHODIMP ClearEventFilter() noexcept override;
    STDMETHODIMP Start(long timeout) noexcept override;

private:
    const CLSID& ClassId() const override { return __uuidof(CoSearchEvent); }
    bool Search(const SSearchFilter& filter) override;

    /// False when a channel could not be read; the others are read all the same.
    bool DVRFastFileSearch(const SSearchFilter& filter, uint32_t types, CSpanCollector& collector);
    FindOutcome ReadChannel(const SSearchFilter& filter, uint32_t types, int channel,
                            const CRecorderFind::PageReader& read);

    /// Nothing for a file that lies outside the window, which is in seconds of UTC.
    std::optional<SEventSpan> ClampRecordToFilter(const SFoundFile& file, const SSearchWindow& utc) const;

    uint32_t m_eventTypes = 0; // under m_filterLock
};
