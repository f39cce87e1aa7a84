#include "tests/support/RecorderTest.h"

using rig::Announce;
using rig::Fault;
using rig::Read;
using rig::StreamType;

namespace
{

constexpr DISPID kStateChanged = 1;

class Status : public RecorderTest
{
protected:
    VideoInputStateEnum StateOf(long channel) { return Read(VideoInput(channel), &IVideoInput2::GetVideoInputState); }

    bool WaitForInputState(long channel, VideoInputStateEnum state)
    {
        return rig::PumpUntil([&] { return StateOf(channel) == state; });
    }

    /// Waits until two more polls have begun, and so one has been handed over.
    bool WaitForPolls()
    {
        const auto polls = static_cast<int>(m_recorder.Requests("getOutState").size());
        return m_recorder.WaitForRequest("getOutState", polls + 2).has_value();
    }
};

} // namespace

TEST_F(Status, TheFirstRecordCarriesTheStatesReadAtLogin)
{
    g_durations.pollInterval = std::chrono::hours(1);
    m_recorder.SetMotion(1, true);
    m_recorder.SetVideoLoss(2, true);
    m_recorder.SetAlarm(3, true);
    m_recorder.SetRelay(1, true);
    Connect();
    EXPECT_EQ(StateOf(0), visNone);
    EXPECT_EQ(StateOf(1), visMotion);
    EXPECT_EQ(StateOf(2), visVideoLoss);
    EXPECT_EQ(StateOf(3), visAlarm);

    m_recorder.WaitForStream(StreamType::Events);
    m_recorder.SetMotion(0, true);
    ASSERT_TRUE(WaitForInputState(0, visMotion));
    EXPECT_FALSE(Read(Relay(0), &IRelay::GetState));
    EXPECT_TRUE(Read(Relay(1), &IRelay::GetState));
}

TEST_F(Status, APolledValueNeverOverridesANewerEvent)
{
    Connect();
    m_recorder.WaitForStream(StreamType::Events);
    rig::PumpPending();
    const rig::EventSink events(AlarmInput(0), __uuidof(_IAlarmInputEvents));

    m_recorder.Fail("getInState", Fault::HoldReply(), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return m_recorder.FaultsApplied() == 1; }));
    m_recorder.SetAlarm(0, true);
    ASSERT_TRUE(events.WaitFor(kStateChanged));
    m_recorder.Release();
    ASSERT_TRUE(WaitForPolls());
    rig::PumpPending();
    EXPECT_EQ(events.Count(kStateChanged), 1u);

    m_recorder.SetAlarm(0, false, Announce::No);
    ASSERT_TRUE(events.WaitFor(kStateChanged, 2));
    EXPECT_FALSE(events.Events(kStateChanged)[1].Flag(1));
}

TEST_F(Status, AFailedPollKeepsTheLastKnownStates)
{
    m_recorder.SetAlarm(0, true);
    m_recorder.SetRelay(0, true);
    Connect();
    rig::PumpPending();
    const rig::EventSink alarmEvents(AlarmInput(0), __uuidof(_IAlarmInputEvents));
    const rig::EventSink relayEvents(Relay(0), __uuidof(_IRelayEvents));

    m_recorder.Fail("getInState", Fault::CutShort(), 1);
    m_recorder.Fail("getOutState", Fault::Reply(500), 1);
    ASSERT_TRUE(rig::PumpUntil([&] { return m_recorder.FaultsApplied() == 2; }));
    ASSERT_TRUE(WaitForPolls());
    m_recorder.GoDown();
    ASSERT_TRUE(WaitForState(creConnectionLost));
    rig::PumpPending();
    EXPECT_EQ(alarmEvents.Count(kStateChanged) + relayEvents.Count(kStateChanged), 0u);
}

TEST_F(Status, TheEventConnectionIsOpenedAgainAndIgnoresHighIndexes)
{
    g_durations.pollInterval = std::chrono::hours(1);
    m_recorder.Fail("action=attach", Fault::Reply(503), 1);
    Connect();
    m_recorder.WaitForStream(StreamType::Events);
    m_recorder.GoDown();
    m_recorder.ComeUp();
    m_recorder.WaitForStream(StreamType::Events, 0, 2);

    m_recorder.SendEvent("Code=VideoMotion;action=Start;index=35\r\n");
    m_recorder.SetVideoLoss(1, true);
    ASSERT_TRUE(WaitForInputState(1, visVideoLoss));
    EXPECT_EQ(StateOf(3), visNone);
}

TEST_F(Status, AReconnectionRenewsTheStatesAndLeavesOneEventConnection)
{
    m_recorder.Configure([](auto& options) { options.keepAliveInterval = 2; });
    Connect();
    m_recorder.WaitForStream(StreamType::Events);
    m_recorder.SetMotion(2, true, Announce::No);
    m_recorder.ForgetSessions();

    ASSERT_TRUE(WaitForInputState(2, visMotion));
    m_recorder.WaitForStream(StreamType::Events, 0, 2);
    EXPECT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.OpenStreams(StreamType::Events).size() == 1; }));
}
