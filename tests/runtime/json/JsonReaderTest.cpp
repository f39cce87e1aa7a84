#include "runtime/json/JsonReader.h"

#include "runtime/json/JsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using Json::JsonReader;
using Json::JsonValue;
using Json::JsonValueType;

namespace
{

JsonValue Parsed(std::string_view document)
{
    JsonValue root;
    EXPECT_TRUE(JsonReader::Parse(document, root)) << document;
    return root;
}

bool Accepts(std::string_view document)
{
    JsonValue root;
    return JsonReader::Parse(document, root);
}

} // namespace

TEST(JsonReader, SkipsCommentsAndIgnoresWhatFollowsTheRoot)
{
    EXPECT_EQ(ToText(Parsed("// first\r\n{ \"b\" /*/ * */ :[true,false,null,[],{}],\t\"a\":[1], \"a\":[]} } junk")),
              "{ \"a\" : [  ], \"b\" : [ true, false, null, [  ], {  } ] }\n");
}

TEST(JsonReader, ChoosesTheKindOfANumberByItsRange)
{
    const std::tuple<const char*, JsonValueType, double> cases[] = {{"12", JsonValueType::Int, 12},
                                                                    {"2147483647", JsonValueType::Int, 2147483647},
                                                                    {"-2147483639", JsonValueType::Int, -2147483639},
                                                                    {"2147483648", JsonValueType::UInt, 2147483648.0},
                                                                    {"4294967289", JsonValueType::UInt, 4294967289.0},
                                                                    {"4294967295", JsonValueType::Real, 4294967295.0},
                                                                    {"-2147483648", JsonValueType::Real, -2147483648.0},
                                                                    {"-1.5E+2", JsonValueType::Real, -150},
                                                                    {"1-2", JsonValueType::Real, 1},
                                                                    {"1e999", JsonValueType::Real, HUGE_VAL},
                                                                    {"1e-999", JsonValueType::Real, 0}};
    for (const auto& [text, type, number] : cases)
    {
        EXPECT_EQ(Parsed(text).GetType(), type) << text;
        EXPECT_EQ(Parsed(text).ToDouble(), number) << text;
    }
}

TEST(JsonReader, DecodesEscapesToUtf8)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e4\u20AC1")", "A\u00E4\u20AC1"},
        {R"("\u007f\u0080\u07ff\u0800\uffff")", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {R"("\uD83D\uDE00\udbff\udfff")", "\U0001F600\U0010FFFF"},
        {R"("\uD83Dx\uDE00\uD83D\u0041")", "\uFFFDx\uFFFD\uFFFDA"}};
    for (const auto& [document, text] : cases)
        EXPECT_EQ(Parsed(document).ToString(), text) << document;
}

TEST(JsonReader, RefusesSyntaxErrors)
{
    for (const char* document :
         {"", "/* open", "True", "+1", "-.", "[1,2,]", "[1 2]", "[1", R"({"a":1,})", R"({"a" 1})", "{a:1}", R"("open)",
          R"("\)", R"("\x")", R"("\u12")", R"("\u12G4")", R"("\u-123")"})
        EXPECT_FALSE(Accepts(document)) << document;
}

TEST(JsonReader, RefusesNestingDeeperThan128)
{
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); };
    EXPECT_TRUE(Accepts(nested(128)));
    EXPECT_FALSE(Accepts(nested(129)));

    std::string objects;
    for (int i = 0; i < 200000; ++i)
        objects += R"({"a":)";
    EXPECT_FALSE(Accepts(objects));
}
