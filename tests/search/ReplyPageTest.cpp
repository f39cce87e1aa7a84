#include "search/ReplyPage.h"

#include <gtest/gtest.h>

TEST(ReplyPage, ReadsFilesAndSkipsIncompleteAndUncountedOnes)
{
    const auto page = ParseReplyPage("found=2\r\n"
                                     "items[0].startTime=2024-01-01 00:00:00\r\n"
                                     "items[1].startTime=2024-01-01 00:00:00\n"
                                     "items[1].endTime=2024-1-1 0:10:0\r\n"
                                     "items[1].events[0]=videomotion\r\n"
                                     "items[1].flags[0]=Event\r\n"
                                     "items[1].flags[3]=MARKED\r\n"
                                     "items[1].length=5000000000\r\n"
                                     "items[2].startTime=2024-01-01 00:00:00\r\n"
                                     "items[2].endTime=2024-01-01 00:10:00\r\n");
    ASSERT_TRUE(page);
    const auto files = ReadFoundFiles(*page, 3);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].channel, 3);
    EXPECT_EQ(files[0].start, 1'704'067'200U);
    EXPECT_EQ(files[0].end, 1'704'067'800U);
    EXPECT_EQ(files[0].length, 5'000'000'000);
    EXPECT_EQ(files[0].event, rkVideoMotion);
    EXPECT_EQ(files[0].flags, (std::array{rkNone, rkNone, rkNone, rkMarked}));
}

TEST(ReplyPage, NeitherCountNorIndexSizesAnything)
{
    EXPECT_FALSE(ParseReplyPage("Error\r\n"));
    EXPECT_TRUE(ParseReplyPage("found=2000000000\r\nitems[1999999999].channel=0\r\n")->items.empty());
    EXPECT_EQ(ParseReplyPage("found=-5\r\n")->found, 0);
}
