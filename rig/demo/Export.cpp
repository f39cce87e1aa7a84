// Estimates the size of a recorded window of the first camera, exports it with its sound, and leaves its pictures
// and sound for scripts/demo to turn into export.mp4.

#include "rig/demo/Tour.h"
#include "rig/host/EventSink.h"
#include "rig/host/MediaFile.h"

#include <fstream>

namespace rig::demo
{
namespace
{
using namespace std::chrono_literals;

// Dispatch ids of the archive writer's events. ExportWindow follows the progress, and Estimate
// waits for the size.
constexpr DISPID kRecordingProgress = 1;
constexpr DISPID kSizeEstimation = 3;
// ExportWindow also allows four times this length, on top of the usual patience, for the export to
// finish.
constexpr auto kWindowLength = 6s;
/// Where the window starts, before now: a recorder records the last half hour, if it records at all.
constexpr auto kWindowAge = 30min;

// Indexed by the numeric value of ArchiveWriterStatusEnum, so the order has to follow the
// enumeration.
constexpr const char* kStatusNames[] = {"initialized", "estimating", "recording", "completed",
                                        "cancelled",   "failure",    "disk full", "connection lost"};

std::string StatusName(ArchiveWriterStatusEnum status)
{
    // A status outside the table is given as its number, so a message can still be made for it.
    return status >= 0 && status < std::ssize(kStatusNames) ? kStatusNames[status] : std::to_string(status);
}

DATE DateOf(std::chrono::system_clock::time_point time)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    // A DATE counts days, with the fraction as the time of day, and the Unix epoch is its day
    // 25569. Dividing by the milliseconds of a day turns 43,200,000 ms, twelve hours, into
    // 25569.5. The result is in UTC, as the system clock is.
    return 25569.0 + static_cast<double>(milliseconds) / 86'400'000.0;
}

ComPtr<IArchiveWriter> MakeWriter(const Tour& tour, const std::filesystem::path& file)
{
    // Gives a writer that is set up but not started. Estimate and ExportWindow each make their own
    // and differ only in the file and in what they start.
    auto writer = Read(Query<ITamrixControl>(tour.proxy.Get()), &ITamrixControl::GetArchiveWriter);
    // Cut to a whole second, so that both ends of the window fall on one.
    const auto start = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - kWindowAge);
    Require(writer->put_Mode(awmPlayback), "put_Mode");
    Require(writer->AddTrack(0), "AddTrack");
    Require(writer->put_StartTime(DateOf(start)), "put_StartTime");
    Require(writer->put_EndTime(DateOf(start + kWindowLength)), "put_EndTime");
    Require(writer->put_Filename(_bstr_t(file.c_str())), "put_Filename");
    return writer;
}

std::string Estimate(const Tour& tour)
{
    const auto writer = MakeWriter(tour, tour.outputFolder / "estimate.rig");
    // Subscribed before the estimation starts, so that its events cannot be missed.
    EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    Require(writer->StartSizeEstimation(), "StartSizeEstimation");
    // The size is reported after the status has changed to completed.
    const auto ended = [&] {
        // Completed alone does not end the wait, because the size is still to come. A status such
        // as failure or a lost connection does end it, without any event.
        const ArchiveWriterStatusEnum status = Read(writer, &IArchiveWriter::get_Status);
        return events.Count(kSizeEstimation) > 0 ||
               (status != awsInitialized && status != awsEstimating && status != awsCompleted);
    };
    if (!PumpUntil(ended, kPatience))
        throw std::runtime_error("the size estimation did not end");
    // A missing size is reported as text and not thrown, so the export still goes ahead.
    if (events.Count(kSizeEstimation) == 0)
        return "no size (" + StatusName(Read(writer, &IArchiveWriter::get_Status)) + ")";
    // The size is the event's second argument, read as an unsigned 64-bit number; at() throws if
    // the event has fewer arguments.
    const unsigned long long bytes = events.Events(kSizeEstimation)[0].arguments.at(1).ullVal;
    // Whole kilobytes, rounded down: 1,572,864 bytes give "1536 KB estimated".
    return std::to_string(bytes / 1024) + " KB estimated";
}

