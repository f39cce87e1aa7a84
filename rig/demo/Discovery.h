/// Looking for the simulated recorder while the tour goes on. The first probe leaves ten seconds after `Detect`, so
/// the detectors start with the tour and the connection takes their result when it needs it.
#pragma once

#include "rig/demo/Tour.h"

namespace rig::demo
{
/// The URL to connect to: that of the recorder that discovery found, with the user and password of the URL given,
/// waiting for it when it has not come yet; or the URL given when nothing was looked for. Ends the discovery.
std::string ConnectUrl(Tour& tour);
} // namespace rig::demo
