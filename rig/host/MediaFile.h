/// The rig's media files: the host's media-file writer writes them, and a test reads them back here, together with
/// the groups of pictures that an export stores in their samples. This reading shares no code with the plug-in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rig
{
using FileBytes = std::vector<std::uint8_t>;

/// The file begins with this, and each record with a kind byte and a 32-bit length of its body.
inline constexpr char kMediaFileMagic[8] = {'R', 'I', 'G', 'M', 'E', 'D', 'I', 'A'};

enum class MediaRecord : std::uint8_t
{
    Stream = 1, ///< index, source, two options, name, description
    Sample = 2, ///< stream index, time stamp, three flags, payload
    End = 3,    ///< the recording was stopped in good order
};

struct MediaFileStream
{
    long index = 0;
    long source = 0;
    long firstOption = 0;
    long secondOption = 0;
    std::wstring name;
    std::wstring description;
};

struct MediaFileSample
{
    long stream = 0;
    std::int64_t timestamp = 0;
    long flags[3] = {};
    FileBytes payload;
};

struct MediaFileContent
{
    long maxFileSize = 0;
    std::vector<MediaFileStream> streams;
    std::vector<MediaFileSample> samples;
    bool stopped = false;
};

/// A writer given a maximum file size starts a further file whenever a sample would take the current one past it;
/// part 0 is the file that it was given, and part n has ".n" before the extension. Each part is a whole media file.
inline std::wstring MediaFilePartName(const std::wstring& name, int part)
{
    if (part == 0)
        return name;
    const std::size_t dot = name.rfind(L'.');
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::size_t at =
        dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? name.size() : dot;
    return name.substr(0, at) + L"." + std::to_wstring(part) + name.substr(at);
}

/// None when there is no such file; throws when it is malformed.
std::optional<MediaFileContent> ReadMediaFile(const std::wstring& path);

struct ExportUnit
{
    int type = 0;
    std::uint64_t time = 0; ///< As stored: ticks, daylight-saving and zone fields.
    int flags = 0;
    FileBytes data; ///< Behind the unit header.
};

struct ExportGop
{
    std::uint32_t byteCount = 0;
    int channel = 0;
    std::u16string recorderName;
    std::u16string cameraName;
    std::uint32_t flags = 0;
    std::uint64_t lastVideoTime = 0;
    std::vector<ExportUnit> units;
};

/// The group of pictures that one sample holds; throws unless its header describes exactly the units behind it.
ExportGop ReadExportGop(const FileBytes& payload);

/// A video unit's picture with its lengths turned back into four-byte start codes; throws unless it has the marker.
FileBytes PictureOf(const ExportUnit& unit);
/// An audio unit's 16-bit samples; throws unless its descriptor is right.
std::vector<std::int16_t> SoundOf(const ExportUnit& unit);
} // namespace rig
