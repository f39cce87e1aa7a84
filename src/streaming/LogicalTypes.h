/// The logical types by which the host tells the kinds of media stream apart, the same for live and replay.
#pragma once

#include "com/Guid.h"

namespace logical
{
inline constexpr GUID kVideo = MakeGuid("{C22856B1-AF2D-456F-87D4-1D29AA00B5E9}");
inline constexpr GUID kAudio = MakeGuid("{7DA4C433-20F0-4760-9AB0-11650FC70B9D}");
inline constexpr GUID kMetadata = MakeGuid("{CD8DAD3D-C921-46C4-8CB3-D8D6DD9F9659}");
inline constexpr GUID kVCD = MakeGuid("{2EE646E2-9BEB-4CEC-B681-F64B1CF2541D}");
} // namespace logical
