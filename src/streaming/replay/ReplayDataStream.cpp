#include "streaming/replay/ReplayDataStream.h"

namespace
{
/// A stream is made on its first request and handed out ever after; `created` tells which.
template <class Stream>
ComPtr<IUnknown> Made(ComPtr<Stream>& stream, const SStreamContext& context, int channel, bool* created = nullptr)
{
    if (created)
        *created = !stream;
    if (!stream)
        stream = Stream::Create(context, channel);
    return ComPtr<IUnknown>(static_cast<IOpenReplayStream*>(stream.Get()));
}
} // namespace

ComPtr<IDataStream> CoDataStreamReplayVideo::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoDataStreamReplayVideo>(context, channel);
}

/// Once the channel has had a video frame its own coding is known; until then the one that replay saw last.
CodingEnum CoDataStreamReplayVideo::Coding()
{
    const std::optional<int> own = m_video ? m_video->LastCodingIndex() : std::nullopt;
    return own.value_or(LastReplayCodingIndex()) == 1 ? ceH265 : ceH264;
}

ComPtr<IUnknown> CoDataStreamReplayVideo::StreamAt(long index)
{
    bool created = false;
    switch (index)
    {
    case 0: {
        ComPtr<IUnknown> video = Made(m_video, m_context, m_channel, &created);
        if (created)
            m_video->SetMetadataStream(m_metadata);
        return video;
    }
    case 1: return Made(m_vcd, m_context, m_channel);
    case 2: {
        ComPtr<IUnknown> metadata = Made(m_metadata, m_context, m_channel, &created);
        if (created && m_video)
            m_video->SetMetadataStream(m_metadata);
        return metadata;
    }
    default: return nullptr;
    }
}

ComPtr<IDataStream> CoDataStreamReplayAudio::Create(const SStreamContext& context, int channel)
{
    return MakeObject<CoDataStreamReplayAudio>(context, channel);
}

ComPtr<IUnknown> CoDataStreamReplayAudio::StreamAt(long index)
{
    return index == 0 ? Made(m_audio, m_context, m_channel) : nullptr;
}
