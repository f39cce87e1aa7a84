#include "runtime/Base64.h"
#include "runtime/time/DateTime.h"
#include "tests/support/RecorderTest.h"

using namespace std::chrono_literals;
using rig::Fault;
using rig::Read;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr DISPID kConnectionStateChanged = 1;

class Connector : public RecorderTest
{
protected:
    void ExpectConnectFails(const std::string& url, ConnectResultEnum expected, int connectorResult,
                            std::chrono::milliseconds timeout = rig::kConnectTimeout)
    {
        const size_t logged = LogText().size();
        const rig::ConnectOutcome outcome = rig::TryConnect(CreateProxy().Get(), url, timeout);
        EXPECT_EQ(outcome.status, S_OK);
        EXPECT_EQ(outcome.result, expected);
        EXPECT_FALSE(outcome.proxy);
        EXPECT_THAT(LogText().substr(logged),
                    HasSubstr("DoConnectToDeviceAndInitialize failed, result=" + std::to_string(connectorResult)));
    }

    void ExpectLostAndBack(const std::function<void()>& fail, const std::function<void()>& recover)
    {
        rig::EventSink events(m_proxy, __uuidof(_IDeviceProxyEvents));
        fail();
        ASSERT_TRUE(events.WaitFor(kConnectionStateChanged));
        recover();
        ASSERT_TRUE(events.WaitFor(kConnectionStateChanged, 2));
        EXPECT_THAT(events.Numbers(kConnectionStateChanged, 1), ElementsAre(creConnectionLost, creInitialized));
    }

    bool AllSessionsEnd()
    {
        return rig::PumpUntil([&] { return m_recorder.Sessions().empty(); });
    }
};

} // namespace

TEST_F(Connector, LogsInAndOutWithEverySchemeAndSessionForm)
{
    using enum rig::LoginScheme;
    constexpr std::uint32_t kSmall = 100'000'000;
    constexpr std::uint32_t kAll32Bits = 2'147'483'648;
    for (const auto& form : {std::tuple{Default, false, kSmall},
                             {Default, true, kSmall},
                             {Default, true, kAll32Bits},
                             {DefaultNamingUser, false, kSmall},
                             {OldDigest, true, kSmall}})
    {
        m_recorder.Configure([&](auto& options) {
            std::tie(options.loginScheme, options.numericSessions, options.sessionNumberBase) = form;
        });
        Connect();
        EXPECT_EQ(m_recorder.Sessions().size(), 1u);

        // The release follows at once, and must not cost the logout.
        EXPECT_EQ(m_proxy->Disconnect(), S_OK);
        m_proxy.Reset();
        ASSERT_TRUE(AllSessionsEnd());
    }
}

TEST_F(Connector, EachConnectFailureGivesItsResult)
{
    ExpectConnectFails("http://", creConnectionFailure, 1);
    ExpectConnectFails(m_recorder.Url("admin", "wrong"), creInvalidCredentials, 4);
    ExpectConnectFails(m_recorder.Url("nobody", "wrong"), creInvalidCredentials, 4);

    m_recorder.Fail("global.login", Fault::Reply(200, "<html>"), 1);
    ExpectConnectFails(m_recorder.Url(), creConnectionFailure, 5);

    m_recorder.Configure([](auto& options) { options.sessionLimit = 0; });
    ExpectConnectFails(m_recorder.Url(), creConnectionFailure, 6);

    m_recorder.Configure([](auto& options) {
        options.sessionLimit = 8;
        options.accounts[0].blocked = true;
    });
    ExpectConnectFails(m_recorder.Url(), creConnectionFailure, 8);

    m_recorder.GoDown();
    ExpectConnectFails(m_recorder.Url(), creConnectionFailure, 2);
}

