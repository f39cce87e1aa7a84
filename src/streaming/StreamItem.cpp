#include "streaming/StreamItem.h"

#include "runtime/Log.h"
#include "runtime/ProxyCore.h"
#include "streaming/packet/StartCodes.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>

namespace
{

unsigned long FlagsOfFrameKind(int kind)
{
    switch (kind)
    {
    case 0: return kItemKeyFrame;
    case 1: return kItemPFrame;
    case 2: return kItemBFrame;
    default: return 0;
    }
}

constexpr DATE kArrivalTime = std::bit_cast<DATE>(std::uint64_t(0x7FF8000000000000));

/// Items come and go with every frame, made on the readers' threads and let go of on the host's. Their memory is used
/// again, which keeps them off the process heap, whose lock the host's buffers and collections take as often. The
/// free blocks are the system's lock-free list, so that sixteen readers and the host never wait for one another here.
/// Only blocks of one room of its own enter the list, and they are never freed while it lives: a pop may still read a
/// block that another thread has just taken. Items beyond the room come from the heap and go back to it.
class CItemMemory
{
public:
    CItemMemory() noexcept
        : m_room(static_cast<std::byte*>(VirtualAlloc(nullptr, kRoomSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE)))
    {
        InitializeSListHead(&m_free);
    }
    ~CItemMemory()
    {
        if (m_room)
            VirtualFree(m_room, 0, MEM_RELEASE);
    }
    CItemMemory(const CItemMemory&) = delete;
    CItemMemory& operator=(const CItemMemory&) = delete;

    /// Every block is of one size: the item's class is final.
    void* Take()
    {
        if (PSLIST_ENTRY block = InterlockedPopEntrySList(&m_free))
            return block;
        // Each block of the room is handed out once, and from then on comes back only to the list. The system keeps
        // the room's pages out of memory until they are first written.
        if (m_room)
            if (const std::size_t next = m_handedOut.fetch_add(1, std::memory_order_relaxed); next < kKept)
                return m_room + next * kBlockSize;
        return ::operator new(sizeof(CoStreamItem));
    }

    void Give(void* memory) noexcept
    {
        const auto* const block = static_cast<const std::byte*>(memory);
        if (m_room && block >= m_room && block < m_room + kRoomSize)
            InterlockedPushEntrySList(&m_free, static_cast<PSLIST_ENTRY>(memory));
        else
            ::operator delete(memory);
    }

private:
    /// More than the queues of all channels hold.
    static constexpr std::size_t kKept = 8192;
    /// Rounded up so that every block is aligned as the system's list needs it; the room starts on a page.
    static constexpr std::size_t kBlockSize = (sizeof(CoStreamItem) + MEMORY_ALLOCATION_ALIGNMENT - 1) /
                                              MEMORY_ALLOCATION_ALIGNMENT * MEMORY_ALLOCATION_ALIGNMENT;
    static constexpr std::size_t kRoomSize = kKept * kBlockSize;
    static_assert(sizeof(CoStreamItem) >= sizeof(SLIST_ENTRY));

    SLIST_HEADER m_free{};
    std::byte* const m_room; // none when the system gave no room: every item then uses the heap
    std::atomic<std::size_t> m_handedOut = 0;
};

CItemMemory g_itemMemory;

} // namespace

float PluginCalcCompressionRatio(int width, int height, int bytes)
{
    if (width == 0 || height == 0)
        return 0;
    return float(std::uint32_t(bytes)) / float(std::uint32_t(width) * std::uint32_t(height) * 2u);
}

long PluginConvertEventFlags(std::uint32_t flags)
{
    return (flags & 1 ? 0x2 : 0) | (flags & 2 ? 0x10 : 0) | (flags & 4 ? 0x100 : 0);
}

void* CoStreamItem::operator new([[maybe_unused]] std::size_t size)
{
    return g_itemMemory.Take();
}

void CoStreamItem::operator delete(void* memory) noexcept
{
    g_itemMemory.Give(memory);
}

ComPtr<IiStreamItem> CoStreamItem::Create()
{
    return MakeObject<CoStreamItem>();
}

STDMETHODIMP CoStreamItem::get_CodingType(GUID* type) noexcept
{
    return ::Get(type, [&] { return m_coding ? *m_coding : GUID{}; });
}

STDMETHODIMP CoStreamItem::get_DeviceTime(DATE* time) noexcept
{
    return ::Get(time, [&] { return m_deviceTime; });
}

