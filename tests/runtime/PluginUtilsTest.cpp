#include "runtime/PluginUtils.h"

#include <gtest/gtest.h>

TEST(PluginUtils, KnowsAModelByItsWholeNameInAnyCase)
{
    EXPECT_EQ(PluginGetModelCode("qnd50"), 2051);
    EXPECT_EQ(PluginGetModelCode("QND50-16"), 0);
}

TEST(PluginUtils, MatchesEventTypesWithRecordFlags)
{
    const struct
    {
        EventTypeEnum type;
        uint32_t flags;
        bool matches;
    } cases[] = {
        {eteVideoRecorded, 0, false}, {eteVideoRecorded, 1, true}, {eteContact, 4, true},
        {eteContact, 0x10004, false}, {eteMotion, 4, false},       {eteRestricted, 0x40, true},
        {eteRelay, 0xFF, false},
    };
    for (const auto& [type, flags, matches] : cases)
        EXPECT_EQ(PluginEventTypeMatchesFlags(type, flags), matches) << type << ' ' << flags;
}
