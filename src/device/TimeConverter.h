/// Converts between the host's UTC and one recorder's device seconds: its local calendar time counted in seconds since
/// 1970. Any thread may convert while another refreshes; a conversion uses the old settings or the new, never a mix.
/// A failure of a host's time object is thrown.
#pragma once

#include "device/DstRule.h"
#include "runtime/HostTime.h"
#include "runtime/RefCounted.h"
#include "runtime/Sync.h"
#include "runtime/time/Clock.h"

/// What `CheckDstAmbiguity` judges. The limits are device seconds.
struct SDstAmbiguityQuery
{
    int kind = 0;
    DstState state = DstState::Outside;

    // For kinds 1 and 2.
    ITime64* endTime = nullptr;
    std::int64_t endLimit = 0;
    bool hasEndLimit = false;

    // For kind 3.
    ITime64* startTime = nullptr;
    std::int64_t startLimit = 0;
    bool ignoreStartLimit = false;
};

/// The operations named `NoDst` use the recorder's standard time all year.
class IiTimeConverter : public CRefCounted
{
public:
    /// `zoneBias` is the recorder's standard time less UTC, in seconds.
    virtual void Refresh(int zoneBias, const DstRule& rule) = 0;
    virtual bool IsDstEnabled() const = 0;

    virtual std::int64_t DateToDeviceSeconds(DATE utc, bool* inDst = nullptr) const = 0;
    virtual std::int64_t DateToDeviceSecondsNoDst(DATE utc) const = 0;

    /// `inDst` picks the first of the two passes through the hour that the end of daylight-saving time repeats.
    /// Without it, a time in the hour that the start skips gives the instant of the start.
    virtual DATE DeviceSecondsToDate(std::int64_t seconds, bool inDst) const = 0;
    virtual DATE DeviceSecondsToDateNoDst(std::int64_t seconds) const = 0;

    virtual DstState IsDateInDst(DATE utc) const = 0;

    /// Sets `start` and `end`, either of which may be null, to the next changes from `time` on. Without a usable rule
    /// they stay as they are.
    virtual void GetDstTransitions(ITime64* time, ITime64* start, ITime64* end) const = 0;

    std::int64_t Time64ToDeviceSeconds(ITime64* time, bool* inDst = nullptr) const;
    std::int64_t Time64ToDeviceSecondsNoDst(ITime64* time) const;
    void DeviceSecondsToTime64(std::int64_t seconds, bool inDst, ITime64* time) const;
    void DeviceSecondsToTime64NoDst(std::int64_t seconds, ITime64* time) const;
    DstState IsTime64InDst(ITime64* time) const;

    /// False when the queried time may belong to the other pass through the repeated hour.
    bool CheckDstAmbiguity(const SDstAmbiguityQuery& query) const;
};

class CTimeConverter final : public IiTimeConverter
{
public:
    /// A converter for UTC without daylight-saving time, until it is refreshed.
    static CRefPtr<IiTimeConverter> Create();

    void Refresh(int zoneBias, const DstRule& rule) override;
    bool IsDstEnabled() const override;
    std::int64_t DateToDeviceSeconds(DATE utc, bool* inDst) const override;
    std::int64_t DateToDeviceSecondsNoDst(DATE utc) const override;
    DATE DeviceSecondsToDate(std::int64_t seconds, bool inDst) const override;
    DATE DeviceSecondsToDateNoDst(std::int64_t seconds) const override;
    DstState IsDateInDst(DATE utc) const override;
    void GetDstTransitions(ITime64* time, ITime64* start, ITime64* end) const override;

private:
    struct Zone
    {
        int bias = 0;
        bool dstEnabled = false;
        CClock clock;
    };

    static Zone ConvertWeekdayDstRule(int zoneBias, const DstRule& rule);
    Zone CurrentZone() const;

    mutable CCriticalSection m_lock;
    Zone m_zone; // under m_lock
};