STDMETHODIMP CoStreamItem::get_ArrivalTime(DATE* time) noexcept
{
    return ::Get(time, [] { return kArrivalTime; });
}

STDMETHODIMP CoStreamItem::get_Flags(unsigned long* flags) noexcept
{
    return ::Get(flags, [&] { return m_flags; });
}

STDMETHODIMP CoStreamItem::get_HierarchyLevel(unsigned long* level) noexcept
{
    return ::Get(level, [] { return 3ul; });
}

STDMETHODIMP CoStreamItem::get_Payload(IBuffer** payload) noexcept
{
    return ::Get(payload, [&] { return m_payload; });
}

void CoStreamItem::Init(DATE time, unsigned long flags, int channel, const GUID* coding,
                        const CRefPtr<IiProxyData>& proxyData, bool withPayload)
{
    m_proxyData = proxyData;
    m_deviceTime = time;
    m_flags = flags;
    m_channel = channel;
    m_coding = coding;
    m_writer.Reset();
    m_payload.Reset();
    if (!withPayload)
        return;
    m_payload = GetProxyCore()->CreateBuffer();
    Check(m_payload->CreateWriteableStream(m_writer.GetAddressOf()));
    if (!m_writer)
        Throw(E_POINTER);
}

void CoStreamItem::InitVideoItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData, bool marker,
                                 int codingIndex)
{
    const GUID* coding = codingIndex == 0 ? &coding::kH264 : codingIndex == 1 ? &coding::kH265 : nullptr;
    Init(time, FlagsOfFrameKind(frame.kind) | (marker ? kItemMarker : 0), frame.channel, coding, proxyData, true);
}

void CoStreamItem::InitAudioItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData)
{
    Init(time, kItemKeyFrame, frame.channel, frame.kind == 4 ? &coding::kMuLaw : &coding::kALaw, proxyData, true);
}

void CoStreamItem::InitMetadataItem(DATE time, const SFrameInfo& frame, int payloadLength,
                                    const CRefPtr<IiProxyData>& proxyData, const SMetadataSource* source)
{
    Init(time, frame.kind == 0 ? kItemKeyFrame : kItemPFrame, frame.channel, &coding::kMetadata, proxyData, true);
    if (!source || !source->record)
        return;
    IMetadataRecord& record = *source->record.Get();
    Check(record.SetEventFlags(PluginConvertEventFlags(frame.eventFlags & 0xFFF)));
    Check(record.SetInputFlags(0));
    Check(record.SetCameraName(source->cameraName));
    Check(record.SetMacAddress(source->macAddress));
    Check(record.SetDeviceName(source->deviceName));
    Check(record.SetText(nullptr)); // the empty text
    Check(record.SetTimeOffset(proxyData->GetDvrTimeOffset(time)));
    Check(record.SetCompressionRatio(PluginCalcCompressionRatio(frame.width, frame.height, payloadLength)));
    Check(record.WriteTo(m_writer.Get()));
}

void CoStreamItem::InitSegmentBeginItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData)
{
    Init(time, 0, channel, &coding::kSegmentBegin, proxyData, false);
}

void CoStreamItem::InitSegmentEndItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData)
{
    Init(time, 0, channel, &coding::kSegmentEnd, proxyData, false);
}

long CoStreamItem::Write(const void* data, std::size_t size)
{
    if (!m_writer)
        Throw(E_UNEXPECTED);
    LONG written = 0;
    Check(m_writer->Write(static_cast<const BYTE*>(data), static_cast<LONG>(size), &written));
    return written;
}

void CoStreamItem::WriteData(std::span<const std::uint8_t> data)
{
    const long written = Write(data.data(), data.size());
    LOG(LOG_DEBUG, "written size is %ld", written);
}

void CoStreamItem::WriteVideo(std::span<std::uint8_t> data, int frameKind, SZeroBlocks zeroBlocks)
{
    if (m_coding != &coding::kH264 && m_coding != &coding::kH265)
    {
        WriteData(data);
        return;
    }
    const EFrameKindMismatch mismatch = PatchVideoNalDelimiters(data, frameKind, zeroBlocks);
    WriteData(data);
    if (mismatch == EFrameKindMismatch::IUnitInPFrame)
        LOG(LOG_ERROR, "raw stream is I frame, but type flag is %s frame.", "P");
    else if (mismatch == EFrameKindMismatch::PUnitInIFrame)
        LOG(LOG_ERROR, "raw stream is P frame, but type flag is %s frame.", "I");
}
