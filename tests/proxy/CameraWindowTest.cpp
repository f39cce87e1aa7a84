#include "proxy/CameraWindow.h"

#include "tests/support/PluginTest.h"

#include <mutex>

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace
{
class CameraWindow : public HostTest
{
protected:
    void Move(std::string_view code) { m_window->Submit({SPtzRequest::Kind::Movement, code}); }

    std::vector<std::string_view> Sent()
    {
        const std::lock_guard lock(m_lock);
        return m_sent;
    }

    std::mutex m_lock;
    std::vector<std::string_view> m_sent; // under m_lock
    std::shared_ptr<CCameraWindow> m_window = std::make_shared<CCameraWindow>([this](const SPtzRequest& request) {
        const std::lock_guard lock(m_lock);
        m_sent.push_back(request.code);
    });
};
} // namespace

TEST_F(CameraWindow, SendsTheCommandsAndTheNewestMovementWhenItEnds)
{
    g_durations.cameraWindow = 1s;
    const auto start = std::chrono::steady_clock::now();
    Move("Left");
    Move("Up");
    m_window->Submit(AuxRequest(1, true));
    Move("Right");
    EXPECT_THAT(Sent(), ElementsAre("Left"));

    ASSERT_TRUE(rig::PumpUntil([&] { return Sent().size() >= 3; }));
    EXPECT_GT(std::chrono::steady_clock::now() - start, 950ms);
    Move("Down");
    EXPECT_THAT(Sent(), ElementsAre("Left", "AuxOn", "Right", "Down"));
}

TEST_F(CameraWindow, EndsAtAStopWhichDropsOnlyTheHeldMovement)
{
    g_durations.cameraWindow = 1h;
    Move("Left");
    m_window->Submit(SetPresetRequest(1));
    Move("Up");
    m_window->Submit({SPtzRequest::Kind::Stop, "stop"});
    Move("Down");
    EXPECT_THAT(Sent(), ElementsAre("Left", "SetPreset", "stop", "Down"));
}

TEST_F(CameraWindow, CanGoAwayWhileItsTimerFires)
{
    g_durations.cameraWindow = 1ms;
    for (int round = 0; round < 200; ++round)
    {
        const auto window = std::make_shared<CCameraWindow>([](const SPtzRequest&) {});
        window->Submit(GotoPresetRequest(1));
        window->Submit(GotoPresetRequest(2));
        Sleep(round % 3); // spreads the release around the timer
    }
    m_window.reset();
    ExpectEverythingReleased();
}
