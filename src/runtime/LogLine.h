/// The text of one log line.
#pragma once

#include "runtime/LogLevel.h"

#include <chrono>
#include <string>
#include <string_view>

struct SLogOrigin
{
    LogLevel level;
    std::chrono::system_clock::time_point time;
    std::string_view file;
    std::string_view function;
    int line;
};

/// Header, message and line feed, cut to fit a buffer of `bufferSize` bytes with its terminator.
std::string FormatLogLine(const SLogOrigin& origin, std::string message, size_t bufferSize);
