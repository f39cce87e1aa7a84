// The host's core, and its buffers.

#include "rig/host/server/Classes.h"
#include "rig/host/server/LiveDataStream.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace rig
{
namespace
{
/// A host makes a buffer for every frame of every channel, on the channel's thread, and lets go of it on its own, at
/// the rate of all channels together. A host built for that keeps its buffers in a pool rather than take each from
/// the process heap, whose one lock the channels would otherwise meet on at every frame; this one keeps the objects'
/// memory and their bytes on the system's lock-free lists. A pop may read a node that another thread has just taken,
/// so a node, once listed, is freed only with its list, when the module unloads.
class BufferPool
{
public:
    /// The bytes of a buffer, kept with their room.
    struct alignas(MEMORY_ALLOCATION_ALIGNMENT) Bytes
    {
        SLIST_ENTRY entry{};
        std::vector<uint8_t> bytes;
    };

    BufferPool()
    {
        InitializeSListHead(&m_objects);
        InitializeSListHead(&m_bytes);
    }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;
    ~BufferPool()
    {
        while (PSLIST_ENTRY entry = InterlockedPopEntrySList(&m_objects))
            ::operator delete(entry, kAlignment);
        while (PSLIST_ENTRY entry = InterlockedPopEntrySList(&m_bytes))
            delete reinterpret_cast<Bytes*>(entry);
    }

    /// Memory for one object of at most `kObjectSize` bytes.
    void* TakeObject()
    {
        if (PSLIST_ENTRY entry = InterlockedPopEntrySList(&m_objects))
            return entry;
        return ::operator new(kObjectSize, kAlignment);
    }

    void GiveObject(void* memory) noexcept { InterlockedPushEntrySList(&m_objects, new (memory) SLIST_ENTRY{}); }

    /// Empty bytes, which may have room from an earlier buffer.
    Bytes& TakeBytes()
    {
        if (PSLIST_ENTRY entry = InterlockedPopEntrySList(&m_bytes))
        {
            auto& bytes = *reinterpret_cast<Bytes*>(entry);
            m_listedRoom -= bytes.bytes.capacity();
            return bytes;
        }
        return *new Bytes;
    }

    void GiveBytes(Bytes& bytes) noexcept
    {
        bytes.bytes.clear();
        // The room that the list holds is bounded, so that a burst does not keep its memory for good.
        if (m_listedRoom.fetch_add(bytes.bytes.capacity()) + bytes.bytes.capacity() > kKeptRoom)
        {
            m_listedRoom -= bytes.bytes.capacity();
            std::vector<uint8_t>().swap(bytes.bytes);
        }
        InterlockedPushEntrySList(&m_bytes, &bytes.entry);
    }

    static constexpr std::size_t kObjectSize = 64;

private:
    static constexpr std::align_val_t kAlignment{MEMORY_ALLOCATION_ALIGNMENT};
    /// More than the sixteen replay queues of a recorder hold of 64 KiB pictures; rooms beyond it are freed.
    static constexpr std::size_t kKeptRoom = std::size_t{128} << 20;

    SLIST_HEADER m_objects{};
    SLIST_HEADER m_bytes{};
    std::atomic<std::size_t> m_listedRoom = 0;
};

BufferPool g_buffers;

/// Its own writeable stream, which saves an object for each frame. One thread fills it before any other reads it.
class Buffer final : public ComObject<IBuffer, IWriteableStream, IBufferContent>
{
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() override { g_buffers.GiveBytes(*m_bytes); }

    static void* operator new(std::size_t) { return g_buffers.TakeObject(); }
    static void operator delete(void* memory) noexcept { g_buffers.GiveObject(memory); }

    STDMETHODIMP CreateWriteableStream(IWriteableStream** stream) override
    {
        return Get(stream, [&] { return ComPtr<IWriteableStream>(this); });
    }

    STDMETHODIMP Write(const BYTE* data, LONG size, LONG* written) override
    {
        return Get(written, [&] {
            if (size < 0 || (size > 0 && !data))
                Throw(E_INVALIDARG);
            m_bytes->bytes.insert(m_bytes->bytes.end(), data, data + size);
            return size;
        });
    }

    std::span<const uint8_t> Bytes() override { return m_bytes->bytes; }

private:
    BufferPool::Bytes* m_bytes = &g_buffers.TakeBytes();
};
static_assert(sizeof(Buffer) <= BufferPool::kObjectSize && alignof(Buffer) <= MEMORY_ALLOCATION_ALIGNMENT);

class Core final : public ComObject<IOpenCore>
{
public:
    STDMETHODIMP GetCurrentSystemTime(DATE* time) override { return NotImplemented(time); }
    STDMETHODIMP get_MainDirectory(BSTR* directory) override { return NotImplemented(directory); }

    STDMETHODIMP CreateLiveDataStream(IDataStream* stream, ILiveDataStream** liveStream) override
    {
        return Get(liveStream, [&] {
            CheckCreatable(__uuidof(HostLiveDataStream));
            return WrapLiveDataStream(stream);
        });
    }

    STDMETHODIMP CreateBuffer(IBuffer** buffer) override
    {
        return Get(buffer, [] {
            CheckCreatable(__uuidof(HostBuffer));
            return MakeObject<Buffer>();
        });
    }
};
} // namespace

HostClasses CoreClasses()
{
    return {Serve<HostCore, Core>()};
}
} // namespace rig
