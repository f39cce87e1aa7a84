#include "search/EventSpans.h"

#include <algorithm>
#include <span>
#include <utility>

EventTypeEnum CSpanCollector::TypeOfEvent(RecordKind word) const
{
    switch (word)
    {
    case rkAlarmLocal: return IfUsed(eteContact);
    case rkVideoMotion: return IfUsed(eteMotion);
    case rkVideoLoss: return IfUsed(eteVideoLoss);
    default: return eteNone;
    }
}

EventTypeEnum CSpanCollector::TypeOfFlag(RecordKind word) const
{
    switch (word)
    {
    case rkMarked: return IfUsed(eteProtected);
    case rkRestrict: return IfUsed(eteRestricted);
    case rkTiming: return IfUsed(eteVideoRecorded);
    default: return eteNone;
    }
}

EventTypeEnum CSpanCollector::IfUsed(EventTypeEnum type) const
{
    return Wants(type) || Wants(eteVideoRecorded) ? type : eteNone;
}

void CEverySpan::Add(const SFoundFile& file, SEventSpan span)
{
    constexpr size_t kFlagsRead = 3;
    PostItemResults(span, TypeOfEvent(file.event));
    for (const RecordKind flag : std::span(file.flags).first<kFlagsRead>())
        PostItemResults(span, TypeOfFlag(flag));
}

void CEverySpan::Finish()
{
    if (const auto held = std::exchange(m_held, std::nullopt))
        m_output(*held);
}

void CEverySpan::PostItemResults(SEventSpan span, EventTypeEnum type)
{
    if (type == eteNone)
        return;
    if (type != eteVideoRecorded && Wants(type))
        m_output({span.start, span.end, span.channel, type});
    if (!Wants(eteVideoRecorded))
        return;

    if (m_held && m_held->channel == span.channel && m_held->end == span.start)
        m_held->end = span.end;
    else
    {
        Finish();
        m_held = span;
    }
}

void CFirstAndLastSpans::Add(const SFoundFile& file, SEventSpan span)
{
    const EventTypeEnum flagType = TypeOfFlag(file.flags[0]);
    const EventTypeEnum type = flagType == eteVideoRecorded ? flagType : TypeOfEvent(file.event);
    if (type != eteNone)
    {
        ExtendBounds(span, type);
        ExtendBounds(span, eteVideoRecorded);
    }
    if (flagType != eteNone)
        ExtendBounds(span, flagType);
}

void CFirstAndLastSpans::Finish()
{
    for (const auto& [key, span] : m_bounds)
        m_output(span);
}

void CFirstAndLastSpans::ExtendBounds(SEventSpan span, EventTypeEnum type)
{
    if (!Wants(type))
        return;
    span.type = type;
    SEventSpan& bounds = m_bounds.try_emplace({span.channel, type}, span).first->second;
    bounds.start = std::min(bounds.start, span.start);
    bounds.end = std::max(bounds.end, span.end);
}
