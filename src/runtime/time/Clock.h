#pragma once

#include "runtime/time/TickTime.h"

#include <cstdint>
#include <optional>

enum class ClockRuleType
{
    FixedDate,
    WeekdayOnOrAfter,
    WeekdayOnOrBefore ///< With day 31, the month's last such weekday.
};

/// When a daylight-saving transition happens each year, by the wall clock in force just before it.
struct SClockRule
{
    int weekday = 0; ///< 0 is Sunday.
    int day = 0;
    ClockRuleType type = ClockRuleType::FixedDate;
    int month = 0;
    int seconds = 0; ///< After midnight; may be negative.
};

/// The rule's wall-clock time in a year, as seconds since 1970. Nothing when its month, day or weekday is out of range.
std::optional<std::int64_t> RuleToWallClock(const SClockRule& rule, int year);

/// Where an instant lies in the daylight-saving year. The wall clock of `LastHour` comes again in `RepeatedHour`.
enum class DstState
{
    Outside = 0,
    Inside = 1,
    LastHour = 2,
    RepeatedHour = 3
};

struct SDaylightTime
{
    bool inDst = false;
    DstState state = DstState::Outside;
    int offsetUnits = 0; ///< The daylight-saving offset in force.
    /// The instant itself or, within the first offset length after the start, the end of that stretch.
    std::uint64_t adjustedTicks = 0;
};

/// In UTC.
struct SDstTransitions
{
    STickTime start;
    STickTime end;
};

/// A time zone with its daylight-saving rules. Rules that name no day mean that there is no daylight-saving time.
class IClock
{
public:
    virtual ~IClock() = default;

    /// In 15-minute units.
    virtual void SetTimeZone(int units) = 0;
    /// The offset is in 30-minute units.
    virtual void SetDstRules(const SClockRule& start, const SClockRule& end, int offsetUnits) = 0;
    virtual SDaylightTime IsDaylightTime(std::uint64_t ticks) const = 0;
    /// The next start and the next end, each at or after the time.
    virtual std::optional<SDstTransitions> GetDstTransitions(STickTime time) const = 0;
};

/// A plain value without a lock: its owner guards it.
class CClock final : public IClock
{
public:
    void SetTimeZone(int units) override;
    void SetDstRules(const SClockRule& start, const SClockRule& end, int offsetUnits) override;
    SDaylightTime IsDaylightTime(std::uint64_t ticks) const override;
    std::optional<SDstTransitions> GetDstTransitions(STickTime time) const override;

private:
    std::int64_t GetDstOffsetTicks() const { return DstOffsetToTicks(m_dstUnits); }
    std::optional<STickTime> RuleToTicks(const SClockRule& rule, int year, bool isStart) const;
    std::optional<SDstTransitions> TransitionsOfYear(int year) const;

    int m_zoneUnits = 0;
    int m_dstUnits = 0;
    SClockRule m_start;
    SClockRule m_end;
};
