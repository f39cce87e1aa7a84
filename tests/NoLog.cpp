// The native build has no log file. Every level counts as on, so that the sanitizers see the lines' arguments.

#include "runtime/Log.h"

bool IsLogged(LogLevel) noexcept
{
    return true;
}

void WriteLog(LogLevel, const char*, const char*, int, const char*, ...) noexcept {}
