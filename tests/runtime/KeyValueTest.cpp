#include "runtime/KeyValue.h"

#include <gtest/gtest.h>

TEST(KeyValue, AValueNeedsItsKeyItsTerminatorAndRoom)
{
    const std::string_view challenge = R"(Digest realm="Login", nonce="", opaque="12)";
    EXPECT_EQ(ParseValue(challenge, "realm=\"", "\",", 6), "Login");
    EXPECT_EQ(ParseValue(challenge, "realm=\"", "\",", 5), std::nullopt);
    EXPECT_EQ(ParseValue(challenge, "nonce=\"", "\","), "");
    EXPECT_EQ(ParseValue(challenge, "opaque=\"", "\""), std::nullopt);
    EXPECT_EQ(ParseValue(challenge, "qop=\"", "\""), std::nullopt);
}

TEST(KeyValue, ALineValueEndsAtTheNearerLineEnd)
{
    const std::string_view reply = "a=1\nb=22\r\nc=3";
    EXPECT_EQ(ParseLineValue(reply, "a="), "1");
    EXPECT_EQ(ParseLineValue(reply, "b=", 3), "22");
    EXPECT_EQ(ParseLineValue(reply, "b=", 2), std::nullopt);
    EXPECT_EQ(ParseLineValue(reply, "c="), std::nullopt);
}

TEST(KeyValue, CountsEntriesByTheLastIndexWithinBounds)
{
    const std::pair<const char*, int> cases[] = {{"OK", 0},
                                                 {"t[0].a=1\r\nt[15].a=1\r\n", 16},
                                                 {"t[-9].a=1\r\n", 0},
                                                 {"t[99999999999].a=1\r\n", kMaxTableEntries}};
    for (const auto& [reply, count] : cases)
        EXPECT_EQ(PluginCountIndexedEntries(reply, "t["), count) << reply;
}

TEST(KeyValueReply, FindsTheFirstWholeLineWithExactlyTheKey)
{
    const CKeyValueReply reply("title=found=9\r\nError\r\nnotfound=8\nfound=12\r\nfound=7\r\nempty=\r\ncut=1");
    EXPECT_EQ(reply.FindInt("found"), 12);
    EXPECT_EQ(reply.FindInt("found", 2), std::nullopt);
    EXPECT_EQ(reply.Find("title"), "found=9");
    EXPECT_EQ(reply.Find("empty"), "");
    EXPECT_EQ(reply.Find("cut"), std::nullopt);
}

TEST(KeyValueReply, GroupsATableByIndexInAnyOrder)
{
    const CKeyValueReply reply("items[2].flags[1]=Marked\r\nitems[0]=bare\r\nitems[2][1].Contrast=50\r\n"
                               "items[4].a=beyond\r\nitems[-1].a=1\r\nitems[].a=1\r\nitems[3=1\r\nother[3].a=1\r\n");
    const auto items = reply.Table("items[", 4);
    ASSERT_EQ(items.size(), 3U);
    EXPECT_EQ(items[0].Find(""), "bare");
    EXPECT_TRUE(items[1].Lines().empty());
    EXPECT_EQ(items[2].Find("flags[1]"), "Marked");
    EXPECT_EQ(items[2].Table("[").at(1).FindInt("Contrast"), 50);
}
