/// Makes one connection's resources for its connector. The connection thread calls while the device proxy waits
/// under the main lock, which is also what guards the factory afterwards.
#pragma once

#include "device/connection/ResourceFactory.h"
#include "proxy/VideoInput.h"

#include <vector>

class CResourceFactory final : public IResourceFactory
{
public:
    ComPtr<IUnknown> CreateVideoInput(const VideoInputInitData& init) override;
    ComPtr<IUnknown> CreateAudioInput(const AudioInputInitData& init) override;
    ComPtr<IUnknown> CreateAlarmInput(const AlarmInputInitData& init) override;
    ComPtr<IUnknown> CreateRelay(const RelayInitData& init) override;

    /// The input as our own class, which the host's collection cannot give back; null when there is none.
    CoVideoInput* FindVideoInput(int channel) const;

private:
    std::vector<ComPtr<CoVideoInput>> m_videoInputs; // by channel
};
