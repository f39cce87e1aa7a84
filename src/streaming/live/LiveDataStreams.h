/// The host's handles on the live media of one input: `CoDataStreamLiveVideo` for a video input, with its video and
/// metadata streams, and `CoDataStreamLiveAudio` for an audio input. The input wraps one in the host's own live data
/// stream (`WrapForHost`) and hands that to the host. The host calls on any thread, under the main lock.
#pragma once

#include "streaming/DataStream.h"
#include "streaming/live/LiveStream.h"

class CoDataStreamLiveVideo final : public DataStream<_IOpenLiveStreamEvents>
{
public:
    /// `context.owner` is the input's camera controller, which the stream keeps.
    static ComPtr<CoDataStreamLiveVideo> Create(const SStreamContext& context, int channel)
    {
        return MakeObject<CoDataStreamLiveVideo>(context, channel);
    }

    CoDataStreamLiveVideo(const SStreamContext& context, int channel) : DataStream(context, channel, mteVideo) {}

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamLiveVideo); }
    CodingEnum Coding() override;
    ComPtr<IUnknown> StreamAt(long index) override;
    long Encoder() override { return m_encoder; }
    void SetEncoder(long encoder) override;

    long m_encoder = 0;                // under the main lock
    ComPtr<CoLiveStream> m_streams[2]; // video, metadata; made on first use, under the main lock
};

class CoDataStreamLiveAudio final : public DataStream<_IOpenLiveStreamEvents>
{
public:
    static ComPtr<CoDataStreamLiveAudio> Create(const SProxyContext& context, int channel)
    {
        return MakeObject<CoDataStreamLiveAudio>(SStreamContext{context}, channel);
    }

    CoDataStreamLiveAudio(const SStreamContext& context, int channel) : DataStream(context, channel, mteAudio) {}

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamLiveAudio); }
    CodingEnum Coding() override { return ceG711; }
    ComPtr<IUnknown> StreamAt(long index) override;
    bool TellsItsProperties() const noexcept override { return true; }

    ComPtr<CoLiveStream> m_stream; // made on first use, under the main lock
};

/// The host's live data stream around one of ours, with the host's live timing set as the host wants it for these
/// streams. A failure is thrown.
ComPtr<IDataStream> WrapForHost(IDataStream* stream);
