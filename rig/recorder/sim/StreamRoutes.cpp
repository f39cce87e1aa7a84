// Opening live, playback and event streams, and steering playback.
#include "rig/recorder/sim/Access.h"
#include "rig/recorder/sim/Calendar.h"
#include "rig/recorder/sim/Events.h"
#include "rig/recorder/sim/Stream.h"

#include <algorithm>

namespace rig::sim
{
namespace
{

constexpr const char* kMediaHeader = "Content-Type: application/octet-stream\r\n";

bool Flag(const Call& call, std::string_view parameter)
{
    const int value = call.query.Number(parameter);
    Require(value == 0 || value == 1);
    return value == 1;
}

/// Checks what live and playback requests have in common. An export names no session.
StreamInfo RequestedStream(const Call& call, StreamType type, std::string_view right)
{
    const int channel = call.Channel("channel");
    call.RequireRight(ChannelRight(right, channel));
    if (const std::optional<std::string> name = call.query.Find("session"))
    {
        const Session* const session = FindSession(call.state, *name);
        if (!session || session->user != call.account.name)
            throw Refusal{403};
    }
    return {.type = type, .id = ++call.state.lastId, .channel = channel, .secondStream = Flag(call, "subtype")};
}

Reply Open(State& state, const StreamInfo& info, std::unique_ptr<Feed> feed, std::string headers)
{
    Media media = state.options.MediaOf(info.channel);
    media.secondStream = info.secondStream;
    state.streams.push_back(std::make_shared<Stream>(info, media, std::move(feed), state.options.keepsJournal));
    return {.body = "", .headers = std::move(headers), .stream = state.streams.back()};
}

Reply AttachEvents(const Call& call)
{
    Require(call.query.Find("codes").has_value());
    return Open(call.state, {.type = StreamType::Events, .id = ++call.state.lastId}, nullptr,
                std::string("Content-Type: multipart/x-mixed-replace; boundary=") + kEventBoundary + "\r\n");
}

Reply OpenLive(const Call& call)
{
    const RecorderOptions& options = call.state.options;
    const StreamInfo info = RequestedStream(call, StreamType::Live, "Monitor");
    std::unique_ptr<Feed> feed;
    if (options.live.pace != Pace::Manual)
        feed = std::make_unique<LiveFeed>(options.live, options.MediaOf(info.channel).audio.has_value(),
                                          ClockNow(options));
    return Open(call.state, info, std::move(feed), kMediaHeader);
}

Reply OpenPlayback(const Call& call)
{
    const RecorderOptions& options = call.state.options;
    const StreamInfo info = RequestedStream(call, StreamType::Playback, "Replay");
    const TimeSpan window{ParseTime(call.query.Text("startTime"), options.utcOffset),
                          ParseTime(call.query.Text("endTime"), options.utcOffset)};
    std::unique_ptr<Feed> feed;
    if (options.playback.pace != Pace::Manual)
    {
        std::vector<TimeSpan> spans = RecordedSpans(call.state.recordings[info.channel]);
        const auto inWindow = [&](const TimeSpan& span) { return span.start < window.end && span.end > window.start; };
        if (std::ranges::none_of(spans, inWindow))
            throw Refusal{404};
        feed = std::make_unique<PlaybackFeed>(options.playback, options.MediaOf(info.channel).audio.has_value(), window,
                                              std::move(spans));
    }
    return Open(call.state, info, std::move(feed), kMediaHeader + Line("streamId", info.id));
}

std::shared_ptr<Stream> ControlledStream(const Call& call)
{
    const int id = call.query.Number("streamId");
    const auto found = std::ranges::find_if(call.state.streams, [&](const auto& stream) {
        const StreamInfo info = stream->Info();
        return info.id == id && info.open && info.type == StreamType::Playback;
    });
    Require(found != call.state.streams.end());
    return *found;
}

PlaybackControl RequestedControl(const Call& call, int channel)
{
    call.RequireRight(ChannelRight("Replay", channel));
    const std::string command = call.query.Text("cmd");
    Require(command == "play" || command == "pause");
    PlaybackControl control{.operateId = static_cast<std::uint32_t>(++call.state.lastId),
                            .speed = command == "play" ? call.query.Number("speed") : 0,
                            .keyFramesOnly = Flag(call, "iframe"),
                            .spans = RecordedSpans(call.state.recordings[channel])};
    if (const std::optional<std::string> time = call.query.Find("seekTime"))
        control.seekTime = ParseTime(*time, call.state.options.utcOffset);
    return control;
}

Reply ControlPlayback(const Call& call)
{
    const std::shared_ptr<Stream> stream = ControlledStream(call);
    PlaybackControl control = RequestedControl(call, stream->Info().channel);
    const std::uint32_t id = control.operateId;
    stream->QueueControl(std::move(control));

    Reply reply{Line("operateId", id)};
    if (const int early = call.state.options.playback.framesBeforeReply; early > 0)
    {
        stream->LetControlThrough(id);
        reply.beforeSending = [=] { stream->WaitForPicturesOf(id, early); };
    }
    reply.afterSending = [=] { stream->LetControlThrough(id); };
    return reply;
}

constexpr Route kRoutes[] = {
    {"cgi-bin/eventManager.cgi", "attach", AttachEvents},
    {"cgi-bin/realmonitor.cgi", "getStream", OpenLive},
    {"cgi-bin/playBack.cgi", "getStream", OpenPlayback},
    {"cgi-bin/playBack.cgi", "control", ControlPlayback},
};

} // namespace

std::span<const Route> StreamRoutes()
{
    return kRoutes;
}

} // namespace rig::sim
