/// Makes a reader's stream items and the collections that carry them to the host. It keeps the class factories of
/// the host objects made per frame, since looking a class up costs far more than making an object. A failure is
/// thrown. One thread at a time uses a builder: each reader thread owns one.
#pragma once

#include "com/HostObject.h"
#include "streaming/StreamItem.h"

class CStreamItemBuilder
{
public:
    explicit CStreamItemBuilder(CRefPtr<IiProxyData> proxyData);

    /// The DATE of a time that the recorder gives.
    static DATE TimeOf(const SPacketTime& time);

    /// Rewrites the payload in place (`IiStreamItem::WriteVideo`).
    ComPtr<IiStreamItem> Video(DATE time, const SFrameInfo& frame, std::span<std::uint8_t> payload,
                               SZeroBlocks zeroBlocks, int codingIndex, bool marker = false);
    ComPtr<IiStreamItem> Audio(DATE time, const SFrameInfo& frame, std::span<const std::uint8_t> payload);
    /// `cameraName` is null when the channel has no input, which leaves the payload empty.
    ComPtr<IiStreamItem> Metadata(DATE time, const SFrameInfo& frame, std::size_t videoLength,
                                  const _bstr_t* cameraName);
    ComPtr<IiStreamItem> SegmentBegin(DATE time, int channel);
    ComPtr<IiStreamItem> SegmentEnd(DATE time, int channel);

    /// A new collection that holds `items`.
    ComPtr<IOpenStreamItems> Collect(std::initializer_list<IiStreamItem*> items);

private:
    /// The recorder's texts, made again only after a login.
    const SMetadataSource& RecorderTexts();

    const CRefPtr<IiProxyData> m_proxyData;
    std::shared_ptr<const LoginUpdateData> m_login;
    SMetadataSource m_texts;
    CHostFactory m_collections;
    CHostFactory m_records;
};
