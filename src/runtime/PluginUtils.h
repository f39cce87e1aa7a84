/// Between the recorder's words and the host's enumerations.
#pragma once

#include "com/Com.h"

#include "HostKit.h"

#include <cstdint>
#include <string>
#include <string_view>

/// `dteUnknown` for a text that is not, as a whole, the name of a supported model.
DeviceTypeEnum PluginGetModelCode(std::string_view deviceClass);

/// The recorder's search bit; 0 for a type that cannot be searched for.
uint32_t PluginEventTypeToMask(EventTypeEnum type);
bool PluginIsSupportedEventType(EventTypeEnum type);

/// The type itself if it can be searched for, else `eteUndefined`.
EventTypeEnum PluginValidateEventType(EventTypeEnum type);

/// Whether a recorded file with these flags is of the type.
bool PluginEventTypeMatchesFlags(EventTypeEnum type, uint32_t flags);

/// The host writes MAC addresses with hyphens.
std::string PluginFormatMacAddress(std::string_view address);
