/// The data streams of one recorded channel, as a media session hands them to the host: they describe the stream,
/// report the recorder's connection state, and hand out the replay streams. The host calls on any thread.
#pragma once

#include "streaming/DataStream.h"
#include "streaming/replay/ReplayStream.h"

class CoDataStreamReplayVideo final : public DataStream<IPropertyNotifySink>
{
public:
    static ComPtr<IDataStream> Create(const SStreamContext& context, int channel);
    CoDataStreamReplayVideo(const SStreamContext& context, int channel) : DataStream(context, channel, mteVideo) {}

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamReplayVideo); }
    CodingEnum Coding() override;
    ComPtr<IUnknown> StreamAt(long index) override;

    // Made on first request, under the main lock.
    ComPtr<CoReplayStreamVideo> m_video;
    ComPtr<CoReplayStreamVCD> m_vcd;
    ComPtr<CoReplayStreamMetadata> m_metadata;
};

class CoDataStreamReplayAudio final : public DataStream<IPropertyNotifySink>
{
public:
    static ComPtr<IDataStream> Create(const SStreamContext& context, int channel);
    CoDataStreamReplayAudio(const SStreamContext& context, int channel) : DataStream(context, channel, mteAudio) {}

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamReplayAudio); }
    CodingEnum Coding() override { return ceG711; }
    ComPtr<IUnknown> StreamAt(long index) override;

    ComPtr<CoReplayStreamAudio> m_audio; // made on first request, under the main lock
};
