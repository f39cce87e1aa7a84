// Takes a few seconds of the first camera's live pictures, its sound and its metadata, as a host shows them.

#include "rig/demo/Tour.h"
#include "rig/host/MediaItems.h"

#include <fstream>
#include <mutex>
#include <optional>

namespace rig::demo
{
namespace
{
using namespace std::chrono_literals;

// Counted from after the streams have started, and also the number said to the user.
constexpr auto kLiveTime = 4s;
/// The coding type of mu-law sound items; any other sound is A-law.
constexpr GUID kMuLaw = {0xBE7A52F3, 0xC9AD, 0x4F05, {0xBA, 0x5F, 0xAF, 0x33, 0xA5, 0x68, 0x94, 0x5C}};

/// The items of one live stream, as they arrive on the plug-in's thread.
struct Collected
{
    // Guards the items, which the plug-in's thread adds while the tour's thread may read them.
    std::mutex mutex;
    std::vector<MediaItem> items;

    // Gives a copy made under the lock, so the caller can go through it without holding the mutex
    // while more items arrive.
    std::vector<MediaItem> Items()
    {
        const std::scoped_lock lock(mutex);
        return items;
    }

    // The callback keeps a pointer to this object, which must therefore stay in place and outlive
    // the sink that calls it.
    LiveSink::Callback Callback()
    {
        return [this](IUnknown*, IOpenStreamItems* received) {
            // The items are read before the lock is taken, so it is held only for the insertion.
            std::vector<MediaItem> copies = ReadItems(received);
            const std::scoped_lock lock(mutex);
            items.insert(items.end(), copies.begin(), copies.end());
        };
    }
};

ComPtr<IOpenLiveStream2> StreamOf(const ComPtr<IDataStream>& data, long index)
{
    // GetStream hands out a reference that belongs to the caller, and Adopt takes it over. On
    // failure Require throws before there is anything to adopt.
    IUnknown* stream = nullptr;
    Require(Query<IOpenDataStream3>(data.Get())->GetStream(index, &stream), "asking for a live stream");
    return Query<IOpenLiveStream2>(Adopt(stream).Get());
}

/// The host's payload has unit lengths where the recorder's had start codes.
void WriteWithStartCodes(std::ofstream& file, std::span<const uint8_t> payload)
{
    static constexpr char kStartCode[] = {0, 0, 0, 1};
    // Fewer than four bytes left cannot hold a length, so such a tail is ignored.
    for (size_t at = 0; at + 4 <= payload.size();)
    {
        // The length is stored high byte first: 00 00 01 02 means 258 bytes.
        const size_t length =
            size_t(payload[at]) << 24 | size_t(payload[at + 1]) << 16 | size_t(payload[at + 2]) << 8 | payload[at + 3];
        // A unit that claims more than is there is cut at the payload's end: in 10 bytes, a length
        // of 20 writes the remaining 6.
        const size_t end = std::min(payload.size(), at + 4 + length);
        file.write(kStartCode, 4);
        file.write(reinterpret_cast<const char*>(payload.data() + at + 4), std::streamsize(end - at - 4));
        // Moves on by at least the four bytes of the length, so a unit of length zero cannot hold
        // up the loop.
        at = end;
    }
}

std::string TakeLiveMedia(Tour& tour)
{
    // The collections count from 1, while the streams of an input count from 0: pictures are 0 and
    // metadata is 1.
    const auto input = ItemOf(Read(tour.proxy, &IDeviceProxy::get_VideoInputs), 1);
    const auto data = Read(input, &IVideoInput::get_Stream);
    const auto video = StreamOf(data, 0);
    const auto metadata = StreamOf(data, 1);
    // These three are declared before the sinks that write into them and so are destroyed after
    // them.
    Collected pictures;
    Collected records;
    Collected sound;
    // The sinks are attached before any stream starts, so that the first items are not lost.
    LiveSink pictureSink(video, pictures.Callback());
    LiveSink recordSink(metadata, records.Callback());

    const auto audioInputs = Read(tour.proxy, &IDeviceProxy::get_AudioInputs);
    // Stays null when the recorder has no audio input, which later tells whether there is a sound
    // stream to stop.
    ComPtr<IOpenLiveStream2> audio;
    std::optional<LiveSink> soundSink;
    if (CountOf(audioInputs) > 0)
    {
        audio = StreamOf(Read(ItemOf(audioInputs, 1), &IAudioInput::get_Stream), 0);
        soundSink.emplace(audio, sound.Callback());
        Require(audio->StartStreaming(), "starting the sound");
    }
    Require(video->StartStreaming(), "starting the pictures");
    Require(metadata->StartStreaming(), "starting the metadata");
    Say("Watching \"" + Read(input, &IVideoInput::get_Name) + "\" live for " + std::to_string(kLiveTime.count()) +
        " seconds...");
    // Items arrive on the plug-in's thread meanwhile, while this one keeps pumping.
    PumpFor(kLiveTime);
    Require(metadata->StopStreaming(), "stopping the metadata");
    Require(video->StopStreaming(), "stopping the pictures");
    if (audio)
        Require(audio->StopStreaming(), "stopping the sound");
    // Taken after the streams are stopped, so that the files and the counts in the summary come
    // from the same items.
    const std::vector<MediaItem> pictureItems = pictures.Items();
    const std::vector<MediaItem> recordItems = records.Items();
    const std::vector<MediaItem> soundItems = sound.Items();

    // Only pictures are required. Missing sound or metadata merely shows as 0 in the summary.
    if (pictureItems.empty())
        throw std::runtime_error("no live picture arrived");
    const bool h265 = Read(data, &IDataStream::get_Coding) == ceH265;
    std::ofstream videoFile(tour.outputFolder / (h265 ? "live.hevc" : "live.h264"), std::ios::binary);
    for (const MediaItem& item : pictureItems)
        WriteWithStartCodes(videoFile, item.payload);
    if (!soundItems.empty())
    {
        // The first item's coding names the file for all of them. The sound is written as it came,
        // without start codes, and no file is made when there is none.
        std::ofstream soundFile(tour.outputFolder / (soundItems[0].codingType == kMuLaw ? "live.mulaw" : "live.alaw"),
                                std::ios::binary);
        for (const MediaItem& item : soundItems)
            soundFile.write(reinterpret_cast<const char*>(item.payload.data()), std::streamsize(item.payload.size()));
    }

    std::string camera;
    // The camera's name is taken from the first record alone, and left out when none arrived.
    if (!recordItems.empty())
        camera = ", camera \"" + ParseMetadata(recordItems[0].payload).cameraName + "\"";
    std::string summary = std::to_string(pictureItems.size()) + (h265 ? " H.265" : " H.264") + " pictures, " +
                          std::to_string(soundItems.size()) + " pieces of sound and " +
                          std::to_string(recordItems.size()) + " metadata records" + camera;
    Say("Received " + summary);
    return summary;
}

const Step kLiveStep(Stage::Live, "Live video", TakeLiveMedia);
} // namespace
} // namespace rig::demo
