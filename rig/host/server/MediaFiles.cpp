// The media-file writer and the objects that it takes, and the file set by which a host finds what it wrote. The
// file format is the rig's own (rig/host/MediaFile.h). A writer is used by one thread at a time.

#include "com/ByteArray.h"
#include "rig/host/MediaFile.h"
#include "rig/host/server/Classes.h"
#include "rig/host/server/Fields.h"
#include "runtime/Handles.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace rig
{
namespace
{
// How many more samples `WriteSample` lets through before it reports a full disk. A negative count
// sets no limit. With 2, two samples go through and the third gets ERROR_DISK_FULL.
std::atomic<long> g_sampleWritesLeft{-1};

// The way from the public stream-info interface to the data behind it: `AddStream` queries for
// this one. The reference is to a member of the object, so it holds only while the object lives.
struct IMediaStreamContent : IUnknown
{
    virtual const MediaFileStream& Content() = 0;
};

struct IMediaSampleContent : IUnknown
{
    virtual const MediaFileSample& Content() = 0;
};
} // namespace
} // namespace rig

// Ties an ID to each interface so that `__uuidof` works on it. The macro specialises a global
// template, which is why the namespace is closed before it and opened again after.
__CRT_UUID_DECL(rig::IMediaStreamContent, 0x6f1d2a21, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)
__CRT_UUID_DECL(rig::IMediaSampleContent, 0x6f1d2a22, 0x83c4, 0x4b7e, 0x9a, 0x52, 0x1e, 0x70, 0xc8, 0x3b, 0xd4, 0x65)

