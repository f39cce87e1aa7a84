/// The host's wrapper around one of the plug-in's live data streams. Any thread may call it.
#pragma once

#include "rig/host/RigInterfaces.h"

namespace rig
{
/// The wrapper passes on `IDataStream`, `IDataStream2`, `IOpenDataStream3` and the connection points.
ComPtr<ILiveDataStream> WrapLiveDataStream(IDataStream* stream);
} // namespace rig