TEST_F(Connector, AConnectGivesUpAfterFourTimesItsTimeOut)
{
    // A connection that never comes is the recorder out of reach; a reply that never comes is an unreadable one.
    for (const bool answers : {false, true})
    {
        if (answers)
        {
            m_recorder.ComeUp();
            m_recorder.Fail("global.login", Fault::Stall(), 1);
        }
        else
            m_recorder.GoDown(rig::Outage::Unreachable);
        const auto start = std::chrono::steady_clock::now();
        ExpectConnectFails(m_recorder.Url(), creConnectionFailure, answers ? 5 : 2, 300ms);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, 4 * 300ms);
        EXPECT_LT(waited, 4 * 300ms + 3s);
    }
}

TEST_F(Connector, AFailedConfigurationReadFailsTheLoginAndEndsItsSession)
{
    for (const char* request : {"name=ChannelTitle", "getUserInfo"})
    {
        m_recorder.Fail(request, Fault::CutShort(), 1);
        ExpectConnectFails(m_recorder.Url(), creConnectionFailure, 5);
        ASSERT_TRUE(AllSessionsEnd());
    }
}

TEST_F(Connector, BuildsTheDeviceModel)
{
    m_recorder.Configure([](auto& options) {
        options.channels = 34;
        options.remoteChannels = 16;
        options.titles = {"Tür 北门"};
        options.configOverrides["table.ChannelTitle[1].Name"] = std::nullopt;
        options.disabledAlarmInputs = {1};
        options.accounts[0].rights = rig::AllRights({"Record"});
        options.softwareVersion = "2.616.QT00.0,build:12-06-2019";
    });
    Connect();

    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_VideoInputs)), 34);
    EXPECT_EQ(Read(VideoInput(0), &IVideoInput::get_Name), "Tür 北门");
    EXPECT_EQ(Read(VideoInput(1), &IVideoInput::get_Name), "");
    EXPECT_EQ(Read(AudioInput(33), &IAudioInput::get_Name), "Camera 34");
    EXPECT_TRUE(Read(AlarmInput(0), &IAlarmInput::get_IsControllable));
    EXPECT_FALSE(Read(AlarmInput(1), &IAlarmInput::get_IsControllable));
    EXPECT_EQ(Read(Relay(1), &IRelay::get_Name), "Relay 2");
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::get_UserRights), 0b011);
    EXPECT_THAT(LogText(), HasSubstr("is not compatible."));
}

TEST_F(Connector, ARebootedRecorderIsLostAndComesBack)
{
    Connect();
    ExpectLostAndBack([&] { m_recorder.GoDown(); }, [&] { m_recorder.Reboot(); });
    EXPECT_EQ(m_recorder.Sessions().size(), 1u);
}

TEST_F(Connector, ARecorderOutOfReachIsLostAndComesBack)
{
    g_durations.alarmOutTimeout = 300ms;
    Connect();
    ExpectLostAndBack([&] { m_recorder.GoDown(rig::Outage::Unreachable); }, [&] { m_recorder.ComeUp(); });
    EXPECT_EQ(m_recorder.Sessions().size(), 1u);
}

TEST_F(Connector, AStalledRecorderIsLostAndComesBack)
{
    g_durations.alarmOutTimeout = 400ms;
    Connect();
    ExpectLostAndBack([&] { m_recorder.Fail("getOutState", Fault::Stall()); }, [&] { m_recorder.ClearFaults(); });
}

TEST_F(Connector, AForgottenSessionIsLostAndComesBackWhileAnotherRecorderStays)
{
    m_recorder.Configure([](auto& options) { options.keepAliveInterval = 2; });
    const rig::Recorder other({.keepAliveInterval = 2, .name = "Annex"});
    const auto otherProxy = rig::Connect(CreateProxy().Get(), other.Url());
    const rig::EventSink otherEvents(otherProxy, __uuidof(_IDeviceProxyEvents));
    Connect();

    ExpectLostAndBack([&] { m_recorder.ForgetSessions(); }, [] {});
    EXPECT_EQ(otherEvents.Count(kConnectionStateChanged), 0u);
    EXPECT_EQ(other.Requests("global.login").size(), 2u);
    EXPECT_EQ(Read(Read(otherProxy, &IDeviceProxy::get_Info), &IDeviceInfo::get_Name), "Annex");
    EXPECT_EQ(Read(Read(m_proxy, &IDeviceProxy::get_Info), &IDeviceInfo::get_Name), "Gatehouse");
}

