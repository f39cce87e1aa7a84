/*
 * Checks how the motion grid is packed in the configuration buffer and how it is divided into
 * rectangles, given as left, top, right, bottom with inclusive edges.
 */
#include "search/MotionRegion.h"

#include <gtest/gtest.h>

TEST(MotionRegion, TheFullConfigurationIsOneRectangle)
{
    std::vector<uint8_t> expected{0xB0, 0xC2, 6, 6, 0, 8, 0, 0x41, 0, 0xB0, 0, 0x90, 0, 0, 9, 0, 4, 22, 18, 8, 8, 0, 0};
    // 49 full bytes and the four set bits of 0xF0 make 396 bits, one for each cell of 22 columns
    // by 18 rows.
    expected.insert(expected.end(), 49, 0xFF);
    expected.insert(expected.end(), {0xF0, 0, 0, 0, 0});
    ASSERT_EQ(MakeFullVcaConfigData(), expected);

    const auto region = DecodeVcaConfigData(expected);
    ASSERT_TRUE(region);
    EXPECT_EQ(region->senseLevel, 6);
    EXPECT_EQ(BuildMotionRegion(region->grid), (std::vector<SGridRect>{{0, 0, 21, 17}}));
}

TEST(MotionRegion, AShorterRowEndsARectangle)
{
    MotionGrid grid;
    for (int column = 0; column < kGridColumns; ++column)
        grid.set(column);
    for (size_t row = 0; row < kGridRows; ++row)
        grid.set(row * kGridColumns);
    // 17 * 22 + 21 = 395 is the bottom right cell, which touches no other selected cell.
    grid.set(395);
    EXPECT_EQ(BuildMotionRegion(grid), (std::vector<SGridRect>{{0, 0, 21, 0}, {0, 1, 0, 17}, {21, 17, 21, 17}}));
}

TEST(MotionRegion, RefusesAnotherTagAnotherGridAndAShortBuffer)
{
    for (const size_t offset : {5, 17, 18})
    {
        auto buffer = MakeFullVcaConfigData();
        --buffer[offset];
        EXPECT_FALSE(DecodeVcaConfigData(buffer)) << offset;
    }
    const auto full = MakeFullVcaConfigData();
    // 73 bytes end with the 0xF0 that holds the last cells, so only the four zeros behind it may
    // be missing.
    EXPECT_FALSE(DecodeVcaConfigData(std::span(full).first(72)));
    EXPECT_TRUE(DecodeVcaConfigData(std::span(full).first(73)));
}
