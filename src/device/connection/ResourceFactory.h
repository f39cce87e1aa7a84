/// How the connector has a recorder's resources made, whose classes live in a layer above it. It is called on the
/// connection thread during `Connect`, while the host's thread holds the main lock. A failure is thrown.
#pragma once

#include "device/connection/Interfaces.h"

struct SResourceInitData
{
    SProxyContext context;
    CRefPtr<IiStatus> status;
    CRefPtr<IiAsyncCommand> mailbox;
    int index = 0; ///< From 0.
    _bstr_t name;
};

struct VideoInputInitData : SResourceInitData
{
    int brightness = 0;
    int contrast = 0;
    bool ptzEnabled = false;
};

struct AlarmInputInitData : SResourceInitData
{
    bool controllable = false;
};

using AudioInputInitData = SResourceInitData;
using RelayInitData = SResourceInitData;

class IResourceFactory
{
public:
    virtual ComPtr<IUnknown> CreateVideoInput(const VideoInputInitData& init) = 0;
    virtual ComPtr<IUnknown> CreateAudioInput(const AudioInputInitData& init) = 0;
    virtual ComPtr<IUnknown> CreateAlarmInput(const AlarmInputInitData& init) = 0;
    virtual ComPtr<IUnknown> CreateRelay(const RelayInitData& init) = 0;

protected:
    ~IResourceFactory() = default;
};
