#include "proxy/ResourceFactory.h"

#include "proxy/AlarmInput.h"
#include "proxy/AudioInput.h"
#include "proxy/Relay.h"

ComPtr<IUnknown> CResourceFactory::CreateVideoInput(const VideoInputInitData& init)
{
    return m_videoInputs.emplace_back(CoVideoInput::Create(init))->Identity();
}

ComPtr<IUnknown> CResourceFactory::CreateAudioInput(const AudioInputInitData& init)
{
    return CoAudioInput::Create(init)->Identity();
}

ComPtr<IUnknown> CResourceFactory::CreateAlarmInput(const AlarmInputInitData& init)
{
    return CoAlarmInput::Create(init)->Identity();
}

ComPtr<IUnknown> CResourceFactory::CreateRelay(const RelayInitData& init)
{
    return CoRelay::Create(init)->Identity();
}

CoVideoInput* CResourceFactory::FindVideoInput(int channel) const
{
    return channel >= 0 && channel < std::ssize(m_videoInputs) ? m_videoInputs[channel].Get() : nullptr;
}
