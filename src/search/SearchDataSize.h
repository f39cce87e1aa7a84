/// Adds up how many kilobytes of recordings each channel holds in the window, for the host and for its listeners.
#pragma once

#include "search/SearchSession.h"

class CoSearchDataSize final : public CSearchSession, public IiSearchDataSizeWorker
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchDataSize(const SSearchContext& context);

    void AddTrackFilter(bool selected, int track) override;
    void SetTimeRange(DATE start, DATE end) override;

private:
    struct SChannelSize
    {
        int track = 0;
        SSearchWindow window;
        int64_t kilobytes = 0;
    };

    const CLSID& ClassId() const override { return __uuidof(CoSearchDataSize); }
    bool Search(const SSearchFilter& filter) override;
    void OnCompleted(bool succeeded) override;

    /// `size` stays empty for a channel without recordings.
    FindOutcome MeasureChannel(int channel, const SSearchWindow& window, std::optional<SChannelSize>& size);
    void PostDataSizeAvailable(const SChannelSize& size, int percent);
};
