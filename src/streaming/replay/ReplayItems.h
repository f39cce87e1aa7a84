/// The stream items that replay hands to the host: frames, the metadata beside key frames, and the ends of recorded
/// segments. Made on a data thread of the replay streamer.
#pragma once

#include "device/ProxyData.h"

#include <span>

/// A video frame as the packet describes it.
struct SReplayFrame
{
    int channel = 0;
    int frameKind = 0; ///< 0 I, 1 P, 2 B
    uint32_t sequence = 0;
    int width = 0;
    int height = 0;
    uint32_t eventFlags = 0;
};

ComPtr<IStreamItem> MakeReplayVideoItem(DATE time, const SReplayFrame& frame, IiProxyData* proxyData, bool marker,
                                        int codingIndex, std::span<const uint8_t> payload);
ComPtr<IStreamItem> MakeReplayMetadataItem(DATE time, const SReplayFrame& frame, int payloadLength,
                                           IiProxyData* proxyData);
ComPtr<IStreamItem> MakeReplayAudioItem(DATE time, int channel, int encoding, IiProxyData* proxyData,
                                        std::span<const uint8_t> payload);
ComPtr<IStreamItem> MakeReplaySegmentItem(bool begin, DATE time, int channel, IiProxyData* proxyData);