/// The pictures of the file's first stream, with start codes, and its sound; gives the picture count.
size_t Unpack(const MediaFileContent& content, const std::filesystem::path& folder)
{
    // Samples are matched by the first stream's index value and not by their position. A file
    // without streams gives no groups, and so empty output and a count of 0.
    std::vector<ExportGop> gops;
    for (const MediaFileSample& sample : content.samples)
        if (!content.streams.empty() && sample.stream == content.streams[0].index)
            gops.push_back(ReadExportGop(sample.payload));
    FileBytes pictures;
    FileBytes sound;
    size_t count = 0;
    for (const ExportGop& gop : gops)
        for (const ExportUnit& unit : gop.units)
            if (unit.type == 8)
            {
                const FileBytes picture = PictureOf(unit);
                pictures.insert(pictures.end(), picture.begin(), picture.end());
                ++count;
            }
            else
                for (const std::int16_t sample : SoundOf(unit))
                {
                    // The low byte goes first, as the file's s16le ending promises: 0x1234 is
                    // stored as 34 12.
                    sound.push_back(static_cast<std::uint8_t>(sample));
                    sound.push_back(static_cast<std::uint8_t>(sample >> 8));
                }
    // H.265 begins a group with its parameter set of type 32, H.264 with one of type 7.
    const bool hevc = pictures.size() > 4 && (pictures[4] >> 1 & 0x3F) == 32;
    // Byte 4 is the first after a four-byte start code, and its bits 1 to 6 hold the H.265 unit
    // type: 0x40 gives 32. An H.264 parameter set, 0x67, gives 51 and so the other name. Each
    // stream object lives only for its statement, so the file is closed when the statement ends.
    std::ofstream(folder / (hevc ? "export.hevc" : "export.h264"), std::ios::binary)
        .write(reinterpret_cast<const char*>(pictures.data()), std::ssize(pictures));
    std::ofstream(folder / "export.s16le", std::ios::binary)
        .write(reinterpret_cast<const char*>(sound.data()), std::ssize(sound));
    return count;
}

std::string ExportWindow(Tour& tour)
{
    const std::string estimate = Estimate(tour);
    Say("Size of " + std::to_string(kWindowLength.count()) + " s of the first camera: " + estimate);

    const std::filesystem::path file = tour.outputFolder / "export.rig";
    const auto writer = MakeWriter(tour, file);
    EventSink events(writer, __uuidof(_IArchiveWriterEvents));
    // Doubles as the sign of completion for the wait below. Integer division cuts -1 / 25 to 0, so
    // nothing is said below 25%.
    long said = -1;
    events.OnEvent([&](const FiredEvent& event) {
        // Speaks only when a new quarter is reached: after 30, 49 is passed over and 52 is said.
        // 100 opens the last quarter, so it is always stored, even straight after 99.
        if (event.id == kRecordingProgress && event.Number(1) / 25 > said / 25)
        {
            said = event.Number(1);
            Say("Exporting... " + std::to_string(said) + "%");
        }
    });
    // Started only after the handler is in place, so that early progress is not lost.
    Require(writer->StartRecording(), "StartRecording");
    // Completion reports 100 after the status has changed.
    const bool ended = PumpUntil([&] { return said == 100; }, kPatience + kWindowLength * 4);
    // Both the report of 100 and the completed status are required. An export that stops early
    // never reports 100, so its status is shown once the wait has run out.
    const ArchiveWriterStatusEnum status = Read(writer, &IArchiveWriter::get_Status);
    if (!ended || status != awsCompleted)
        throw std::runtime_error("the export ended as " + StatusName(status));
    // No content is a failure for the simulated recorder, but for a real one it is taken to mean
    // that the window holds no recording.
    const std::optional<MediaFileContent> content = ReadMediaFile(file.wstring());
    if (!content)
    {
        if (tour.simulated)
            throw std::runtime_error("the export left no file");
        return estimate + "; nothing was recorded in the window";
    }
    const size_t pictures = Unpack(*content, tour.outputFolder);
    // The content is already in memory and unpacked, so only the raw pictures and sound remain in
    // the folder.
    std::filesystem::remove(file);
    Say("Exported " + std::to_string(pictures) + " pictures in " + std::to_string(content->samples.size()) + " groups");
    return estimate + ", " + std::to_string(pictures) + " pictures with sound exported";
}

const Step kExportStep(Stage::Export, "Export", ExportWindow);
} // namespace
} // namespace rig::demo
