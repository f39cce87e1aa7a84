/// A host's first steps with the plug-in, which the README shows as they stand in HostExample.cpp. It runs on a
/// thread that has entered COM, once the DLL is registered.
#pragma once

#include "TamriNetwork_QRN.h"

#include <string>
#include <vector>

/// Starts the plug-in's core with the host's own, connects to the recorder at `url`, gives the names of its cameras
/// and ends again. A failure throws `_com_error` or `std::runtime_error`.
std::vector<std::wstring> CameraNames(IOpenCore* hostCore, const wchar_t* url);
