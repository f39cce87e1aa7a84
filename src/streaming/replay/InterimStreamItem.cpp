/*
 * Wraps replayed frames, audio and segment marks as stream items for the host. Each Make function
 * chooses a coding GUID and flags, which the item keeps unchanged along with its time. Except for
 * segment marks, the payload is then written into a buffer from the proxy core. Write takes no
 * lock, so it has to run before the item is handed out, as it does here.
 */
#include "com/Object.h"
#include "runtime/ProxyCore.h"
#include "streaming/replay/ReplayItems.h"

#include <cmath>
#include <limits>

namespace
{
constexpr GUID kH264 = {0x044E7F4A, 0x07DF, 0x42CE, {0x8D, 0xBE, 0xDA, 0xEC, 0x25, 0x31, 0x14, 0x0E}};
constexpr GUID kH265 = {0x5A0FB2A1, 0x1143, 0x422E, {0x9C, 0xDA, 0xE9, 0x8E, 0x6F, 0x18, 0x5C, 0x61}};
constexpr GUID kMuLaw = {0xBE7A52F3, 0xC9AD, 0x4F05, {0xBA, 0x5F, 0xAF, 0x33, 0xA5, 0x68, 0x94, 0x5C}};
constexpr GUID kALaw = {0x50A2E4B2, 0x286B, 0x43C4, {0xBB, 0xE7, 0xBA, 0x33, 0xFC, 0xAE, 0x50, 0x04}};
constexpr GUID kMetadata = {0x24A40526, 0x5830, 0x42D3, {0xAF, 0xAA, 0x0C, 0xC4, 0x04, 0xCA, 0xBB, 0x0F}};
constexpr GUID kSegmentBegin = {0x22791E86, 0x0936, 0x4545, {0xB8, 0xEC, 0x04, 0xC0, 0xD5, 0x23, 0xE8, 0xD6}};
constexpr GUID kSegmentEnd = {0x703E40DD, 0xAA82, 0x4B1D, {0xB1, 0x52, 0x58, 0xA8, 0x6D, 0x78, 0x56, 0xE7}};

class CoInterimItem final : public ComObject<IStreamItem>
{
public:
    CoInterimItem(GUID coding, DATE time, unsigned long flags) : m_coding(coding), m_time(time), m_flags(flags) {}

    // Makes a new buffer on each call, also for an empty span, so a metadata item has a buffer
    // although no bytes go into it.
    void Write(std::span<const uint8_t> bytes)
    {
        m_payload = GetProxyCore()->CreateBuffer();
        ComPtr<IWriteableStream> writer;
        Check(m_payload->CreateWriteableStream(&writer));
        long written = 0;
        Check(writer->Write(bytes.data(), static_cast<long>(bytes.size()), &written));
    }

    STDMETHODIMP get_CodingType(GUID* type) override
    {
        return Get(type, [&] { return m_coding; });
    }
    STDMETHODIMP get_DeviceTime(DATE* time) override
    {
        return Get(time, [&] { return m_time; });
    }
    STDMETHODIMP get_ArrivalTime(DATE* time) override
    {
        // These items carry no arrival time. NaN compares unequal even to itself, so a caller has
        // to test for it with isnan.
        return Get(time, [&] { return std::numeric_limits<DATE>::quiet_NaN(); });
    }
    STDMETHODIMP get_Flags(unsigned long* flags) override
    {
        return Get(flags, [&] { return m_flags; });
    }
    STDMETHODIMP get_HierarchyLevel(unsigned long* level) override
    {
        return Get(level, [&] { return 3ul; });
    }
    STDMETHODIMP get_Payload(IBuffer** payload) override
    {
        // Null for a segment item, on which Write is never called.
        return Get(payload, [&] { return m_payload; });
    }

private:
    const GUID m_coding;
    const DATE m_time;
    const unsigned long m_flags;
    ComPtr<IBuffer> m_payload;
};

// Kinds 0, 1 and 2 give the flags 1, 2 and 4. The range test also keeps the shift defined, as a
// negative count would not be.
unsigned long KindFlag(int frameKind)
{
    return frameKind >= 0 && frameKind <= 2 ? 1ul << frameKind : 0;
}
} // namespace

ComPtr<IStreamItem> MakeReplayVideoItem(DATE time, const SReplayFrame& frame, IiProxyData*, bool marker,
                                        int codingIndex, std::span<const uint8_t> payload)
{
    // Any index but 1 means H.264. The marker bit lies above the kind bits, so both can be read
    // back: a P frame with a marker has 0x10002.
    auto item = MakeObject<CoInterimItem>(codingIndex == 1 ? kH265 : kH264, time,
                                          KindFlag(frame.frameKind) | (marker ? 0x10000 : 0));
    item->Write(payload);
    return item;
}

ComPtr<IStreamItem> MakeReplayMetadataItem(DATE time, const SReplayFrame& frame, int, IiProxyData*)
{
    // Unlike KindFlag, every kind but 0 gives 2 here, so a B frame's metadata is flagged like that
    // of a P frame.
    auto item = MakeObject<CoInterimItem>(kMetadata, time, frame.frameKind == 0 ? 1 : 2);
    item->Write({});
    return item;
}

ComPtr<IStreamItem> MakeReplayAudioItem(DATE time, int, int encoding, IiProxyData*, std::span<const uint8_t> payload)
{
    // Encoding 4 is mu-law; any other value is taken as A-law.
    auto item = MakeObject<CoInterimItem>(encoding == 4 ? kMuLaw : kALaw, time, 1);
    item->Write(payload);
    return item;
}

ComPtr<IStreamItem> MakeReplaySegmentItem(bool begin, DATE time, int, IiProxyData*)
{
    return MakeObject<CoInterimItem>(begin ? kSegmentBegin : kSegmentEnd, time, 0);
}
