/// Reads the recorder's log for its listeners; it fires no events of its own. The continuous kind follows the log until
/// the recorder's clock has passed the window's end. Every run ends with one end item.
#pragma once

#include "search/SearchSession.h"

#include <compare>

class CoSearchEventLog final : public CSearchSession, public IiSearchEventLogWorker
{
public:
    static ComPtr<ISearchSession> Create(const SSearchContext& context);

    explicit CoSearchEventLog(const SSearchContext& context);

    STDMETHODIMP QueryInterface(REFIID iid, void** object) noexcept override;

    STDMETHODIMP AddIdentifierFilter(long) noexcept override { return S_OK; }
    STDMETHODIMP put_FirstAndLastOnly(VARIANT_BOOL) noexcept override { return S_OK; }
    STDMETHODIMP get_FirstAndLastOnly(VARIANT_BOOL* only) noexcept override
    {
        return LockedGet(only, [] { return false; });
    }

    void SetTimeRange(DATE start, DATE end) override { SetTimeFilters(start, end); }

private:
    struct SEventLogItem
    {
        int64_t time = 0; ///< device seconds
        int recordNumber = 0;
        LogItemEnum type = LOG_UNDEFINED;

        auto operator<=>(const SEventLogItem&) const = default; // NOLINT(modernize-use-nullptr): the compiler's own 0
    };

    const CLSID& ClassId() const override { return __uuidof(CoSearchEventLog); }
    bool Search(const SSearchFilter& filter) override;
    void OnCompleted(bool succeeded) override;

    static FindOutcome ReadLog(CRecorderFind& find, const SSearchWindow& window, std::vector<SEventLogItem>& items);
    void FireNewItems(const std::vector<SEventLogItem>& items, const std::set<SEventLogItem>& reported);
    void FireEventLogItem(const EventLogItemData& item, bool end);
};
