#include "proxy/AudioInput.h"

#include "runtime/Log.h"
#include "streaming/live/LiveDataStreams.h"

STDMETHODIMP CoAudioInput::get_Stream(IDataStream** stream) noexcept
{
    LOG_CALL();
    return LockedGet(stream, [&] {
        if (!m_hostStream)
            m_hostStream = CreateStreamChain();
        return m_hostStream;
    });
}

STDMETHODIMP CoAudioInput::get_Name(BSTR* name) noexcept
{
    LOG_CALL();
    return LockedGet(name, [&] { return m_init.name; });
}

ComPtr<IDataStream> CoAudioInput::CreateStreamChain()
{
    const auto stream = CoDataStreamLiveAudio::Create(m_init.context, m_init.index);
    return WrapForHost(stream.Get());
}
