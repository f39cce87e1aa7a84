// Finding recorded files and log entries, and protecting, restricting and erasing files.
#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Calendar.h"
#include "rig/recorder/sim/Feed.h"

#include <algorithm>

namespace rig::sim
{
namespace
{

using std::chrono::minutes;
using Words = std::vector<std::string>;

TimeSpan WindowOf(const Call& call, const char* start, const char* end, minutes utcOffset)
{
    return {ParseTime(call.query.Text(start), utcOffset), ParseTime(call.query.Text(end), utcOffset)};
}

bool Overlaps(const Recording& file, const TimeSpan& window)
{
    // Touching is not enough: a file of 10-20 is outside a window of 20-30.
    return file.start < window.end && file.end > window.start;
}

/// The event word of a file, or for a scheduled one its flag word.
std::string_view WordOf(Trigger trigger)
{
    switch (trigger)
    {
    case Trigger::Motion: return kMotionCode;
    case Trigger::Alarm: return kAlarmCode;
    case Trigger::VideoLoss: return kVideoLossCode;
    default: return "Timing";
    }
}

bool Matches(const Recording& file, std::string_view word)
{
    // A file can match several words: a protected motion file matches its event word, "Event" and
    // "Marked".
    return word == WordOf(file.trigger) || (word == "Event" && file.trigger != Trigger::Schedule) ||
           (word == "Marked" && file.isProtected) || (word == "Restrict" && file.isRestricted);
}

/// The words of which a file must match one. Named events narrow the flag "Event" down to themselves.
Words ConditionsOf(const Query& query)
{
    Words words = query.Array("condition.flags");
    const Words events = query.Array("condition.events");
    // A file needs to match only one word, so "Event" left beside a motion event would still let
    // alarm files in.
    if (!events.empty())
        std::erase(words, "Event");
    words.insert(words.end(), events.begin(), events.end());
    // Together these two match a file of whatever trigger, so a find without conditions takes
    // everything in the window.
    return words.empty() ? Words{"Timing", "Event"} : words;
}

// Checks the right for the channel before it reads the recordings, then copies the files that
// overlap the window. A find works on these copies, so files that are marked or erased later stay
// in it as they were.
Find<Recording> FilesInWindow(const Call& call, minutes utcOffset)
{
    const int channel = call.Channel("condition.channel");
    call.RequireRight(ChannelRight("Replay", channel));
    Require(call.query.Text("condition.streamType") == "Main");
    const TimeSpan window = WindowOf(call, "condition.startTime", "condition.endTime", utcOffset);
    Find<Recording> files;
    std::ranges::copy_if(call.state.recordings[channel], std::back_inserter(files),
                         [&](const Recording& file) { return Overlaps(file, window); });
    return files;
}

/// A file's lines. `firstFlag` goes before its other flags, if it is one of them.
std::string FileItem(const std::string& item, const Recording& file, minutes utcOffset, std::string_view firstFlag = {})
{
    std::vector<std::string_view> flags = {"Timing", "Event", "Marked", "Restrict"};
    std::erase_if(flags, [&](std::string_view flag) { return !Matches(file, flag); });
    // A protected motion file has "Event" and "Marked"; with firstFlag "Marked" they change
    // places. An empty word or an event word is not among the flags and leaves the order alone.
    if (const auto first = std::ranges::find(flags, firstFlag); first != flags.end())
        std::iter_swap(flags.begin(), first);

    std::string text = Line(item + ".channel", file.channel) + Line(item + ".endTime", FormatTime(file.end, utcOffset));
    if (file.trigger != Trigger::Schedule)
        text += Line(item + ".events[0]", WordOf(file.trigger));
    for (std::size_t i = 0; i < flags.size(); ++i)
        text += Line(Indexed(item + ".flags", i), flags[i]);
    text += Line(item + ".length", std::to_string(file.bytes));
    return text + Line(item + ".startTime", FormatTime(file.start, utcOffset));
}

std::string LogItem(const std::string& item, const NumberedLogEntry& row, minutes utcOffset)
{
    return Line(item + ".RecNo", row.number) + Line(item + ".Time", FormatTime(row.entry.time, utcOffset)) +
           Line(item + ".Type", row.entry.type);
}

// Hands out up to `count` rows and removes them, so the next call goes on from there. Five rows
// asked for in twos come as 2, 2, 1 and then 0; the find stays open, though empty, until it is
// stopped. An unknown identifier or a count below 1 is refused.
template <class Row, class Format>
Reply NextPage(std::map<int, Find<Row>>& finds, int id, int count, Format format)
{
    Require(finds.contains(id) && count > 0);
    Find<Row>& rows = finds.at(id);
    const int found = std::min(count, static_cast<int>(rows.size()));
    std::string body = Line("found", found);
    for (int i = 0; i < found; ++i)
    {
        body += format(Indexed("items", i), rows.front());
        rows.pop_front();
    }
    return {std::move(body)};
}

Reply OpenFileFind(State& state, Find<Recording> files)
{
    // File and log finds draw on one counter, so a file find and a log find do not share an
    // identifier.
    state.fileFinds[++state.lastId] = std::move(files);
    return {Line("result", state.lastId)};
}

Reply StartFind(const Call& call)
{
    Find<Recording> files = FilesInWindow(call, call.state.options.utcOffset);
    const Words conditions = ConditionsOf(call.query);
    std::erase_if(files, [&](const Recording& file) {
        return std::ranges::none_of(conditions, [&](const std::string& word) { return Matches(file, word); });
    });
    // No find is opened here, and the reply keeps status 200: the error shows only in its body.
    if (files.empty() && call.state.options.emptyFindIsError)
        return {"Error\r\n"};
    return OpenFileFind(call.state, std::move(files));
}

/// Every rectangle comes under index 0, so the keys repeat.
std::vector<GridArea> RegionOf(const Query& query)
{
    // The keys run from "motionRegion.rects[0][0]" to "motionRegion.rects[0][3]". All keeps the
    // order of the request, so the second value of each edge belongs to the second rectangle:
    // lefts 1 and 6 with rights 4 and 9 give columns 1-4 and 6-9.
    const auto edges = [&](int edge) { return query.All(Indexed("motionRegion.rects[0]", edge)); };
    const Words left = edges(0);
    const Words top = edges(1);
    const Words right = edges(2);
    const Words bottom = edges(3);
    // The loop below indexes all four lists by the length of the first.
    Require(top.size() == left.size() && right.size() == left.size() && bottom.size() == left.size());
    std::vector<GridArea> region;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        const GridArea area{ParseNumber(left[i]), ParseNumber(top[i]), ParseNumber(right[i]), ParseNumber(bottom[i])};
        // The default GridArea supplies the largest edges allowed. Equal edges pass, as both
        // belong to the area.
        Require(0 <= area.left && area.left <= area.right && area.right <= GridArea().right);
        Require(0 <= area.top && area.top <= area.bottom && area.bottom <= GridArea().bottom);
        region.push_back(area);
    }
    return region;
}

bool Intersect(const GridArea& a, const GridArea& b)
{
    // Unlike the ends in Overlaps, edges count as inside, so 0-5 and 5-9 meet at 5.
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

Reply StartMotionFind(const Call& call)
{
    Require(call.query.Number("motionRegion.senseLevel") > 0);
    Find<Recording> files = FilesInWindow(call, call.state.options.utcOffset);
    const std::vector<GridArea> region = RegionOf(call.query);
    // With no rectangle given, none_of holds for each file and the find comes out empty.
    std::erase_if(files, [&](const Recording& file) {
        return file.trigger != Trigger::Motion ||
               std::ranges::none_of(region, [&](const GridArea& area) { return Intersect(area, file.motion); });
    });
    // Clients take a motion find without an identifier for a failure, so an empty one opens too.
    return OpenFileFind(call.state, std::move(files));
}

Reply FindNext(const Call& call)
{
    return NextPage(call.state.fileFinds, call.query.Number("findId"), call.query.Number("count"),
                    [&](const std::string& item, const Recording& file) {
                        return FileItem(item, file, call.state.options.utcOffset);
                    });
}

Reply StopFind(const Call& call)
{
    // erase gives 0 for an unknown identifier, so stopping a find twice refuses the second
    // request.
    Require(call.state.fileFinds.erase(call.query.Number("findId")) == 1);
    return {};
}

/// For each condition, the file that starts first and the one that ends last. The window alone is in UTC.
Reply GetBoundFile(const Call& call)
{
    const Find<Recording> files = FilesInWindow(call, minutes(0));
    std::string items;
    int found = 0;
    for (const std::string& word : ConditionsOf(call.query))
    {
        // Each word starts from the full list, so one file can be reported under several words.
        Find<Recording> matching = files;
        std::erase_if(matching, [&](const Recording& file) { return !Matches(file, word); });
        if (matching.empty())
            continue;
        // The front starts first only because the recordings are in order of their starts; the
        // latest end needs a search, as files may overlap. A file that is both is listed once:
        // matches 0-10 and 10-20 give two items, 0-10 alone gives one.
        const auto last = std::ranges::max_element(matching, {}, &Recording::end);
        items += FileItem(Indexed("items", found++), matching.front(), call.state.options.utcOffset, word);
        if (last != matching.begin())
            items += FileItem(Indexed("items", found++), *last, call.state.options.utcOffset, word);
    }
    return {Line("found", found) + items};
}

TimeSpan LocalWindowOf(const Call& call)
{
    return WindowOf(call, "condition.StartTime", "condition.EndTime", call.state.options.utcOffset);
}

Reply MarkFiles(const Call& call, bool marked)
{
    const std::string type = call.query.Text("condition.Types[0]");
    Require(type == "RecordProtect" || type == "RecordRestrict");
    const bool protects = type == "RecordProtect";
    // Marking needs the right named like the type, and taking the mark off needs a separate one,
    // such as "RecordUnProtect".
    call.RequireRight(marked ? type : protects ? "RecordUnProtect" : "RecordUnRestrict");
    const TimeSpan window = LocalWindowOf(call);
    // A file that lies only partly in the window is marked as a whole. Finding none is no error.
    for (Recording& file : call.state.recordings[call.Channel("condition.Channel[0]")])
        if (Overlaps(file, window))
            (protects ? file.isProtected : file.isRestricted) = marked;
    return {};
}

Reply EraseFiles(const Call& call)
{
    call.RequireRight("RecordDelete");
    const TimeSpan window = LocalWindowOf(call);
    // Protected files in the window stay, and the reply is OK all the same; a restriction does not
    // save a file.
    std::erase_if(call.state.recordings[call.Channel("condition.Channel[0]")],
                  [&](const Recording& file) { return Overlaps(file, window) && !file.isProtected; });
    return {};
}

/// Both ends belong to the window.
Reply StartLogFind(const Call& call)
{
    call.RequireRight("QueryLog");
    const TimeSpan window = LocalWindowOf(call);
    // Indexing creates the find even when no entry matches, so the token is valid and its first
    // page reports 0.
    std::ranges::copy_if(
        call.state.log, std::back_inserter(call.state.logFinds[++call.state.lastId]),
        [&](const NumberedLogEntry& row) { return row.entry.time >= window.start && row.entry.time <= window.end; });
    return {Line("token", call.state.lastId)};
}

Reply DoLogFind(const Call& call)
{
    return NextPage(call.state.logFinds, call.query.Number("token"), call.query.Number("count"),
                    [&](const std::string& item, const NumberedLogEntry& row) {
                        return LogItem(item, row, call.state.options.utcOffset);
                    });
}

Reply StopLogFind(const Call& call)
{
    Require(call.state.logFinds.erase(call.query.Number("token")) == 1);
    return {};
}

// A route is found by script and action together, since "startFind" and "stopFind" occur under two
// scripts. Scripts have no leading slash, because the request line is split at " /".
constexpr Route kRoutes[] = {
    {"cgi-bin/FileFindHelper.cgi", "startFind", StartFind},
    {"cgi-bin/FileFindHelper.cgi", "startMotionFind", StartMotionFind},
    {"cgi-bin/FileFindHelper.cgi", "findNext", FindNext},
    {"cgi-bin/FileFindHelper.cgi", "stopFind", StopFind},
    {"cgi-bin/FileFindHelper.cgi", "getBoundFile", GetBoundFile},
    {"cgi-bin/FileManager.cgi", "addConditionList", [](const Call& call) { return MarkFiles(call, true); }},
    {"cgi-bin/FileManager.cgi", "cancelConditionList", [](const Call& call) { return MarkFiles(call, false); }},
    {"cgi-bin/FileManager.cgi", "removeConditionList", EraseFiles},
    {"cgi-bin/log.cgi", "startFind", StartLogFind},
    {"cgi-bin/log.cgi", "doFind", DoLogFind},
    {"cgi-bin/log.cgi", "stopFind", StopLogFind},
};

} // namespace

std::span<const Route> SearchRoutes()
{
    return kRoutes;
}

} // namespace rig::sim
