/*
 * Seeds the substituted HKEY_LOCAL_MACHINE with log settings, and later reads back or deletes the
 * directory that they name.
 */
#include "tests/support/LogCapture.h"

#include "com/Registry.h"

#include <fstream>
#include <set>
#include <sstream>

LogSettings::LogSettings(const std::filesystem::path& directory, int level)
{
    // The substituted root starts out empty, so what else is read from it during its life must be
    // supplied too.
    WriteRegistryText(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                      L"PROCESSOR_ARCHITECTURE", L"AMD64");
    WriteRegistryText(HKEY_LOCAL_MACHINE, kLogSettingsKey, L"LogPath", directory.wstring());
    WriteRegistryNumber(HKEY_LOCAL_MACHINE, kLogSettingsKey, L"LogLevel", level);
}

LogCapture::~LogCapture()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
}

std::string LogCapture::Text() const
{
    std::error_code missing;
    // The set sorts the files by path. A missing directory gives an empty set and so an empty
    // text.
    const std::set<std::filesystem::path> files(std::filesystem::directory_iterator(m_directory, missing), {});
    std::string text;
    for (const std::filesystem::path& file : files)
        text += (std::ostringstream() << std::ifstream(file, std::ios::binary).rdbuf()).str();
    return text;
}
