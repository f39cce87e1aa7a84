#pragma once

#include "com/Com.h"

#include "HostKit.h"

#include <string_view>

/// The host's type for the name of an entry in a recorder's log; `LOG_UNDEFINED` when it has none.
LogItemEnum MapLogType(std::string_view name);
