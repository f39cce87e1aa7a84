#include "device/DeviceInfo.h"

ComPtr<IDeviceInfo> CoDeviceInfo::Create(DeviceInfoData data)
{
    return MakeObject<CoDeviceInfo>(std::move(data));
}
