/// The rotating log file and its settings. Any thread may write a line.
#pragma once

#include "runtime/Sync.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct SLogSettings
{
    std::wstring directory = L"C:\\\\Kelvo\\\\PluginLog\\\\";
    DWORD maxFileSize = 1024 * 1024;
    DWORD lineBufferSize = 10240;
    int level = 0;
    int maxFiles = 10;
};

class CLogFile
{
public:
    static SLogSettings ReadRegistrySettings();

    /// Creates the directory and the first file. If that fails, every line is dropped.
    explicit CLogFile(SLogSettings settings);

    const SLogSettings& Settings() const { return m_settings; }
    void WriteLine(const std::string& line);

private:
    void CreateLogDirectory();
    void OpenNewLogFile();

    /// The plug-in's own files in the directory, oldest first.
    std::vector<std::wstring> ListLogFiles() const;

    SLogSettings m_settings;
    CCriticalSection m_lock;
    CUnique<SClosedBy<FILE*, &fclose>> m_file; // under m_lock
};

/// Opens the process-wide log with the registry's settings, in place of one that is open.
void CreateLogFile();
void DestroyLogFile() noexcept;

/// Null outside `CreateLogFile` and `DestroyLogFile`. A caller's copy keeps the file until its line is written.
std::shared_ptr<CLogFile> GetLogFile() noexcept;
