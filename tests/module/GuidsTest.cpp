// Every GUID of the sources is written as the text that the host's kit prints for it, and each text is checked here
// against the system's own reading of it, so that a digit copied wrong cannot hide in a test that shares the constant.

#include "com/Guid.h"
#include "streaming/LogicalTypes.h"
#include "streaming/StreamItem.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace
{
struct SPrinted
{
    const GUID* constant; ///< null for one that the sources keep only as text
    const char* text;
};

/// As the host's kit prints them, in the order of its tables.
const SPrinted kPrinted[] = {
    {&coding::kH264, "{044E7F4A-07DF-42CE-8DBE-DAEC2531140E}"},
    {&coding::kH265, "{5A0FB2A1-1143-422E-9CDA-E98E6F185C61}"},
    {&coding::kMuLaw, "{BE7A52F3-C9AD-4F05-BA5F-AF33A568945C}"},
    {&coding::kALaw, "{50A2E4B2-286B-43C4-BBE7-BA33FBCAE504}"},
    {&coding::kMetadata, "{24A40526-5830-42D3-AFAA-0CC404CABB0F}"},
    {&coding::kSegmentBegin, "{22791E86-0936-4545-B8EC-04C0D523E8D6}"},
    {&coding::kSegmentEnd, "{703E40DD-AA82-4B1D-B152-58A86D7856E7}"},
    {&logical::kVideo, "{C22856B1-AF2D-456F-87D4-1D29AA00B5E9}"},
    {&logical::kAudio, "{7DA4C433-20F0-4760-9AB0-11650FC70B9D}"},
    {&logical::kMetadata, "{CD8DAD3D-C921-46C4-8CB3-D8D6DD9F9659}"},
    {&logical::kVCD, "{2EE646E2-9BEB-4CEC-B681-F64B1CF2541D}"},
    // The module's AppID and type library, which registration writes as text.
    {nullptr, "{59634DBF-779D-4490-90D6-E02DA55EE718}"},
};

GUID SystemReading(const std::string& text)
{
    GUID guid{};
    const std::wstring wide(text.begin(), text.end());
    EXPECT_EQ(IIDFromString(wide.c_str(), &guid), S_OK) << text;
    return guid;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Read(const std::filesystem::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}
} // namespace

TEST(Guids, AreReadFromTheirTextAsTheSystemReadsIt)
{
    // A different digit in every place shows a field read from the wrong place or in the wrong order.
    constexpr GUID distinct = MakeGuid("{01234567-89AB-CDEF-FEDC-BA9876543210}");
    static_assert(distinct.Data1 == 0x01234567 && distinct.Data2 == 0x89AB && distinct.Data3 == 0xCDEF &&
                  distinct.Data4[0] == 0xFE && distinct.Data4[7] == 0x10);
    EXPECT_EQ(distinct, SystemReading("{01234567-89AB-CDEF-FEDC-BA9876543210}"));
    EXPECT_EQ(MakeGuid("{50a2e4b2-286b-43c4-bbe7-ba33fbcae504}"),
              SystemReading("{50A2E4B2-286B-43C4-BBE7-BA33FBCAE504}"));
}

TEST(Guids, EachIsTheOneThatItsTextNames)
{
    for (const auto& [constant, text] : kPrinted)
    {
        const GUID read = SystemReading(text);
        if (constant)
        {
            EXPECT_EQ(*constant, read) << text;
        }
    }
}

TEST(Guids, EveryOneOfTheSourcesIsWrittenAsTextAndCheckedAbove)
{
    const std::regex written(R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})");
    // A GUID as a structure of numbers, or by the system's macro, cannot be searched for as text.
    const std::regex numbers(R"(\{\s*0x[0-9A-Fa-f]+L?\s*,\s*0x[0-9A-Fa-f]+\s*,\s*0x[0-9A-Fa-f]+\s*,\s*\{)");
    const std::regex macro(R"(DEFINE_GUID|DEFINE_OLEGUID)");

    std::set<std::string> printed;
    for (const auto& entry : kPrinted)
        printed.insert(Upper(std::string(entry.text).substr(1, 36)));

    std::set<std::string> found;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(PROJECT_DIR) + "/src"))
    {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = Read(entry.path());
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(std::regex_search(text, numbers)) << name << " writes a GUID as numbers";
        EXPECT_FALSE(std::regex_search(text, macro)) << name << " defines a GUID by macro";
        for (auto match = std::sregex_iterator(text.begin(), text.end(), written); match != std::sregex_iterator();
             ++match)
        {
            const std::string guid = Upper(match->str());
            found.insert(guid);
            EXPECT_TRUE(printed.contains(guid)) << name << " has " << guid << ", which no test checks";
        }
    }
    ASSERT_GT(files, 100) << "the sources were not found";
    EXPECT_EQ(found, printed) << "a GUID that is checked here is gone from the sources";
}
