#include "runtime/LoginPassword.h"

#include "runtime/json/JsonReader.h"

#include <gtest/gtest.h>

// The expected hashes were worked out with Python's hashlib.
TEST(LoginPassword, FollowsTheSchemeThatTheRecorderAsksFor)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"({"encryption":"Default","realm":"R","random":"42"})", "0F8BD243202740FAD452450077AFCC31"},
        {R"({"encryption":"Default","realm":"R","random":"42","User":7})", "1FCBFD1C34C671FD763A4C4FF7FDFCAA"},
        {R"({"encryption":"Default","realm":"R","random":"42","User":"other"})", "4ED64967A22A87120F16F940FA0FC928"},
        {R"({"encryption":"OldDigest"})", "awAU3E4X"},
        {R"({"encryption":"Default","realm":"R","random":42})", ""},
        {R"({"encryption":"Default","random":"42"})", ""},
        {R"({"encryption":"default","realm":"R","random":"42"})", ""},
        {"null", ""}};
    for (const auto& [text, expected] : cases)
    {
        Json::JsonValue params;
        ASSERT_TRUE(Json::JsonReader::Parse(text, params));
        EXPECT_EQ(PluginCalcLoginPassword("admin", "secret", params), expected) << text;
    }
}
