/// Decides which results the event search makes of the recorded files. One run uses a collector, on its own thread.
#pragma once

#include "search/EventTypes.h"
#include "search/ReplyPage.h"

#include <functional>
#include <map>

/// In seconds of UTC.
struct SEventSpan
{
    int64_t start = 0;
    int64_t end = 0;
    int channel = 0;
    EventTypeEnum type = eteVideoRecorded;
};

class CSpanCollector
{
public:
    using Output = std::function<void(const SEventSpan&)>;

    CSpanCollector(uint32_t types, Output output) : m_output(std::move(output)), m_types(types) {}
    virtual ~CSpanCollector() = default;

    /// `span` is the part of the file that lies in the window.
    virtual void Add(const SFoundFile& file, SEventSpan span) = 0;

    /// Gives out what is still held back.
    virtual void Finish() = 0;

protected:
    bool Wants(EventTypeEnum type) const { return (m_types & EventTypeBit(type)) != 0; }

    /// The type that a word stands for, if the search has a use for it. Every kind of recording counts as recorded
    /// video.
    EventTypeEnum TypeOfEvent(RecordKind word) const;
    EventTypeEnum TypeOfFlag(RecordKind word) const;

    const Output m_output;

private:
    EventTypeEnum IfUsed(EventTypeEnum type) const;

    const uint32_t m_types;
};

/// A result for each word of each file, and for recorded video one for each run of files that touch.
class CEverySpan final : public CSpanCollector
{
public:
    using CSpanCollector::CSpanCollector;

    void Add(const SFoundFile& file, SEventSpan span) override;
    void Finish() override;

private:
    void PostItemResults(SEventSpan span, EventTypeEnum type);

    std::optional<SEventSpan> m_held;
};

/// For each channel and type one result, from the earliest start to the latest end.
class CFirstAndLastSpans final : public CSpanCollector
{
public:
    using CSpanCollector::CSpanCollector;

    void Add(const SFoundFile& file, SEventSpan span) override;
    void Finish() override;

private:
    void ExtendBounds(SEventSpan span, EventTypeEnum type);

    std::map<std::pair<int, EventTypeEnum>, SEventSpan> m_bounds;
};
