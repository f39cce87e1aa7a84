#include "streaming/StreamItemBuilder.h"

#include "com/Strings.h"
#include "runtime/time/DateTime.h"

CStreamItemBuilder::CStreamItemBuilder(CRefPtr<IiProxyData> proxyData)
    : m_proxyData(std::move(proxyData)), m_collections(__uuidof(HostStreamItems)),
      m_records(__uuidof(HostMetadataRecord))
{
}

DATE CStreamItemBuilder::TimeOf(const SPacketTime& time)
{
    return UnixMillisecondsToDate(std::int64_t(time.seconds) * 1000 + time.milliseconds);
}

ComPtr<IiStreamItem> CStreamItemBuilder::Video(DATE time, const SFrameInfo& frame, std::span<std::uint8_t> payload,
                                               SZeroBlocks zeroBlocks, int codingIndex, bool marker)
{
    ComPtr<IiStreamItem> item = CoStreamItem::Create();
    item->InitVideoItem(time, frame, m_proxyData, marker, codingIndex);
    item->WriteVideo(payload, frame.kind, zeroBlocks);
    return item;
}

ComPtr<IiStreamItem> CStreamItemBuilder::Audio(DATE time, const SFrameInfo& frame,
                                               std::span<const std::uint8_t> payload)
{
    ComPtr<IiStreamItem> item = CoStreamItem::Create();
    item->InitAudioItem(time, frame, m_proxyData);
    item->WriteData(payload);
    return item;
}

ComPtr<IiStreamItem> CStreamItemBuilder::Metadata(DATE time, const SFrameInfo& frame, std::size_t videoLength,
                                                  const _bstr_t* cameraName)
{
    ComPtr<IiStreamItem> item = CoStreamItem::Create();
    std::optional<SMetadataSource> source;
    if (cameraName)
    {
        source = RecorderTexts();
        source->cameraName = *cameraName;
        source->record = m_records.Create<IMetadataRecord>();
    }
    item->InitMetadataItem(time, frame, int(videoLength), m_proxyData, source ? &*source : nullptr);
    return item;
}

const SMetadataSource& CStreamItemBuilder::RecorderTexts()
{
    const auto login = m_proxyData->GetLoginUpdateData();
    if (login != m_login)
    {
        m_texts.deviceName = ToBstr(login->dvrName);
        m_texts.macAddress = ToBstr(login->macAddress);
        m_login = login;
    }
    return m_texts;
}

ComPtr<IiStreamItem> CStreamItemBuilder::SegmentBegin(DATE time, int channel)
{
    ComPtr<IiStreamItem> item = CoStreamItem::Create();
    item->InitSegmentBeginItem(time, channel, m_proxyData);
    return item;
}

ComPtr<IiStreamItem> CStreamItemBuilder::SegmentEnd(DATE time, int channel)
{
    ComPtr<IiStreamItem> item = CoStreamItem::Create();
    item->InitSegmentEndItem(time, channel, m_proxyData);
    return item;
}

ComPtr<IOpenStreamItems> CStreamItemBuilder::Collect(std::initializer_list<IiStreamItem*> items)
{
    auto collection = m_collections.Create<IOpenStreamItems>();
    for (IiStreamItem* item : items)
        Check(collection->AddItem(Query<IStreamItem>(item).Get()));
    return collection;
}
