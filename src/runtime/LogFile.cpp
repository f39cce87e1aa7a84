#include "runtime/LogFile.h"

#include "com/Registry.h"
#include "com/Strings.h"
#include "runtime/Text.h"

#include <algorithm>
#include <map>

namespace
{
constexpr DWORD kLargestFileSize = 10 * 1024 * 1024;
constexpr DWORD kLargestLineBuffer = 1024 * 1024;
constexpr size_t kLongestDirectory = 255;

std::optional<std::wstring> SettingsKey()
{
    std::wstring digits =
        ReadRegistryText(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                         L"PROCESSOR_ARCHITECTURE")
            .value_or(L"");
    std::erase_if(digits, [](wchar_t c) { return c < L'0' || c > L'9'; });
    if (digits == L"86")
        return L"SOFTWARE\\Kelvo\\Tamri";
    if (digits == L"64")
        return L"SOFTWARE\\Wow6432Node\\Kelvo\\Tamri";
    return std::nullopt;
}

std::wstring FileNameForNow()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return ToWide(Format("\\Plugin_logfile_%04d-%02d-%02d_%02d-%02d-%02d.log", now.wYear, now.wMonth, now.wDay,
                         now.wHour, now.wMinute, now.wSecond));
}

std::optional<ULONGLONG> FreeBytesOnDriveOf(const std::wstring& directory)
{
    const size_t separator = directory.find(L'\\');
    ULARGE_INTEGER bytes;
    if (separator == std::wstring::npos ||
        !GetDiskFreeSpaceExW(directory.substr(0, separator + 1).c_str(), nullptr, nullptr, &bytes))
        return std::nullopt;
    return bytes.QuadPart;
}
} // namespace

SLogSettings CLogFile::ReadRegistrySettings()
{
    SLogSettings settings;
    const auto key = SettingsKey();
    if (!key)
        return settings;
    const auto number = [&](const wchar_t* name, DWORD otherwise) {
        return ReadRegistryNumber(HKEY_LOCAL_MACHINE, *key, name).value_or(otherwise);
    };

    if (const auto path = ReadRegistryText(HKEY_LOCAL_MACHINE, *key, L"LogPath"))
        settings.directory = path->substr(0, kLongestDirectory);
    settings.maxFileSize = std::clamp(number(L"FileMaxSize", 0), settings.maxFileSize, kLargestFileSize);
    settings.lineBufferSize = std::clamp(number(L"FileLogSize", 0), settings.lineBufferSize, kLargestLineBuffer);
    settings.level = static_cast<int>(number(L"LogLevel", settings.level));
    settings.maxFiles = std::max(static_cast<int>(number(L"LogMaxNum", settings.maxFiles)), 1);
    return settings;
}

CLogFile::CLogFile(SLogSettings settings) : m_settings(std::move(settings))
{
    CreateLogDirectory();
    OpenNewLogFile();
}

void CLogFile::WriteLine(const std::string& line)
{
    const CScopedLock lock(m_lock);
    if (m_file && _fseeki64(m_file.get(), 0, SEEK_END) == 0 &&
        _ftelli64(m_file.get()) + std::ssize(line) > m_settings.maxFileSize)
        OpenNewLogFile();
    if (!m_file)
        return;
    fwrite(line.data(), 1, line.size(), m_file.get());
    fflush(m_file.get());
}

void CLogFile::CreateLogDirectory()
{
    std::wstring& directory = m_settings.directory;
    directory.erase(directory.find_last_not_of(L"\\/") + 1);
    // A step that fails shows when the file cannot be opened.
    for (size_t end = 0; end != std::wstring::npos;)
    {
        end = directory.find(L'\\', end + 1);
        CreateDirectoryW(directory.substr(0, end).c_str(), nullptr);
    }
}

void CLogFile::OpenNewLogFile()
{
    const auto freeBytes = FreeBytesOnDriveOf(m_settings.directory);
    if (!freeBytes)
        return;

    std::vector<std::wstring> files = ListLogFiles();
    if (*freeBytes < m_settings.maxFileSize)
    {
        if (!files.empty())
            DeleteFileW(files.front().c_str());
        return;
    }

    // Closed first, because an open file cannot be deleted. A rotation within one second appends to the same file.
    m_file.reset();
    const std::wstring path = m_settings.directory + FileNameForNow();
    std::erase(files, path);
    for (ptrdiff_t oldest = 0; std::ssize(files) - oldest >= m_settings.maxFiles; ++oldest)
        DeleteFileW(files[oldest].c_str());
    m_file.reset(_wfopen(path.c_str(), L"a+N"));
}

std::vector<std::wstring> CLogFile::ListLogFiles() const
{
    WIN32_FIND_DATAW found;
    const UniqueFind find(FindFirstFileW((m_settings.directory + L"\\Plugin_logfile_*.log").c_str(), &found));
    if (!find)
        return {};

    std::multimap<std::pair<DWORD, DWORD>, std::wstring> byCreation;
    do
    {
        // The pattern also matches short names, and so longer extensions.
        if (std::wstring_view(found.cFileName).ends_with(L".log"))
            byCreation.emplace(std::pair(found.ftCreationTime.dwHighDateTime, found.ftCreationTime.dwLowDateTime),
                               m_settings.directory + L'\\' + found.cFileName);
    } while (FindNextFileW(find.get(), &found));

    std::vector<std::wstring> files;
    for (auto& [creation, path] : byCreation)
        files.push_back(std::move(path));
    return files;
}
