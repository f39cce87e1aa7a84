#include "runtime/PluginUtils.h"

#include "runtime/Text.h"

#include <algorithm>

namespace
{
struct SModel
{
    std::string_view name;
    DeviceTypeEnum code;
};

constexpr SModel kModels[] = {
    {"QHD50", dteQHD50}, {"QHR70", dteQHR70}, {"QND40", dteQND40}, {"QND50", dteQND50}, {"QNR70", dteQNR70},
};

constexpr uint32_t kAllRecordFlags = 0xFFFF;

struct SEventType
{
    EventTypeEnum type;
    uint32_t searchBit;
    uint32_t recordFlags;
};

constexpr SEventType kEventTypes[] = {
    {eteContact, 1, 0x04},    {eteMotion, 4, 0x02},     {eteVideoRecorded, 8, kAllRecordFlags},
    {eteVideoLoss, 16, 0x08}, {eteProtected, 32, 0x20}, {eteRestricted, 64, 0x40},
};

SEventType Describe(EventTypeEnum type)
{
    const auto* entry = std::ranges::find(kEventTypes, type, &SEventType::type);
    return entry == std::end(kEventTypes) ? SEventType{eteUndefined, 0, 0} : *entry;
}
} // namespace

DeviceTypeEnum PluginGetModelCode(std::string_view deviceClass)
{
    for (const SModel& model : kModels)
        if (EqualsNoCase(model.name, deviceClass))
            return model.code;
    return dteUnknown;
}

uint32_t PluginEventTypeToMask(EventTypeEnum type)
{
    return Describe(type).searchBit;
}

bool PluginIsSupportedEventType(EventTypeEnum type)
{
    return PluginEventTypeToMask(type) != 0;
}

EventTypeEnum PluginValidateEventType(EventTypeEnum type)
{
    return Describe(type).type;
}

bool PluginEventTypeMatchesFlags(EventTypeEnum type, uint32_t flags)
{
    return flags <= kAllRecordFlags && (flags & Describe(type).recordFlags) != 0;
}

std::string PluginFormatMacAddress(std::string_view address)
{
    std::string formatted(address);
    std::ranges::replace(formatted, ':', '-');
    return formatted;
}
