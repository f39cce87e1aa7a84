#include "proxy/CameraSteering.h"

#include "runtime/Text.h"

#include <gtest/gtest.h>

namespace
{
constexpr SpeedScale kAbsolute = SpeedScale::Absolute;

/// "Left 0 4 0; stop ZoomTele"
std::string Describe(const PtzRequests& requests)
{
    std::string text;
    for (const SPtzRequest& request : requests)
    {
        const std::string code(request.code);
        text += text.empty() ? "" : "; ";
        text += request.kind == SPtzRequest::Kind::Stop
                    ? "stop " + code
                    : Format("%s %d %d %d", code.c_str(), request.arg1, request.arg2, request.arg3);
    }
    return text;
}
} // namespace

TEST(CameraSteering, TakesFirmwareFromTheFourthOfMay2017AsContinuous)
{
    for (const char* date : {"4-5-2017", "04-05-2017", "1-6-2017", "1-1-2018", "31-12-2025\r\n"})
        EXPECT_TRUE(SupportsContinuousMove(date)) << date;
    for (const char* date : {"3-5-2017", "30-4-2017", "31-12-2016", "2017-05-04", "2024-01-31", "5-2018", "1-1-", ""})
        EXPECT_FALSE(SupportsContinuousMove(date)) << date;
}

TEST(CameraSteering, ChoosesDirectionAndStepsFromTheSpeeds)
{
    const std::pair<SPtzSpeeds, const char*> cases[] = {
        {{20, 0, 0}, "Right 0 1 0"},
        {{-20, 0, 0}, "Left 0 2 0"},
        {{0, 20, 0}, "Up 0 2 0"},
        {{0, -20, 0}, "Down 0 1 0"},
        {{100, 30, 0}, "RightUp 3 8 0"},
        {{1, -30, 0}, "RightDown 2 1 0"},
        {{-25, 100, 0}, "LeftUp 8 2 0"},
        {{-26, -1, 0}, "LeftDown 1 3 0"},
        {{-4000, 0, 0, kAbsolute}, "Left 0 4 0"},
        {{999, 8000, 0, kAbsolute}, "RightUp 12 1 0"},
        {{0, 0, 50}, "ZoomTele 0 4 0"},
        {{0, -1250, -8000, kAbsolute}, "Down 0 2 0; ZoomWide 0 8 0"},
        {{0, 0, 0}, ""},
    };
    for (const auto& [speeds, expected] : cases)
        EXPECT_EQ(Describe(CCameraSteering().MoveByDirection(speeds)), expected);
}

TEST(CameraSteering, StopsTheDirectionAndZoomThatRunExactlyOnce)
{
    CCameraSteering camera;
    camera.MoveByDirection({50, 0, 0});
    camera.MoveByDirection({0, 0, -50});
    EXPECT_EQ(Describe(camera.MoveByDirection({})), "stop Right; stop ZoomWide");
    EXPECT_EQ(Describe(camera.MoveByDirection({})), "");

    camera.MoveByDirection({0, 0, 50});
    camera.MoveByDirection({-50, 0, 0});
    EXPECT_EQ(Describe(camera.MoveByDirection({})), "stop Left");
}

TEST(CameraSteering, TruncatesContinuousSpeedsTowardsZero)
{
    CCameraSteering camera;
    EXPECT_EQ(Describe(camera.MoveContinuously({})), "");
    EXPECT_EQ(Describe(camera.MoveContinuously({100, -24, 12})), "Continuously 8 -1 0");
    EXPECT_EQ(Describe(camera.MoveContinuously({0, 0, -7999, kAbsolute})), "Continuously 0 0 -7");
    EXPECT_EQ(Describe(camera.MoveContinuously({})), "stop Continuously");
    EXPECT_EQ(Describe(camera.MoveContinuously({})), "");
}

TEST(CameraSteering, MovesIrisAndFocusIndependently)
{
    CCameraSteering camera;
    EXPECT_EQ(Describe(camera.Iris(0)), "");
    EXPECT_EQ(Describe(camera.Iris(100)), "IrisLarge 0 8 0");
    EXPECT_EQ(Describe(camera.Iris(-12)), "IrisSmall 0 0 0");
    EXPECT_EQ(Describe(camera.Focus(-50)), "FocusFar 0 4 0");
    EXPECT_EQ(Describe(camera.Focus(13)), "FocusNear 0 1 0");
    EXPECT_EQ(Describe(camera.Iris(0)), "stop IrisSmall");
    EXPECT_EQ(Describe(camera.Focus(0)), "stop FocusNear");
    EXPECT_EQ(Describe(camera.Focus(0)), "");
}
