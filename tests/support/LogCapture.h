/// A log directory of one test's own, deleted with this object.
#pragma once

#include "runtime/Log.h"
#include "tests/support/PrivateRegistry.h"

#include <filesystem>

/// Where the plug-in reads its log settings, below HKEY_LOCAL_MACHINE.
inline const std::wstring kLogSettingsKey = L"SOFTWARE\\Wow6432Node\\Kelvo\\Tamri";

/// While it lives, the process sees a machine whose log settings are these two and what the test adds. Winsock reads
/// the same root, so keep it only around the call that opens the log.
class LogSettings
{
public:
    LogSettings(const std::filesystem::path& directory, int level);

private:
    PrivateRegistry m_registry{HKEY_LOCAL_MACHINE};
};

class LogCapture
{
public:
    LogCapture() = default;
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The plug-in creates it.
    const std::filesystem::path& Directory() const { return m_directory; }

    /// All its files, oldest first, byte for byte.
    std::string Text() const;

private:
    const std::filesystem::path m_directory = std::filesystem::temp_directory_path() / UniqueName();
};
