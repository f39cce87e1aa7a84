#include "runtime/Text.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Text, FormatsTextsOfAnyLength)
{
    EXPECT_EQ(Format("%zu %lld %.1f", std::size_t{7}, -5000000000LL, 0.25 * 2), "7 -5000000000 0.5");
    for (const std::size_t length : {0, 255, 256, 257, 100000})
    {
        const std::string text(length, 'x');
        EXPECT_EQ(Format("%s", text.c_str()), text);
    }
}

TEST(Text, ReadsALeadingNumberAndSaturates)
{
    const std::pair<const char*, int> cases[] = {{"", 0},
                                                 {"x1", 0},
                                                 {"-", 0},
                                                 {"+-1", 0},
                                                 {" \t+12ab", 12},
                                                 {"-007.9", -7},
                                                 {"2147483648", INT_MAX},
                                                 {"-99999999999999999999999", INT_MIN}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ToInt(text), value) << text;

    EXPECT_EQ(ToInt64("9223372036854775806"), LLONG_MAX - 1);
    EXPECT_EQ(ToInt64("92233720368547758080"), LLONG_MAX);
    EXPECT_EQ(ToInt64("-9223372036854775808"), LLONG_MIN);
}

TEST(Text, IgnoresTheCaseOfAsciiLettersOnly)
{
    EXPECT_TRUE(EqualsNoCase("QnD50-az", "qNd50-AZ"));
    EXPECT_FALSE(EqualsNoCase("QND50", "QND50-16"));
    EXPECT_FALSE(EqualsNoCase("[", "{"));
}

TEST(Text, FindsControlCharactersButNotInUtf8)
{
    EXPECT_FALSE(HasControlCharacter("J\xC3\xBCrgen ~"));
    EXPECT_TRUE(HasControlCharacter("a\r\nHost: b"));
    EXPECT_TRUE(HasControlCharacter(std::string_view("a\0b", 3)));
    EXPECT_TRUE(HasControlCharacter("\x7F"));
}
