#include "runtime/Log.h"

#include "com/Boundary.h"
#include "com/SlimLock.h"
#include "runtime/LogFile.h"
#include "runtime/LogLine.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace
{
CSlimLock g_logFileLock;
std::shared_ptr<CLogFile> g_logFile; // under g_logFileLock
std::atomic<int> g_level;            // the file's level, so that a line that is off costs one load

void SetLogFile(std::shared_ptr<CLogFile> file) noexcept
{
    const std::lock_guard lock(g_logFileLock);
    g_level = file ? file->Settings().level : 0;
    g_logFile.swap(file);
}

/// Says where a failure that reached the boundary was raised. While errors are not logged it costs one load.
void LogFailure(const SFailureInfo& failure) noexcept
{
    if (IsLogged(LOG_ERROR))
        WriteLog(LOG_ERROR, failure.where.file_name(), failure.where.function_name(),
                 static_cast<int>(failure.where.line()), "Failed with 0x%08lX.",
                 static_cast<unsigned long>(failure.result));
}
} // namespace

void CreateLogFile()
{
    DestroyLogFile();
    SetLogFile(std::make_shared<CLogFile>(CLogFile::ReadRegistrySettings()));
    SetFailureLogger(&LogFailure);
}

void DestroyLogFile() noexcept
{
    SetLogFile(nullptr);
}

std::shared_ptr<CLogFile> GetLogFile() noexcept
{
    const std::lock_guard lock(g_logFileLock);
    return g_logFile;
}

bool IsLogged(LogLevel level) noexcept
{
    return level >= LOG_OPERATE && level <= LOG_DEBUG && level <= g_level.load(std::memory_order_relaxed);
}

void WriteLog(LogLevel level, const char* file, const char* function, int line, const char* format, ...) noexcept
{
    const auto logFile = GetLogFile();
    if (!logFile || !IsLogged(level))
        return;

    // Callers often log an error and then go on to use its code.
    const DWORD lastError = GetLastError();
    va_list arguments{};
    va_start(arguments, format);
    // Not `Call`, which would log its own failure here again.
    try
    {
        const size_t bufferSize = logFile->Settings().lineBufferSize;
        std::string message(bufferSize, '\0');
        vsnprintf(message.data(), message.size(), format, arguments);
        message.resize(strlen(message.c_str()));
        const SLogOrigin origin{level, std::chrono::system_clock::now(), file, function, line};
        logFile->WriteLine(FormatLogLine(origin, std::move(message), bufferSize));
    }
    catch (...)
    {
        // A line that cannot be written is lost, as when there is no room for it.
    }
    va_end(arguments);
    SetLastError(lastError);
}
