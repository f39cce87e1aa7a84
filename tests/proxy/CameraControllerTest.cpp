#include "runtime/Text.h"
#include "tests/support/RecorderTest.h"

using namespace std::chrono_literals;
using rig::Read;
using testing::ElementsAre;

namespace
{
class CameraController : public RecorderTest
{
protected:
    CameraController() : RecorderTest({.channels = 36, .ptzChannels = {0, 2, 34}}) {}

    ComPtr<ICameraController2> Camera(long channel) const
    {
        return Query<ICameraController2>(Read(VideoInput(channel), &IVideoInput::get_CameraController).Get());
    }

    /// The camera requests, once there are `count` of them.
    std::vector<std::string> Sent(int count) const
    {
        EXPECT_TRUE(m_recorder.WaitForRequest("ptz.cgi", count));
        return m_recorder.Paths("ptz.cgi");
    }
};

std::string Ptz(const char* action, int channel, const char* code, int arg1 = 0, int arg2 = 0, int arg3 = 0)
{
    return Format("cgi-bin/ptz.cgi?action=%s&channel=%d&code=%s&arg1=%d&arg2=%d&arg3=%d&arg4=0", action, channel, code,
                  arg1, arg2, arg3);
}
} // namespace

TEST_F(CameraController, SteersByTheFirmwareOfTheLatestLogin)
{
    Connect();
    const auto camera = Camera(2);
    EXPECT_EQ(camera->PTZ(8000, -4000, 1000, ptzAbsolute), S_OK);
    EXPECT_EQ(camera->PTZ(0, 0, 0, ptzAbsolute), S_OK);
    EXPECT_THAT(Sent(2), ElementsAre(Ptz("start", 3, "Continuously", 8, -4, 1), Ptz("stop", 3, "Continuously")));

    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    EXPECT_EQ(camera->Iris(50), S_OK) << "and is forgotten";
    m_recorder.Configure([](rig::RecorderOptions& options) { options.softwareVersion = "3.200.0,build:03-05-2017"; });
    m_recorder.ClearJournal();
    m_recorder.ComeUp();
    ASSERT_TRUE(WaitForState(creInitialized));

    camera->Iris(0);
    camera->PTZ(-20, 0, 0, ptzNormalized);
    camera->PTZ(0, 0, 0, ptzNormalized);
    EXPECT_THAT(Sent(2), ElementsAre(Ptz("start", 3, "Left", 0, 2), Ptz("stop", 3, "Left")));
}

TEST_F(CameraController, SendsEveryCommandOfEveryCameraUnderItsOwnNumber)
{
    g_durations.cameraWindow = 1h;
    Connect();
    m_recorder.Fail("ptz.cgi", rig::Fault::Hold(), 1);
    Camera(0)->GotoPreset(1);
    ASSERT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.FaultsApplied() == 1; }));

    const auto camera = Camera(34);
    camera->SetPreset(7);
    camera->SendCommand(3, cfcOn);
    camera->Focus(100);
    camera->SendCommand(3, cfcOff);
    camera->SendCommand(9, cfcShot);
    Camera(2)->Iris(-50);
    camera->Focus(0);
    m_recorder.Release();

    EXPECT_THAT(Sent(7), ElementsAre(Ptz("start", 1, "GotoPreset", 0, 1), Ptz("start", 35, "SetPreset", 0, 7),
                                     Ptz("start", 3, "IrisSmall", 0, 4), Ptz("start", 35, "AuxOn", 3),
                                     Ptz("start", 35, "AuxOff", 3), Ptz("start", 35, "GotoPreset", 0, 9),
                                     Ptz("stop", 35, "FocusNear")));
}

TEST_F(CameraController, SendsNothingForBadArgumentsOrAFixedCamera)
{
    Connect();
    const auto camera = Camera(0);
    EXPECT_THAT(std::vector({camera->Iris(101), camera->Focus(LONG_MIN), camera->PTZ(101, 0, 0, ptzNormalized),
                             camera->PTZ(0, -8001, 0, ptzAbsolute), camera->PTZ(0, 0, 8001, ptzAbsolute),
                             camera->PTZ(0, 0, 0, static_cast<PtzModeEnum>(2))}),
                testing::Each(E_INVALIDARG));
    EXPECT_EQ(camera->GotoPreset(-1), E_FAIL);
    EXPECT_EQ(camera->SetPreset(-1), E_FAIL);
    EXPECT_EQ(camera->SendCommand(1, static_cast<CameraFunctionCodeEnum>(4)), S_OK);

    EXPECT_FALSE(Read(Camera(1), &ICameraController::get_IsControllable));
    EXPECT_EQ(Camera(1)->GotoPreset(1), S_OK);

    camera->SendCommand(5, cfcSet);
    EXPECT_THAT(Sent(1), ElementsAre(Ptz("start", 1, "SetPreset", 0, 5)));
}

TEST_F(CameraController, ListsTheModelNamesFromOne)
{
    Connect();
    const auto names = Read(Camera(0), &ICameraController::get_ModelNames);
    EXPECT_EQ(rig::CountOf(names), 8);
    EXPECT_EQ(ToUtf8(Read(names, &IQMVCollection::get_Item, 8).bstrVal), "RZA10RT-16CH");
    _variant_t item;
    EXPECT_EQ(names->get_Item(0, &item), E_INVALIDARG);
    EXPECT_EQ(names->get_Item(9, &item), E_INVALIDARG);

    ASSERT_EQ(Query<IEnumVARIANT>(Read(names, &IQMVCollection::get__NewEnum).Get())->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(ToUtf8(item.bstrVal), "RZB10");
}
