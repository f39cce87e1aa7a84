/*
 * Parses recorded media files and the export data inside them, throwing on whatever does not fit
 * the expected layout. ReadMediaFile splits a file into streams and samples; ReadExportGop splits
 * a payload into units; PictureOf and SoundOf turn one unit into a picture with start codes or
 * into 16-bit samples. The first two go through Reader, which checks each read against its end.
 */
#include "rig/host/MediaFile.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace rig
{
namespace
{
// A cursor over bytes that it does not own: they must outlive it. An end beyond the data is cut to
// the data's size.
class Reader
{
public:
    explicit Reader(const FileBytes& bytes, std::size_t at = 0, std::size_t end = SIZE_MAX)
        : m_bytes(bytes), m_at(at), m_end(std::min(end, bytes.size()))
    {
    }

    bool AtEnd() const { return m_at == m_end; }
    std::size_t Position() const { return m_at; }

    template <class Value>
    Value Take()
    {
        Need(sizeof(Value));
        std::uint64_t value = 0;
        // Assembles the value lowest byte first, whatever the machine's byte order: 0x24 0x00 as
        // 16 bits gives 36.
        for (std::size_t i = 0; i < sizeof(Value); ++i)
            value |= std::uint64_t{m_bytes[m_at + i]} << (8 * i);
        m_at += sizeof(Value);
        return static_cast<Value>(value);
    }

    FileBytes TakeBytes(std::size_t count)
    {
        Need(count);
        FileBytes bytes(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                        m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + count));
        m_at += count;
        return bytes;
    }

    std::wstring TakeText()
    {
        // The count is of 16-bit characters. Nothing is reserved for it, so a count too large
        // simply throws once the bytes run out.
        const auto count = Take<std::uint32_t>();
        std::wstring text;
        for (std::uint32_t i = 0; i < count; ++i)
            text.push_back(static_cast<wchar_t>(Take<std::uint16_t>()));
        return text;
    }

    std::u16string TakeName(std::size_t characters)
    {
        std::u16string name;
        bool ended = false;
        for (std::size_t i = 0; i < characters; ++i)
        {
            const auto character = Take<std::uint16_t>();
            // The field has a fixed width: characters after the first zero are dropped but still
            // consumed, so 16 characters always advance 32 bytes.
            ended = ended || character == 0;
            if (!ended)
                name.push_back(static_cast<char16_t>(character));
        }
        return name;
    }

    void Skip(std::size_t count)
    {
        Need(count);
        m_at += count;
    }

private:
    void Need(std::size_t count) const
    {
        // Compares with what is left instead of adding to the position, which a huge count could
        // overflow.
        if (m_end - m_at < count)
            throw std::runtime_error("media file cut short");
    }

    const FileBytes& m_bytes;
    std::size_t m_at;
    std::size_t m_end;
};

void Expect(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}
} // namespace

// Gives an empty optional only when the file cannot be opened; a malformed file throws. A file
// without an end record is accepted and leaves `stopped` false.
std::optional<MediaFileContent> ReadMediaFile(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file)
        return {};
    const FileBytes bytes{std::istreambuf_iterator<char>(file), {}};
    Expect(bytes.size() >= sizeof kMediaFileMagic + 4 &&
               std::memcmp(bytes.data(), kMediaFileMagic, sizeof kMediaFileMagic) == 0,
           "not a media file");
    Reader reader(bytes, sizeof kMediaFileMagic);
    MediaFileContent content;
    content.maxFileSize = reader.Take<std::int32_t>();
    while (!reader.AtEnd())
    {
        Expect(!content.stopped, "records after the end");
        const auto kind = static_cast<MediaRecord>(reader.Take<std::uint8_t>());
        const auto length = reader.Take<std::uint32_t>();
        const std::size_t end = reader.Position() + length;
        Reader body(bytes, reader.Position(), end);
        // Moves to the next record and checks the length against the file before the body is read.
        // Bytes that a stream or end record leaves unread are thereby passed over.
        reader.Skip(length);
        switch (kind)
        {
        case MediaRecord::Stream: {
            MediaFileStream& stream = content.streams.emplace_back();
            stream.index = body.Take<std::int32_t>();
            stream.source = body.Take<std::int32_t>();
            stream.firstOption = body.Take<std::int32_t>();
            stream.secondOption = body.Take<std::int32_t>();
            stream.name = body.TakeText();
            stream.description = body.TakeText();
            break;
        }
        case MediaRecord::Sample: {
            MediaFileSample& sample = content.samples.emplace_back();
            sample.stream = body.Take<std::int32_t>();
            sample.timestamp = body.Take<std::int64_t>();
            for (long& flag : sample.flags)
                flag = body.Take<std::int32_t>();
            // The payload has no length of its own: it is whatever the record holds after the
            // timestamp and flags.
            sample.payload = body.TakeBytes(end - body.Position());
            break;
        }
        case MediaRecord::End: content.stopped = true; break;
        default: throw std::runtime_error("unknown media record");
        }
    }
    return content;
}