namespace rig
{
void SetSampleWritesLeft(long count)
{
    g_sampleWritesLeft = count;
}

namespace
{
// Appends the low `width` bytes, lowest first: 0x1234 with width 2 gives 34 12. Higher bytes are
// dropped.
void PutWord(FileBytes& bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The length counts characters, not bytes, and no terminator follows. "AB" becomes 02 00 00 00 41
// 00 42 00.
void PutText(FileBytes& bytes, const std::wstring& text)
{
    PutWord(bytes, text.size(), 4);
    for (const wchar_t character : text)
        PutWord(bytes, static_cast<std::uint16_t>(character), 2);
}

class StreamInfo final : public ComObject<IQorvMediaStreamInfo, IMediaStreamContent>
{
public:
    STDMETHODIMP SetStreamIndex(LONG index) override { return Store(m_content.index, index); }
    // A null name is stored as an empty one. The text is read as a C string, so it ends at its
    // first null character.
    STDMETHODIMP SetName(BSTR name) override { return Store(m_content.name, name ? name : L""); }
    STDMETHODIMP SetSourceIndex(LONG index) override { return Store(m_content.source, index); }
    STDMETHODIMP SetFirstOption(LONG value) override { return Store(m_content.firstOption, value); }
    STDMETHODIMP SetSecondOption(LONG value) override { return Store(m_content.secondOption, value); }
    STDMETHODIMP SetDescription(BSTR text) override { return Store(m_content.description, text ? text : L""); }

    const MediaFileStream& Content() override { return m_content; }

private:
    MediaFileStream m_content;
};

/// Payload buffers of samples that have gone, kept so that a long recording does not touch new memory for each one.
class PayloadPool
{
public:
    FileBytes Take()
    {
        const std::lock_guard lock(m_lock);
        if (m_free.empty())
            return {};
        FileBytes bytes = std::move(m_free.back());
        m_free.pop_back();
        return bytes;
    }

    void Give(FileBytes bytes)
    {
        const std::lock_guard lock(m_lock);
        // With eight buffers already kept, a further one is not stored. Its memory is then freed
        // with the parameter, after the lock has been let go.
        if (m_free.size() < kKept)
            m_free.push_back(std::move(bytes));
    }

private:
    static constexpr size_t kKept = 8;

    std::mutex m_lock;
    std::vector<FileBytes> m_free; // under m_lock
};

// The destructor of `Sample` gives its buffer to this pool, so no sample may outlive it.
PayloadPool g_payloads;

class Sample final : public ComObject<IQorvMediaFileSample, IMediaSampleContent>
{
public:
    Sample() { m_content.payload = g_payloads.Take(); }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    ~Sample() override { g_payloads.Give(std::move(m_content.payload)); }

    STDMETHODIMP SetTimestamp(LONG64 time) override { return Store(m_content.timestamp, time); }

    STDMETHODIMP SetFlags(LONG first, LONG second, LONG third) override
    {
        m_content.flags[0] = first;
        m_content.flags[1] = second;
        m_content.flags[2] = third;
        return S_OK;
    }

    STDMETHODIMP SetPayloadData(SAFEARRAY* data) override
    {
        return Call([&] {
            const std::span<uint8_t> bytes = BytesOf(data);
            // Copies the bytes, so the caller keeps its array. `assign` reuses the memory that the
            // pooled buffer brought along when it is large enough, which is the gain from the
            // pool.
            m_content.payload.assign(bytes.begin(), bytes.end());
        });
    }

    const MediaFileSample& Content() override { return m_content; }

private:
    MediaFileSample m_content;
};

// The order of calls is `Initialize`, `AddStream` for each stream, `StartRecording`, `WriteSample`
// as often as needed, `StopRecording`. `m_initialized` and an open `m_file` are the whole of that
// state, and the methods test them before they do anything else.
class Writer final : public ComObject<IQorvMediaFileWriter>
{
public:
    Writer() = default;
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() override = default;

    STDMETHODIMP Initialize(BSTR fileName, LONG maxFileSize, LONG, LONG) override
    {
        // A writer takes its name and size limit once; a second call fails and leaves the first
        // settings in place. The last two arguments are ignored.
        if (!fileName || !*fileName || m_initialized)
            return E_INVALIDARG;
        m_fileName = fileName;
        m_maxFileSize = maxFileSize;
        m_initialized = true;
        return S_OK;
    }

    STDMETHODIMP AddStream(IQorvMediaStreamInfo* info) override
    {
        // Streams are refused while a file is open, because their records stand at the head of
        // each part and have been written by then.
        if (!info || !m_initialized || m_file)
            return E_UNEXPECTED;
        // The content is copied, so later changes to the info object do not reach the writer.
        return Call([&] { m_streams.push_back(Query<IMediaStreamContent>(info)->Content()); });
    }

    STDMETHODIMP StartRecording() override
    {
        if (!m_initialized || m_file)
            return E_UNEXPECTED;
        return Call([&] { OpenPart(); });
    }

    STDMETHODIMP WriteSample(LONG streamIndex, IQorvMediaFileSample* sample) override
    {
        if (!sample || !m_file)
            return E_UNEXPECTED;
        // The index is the number that the caller gave the stream with `SetStreamIndex`, not its
        // position in the list.
        if (std::ranges::find(m_streams, streamIndex, &MediaFileStream::index) == m_streams.end())
            return E_INVALIDARG;
        if (long left = g_sampleWritesLeft.load(); left >= 0)
        {
            if (left == 0)
                return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
            // Lowers the count only if it is still the one read above, so a new count set in
            // between is not overwritten. The sample goes through either way.
            g_sampleWritesLeft.compare_exchange_strong(left, left - 1);
        }
        return Call([&] {
            // The reference outlives the queried pointer because the caller's own reference keeps
            // the sample alive during the call.
            const MediaFileSample& content = Query<IMediaSampleContent>(sample)->Content();
            FileBytes head;
            PutWord(head, static_cast<std::uint32_t>(streamIndex), 4);
            PutWord(head, static_cast<std::uint64_t>(content.timestamp), 8);
            for (const long flag : content.flags)
                PutWord(head, static_cast<std::uint32_t>(flag), 4);
            // A file takes at least one sample, however large, and then only what leaves room for its end.
            const std::uint64_t size = kRecordHead + head.size() + content.payload.size();
            // The second `kRecordHead` is the room for the end record, which has no body. With
            // three flags the head is 4 + 8 + 12 = 24 bytes, so a payload of 1000 makes a record
            // of 1029. Under a limit of 10000 the sample still fits while the part holds 8966
            // bytes or fewer.
            if (m_maxFileSize > 0 && m_samplesInPart > 0 &&
                m_partBytes + size + kRecordHead > static_cast<std::uint64_t>(m_maxFileSize))
            {
                ClosePart();
                // The part number goes up before `OpenPart`, which builds the file name from it.
                // If closing the old part throws, the number stays and the sample is not written.
                ++m_part;
                OpenPart();
            }
            WriteRecord(MediaRecord::Sample, head, content.payload);
            ++m_samplesInPart;
        });
    }

    STDMETHODIMP StopRecording() override
    {
        if (!m_file)
            return E_UNEXPECTED;
        return Call([&] { ClosePart(); });
    }

private:
    static constexpr std::uint64_t kRecordHead = 5; // kind and length

    void OpenPart()
    {
        // Others may read, rename or delete the file during the recording, but not open it for
        // writing. An existing file of the same name is emptied.
        m_file.reset(CreateFileW(MediaFilePartName(m_fileName, m_part).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        if (!m_file)
            Throw(HRESULT_FROM_WIN32(GetLastError()));
        // Reset before the first `Write`, which adds to the count. The magic, the size limit and
        // the stream records therefore count towards the limit too.
        m_partBytes = 0;
        m_samplesInPart = 0;
        FileBytes start(std::begin(kMediaFileMagic), std::end(kMediaFileMagic));
        PutWord(start, static_cast<std::uint32_t>(m_maxFileSize), 4);
        Write(start);
        // Every part repeats the stream records, so a part names its streams without the parts
        // before it.
        for (const MediaFileStream& stream : m_streams)
        {
            FileBytes body;
            for (const long value : {stream.index, stream.source, stream.firstOption, stream.secondOption})
                PutWord(body, static_cast<std::uint32_t>(value), 4);
            PutText(body, stream.name);
            PutText(body, stream.description);
            WriteRecord(MediaRecord::Stream, body, {});
        }
    }

    /// The file is closed however the end record's write goes.
    void ClosePart()
    {
        std::exception_ptr failure;
        try
        {
            WriteRecord(MediaRecord::End, {}, {});
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        // This also ends the recording state, since the other methods take an open `m_file` to
        // mean that recording is on.
        m_file.reset();
        if (failure)
            std::rethrow_exception(failure);
    }

    // A record is one byte of kind, four bytes of length, then head and payload. The length leaves
    // out those first five bytes: a stream with a two-character name and no description has a body
    // of 16 + 8 + 4 = 28.
    void WriteRecord(MediaRecord kind, const FileBytes& head, std::span<const std::uint8_t> payload)
    {
        FileBytes record{static_cast<std::uint8_t>(kind)};
        PutWord(record, head.size() + payload.size(), 4);
        record.insert(record.end(), head.begin(), head.end());
        Write(record);
        // The payload is written on its own rather than copied into `record` first. An empty one
        // writes nothing.
        Write(payload);
    }

    void Write(std::span<const std::uint8_t> bytes)
    {
        for (std::size_t at = 0; at < bytes.size();)
        {
            DWORD written = 0;
            // `WriteFile` takes a 32-bit count, so a larger buffer goes out in pieces of at most 1
            // GiB.
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 30));
            if (!WriteFile(m_file.get(), bytes.data() + at, chunk, &written, nullptr))
                Throw(HRESULT_FROM_WIN32(GetLastError()));
            // Goes on by what was really written, so a short write is followed by another for the
            // remainder.
            at += written;
            m_partBytes += written;
        }
    }

    bool m_initialized = false;
    std::wstring m_fileName;
    long m_maxFileSize = 0; // bytes; 0 or less: one file however large
    std::vector<MediaFileStream> m_streams;
    UniqueFile m_file;
    int m_part = 0;
    std::uint64_t m_partBytes = 0;
    int m_samplesInPart = 0;
};

/// Lists every part of a writer's output, in order.
class FileSet final : public ComObject<IQorvFileSet>
{
public:
    STDMETHODIMP SetFileName(BSTR fileName, LONG) override { return Store(m_fileName, fileName ? fileName : L""); }

    STDMETHODIMP GetFiles(SAFEARRAY** files) override
    {
        return Get(files, [&] {
            std::vector<std::wstring> parts;
            // Tries parts 0, 1, 2 and so on, the numbers that `Writer` gives out, and stops at the
            // first that does not exist. A gap therefore hides the parts behind it. An empty name
            // gives an empty array.
            while (!m_fileName.empty())
            {
                std::wstring part = MediaFilePartName(m_fileName, static_cast<int>(parts.size()));
                if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES)
                    break;
                parts.push_back(std::move(part));
            }
            SAFEARRAY* const array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(parts.size()));
            if (!array)
                Throw(E_OUTOFMEMORY);
            for (LONG index = 0; index < static_cast<LONG>(parts.size()); ++index)
            {
                // `SafeArrayPutElement` stores its own copy of the string, so the temporary may go
                // at the end of the statement.
                const HRESULT put = SafeArrayPutElement(array, &index, _bstr_t(parts[index].c_str()).GetBSTR());
                if (FAILED(put))
                {
                    // Also frees the strings that are already in the array.
                    SafeArrayDestroy(array);
                    Throw(put);
                }
            }
            // The caller owns the array from here on.
            return array;
        });
    }

private:
    std::wstring m_fileName;
};
} // namespace

HostClasses MediaFileClasses()
{
    return {Serve<HostMediaFileWriter, Writer>(), Serve<HostMediaStreamInfo, StreamInfo>(),
            Serve<HostMediaFileSample, Sample>(), Serve<HostFileSet, FileSet>()};
}
} // namespace rig
