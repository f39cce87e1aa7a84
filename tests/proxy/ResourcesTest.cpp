#include "tests/support/RecorderTest.h"

using rig::Read;
using testing::ElementsAre;

namespace
{
constexpr DISPID kStateChanged = 1;

using Resources = RecorderTest;

std::vector<bool> States(const rig::EventSink& events)
{
    std::vector<bool> states;
    for (const rig::FiredEvent& event : events.Events(kStateChanged))
        states.push_back(event.Flag(1));
    return states;
}
} // namespace

TEST_F(Resources, AVideoInputReportsItsFirstStateAndThenEachChange)
{
    m_recorder.SetMotion(2, true);
    Connect();
    const auto input = VideoInput(2);
    rig::EventSink signals(input, __uuidof(_IVideoInputEvents));
    rig::EventSink states(input, __uuidof(_IVideoInputStateEvents));
    rig::EventSink neighbour(VideoInput(1), __uuidof(_IVideoInputStateEvents));
    m_recorder.WaitForStream(rig::StreamType::Events);

    m_recorder.SetVideoLoss(2, true);
    m_recorder.SetMotion(2, false);
    m_recorder.SetAlarm(2, true);
    ASSERT_TRUE(states.WaitFor(kStateChanged, 4));

    EXPECT_THAT(states.Numbers(kStateChanged, 1), ElementsAre(0x80, 0xC0, 0x40, 0x140));
    EXPECT_THAT(neighbour.Numbers(kStateChanged, 1), ElementsAre(0));
    ASSERT_EQ(signals.Count(kStateChanged), 4u);
    const rig::FiredEvent second = signals.Events()[1];
    EXPECT_EQ(second.Object<IVideoInput>(0).Get(), input.Get());
    EXPECT_THAT(std::vector({second.Flag(1), second.Flag(2), second.Flag(3)}), ElementsAre(false, true, false));
    EXPECT_EQ(second.thread, GetCurrentThreadId());

    EXPECT_FALSE(Read(input, &IVideoInput::GetSignalState));
    EXPECT_FALSE(Read(input, &IVideoInput::GetMotionState));
    EXPECT_TRUE(Read(input, &IVideoInput::GetAlarmState));
    EXPECT_EQ(Read(input, &IVideoInput2::GetVideoInputState), 0x140);
}

TEST_F(Resources, ARelayIsSwitchedAndThenReportsIt)
{
    Connect();
    const auto relay = Relay(1);
    rig::EventSink events(relay, __uuidof(_IRelayEvents));
    EXPECT_TRUE(Read(relay, &IRelay::get_Enabled));

    EXPECT_EQ(relay->SetState(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(events.WaitFor(kStateChanged, 2));
    EXPECT_TRUE(Read(relay, &IRelay::GetState));
    EXPECT_FALSE(Read(Relay(0), &IRelay::GetState));

    EXPECT_EQ(relay->SetState(VARIANT_FALSE), S_OK);
    ASSERT_TRUE(events.WaitFor(kStateChanged, 3));
    EXPECT_THAT(States(events), ElementsAre(false, true, false));
    EXPECT_THAT(m_recorder.Paths("setConfig"),
                ElementsAre("cgi-bin/configManager.cgi?action=setConfig&AlarmOut[1].Mode=1",
                            "cgi-bin/configManager.cgi?action=setConfig&AlarmOut[1].Mode=2"));
}

TEST_F(Resources, AnAlarmInputIsSetThroughItsSensorType)
{
    Connect();
    const auto input = AlarmInput(2);
    rig::EventSink events(input, __uuidof(_IAlarmInputEvents));
    EXPECT_TRUE(Read(input, &IAlarmInput::get_IsControllable));

    EXPECT_EQ(input->SetState(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(events.WaitFor(kStateChanged, 2));
    EXPECT_TRUE(Read(input, &IAlarmInput::GetState));

    EXPECT_EQ(input->SetState(VARIANT_FALSE), S_OK);
    ASSERT_TRUE(events.WaitFor(kStateChanged, 3));
    EXPECT_THAT(States(events), ElementsAre(false, true, false));
    ASSERT_TRUE(m_recorder.WaitForRequest("setConfig", 2));
    EXPECT_THAT(m_recorder.Paths("setConfig"),
                ElementsAre("cgi-bin/configManager.cgi?action=setConfig&Alarm[2].SensorType=NC",
                            "cgi-bin/configManager.cgi?action=setConfig&Alarm[2].SensorType=NO"));
}

TEST_F(Resources, WhatCannotBeControlledIsRefusedAndSendsNothing)
{
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.relays = 8;
        options.disabledAlarmInputs = {1};
        options.accounts[0].rights = rig::AllRights({"AlarmConf"});
    });
    Connect();

    for (const long relay : {0, 7})
    {
        EXPECT_FALSE(Read(Relay(relay), &IRelay::get_Enabled));
        EXPECT_EQ(Relay(relay)->SetState(VARIANT_TRUE), E_UNEXPECTED);
    }
    EXPECT_FALSE(Read(AlarmInput(1), &IAlarmInput::get_IsControllable));
    EXPECT_EQ(AlarmInput(1)->SetState(VARIANT_TRUE), E_UNEXPECTED);

    // Commands keep their order, so any of the above would have come before this one.
    EXPECT_EQ(AlarmInput(0)->SetState(VARIANT_FALSE), S_OK);
    ASSERT_TRUE(m_recorder.WaitForRequest("Alarm[0].SensorType"));
    EXPECT_EQ(m_recorder.Requests("setConfig").size(), 1u);
}

TEST_F(Resources, ThoseBeyondTheStatusRecordStayQuietAndLeaveLowerOnesAlone)
{
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.channels = options.alarmInputs = 36;
        options.relays = 8;
    });
    Connect();
    rig::EventSink high(VideoInput(35), __uuidof(_IVideoInputStateEvents));
    rig::EventSink low(VideoInput(3), __uuidof(_IVideoInputStateEvents));
    m_recorder.WaitForStream(rig::StreamType::Events);

    m_recorder.SetMotion(35, true);
    m_recorder.SetVideoLoss(3, true);
    ASSERT_TRUE(low.WaitFor(kStateChanged, 2));

    EXPECT_THAT(low.Numbers(kStateChanged, 1), ElementsAre(0, 0x40));
    EXPECT_EQ(high.Count(kStateChanged), 0u);
    EXPECT_EQ(Read(VideoInput(35), &IVideoInput2::GetVideoInputState), visNone);
    EXPECT_FALSE(Read(AlarmInput(35), &IAlarmInput::GetState));
    EXPECT_FALSE(Read(Relay(7), &IRelay::GetState));

    EXPECT_EQ(Relay(7)->SetState(VARIANT_TRUE), S_OK);
    EXPECT_TRUE(m_recorder.WaitForRequest("AlarmOut[7].Mode=1"));
}