TEST_F(Connector, DisconnectEndsAReconnectionThatIsUnderWay)
{
    m_recorder.Configure([](auto& options) { options.keepAliveInterval = 2; });
    Connect();
    m_recorder.ClearJournal();
    m_recorder.Fail("getSoftwareVersion", Fault::HoldReply(), 1, 1);
    m_recorder.ForgetSessions();
    ASSERT_TRUE(m_recorder.WaitForRequest("getSoftwareVersion", 2));

    EXPECT_EQ(m_proxy->Disconnect(), S_OK);
    m_recorder.Release();
    ASSERT_TRUE(AllSessionsEnd());
    m_recorder.ClearJournal();
    rig::PumpFor(5 * g_durations.pollInterval);
    EXPECT_THAT(m_recorder.Paths("cgi-bin"), testing::IsEmpty());
}

TEST_F(Connector, PollsOnItsScheduleAndKeepsAliveEveryThirtyTicksByDefault)
{
    g_durations.pollInterval = 1ms;
    m_recorder.Configure([](auto& options) { options.keepAliveInterval = 0; });
    Connect();
    ASSERT_TRUE(m_recorder.WaitForRequest("global.keepAlive", 3));

    const std::map<std::string, char> letters{
        {"getSoftwareVersion", 'V'},     {"getOutState", 'o'}, {"getInState", 'i'},
        {"getConfig&name=Locales", 'L'}, {"getDST", 'D'},      {"getCurrentTime", 'T'},
        {"global.keepAlive", 'K'}};
    std::string seen;
    for (const rig::Request& request : m_recorder.Requests())
        for (const auto& [text, letter] : letters)
            if (request.Contains(text))
                seen += letter;

    std::string fourteenPolls;
    for (int poll = 0; poll < 14; ++poll)
        fourteenPolls += "oi";
    EXPECT_THAT(seen, testing::StartsWith("iVoLDTiKV" + fourteenPolls + "oiK" + fourteenPolls + "oLDTiK"));
}

TEST_F(Connector, TheDebugLogHoldsNoSecret)
{
    SetLogLevel(LOG_DEBUG);
    Connect();
    const std::string session = m_recorder.Sessions().at(0);
    const std::string login = m_recorder.Requests("global.login").at(1).body;
    const size_t hashStart = login.find('"', login.find(':', login.find("\"password\""))) + 1;
    ASSERT_TRUE(m_recorder.WaitForRequest("getOutState", 2));
    EXPECT_EQ(m_proxy->Disconnect(), S_OK);
    ASSERT_TRUE(AllSessionsEnd());

    const std::string log = LogText();
    const std::string password = rig::Account().password;
    EXPECT_THAT(log, HasSubstr("GetWebLogin OK"));
    for (const std::string& secret : {password, CBase64::Encode(password), session, login.substr(hashStart, 32)})
        EXPECT_THAT(log, Not(HasSubstr(secret)));
}

TEST_F(Connector, ANameWithQuotesAndQueryMarksStaysInItsField)
{
    const std::string name = "o\"neil & co%26\\x";
    m_recorder.Configure([&](auto& options) { options.accounts.push_back({name, "pass@word", rig::AllRights()}); });
    Connect(m_recorder.Url(name, "pass@word"));
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::GetUserNameAt, 0), name);
    EXPECT_THAT(m_recorder.Requests("getUserInfo"), testing::Not(testing::IsEmpty()));
}

