/// One unit of media handed to the host: a video frame, an audio frame, the metadata record that goes with a video
/// frame, or the mark where a recorded segment begins or ends. A reader thread makes and fills it through
/// `IiStreamItem` (one `Init…` call, then `WriteData` or `WriteVideo` at most once), puts it into a collection and
/// hands it on; the host then reads it on any thread through `IStreamItem`. Nothing changes an item after it has been
/// handed on, so it takes no lock. `CStreamItemBuilder` does all of this for a reader.
#pragma once

#include "com/Guid.h"
#include "com/Object.h"
#include "device/ProxyData.h"
#include "streaming/packet/FrameInfo.h"
#include "streaming/packet/StartCodes.h"

#include "HostKit.h"

#include <span>

/// The coding types of the items, as the host knows them.
namespace coding
{
inline constexpr GUID kH264 = MakeGuid("{044E7F4A-07DF-42CE-8DBE-DAEC2531140E}");
inline constexpr GUID kH265 = MakeGuid("{5A0FB2A1-1143-422E-9CDA-E98E6F185C61}");
/// Audio encoding 4; every other encoding is A-law.
inline constexpr GUID kMuLaw = MakeGuid("{BE7A52F3-C9AD-4F05-BA5F-AF33A568945C}");
inline constexpr GUID kALaw = MakeGuid("{50A2E4B2-286B-43C4-BBE7-BA33FBCAE504}");
inline constexpr GUID kMetadata = MakeGuid("{24A40526-5830-42D3-AFAA-0CC404CABB0F}");
inline constexpr GUID kSegmentBegin = MakeGuid("{22791E86-0936-4545-B8EC-04C0D523E8D6}");
inline constexpr GUID kSegmentEnd = MakeGuid("{703E40DD-AA82-4B1D-B152-58A86D7856E7}");

/// The coding index of a video packet's codec byte; the current index for a byte that names no coding.
constexpr int IndexOfCodec(std::uint8_t codec, int current)
{
    return codec == kCodecH264 ? 0 : codec == kCodecH265 ? 1 : current;
}
} // namespace coding

/// Item flags.
inline constexpr unsigned long kItemKeyFrame = 0x1;
inline constexpr unsigned long kItemPFrame = 0x2;
inline constexpr unsigned long kItemBFrame = 0x4;
inline constexpr unsigned long kItemMarker = 0x10000;

/// 0 when the picture has no size.
float PluginCalcCompressionRatio(int width, int height, int bytes);
/// The recorder's event bits 0 to 2 as the host's.
long PluginConvertEventFlags(std::uint32_t flags);

/// What a metadata record says besides the frame's numbers. The reader gathers it where it may take the main lock:
/// asking an input for its name takes it, so a reader thread must not.
struct SMetadataSource
{
    _bstr_t cameraName;
    _bstr_t deviceName;
    _bstr_t macAddress;
    /// The host's record, made by the reader's kept factory.
    ComPtr<IMetadataRecord> record;
};

struct IiStreamItem : IUnknown
{
    /// `codingIndex` 0 is H.264, 1 H.265; any other leaves the coding type null. `marker` adds `kItemMarker`.
    virtual void InitVideoItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData, bool marker,
                               int codingIndex) = 0;
    virtual DATE GetDeviceTime() = 0;
    virtual void InitAudioItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData) = 0;
    /// Without a source (the channel has no input) the item has an empty payload.
    virtual void InitMetadataItem(DATE time, const SFrameInfo& frame, int payloadLength,
                                  const CRefPtr<IiProxyData>& proxyData, const SMetadataSource* source) = 0;
    virtual void InitSegmentBeginItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData) = 0;
    virtual void InitSegmentEndItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData) = 0;
    /// Appends the payload as it is.
    virtual void WriteData(std::span<const std::uint8_t> data) = 0;
    /// Appends a video payload, H.264 and H.265 with each unit's length in place of its start code, to which the
    /// payload's own bytes are rewritten first: the host's buffer then takes them in one piece.
    virtual void WriteVideo(std::span<std::uint8_t> data, int frameKind, SZeroBlocks zeroBlocks) = 0;
};

class CoStreamItem final : public ComObject<IStreamItem, Internal<IiStreamItem>>
{
public:
    static ComPtr<IiStreamItem> Create();

    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;

    STDMETHODIMP get_CodingType(GUID* type) noexcept override;
    STDMETHODIMP get_DeviceTime(DATE* time) noexcept override;
    STDMETHODIMP get_ArrivalTime(DATE* time) noexcept override;
    STDMETHODIMP get_Flags(unsigned long* flags) noexcept override;
    STDMETHODIMP get_HierarchyLevel(unsigned long* level) noexcept override;
    STDMETHODIMP get_Payload(IBuffer** payload) noexcept override;

    void InitVideoItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData, bool marker,
                       int codingIndex) override;
    DATE GetDeviceTime() override { return m_deviceTime; }
    void InitAudioItem(DATE time, const SFrameInfo& frame, const CRefPtr<IiProxyData>& proxyData) override;
    void InitMetadataItem(DATE time, const SFrameInfo& frame, int payloadLength, const CRefPtr<IiProxyData>& proxyData,
                          const SMetadataSource* source) override;
    void InitSegmentBeginItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData) override;
    void InitSegmentEndItem(DATE time, int channel, const CRefPtr<IiProxyData>& proxyData) override;
    void WriteData(std::span<const std::uint8_t> data) override;
    void WriteVideo(std::span<std::uint8_t> data, int frameKind, SZeroBlocks zeroBlocks) override;

private:
    void Init(DATE time, unsigned long flags, int channel, const GUID* coding, const CRefPtr<IiProxyData>& proxyData,
              bool withPayload);
    /// Gives what the host's stream says it took.
    long Write(const void* data, std::size_t size);

    CRefPtr<IiProxyData> m_proxyData;
    DATE m_deviceTime = 0;
    unsigned long m_flags = 0;
    int m_channel = 0;
    const GUID* m_coding = nullptr; // null before initialisation, or for a coding index that names none
    ComPtr<IBuffer> m_payload;
    ComPtr<IWriteableStream> m_writer;
};
