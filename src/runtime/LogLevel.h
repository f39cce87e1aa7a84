/// How much the plug-in logs, from the registry's `LogLevel`: a line is written when its level is at most that value.
#pragma once

enum LogLevel
{
    LOG_OPERATE = 1,
    LOG_ERROR = 2,
    LOG_WARNING = 3,
    LOG_DEBUG = 4
};
