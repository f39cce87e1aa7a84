#include "streaming/live/LiveDataStreams.h"

#include "runtime/ProxyCore.h"

namespace
{
/// The host's live timing value for plug-in streams.
constexpr long kLiveTimingValue = 4000;
} // namespace

CodingEnum CoDataStreamLiveVideo::Coding()
{
    const CRefPtr<IiLiveStreamer> streamer = FindLiveStreamer(*m_proxyData);
    return streamer && streamer->CodingIndex(m_channel) == 1 ? ceH265 : ceH264;
}

void CoDataStreamLiveVideo::SetEncoder(long encoder)
{
    if (encoder < 0 || encoder > 2)
        Throw(E_INVALIDARG);
    m_encoder = encoder;
}

ComPtr<IUnknown> CoDataStreamLiveVideo::StreamAt(long index)
{
    if (index < 0 || index > 1)
        return nullptr;
    ComPtr<CoLiveStream>& stream = m_streams[index];
    if (!stream)
        stream = CoLiveStream::Create({static_cast<const SProxyContext&>(m_context), m_channel,
                                       index == 0 ? skVideo : skMetadata, int(m_encoder)});
    stream->SetEncoder(int(m_encoder));
    LOG(LOG_OPERATE, "_Mytest_:GetStream - %d(0 means Video, 2 means Metadata).", index == 0 ? skVideo : skMetadata);
    return Query<IUnknown>(static_cast<IOpenLiveStream2*>(stream.Get()));
}

ComPtr<IUnknown> CoDataStreamLiveAudio::StreamAt(long index)
{
    LOG(LOG_OPERATE, "_Mytest_:Start GetStream - Audio.");
    if (index != 0)
        return nullptr;
    if (!m_stream)
        m_stream = CoLiveStream::Create({static_cast<const SProxyContext&>(m_context), m_channel, skAudio, 0});
    return Query<IUnknown>(static_cast<IOpenLiveStream2*>(m_stream.Get()));
}

ComPtr<IDataStream> WrapForHost(IDataStream* stream)
{
    const ComPtr<ILiveDataStream> host = GetProxyCore()->CreateLiveDataStream(stream);
    ComPtr<IUnknown> receiver;
    Check(host->get_TimingReceiver(receiver.GetAddressOf()));
    ComPtr<IUnknown> parameter;
    Check(Query<ILiveTimingExtension>(receiver.Get())->GetParameter(parameter.GetAddressOf()));
    ComPtr<ILiveTimingValue> value;
    Check(Query<ILiveTimingParameter>(parameter.Get())->GetValue(value.GetAddressOf()));
    if (!value)
        Throw(E_POINTER);
    Check(value->SetValue(kLiveTimingValue));
    return Query<IDataStream>(host.Get());
}
