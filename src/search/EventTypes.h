/// The event types by which the host filters a search.
#pragma once

#include "com/Com.h"

#include "HostKit.h"

#include <cstdint>

/// A set of event types, one bit each.
constexpr uint32_t EventTypeBit(EventTypeEnum type)
{
    return 1U << (static_cast<uint32_t>(type) % 32);
}

/// The types that can be searched for, in the order of a timeline's rows.
inline constexpr EventTypeEnum kSearchableEventTypes[] = {eteContact,   eteMotion,    eteVideoRecorded,
                                                          eteVideoLoss, eteProtected, eteRestricted};
inline constexpr uint32_t kAllEventTypes = 0x1000352;
