#include "proxy/AudioInput.h"

#include "runtime/Log.h"

STDMETHODIMP CoAudioInput::get_Stream(IDataStream** stream)
{
    LOG_CALL();
    return Get(stream, [&] {
        if (!m_hostStream)
            m_hostStream = CreateStreamChain();
        return m_hostStream;
    });
}

STDMETHODIMP CoAudioInput::get_Name(BSTR* name)
{
    LOG_CALL();
    return Get(name, [&] { return m_init.name; });
}

ComPtr<IDataStream> CoAudioInput::CreateStreamChain()
{
    Throw(E_NOTIMPL);
}