TEST_F(Connector, ReadsTheAlarmAndTimeZoneSettingsAgainEveryHourOfTicks)
{
    // The connection starts near the end of its first hour. A keep-alive that is due once an hour marks the hour's
    // last tick on the wire, so an hour of any other length cannot pass for it.
    constexpr int kTicksLeft = 150;
    g_durations.pollInterval = 0ms;
    g_durations.pollTicksSkipped = 3600 - kTicksLeft;
    m_recorder.Configure([](auto& options) { options.keepAliveInterval = 3600; });
    Connect();
    ASSERT_TRUE(m_recorder.WaitForRequest("getConfig&name=Alarm&name=NTP", 1, 60s));
    // The next hour's first clock reading, on its 60th tick, and the rest of that tick.
    ASSERT_TRUE(m_recorder.WaitForRequest("getCurrentTime", int(m_recorder.Requests("getCurrentTime").size()) + 1));
    ASSERT_TRUE(m_recorder.WaitForRequest("getInState", int(m_recorder.Requests("getInState").size()) + 1));

    std::vector<std::string> asked;
    for (const rig::Request& request : m_recorder.Requests())
        if (request.Contains("global.keepAlive"))
            asked.emplace_back("keepAlive");
        else if (!request.IsChallenge() && request.path.starts_with("cgi-bin/") && !request.Contains("action=attach"))
            asked.push_back(request.path.substr(request.path.find('?') + 1));
    const auto hourly = std::ranges::find(asked, "action=getConfig&name=Alarm&name=NTP");
    ASSERT_NE(hourly, asked.end());
    ASSERT_LT(hourly, asked.end() - 3);

    // The login's own keep-alive asks for the outputs too, then each even tick does.
    EXPECT_EQ(std::count(asked.begin(), hourly, "action=getOutState"), 1 + kTicksLeft / 2);
    EXPECT_EQ(std::count(asked.begin(), hourly, "keepAlive"), 1);
    EXPECT_THAT(std::vector(hourly - 4, hourly + 3),
                ElementsAre("action=getOutState", "action=getConfig&name=Locales", "action=getDST",
                            "action=getCurrentTime", "action=getConfig&name=Alarm&name=NTP", "action=getInState",
                            "keepAlive"));

    // The next hour counts from its first tick again.
    const auto nextClock = std::find(hourly, asked.end(), "action=getCurrentTime");
    ASSERT_NE(nextClock, asked.end());
    EXPECT_EQ(std::count(hourly, nextClock, "action=getOutState"), 60 / 2);
    EXPECT_EQ(std::count(hourly + 1, asked.end(), "action=getConfig&name=Alarm&name=NTP"), 0);
    EXPECT_EQ(std::count(hourly + 1, asked.end(), "keepAlive"), 1);
}

TEST_F(Connector, AFailedPollKeepsTheClockAndTheDaylightSavingRule)
{
    g_durations.pollInterval = 1ms;
    m_recorder.Configure([](auto& options) {
        options.utcOffset = 60min;
        options.clockAhead = 24h;
        // In force all year but its last hour.
        options.daylightSaving = {.enabled = true,
                                  .start = {.month = 1, .week = 1, .hour = 0},
                                  .end = {.month = 12, .week = 5, .weekday = 0, .hour = 23}};
    });
    Connect();
    const auto control = Query<ITamrixControl>(m_proxy.Get());
    const auto expectKnown = [&] {
        EXPECT_NEAR(Read(control, &ITamrixControl::get_DVRTimeUtc) - GetCurrentUtcDate(), 1, 0.001);
        EXPECT_THAT(
            Read(control, &ITamrixControl::GetExportURL, UnixTimeToDate(1'700'000'000), UnixTimeToDate(1'700'000'060)),
            HasSubstr("&export_start=1700007200&"));
    };
    expectKnown();

    // First refusals, which come as replies, then broken replies, each on its own clock reading.
    for (const char* request : {"getConfig&name=Locales", "getDST", "getCurrentTime"})
        m_recorder.Fail(request, Fault::Reply(500), 1);
    for (const char* request : {"getConfig&name=Locales", "getDST", "getCurrentTime"})
        m_recorder.Fail(request, Fault::CutShort(), 1, 1);
    ASSERT_TRUE(m_recorder.WaitForRequest("getCurrentTime", 6, 60s));
    ASSERT_TRUE(m_recorder.WaitForRequest("getOutState", int(m_recorder.Requests("getOutState").size()) + 2));
    EXPECT_EQ(m_recorder.FaultsApplied(), 6);
    expectKnown();
    EXPECT_EQ(Read(m_proxy, &IDeviceProxy::get_ConnectionState), creInitialized);
}
