// Finds a track, plays it back from two positions, and keeps the pictures.

#include "rig/demo/Tour.h"
#include "rig/host/EventSink.h"
#include "rig/host/MediaItems.h"

#include <fstream>

namespace rig::demo
{
namespace
{
// Dispatch ids of the search session's events: one tells how far the search is, the other brings a
// track.
constexpr DISPID kProgress = 1;
constexpr DISPID kTrackAvailable = 4;

/// How much is kept from each position, in pictures.
constexpr size_t kPicturesPerPosition = 125;

// The coding type of H.265 pictures; any other is taken for H.264 when the file gets its name.
constexpr GUID kH265 = {0x5A0FB2A1, 0x1143, 0x422E, {0x9C, 0xDA, 0xE9, 0x8E, 0x6F, 0x18, 0x5C, 0x61}};

ComPtr<ITrack> FindTrack(const ComPtr<IMediaDatabase>& database)
{
    ComPtr<ISearchSession> search;
    Require(database->CreateSearchSession(steTrack, &search), "creating a track search");
    // Subscribed before the search starts, so that no track is missed. The sink keeps the events,
    // which are looked through once the search has ended.
    EventSink events(search, __uuidof(_ISearchSessionEvents));
    Require(search->Start(0), "starting the track search");
    // Progress of 100 marks the end of the search. Only then does an empty list mean that there is
    // no track.
    if (!events.WaitFor(kProgress, [](const FiredEvent& event) { return event.Number(0) == 100; }))
        throw std::runtime_error("the track search did not end");
    const std::vector<FiredEvent> tracks = events.Events(kTrackAvailable);
    if (tracks.empty())
        throw std::runtime_error("the recorder has no track that may be replayed");
    // The first track reported is replayed, and it is the event's second argument.
    return tracks.front().Object<ITrack>(1);
}

/// Each unit's length becomes a start code again, as in a raw stream.
void WriteUnits(std::ofstream& file, std::span<const uint8_t> payload)
{
    static constexpr char kStartCode[] = {0, 0, 0, 1};
    // The condition leaves room for a whole length, which also keeps the subtraction below from
    // going under zero.
    for (size_t at = 0; at + 4 <= payload.size();)
    {
        const size_t length = size_t(payload[at]) << 24 | size_t(payload[at + 1]) << 16 | size_t(payload[at + 2]) << 8 |
                              size_t(payload[at + 3]);
        // A length beyond the payload is cut to what is left: 6 bytes after the length field and a
        // claim of 20 write 6.
        const size_t unit = std::min(length, payload.size() - at - 4);
        file.write(kStartCode, sizeof kStartCode);
        file.write(reinterpret_cast<const char*>(payload.data() + at + 4), std::streamsize(unit));
        at += 4 + unit;
    }
}

/// Seeks under a new transaction and pulls until enough of its pictures have come, from its key frame on.
size_t PlayFrom(const ComPtr<IOpenReplayStream>& video, DATE position, uint64_t transaction, std::ofstream& file,
                bool& h265)
{
    // The position is set first, and MoveTo then seeks to it under the given transaction number.
    Require(video->put_PlaybackTime(position));
    Require(video->MoveTo(transaction));
    size_t pictures = 0;
    const bool done = PumpUntil([&] {
        ComPtr<IOpenStreamItems> items;
        long flags = 0;
        uint64_t pulled = 0;
        Require(video->Next(25, &items, &flags, &pulled), "pulling replayed pictures");
        // Nothing ready, or items that still belong to an earlier seek: both are dropped, and the
        // next round pulls again.
        if (!items || pulled != transaction)
            return false;
        for (const MediaItem& item : ReadItems(items.Get()))
        {
            // Any of the three low flag bits marks a picture, and the lowest one a key frame.
            const bool picture = item.hasPayload && (item.flags & 7) != 0;
            // Pictures before the first key frame are skipped, as a decoder could not start with
            // them: flags of 2 are passed over until an item with bit 0 has come. Once 125 are
            // kept, the rest of the batch is skipped too, so the count never goes beyond that.
            if (!picture || (pictures == 0 && (item.flags & 1) == 0) || pictures == kPicturesPerPosition)
                continue;
            h265 = item.codingType == kH265;
            WriteUnits(file, item.payload);
            ++pictures;
        }
        return pictures == kPicturesPerPosition;
    });
    // Too few pictures fail the step, so a normal return always means 125.
    if (!done)
        throw std::runtime_error("replay brought " + std::to_string(pictures) + " pictures of " +
                                 std::to_string(kPicturesPerPosition));
    return pictures;
}

std::string ReplayTrack(Tour& tour)
{
    const auto database = Read(tour.proxy, &IDeviceProxy::get_MediaDatabase);
    const ComPtr<ITrack> track = FindTrack(database);
    const std::string name = Read(track, &ITrack::get_Name);
    Say("Replaying track \"" + name + "\"");

    const ComPtr<IPlaybackController> controller = MakePlaybackController();
    const auto session = Read(track, &ITrack::GetMediaSession, controller.Get());
    const auto dataStream = Read(session, &IMediaSession::GetVideoStream);
    const auto video = Query<IOpenReplayStream>(Read(dataStream, &IOpenDataStream3::GetStream, 0L).Get());
    // Streaming starts before mode and rate are set. Pictures are then pulled in PlayFrom, which
    // seeks first.
    Require(video->StartStreaming(), "starting replay");
    Require(video->put_PlaybackMode(pmeComplete));
    Require(video->put_PlaybackRate(100));

    // A neutral name, because the coding is known only once pictures have arrived.
    const std::filesystem::path raw = tour.outputFolder / "replay.video";
    size_t pictures = 0;
    bool h265 = false;
    {
        // The block closes the file before it is renamed below, since Windows does not rename a
        // file that is open this way.
        std::ofstream file(raw, std::ios::binary);
        SYSTEMTIME now{};
        // The time is UTC and becomes a DATE, which counts in days, so 3.0 / 24 is three hours, or
        // 0.125.
        GetSystemTime(&now);
        DATE today = 0;
        SystemTimeToVariantTime(&now, &today);
        // Two positions within the last hours, which both a simulated and a busy real recorder have recorded.
        const DATE positions[] = {today - 3.0 / 24, today - 1.5 / 24};
        // Each seek needs its own number, or PlayFrom could not tell leftovers of the first from
        // pictures of the second. Both append to one file, so the running total is 125 and then
        // 250.
        for (uint64_t transaction = 1; transaction <= 2; ++transaction)
        {
            pictures += PlayFrom(video, positions[transaction - 1], transaction, file, h265);
            Say("Seek " + std::to_string(transaction) + ": " + std::to_string(pictures) + " pictures so far");
        }
    }
    Require(video->StopStreaming(), "stopping replay");
    // The coding seen on the last picture kept decides the ending for the whole file.
    std::filesystem::rename(raw, tour.outputFolder / (h265 ? "replay.hevc" : "replay.h264"));
    return std::to_string(pictures) + " pictures of \"" + name + "\" from two positions";
}

const Step kReplayStep(Stage::Replay, "Replay", ReplayTrack);
} // namespace
} // namespace rig::demo
