/// How the rest of the plug-in sees a search session. Any thread may call; see `ListenerList` for what a listener may
/// do.
#pragma once

#include "runtime/Listeners.h"
#include "search/MotionRegion.h"

#include "HostKit.h"

/// Search types beyond the host's own.
enum InternalSearchType
{
    steWithSearchRight = 100,
    steEventLog = 101,
    steContinuousEventLog = 102
};

/// What the scheduler drives. Every run that was posted ends with exactly one `DoComplete`.
struct IiSearchWorker : IUnknown
{
    virtual void DoSearch() noexcept = 0;

    /// Called under the scheduler's lock, possibly while `DoSearch` runs.
    virtual void DoTimeout() noexcept = 0;
    virtual void DoComplete() noexcept = 0;
};

/// A session's further operations, such as `IiSearchDataSizeWorker`; they last as long as the session is held.
template <class Worker>
Worker& WorkerOf(const ComPtr<ISearchSession>& session)
{
    return dynamic_cast<Worker&>(*session.Get());
}

enum class DataSizeState
{
    Running,
    Complete,
    Failed ///< A request failed, the run was stopped or it found no connection: the sizes so far are not the whole.
};

struct _IiSearchDataSizeEvents
{
    /// Once for each channel with that channel's size, then once with 100, 0 and the outcome.
    virtual void OnDataSizeSearchEvent(int percent, int64_t kilobytes, DataSizeState state) = 0;
};

struct IiSearchDataSizeWorker : ListenerList<_IiSearchDataSizeEvents>
{
    /// A track that the recorder does not have is ignored.
    virtual void AddTrackFilter(bool selected, int track) = 0;

    /// Also clears the selection of tracks.
    virtual void SetTimeRange(DATE start, DATE end) = 0;
};

/// As constructed, it is the item that ends a run.
struct EventLogItemData
{
    DATE time = 0;
    LogItemEnum type = LOG_UNDEFINED;
    int parameter1 = -1;
    int parameter2 = -1;
};

struct _IiSearchEventLogEvents
{
    virtual void OnEventLogItem(const EventLogItemData& item, bool end) = 0;
};

struct IiSearchEventLogWorker : ListenerList<_IiSearchEventLogEvents>
{
    virtual void SetTimeRange(DATE start, DATE end) = 0;
};

struct SMotionSearchParams
{
    DATE start = 0;
    DATE end = 0;
    int track = 0;
    SMotionRegion region;
};

struct IiSearchSmartWorker
{
    /// Sets the session's window and its one track.
    virtual void SetSearchParameters(const SMotionSearchParams& params) = 0;
};

struct _IiSearchVcaConfigEvents
{
    virtual void OnVcaConfigSearchResult(DATE systemTime, bool end) = 0;
};

struct IiSearchVcaConfigWorker : ListenerList<_IiSearchVcaConfigEvents>
{
    /// Sets the session's window and its one track.
    virtual void SetSearchParameters(const SMotionSearchParams& params) = 0;
};