ExportGop ReadExportGop(const FileBytes& payload)
{
    Reader reader(payload);
    Expect(reader.Take<std::uint32_t>() == 0 && reader.Take<std::uint32_t>() == 0x09450945, "no GOV header");
    // The header length includes the two 32-bit values before it; the fields read from the start
    // up to the fixed bytes add up to 124.
    Expect(reader.Take<std::uint16_t>() == 124, "GOV header length");
    ExportGop gop;
    gop.byteCount = reader.Take<std::uint32_t>();
    // The count covers the whole payload, header included.
    Expect(gop.byteCount == payload.size(), "GOV header counts other bytes than follow it");
    reader.Skip(6);
    gop.recorderName = reader.TakeName(16);
    gop.channel = reader.Take<std::uint8_t>();
    gop.cameraName = reader.TakeName(16);
    reader.Skip(16);
    gop.flags = reader.Take<std::uint32_t>();
    gop.lastVideoTime = reader.Take<std::uint64_t>();
    const FileBytes fixed = reader.TakeBytes(11);
    Expect(fixed == FileBytes{2, 1, 0, 2, 2, 0, 0, 0, 0, 0, 0}, "GOV header's fixed bytes");
    // Collects the flags of all units with OR, to compare with the header's: units with 1 and 4
    // need a header with 5.
    std::uint32_t flags = 0;
    while (!reader.AtEnd())
    {
        const std::size_t start = reader.Position();
        Expect(reader.Take<std::uint16_t>() == 36, "unit header length");
        ExportUnit& unit = gop.units.emplace_back();
        unit.time = reader.Take<std::uint64_t>();
        reader.Skip(16);
        unit.type = reader.Take<std::uint8_t>();
        unit.flags = reader.Take<std::uint8_t>();
        reader.Skip(2);
        const auto length = reader.Take<std::uint32_t>();
        reader.Skip(2);
        // The length includes the 36-byte unit header, so a length of 100 leaves 64 bytes of data.
        // A smaller value than 36 would wrap around in the subtraction below.
        Expect(length >= 36, "unit length");
        unit.data = reader.TakeBytes(length - 36);
        Expect(reader.Position() == start + length, "unit length");
        flags |= static_cast<std::uint32_t>(unit.flags);
    }
    Expect(flags == gop.flags, "GOV header's flags are not its units'");
    return gop;
}

FileBytes PictureOf(const ExportUnit& unit)
{
    Expect(unit.type == 8 && unit.data.size() >= 6 && std::memcmp(unit.data.data(), "RZUNIT", 6) == 0,
           "not a video unit");
    FileBytes picture(unit.data.begin() + 6, unit.data.end());
    // Replaces each big-endian NAL length with the start code 00 00 00 01. Both take four bytes,
    // so this works in place, once the length has been read: 00 00 00 05 at 0 puts the next one at
    // 9.
    for (std::size_t at = 0; at < picture.size();)
    {
        Expect(picture.size() - at >= 4, "NAL length cut short");
        const std::size_t length = std::size_t{picture[at]} << 24 | std::size_t{picture[at + 1]} << 16 |
                                   std::size_t{picture[at + 2]} << 8 | picture[at + 3];
        picture[at] = picture[at + 1] = picture[at + 2] = 0;
        picture[at + 3] = 1;
        at += 4 + length;
        // Ending exactly at the picture's end is right and stops the loop; a length that reaches
        // beyond it throws.
        Expect(at <= picture.size(), "NAL length beyond the picture");
    }
    return picture;
}

std::vector<std::int16_t> SoundOf(const ExportUnit& unit)
{
    // The even size guarantees a second byte for every sample after the 8-byte descriptor.
    Expect(unit.type == 12 && unit.data.size() >= 8 && unit.data.size() % 2 == 0, "not an audio unit");
    const FileBytes descriptor(unit.data.begin(), unit.data.begin() + 8);
    Expect(descriptor == FileBytes{0, 0, 0x1F, 0x40, 2, 1, 0xC0, 0}, "audio descriptor");
    std::vector<std::int16_t> samples;
    for (std::size_t at = 8; at < unit.data.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(unit.data[at] | unit.data[at + 1] << 8));
    return samples;
}
} // namespace rig
