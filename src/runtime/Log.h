/// Writing to the plug-in's log. Any thread may log at any time; outside `Startup` and `Shutdown` lines are dropped.
/// The value of every "session=" in a message is masked; no other secret may be passed in.
#pragma once

#include "runtime/LogLevel.h"
#include "runtime/Text.h"

bool IsLogged(LogLevel level) noexcept;

/// `file` and `function` may be the compiler's full forms; the line holds ".\Relay" and "CoRelay::SetState".
PRINTF_LIKE(5, 6)
void WriteLog(LogLevel level, const char* file, const char* function, int line, const char* format, ...) noexcept;

/// For code that logs in another's name, such as a base that several classes share.
#define LOG_FROM(file, function, level, ...)                                                                           \
    (IsLogged(level) ? WriteLog(level, file, function, __LINE__, __VA_ARGS__) : void())

/// The arguments are not evaluated while the level is off.
#define LOG(level, ...) LOG_FROM(__FILE__, __PRETTY_FUNCTION__, level, __VA_ARGS__)

/// A line with no message, which only shows that the method was called.
#define LOG_CALL() LOG(LOG_OPERATE, "%s", "")
