#pragma once

#include "com/Com.h"

#include "HostKit.h"

#include <optional>
#include <string_view>

/// The host's type for the type name of an entry in a recorder's log. None for the few names whose entries the host is
/// not shown: the ends of a network's loss and of address conflicts, which have no type of their own. A name that the
/// table does not know is `LOG_UNDEFINED`, so that the host still learns that the recorder logged something.
std::optional<LogItemEnum> MapLogType(std::string_view name);
