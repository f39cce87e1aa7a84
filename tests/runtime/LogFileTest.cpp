#include "runtime/LogFile.h"

#include "com/Registry.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;

namespace
{
class LogFile : public testing::Test
{
protected:
    void Put(const std::string& name, size_t size = 0)
    {
        fs::create_directories(m_log.Directory());
        std::ofstream(m_log.Directory() / name) << std::string(size, 'x');
    }

    bool Has(const std::string& name) const { return fs::exists(m_log.Directory() / name); }
    auto FileCount() const { return std::distance(fs::directory_iterator(m_log.Directory()), {}); }

    LogCapture m_log;
};

TEST_F(LogFile, KeepsTheRegistrysSettingsWithinTheirBounds)
{
    const LogSettings registry(std::wstring(300, L'd'), 3);
    const auto read = [](DWORD fileSize, DWORD lineSize, DWORD files) {
        WriteRegistryNumber(HKEY_LOCAL_MACHINE, kLogSettingsKey, L"FileMaxSize", fileSize);
        WriteRegistryNumber(HKEY_LOCAL_MACHINE, kLogSettingsKey, L"FileLogSize", lineSize);
        WriteRegistryNumber(HKEY_LOCAL_MACHINE, kLogSettingsKey, L"LogMaxNum", files);
        const SLogSettings settings = CLogFile::ReadRegistrySettings();
        return std::tuple(settings.maxFileSize, settings.lineBufferSize, settings.maxFiles);
    };
    EXPECT_EQ(read(1000, 100, 0), std::tuple(1'048'576u, 10'240u, 1));
    EXPECT_EQ(read(2'000'000, 20'000, 3), std::tuple(2'000'000u, 20'000u, 3));
    EXPECT_EQ(read(20'000'000, 20'000'000, -5), std::tuple(10'485'760u, 1'048'576u, 1));
    EXPECT_EQ(CLogFile::ReadRegistrySettings().directory.size(), 255u);
}

TEST_F(LogFile, DeletesOnlyItsOwnOldestFiles)
{
    for (const char* name : {"host.log", "Plugin_logfile_1.log", "Plugin_logfile_2.log", "Plugin_logfile_3.log"})
        Put(name);
    const CLogFile log({.directory = m_log.Directory().wstring() + L"\\\\", .maxFiles = 2});
    EXPECT_TRUE(Has("host.log"));
    EXPECT_TRUE(Has("Plugin_logfile_3.log"));
    EXPECT_EQ(FileCount(), 3);
}

TEST_F(LogFile, CreatesItsDirectoryAndMovesToANewFileWhenOneIsFull)
{
    const fs::path directory = m_log.Directory() / "a" / "b";
    CLogFile log({.directory = directory, .maxFileSize = 10, .maxFiles = 1});
    log.WriteLine("first\n");
    const fs::path first = fs::directory_iterator(directory)->path();

    // Files are named by the second.
    for (int i = 0; i < 300 && fs::exists(first); ++i, Sleep(50))
        log.WriteLine("later\n");
    EXPECT_FALSE(fs::exists(first));
    std::ifstream current(fs::directory_iterator(directory)->path(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator(current), {}), "later\r\n");
}

TEST_F(LogFile, WritesOnlyTheLevelsThatAreOnAndFormatsNothingForTheOthers)
{
    {
        const LogSettings registry(m_log.Directory(), LOG_ERROR);
        CreateLogFile();
    }
    int evaluated = 0;
    LOG(LOG_ERROR, "kept %d", ++evaluated);
    LOG(LOG_WARNING, "dropped %d", ++evaluated);
    DestroyLogFile();
    LOG(LOG_OPERATE, "dropped %d", ++evaluated);

    EXPECT_EQ(evaluated, 1);
    EXPECT_THAT(m_log.Text(),
                testing::AllOf(testing::StartsWith("[Error]  : ["), testing::HasSubstr("[.\\LogFileTest]"),
                               testing::EndsWith("\tkept 1\r\n")));
}
} // namespace
