// The recorder's clock and time zone. Searches and playback speak standard time all the year round; only
// the clock itself shows daylight-saving time.
#pragma once

#include "rig/recorder/RecorderOptions.h"

namespace rig::sim
{

FrameTime ClockNow(const RecorderOptions& options);
bool IsDaylightTime(const RecorderOptions& options, FrameTime time);

/// The number of the zone in the recorder's settings. Throws for an offset that has none.
int TimeZoneIndex(std::chrono::minutes utcOffset);

/// "2024-01-15 13:00:00", as a clock that is `utcOffset` ahead of UTC shows the time.
std::string FormatTime(FrameTime time, std::chrono::minutes utcOffset);
/// The reverse, with or without ".mmm". Refuses the request for any other text.
FrameTime ParseTime(std::string_view text, std::chrono::minutes utcOffset);

} // namespace rig::sim
