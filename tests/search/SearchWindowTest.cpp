#include "search/SearchWindow.h"

#include <gtest/gtest.h>

TEST(SearchWindow, LaysOutAtMostTenThousandColumns)
{
    const struct
    {
        int seconds;
        int granularity;
        STimelineColumns expected;
    } cases[] = {{3600, 60, {60, 60}},   {3600, 7, {515, 7}}, {86400, 1, {9600, 9}},
                 {10000, 1, {10000, 1}}, {3600, 0, {0, 0}},   {-1, 60, {0, 60}}};
    constexpr int64_t kStart = 1'704'067'201;
    for (const auto& c : cases)
        EXPECT_EQ(LayOutColumns(UnixTimeToDate(kStart), UnixTimeToDate(kStart + c.seconds), c.granularity), c.expected)
            << c.seconds << '/' << c.granularity;
}

TEST(SearchWindow, MarksTheColumnsThatAFileOverlaps)
{
    const struct
    {
        uint32_t start;
        uint32_t end;
        std::vector<uint8_t> expected;
    } cases[] = {{90, 100, {1, 0, 0}},  {90, 99, {0, 0, 0}},   {111, 119, {0, 1, 0}},
                 {124, 200, {0, 0, 1}}, {125, 200, {0, 0, 0}}, {115, 112, {0, 0, 0}}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> words(3);
        MarkColumns(words, 10, {100, 125}, {.start = c.start, .end = c.end, .flags = {rkTiming}});
        EXPECT_EQ(words, c.expected) << c.start;
    }
}

TEST(SearchWindow, CountsAFilesShareOfTheWindow)
{
    const SFoundFile file{.start = 3600, .end = 7200, .length = 3'600'000};
    EXPECT_EQ(KilobytesInWindow(file, {0, 9000}), 3515);
    EXPECT_EQ(KilobytesInWindow(file, {5400, 9000}), 1757);
    EXPECT_EQ(KilobytesInWindow(file, {4000, 4900}), 878);
    EXPECT_EQ(KilobytesInWindow(file, {7200, 9000}), 0);
    EXPECT_EQ(KilobytesInWindow({.start = 5, .end = 5, .length = 4096}, {0, 9}), 0);
}
