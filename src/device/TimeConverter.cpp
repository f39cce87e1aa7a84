#include "device/TimeConverter.h"

namespace
{

constexpr int kDstUnits = kSecondsPerHour / kSecondsPerDstUnit;

std::uint64_t UnixTimeToTicks(std::int64_t seconds)
{
    return UnixMillisecondsToTicks(seconds * 1000);
}

} // namespace

std::int64_t IiTimeConverter::Time64ToDeviceSeconds(ITime64* time, bool* inDst) const
{
    return DateToDeviceSeconds(UtcOf(time), inDst);
}

std::int64_t IiTimeConverter::Time64ToDeviceSecondsNoDst(ITime64* time) const
{
    return DateToDeviceSecondsNoDst(UtcOf(time));
}

void IiTimeConverter::DeviceSecondsToTime64(std::int64_t seconds, bool inDst, ITime64* time) const
{
    Check(time->put_UTC(DeviceSecondsToDate(seconds, inDst)));
}

void IiTimeConverter::DeviceSecondsToTime64NoDst(std::int64_t seconds, ITime64* time) const
{
    Check(time->put_UTC(DeviceSecondsToDateNoDst(seconds)));
}

DstState IiTimeConverter::IsTime64InDst(ITime64* time) const
{
    return IsDateInDst(UtcOf(time));
}

bool IiTimeConverter::CheckDstAmbiguity(const SDstAmbiguityQuery& query) const
{
    if (!IsDstEnabled())
        return true;
    if ((query.kind == 1 || query.kind == 2) && query.state == DstState::LastHour)
        return query.hasEndLimit && Time64ToDeviceSeconds(query.endTime) >= query.endLimit;
    if (query.kind == 3 && (query.state == DstState::RepeatedHour || query.state == DstState::Outside))
        return !query.ignoreStartLimit && Time64ToDeviceSeconds(query.startTime) <= query.startLimit;
    return true;
}

CRefPtr<IiTimeConverter> CTimeConverter::Create()
{
    return MakeRef<CTimeConverter>();
}

void CTimeConverter::Refresh(int zoneBias, const DstRule& rule)
{
    const CScopedLock lock(m_lock);
    m_zone = ConvertWeekdayDstRule(zoneBias, rule);
}

bool CTimeConverter::IsDstEnabled() const
{
    return CurrentZone().dstEnabled;
}

std::int64_t CTimeConverter::DateToDeviceSeconds(DATE utc, bool* inDst) const
{
    const Zone zone = CurrentZone();
    const std::int64_t seconds = DateToUnixTime(utc);
    const bool daylight = zone.clock.IsDaylightTime(UnixTimeToTicks(seconds)).inDst;
    if (inDst)
        *inDst = daylight;
    return seconds + zone.bias + (daylight ? kSecondsPerHour : 0);
}

std::int64_t CTimeConverter::DateToDeviceSecondsNoDst(DATE utc) const
{
    return std::int64_t{DateToUnixTime(utc)} + CurrentZone().bias;
}

DATE CTimeConverter::DeviceSecondsToDate(std::int64_t seconds, bool inDst) const
{
    const Zone zone = CurrentZone();
    const std::int64_t ifStandard = seconds - zone.bias;
    const std::int64_t ifDaylight = ifStandard - kSecondsPerHour;

    const SDaylightTime daylight = zone.clock.IsDaylightTime(UnixTimeToTicks(inDst ? ifDaylight : ifStandard));
    if (!daylight.inDst)
        return UnixTimeToDate(ifStandard);
    if (inDst)
        return UnixTimeToDate(ifDaylight);
    return TickTimeToDate(STickTime::Make(daylight.adjustedTicks - SecondsToTicks(kSecondsPerHour)));
}

DATE CTimeConverter::DeviceSecondsToDateNoDst(std::int64_t seconds) const
{
    return UnixTimeToDate(seconds - CurrentZone().bias);
}

DstState CTimeConverter::IsDateInDst(DATE utc) const
{
    return CurrentZone().clock.IsDaylightTime(UnixTimeToTicks(DateToUnixTime(utc))).state;
}

void CTimeConverter::GetDstTransitions(ITime64* time, ITime64* start, ITime64* end) const
{
    const STickTime from = STickTime::Make(UnixTimeToTicks(DateToUnixTime(UtcOf(time))));
    const auto transitions = CurrentZone().clock.GetDstTransitions(from);
    if (transitions && start)
        Check(start->put_UTC(TickTimeToDate(transitions->start)));
    if (transitions && end)
        Check(end->put_UTC(TickTimeToDate(transitions->end)));
}

CTimeConverter::Zone CTimeConverter::ConvertWeekdayDstRule(int zoneBias, const DstRule& rule)
{
    Zone zone;
    zone.bias = zoneBias;
    zone.dstEnabled = rule.on;
    zone.clock.SetTimeZone(zoneBias / kSecondsPerZoneUnit);
    zone.clock.SetDstRules(ToClockRule(rule.start), ToClockRule(rule.end), rule.on ? kDstUnits : 0);
    return zone;
}

CTimeConverter::Zone CTimeConverter::CurrentZone() const
{
    const CScopedLock lock(m_lock);
    return m_zone;
}
