// The objects of a search: time, timeline, row information and VCA configuration. One thread fills an object before
// any other reads it.

#include "com/ByteArray.h"
#include "com/Dispatch.h"
#include "rig/host/server/Classes.h"
#include "rig/host/server/Fields.h"

namespace rig
{
namespace
{
class Time final : public ComObject<Dispatch<ITime64>>
{
public:
    STDMETHODIMP get_UTC(DATE* time) override { return Load(time, m_utc); }
    STDMETHODIMP put_UTC(DATE time) override { return Store(m_utc, time); }

private:
    // As an OLE date, 0 is midnight on 30 December 1899. That is what an unset time reads as.
    DATE m_utc = 0;
};

// One object with two faces: whoever fills it uses the setter interface, and whoever reads it uses
// `ITimelineRowInfo`.
class TimelineRowInfo final : public ComObject<Dispatch<ITimelineRowInfo>, ITimelineRowInfoSetter>
{
public:
    STDMETHODIMP get_TrackID(LONG* id) override { return Load(id, m_trackId); }
    STDMETHODIMP get_EventType(EventTypeEnum* type) override { return Load(type, m_eventType); }
    STDMETHODIMP SetTrackID(LONG id) override { return Store(m_trackId, id); }
    STDMETHODIMP SetEventType(EventTypeEnum type) override { return Store(m_eventType, type); }

private:
    LONG m_trackId = -1;
    EventTypeEnum m_eventType = eteUndefined;
};

// A grid of yes-or-no cells, with one info object for each row. Callers count rows and columns
// from 1. The sizes must be set before rows or cells are filled, because an index outside them is
// refused.
class Timeline final : public ComObject<Dispatch<ITimeline>, ITimelineSetter>
{
public:
    STDMETHODIMP get_SearchType(SearchTypeEnum* type) override { return Load(type, m_searchType); }
    STDMETHODIMP get_Granularity(LONG* seconds) override { return Load(seconds, m_granularity); }
    STDMETHODIMP get_RowCount(LONG* count) override { return Load(count, m_rows.size()); }
    STDMETHODIMP get_ColCount(LONG* count) override { return Load(count, m_columns); }
    STDMETHODIMP get_StartTime(ITime64** time) override { return Load(time, m_start); }
    STDMETHODIMP get_EndTime(ITime64** time) override { return Load(time, m_end); }

    STDMETHODIMP get_TimelineInfo(LONG row, ITimelineRowInfo** info) override
    {
        return Get(info, [&] { return RowAt(row).info; });
    }

    STDMETHODIMP GetCell(LONG row, LONG column, VARIANT_BOOL* value) override
    {
        // `CellAt` returns a proxy into the packed bits. The stated return type turns it into a
        // plain bool before it leaves the lambda.
        return Get(value, [&]() -> bool { return CellAt(row, column); });
    }

    STDMETHODIMP SetSearchType(SearchTypeEnum type) override { return Store(m_searchType, type); }
    STDMETHODIMP SetGranularity(LONG seconds) override { return Store(m_granularity, seconds); }
    // Each size setter passes on the other size as it stands, so the two may be called in either
    // order.
    STDMETHODIMP SetRowCount(LONG count) override { return Resize(count, m_columns); }
    STDMETHODIMP SetColCount(LONG count) override { return Resize(static_cast<LONG>(m_rows.size()), count); }
    STDMETHODIMP SetStartTime(ITime64* time) override { return Store(m_start, time); }
    STDMETHODIMP SetEndTime(ITime64* time) override { return Store(m_end, time); }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }

    STDMETHODIMP SetRowInfo(LONG row, ITimelineRowInfoSetter* info) override
    {
        // The argument is the setter side of a row-info object. The row keeps the reading side of
        // it, which is what `get_TimelineInfo` returns.
        return Call([&] { RowAt(row).info = Query<ITimelineRowInfo>(info); });
    }

    STDMETHODIMP SetCell(LONG row, LONG column, BOOL value) override
    {
        // Any non-zero BOOL counts as true, not just TRUE.
        return Call([&] { CellAt(row, column) = value != FALSE; });
    }

private:
    struct Row
    {
        ComPtr<ITimelineRowInfo> info;
        std::vector<bool> cells;
    };

    // What lies inside both the old and the new size is kept. Going from 3 to 5 columns leaves
    // cells 1 to 3 as they were and adds 4 and 5 as false; going back to 3 drops those two. New
    // rows have no info until `SetRowInfo`.
    HRESULT Resize(LONG rows, LONG columns)
    {
        if (rows < 0 || columns < 0)
            return E_INVALIDARG;
        return Call([&] {
            m_rows.resize(rows);
            // Goes over the old rows as well as the new, so that each has the same number of
            // cells.
            for (Row& row : m_rows)
                row.cells.resize(columns);
            // Set after the cells exist. If memory runs out while columns are being added, the
            // bound that `CellAt` checks stays at the old, smaller number.
            m_columns = columns;
        });
    }

    Row& RowAt(LONG row)
    {
        // With three rows, 1 to 3 are accepted and row 3 is `m_rows[2]`. `std::ssize` is signed,
        // so a negative row is not compared as a huge unsigned number.
        if (row < 1 || row > std::ssize(m_rows))
            Throw(E_INVALIDARG);
        return m_rows[row - 1];
    }

    // The returned proxy serves both ways: `GetCell` reads through it and `SetCell` writes through
    // it. The column is checked here and the row in `RowAt`, both before any cell is touched.
    std::vector<bool>::reference CellAt(LONG row, LONG column)
    {
        if (column < 1 || column > m_columns)
            Throw(E_INVALIDARG);
        return RowAt(row).cells[column - 1];
    }

    SearchTypeEnum m_searchType = steTimeline;
    LONG m_granularity = 0;
    LONG m_columns = 0;
    std::vector<Row> m_rows;
    // Both times are null until they are set. The objects are shared with whoever set them, not
    // copied.
    ComPtr<ITime64> m_start;
    ComPtr<ITime64> m_end;
};

class VcaConfigData final : public ComObject<Dispatch<IVcaConfigData>>
{
public:
    // No ID is stored; the answer is 0 for every object.
    STDMETHODIMP get_ID(LONG* id) override { return Load(id, 0); }
    STDMETHODIMP get_BufferSize(LONG* size) override { return Load(size, m_bytes.size()); }

    STDMETHODIMP get_Buffer(SAFEARRAY** buffer) override
    {
        // `release` gives up ownership of the new array, which passes to the caller. The array is
        // a copy, so changing it leaves `m_bytes` alone.
        return Get(buffer, [&] { return MakeByteArray(m_bytes).release(); });
    }

    STDMETHODIMP put_Buffer(SAFEARRAY* buffer) override
    {
        const auto bytes = BytesOf(buffer);
        return Call([&] { m_bytes.assign(bytes.begin(), bytes.end()); });
    }

private:
    std::vector<uint8_t> m_bytes;
};
} // namespace

HostClasses SearchClasses()
{
    return {Serve<HostTime64, Time>(), Serve<HostTimeline, Timeline>(), Serve<HostTimelineRowInfo, TimelineRowInfo>(),
            Serve<HostVcaConfigData, VcaConfigData>()};
}
} // namespace rig
