#include "proxy/Proxy.h"
#include "com/ModuleLock.h"
#include "runtime/Text.h"
#include "runtime/time/DateTime.h"
#include "tests/support/RecorderTest.h"

#include <thread>

using namespace std::chrono_literals;
using rig::Read;
using testing::ElementsAre;

namespace
{
constexpr DISPID kConnectionStateChanged = 1;
constexpr DISPID kDeviceEventReceived = 2;
constexpr DISPID kAlarmStateChanged = 4;

class DeviceProxy : public RecorderTest
{
protected:
    ComPtr<ITamrixControl> Control() const { return Query<ITamrixControl>(m_proxy.Get()); }

    void ExpectRefusalsWithoutConnection() const
    {
        ComPtr<IVideoInputs> inputs;
        ComPtr<IRelays> relays;
        ComPtr<IMediaDatabase> database;
        ComPtr<IArchiveWriter> writer;
        AlarmStateEnum alarm{};
        long number = 0;
        DATE time = 0;
        const auto control = Control();
        EXPECT_THAT(std::vector({m_proxy->get_VideoInputs(&inputs), m_proxy->get_Relays(&relays),
                                 m_proxy->get_MediaDatabase(&database), m_proxy->get_AlarmState(&alarm),
                                 control->get_UserRights(&number), control->get_DVRTimeUtc(&time),
                                 control->GetEventLogList(0, 1), control->GetContinuousEventLogList(0, 1),
                                 control->GetArchiveWriter(&writer)}),
                    testing::Each(E_UNEXPECTED));
        EXPECT_EQ(m_proxy->get_VideoInputs(nullptr), E_POINTER);
        EXPECT_EQ(control->AbortEventLogList(), S_OK);
        EXPECT_FALSE(Read(control, &ITamrixControl::GetLobanStatus));
        EXPECT_FALSE(Read(control, &ITamrixControl::GetCovertCameraStatus, 0));
    }
};
} // namespace

TEST_F(DeviceProxy, DescribesTheRecorderAndItsResources)
{
    m_recorder.Configure([](rig::RecorderOptions& options) { options.titles = {"Tor Süd 門"}; });
    Connect();

    const auto info = Read(m_proxy, &IDeviceProxy::get_Info);
    EXPECT_EQ(Read(info, &IDeviceInfo::get_Name), "Gatehouse");
    EXPECT_EQ(Read(info, &IDeviceInfo::get_MacAddress), "02-00-5e-10-00-01");
    EXPECT_EQ(Read(info, &IDeviceInfo::get_Type), dteQND50);

    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_VideoInputs)), 4);
    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_AudioInputs)), 4);
    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_AlarmInputs)), 4);
    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_Relays)), 2);
    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_AudioOutputs)), 0);
    EXPECT_EQ(rig::CountOf(Read(m_proxy, &IDeviceProxy::get_VideoOutputs)), 0);

    EXPECT_EQ(Read(VideoInput(0), &IVideoInput::get_Name), "Tor Süd 門");
    EXPECT_EQ(Read(AudioInput(1), &IAudioInput::get_Name), "Camera 2");
    EXPECT_EQ(Read(AlarmInput(3), &IAlarmInput::get_Name), "Contact 4");
    EXPECT_EQ(Read(Relay(1), &IRelay::get_Name), "Relay 2");
}

TEST_F(DeviceProxy, TellsTheUsersRightsAndTheRecordersClock)
{
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.utcOffset = 60min;
        options.clockAhead = 24h;
        options.bandwidthLimited = true;
    });
    Connect();

    EXPECT_EQ(Read(m_proxy, &ITamrixControl::get_UserRights), 0b0111);
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::GetUserNameAt, 0), "admin");
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::GetUserNameAt, -1), "");
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::get_DVRTimeOffset), 3600);
    EXPECT_TRUE(rig::PumpUntil(
        [&] { return std::abs(Read(m_proxy, &ITamrixControl::get_DVRTimeUtc) - GetCurrentUtcDate() - 1) < 0.001; }));
    EXPECT_TRUE(Read(m_proxy, &ITamrixControl::GetLobanStatus));
    for (const short camera : std::initializer_list<short>{-1, 0, 4})
        EXPECT_FALSE(Read(m_proxy, &ITamrixControl::GetCovertCameraStatus, camera));
}

TEST_F(DeviceProxy, GivesTheExportPageInRecorderTimeOnlyWithTheRight)
{
    const DATE start = UnixTimeToDate(1'700'000'000);
    const DATE end = UnixTimeToDate(1'700'000'060);
    m_recorder.Configure([](rig::RecorderOptions& options) {
        options.utcOffset = 60min;
        options.accounts.push_back({"guard", "secret", rig::AllRights({"Record"})});
    });

    BSTR url = nullptr;
    m_proxy = CreateProxy();
    EXPECT_EQ(Control()->GetExportURL(start, end, &url), E_NOTIMPL);

    // The page needs no connection of ours, so it is offered on the last login's terms once the proxy is done.
    const std::string page = Format("http://127.0.0.1:%d/login.html?username=YWRtaW4=&password=VHIwdWI0ZG9y"
                                    "&export_start=1700003600&export_end=1700003660",
                                    m_recorder.Port());
    EXPECT_EQ(Read(Connect(), &ITamrixControl::GetExportURL, start, end), page);
    ASSERT_EQ(m_proxy->Disconnect(), S_OK);
    EXPECT_EQ(Read(m_proxy, &ITamrixControl::GetExportURL, start, end), page);

    Connect(m_recorder.Url("guard", "secret"));
    EXPECT_EQ(Control()->GetExportURL(start, end, &url), E_NOTIMPL);
    EXPECT_EQ(Control()->GetExportURL(start, end, nullptr), E_POINTER);
}

TEST_F(DeviceProxy, FindsItsInterfacesByText)
{
    m_proxy = CreateProxy();
    const auto find = [&](const wchar_t* text) {
        ComPtr<IUnknown> found;
        return m_proxy->GetInterface(_bstr_t(text), &found);
    };
    EXPECT_EQ(find(L"{00020400-0000-0000-C000-000000000046}"), S_OK);
    EXPECT_EQ(find(L"{93F233FE-44D1-4CA6-B0C3-B97D58712E72}"), E_FAIL);
    EXPECT_EQ(find(L"no identifier"), E_FAIL);
    EXPECT_EQ(find(nullptr), E_FAIL);
}

TEST_F(DeviceProxy, ServesExactlyOneConnection)
{
    m_proxy = CreateProxy();
    rig::EventSink events(m_proxy, __uuidof(_IDeviceProxyEvents));
    EXPECT_EQ(m_proxy->Disconnect(), S_OK);
    EXPECT_EQ(Read(m_proxy, &IDeviceProxy::get_ConnectionState), creUndefined);
    EXPECT_FALSE(Read(m_proxy, &IDeviceProxy::get_Info));
    ExpectRefusalsWithoutConnection();

    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).result, creInitialized);
    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).status, E_UNEXPECTED);
    // What was made while connected lets nothing start once the connection has ended.
    EXPECT_TRUE(Read(m_proxy, &IDeviceProxy::get_MediaDatabase));

    EXPECT_EQ(m_proxy->Disconnect(), S_OK);
    EXPECT_EQ(m_proxy->Disconnect(), S_OK);
    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).status, E_UNEXPECTED);
    ExpectRefusalsWithoutConnection();
    EXPECT_TRUE(Read(m_proxy, &IDeviceProxy::get_Info));

    EXPECT_TRUE(m_recorder.WaitForRequest("global.logout"));
    rig::PumpPending();
    EXPECT_THAT(events.Numbers(kConnectionStateChanged, 1), ElementsAre(creConnectionTerminated));
}

TEST_F(DeviceProxy, EndsAFailedConnectWithOneTerminationEvent)
{
    m_proxy = CreateProxy();
    rig::EventSink events(m_proxy, __uuidof(_IDeviceProxyEvents));

    const rig::ConnectOutcome outcome = rig::TryConnect(m_proxy.Get(), m_recorder.Url("admin", "wrong"));
    EXPECT_EQ(outcome.status, S_OK);
    EXPECT_EQ(outcome.result, creInvalidCredentials);
    EXPECT_FALSE(outcome.proxy);

    ASSERT_TRUE(events.WaitFor(kConnectionStateChanged));
    rig::PumpPending();
    EXPECT_THAT(events.Numbers(kConnectionStateChanged, 1), ElementsAre(creConnectionTerminated));
    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).status, E_UNEXPECTED);
}

TEST_F(DeviceProxy, LogsAHostNameThatCannotBeLookedUpWithoutTheCredentials)
{
    m_proxy = CreateProxy();
    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), "http://admin:Secret9@no..name:8080").result, creConnectionFailure);
    const std::string log = LogText();
    const size_t line = log.rfind('\n', log.find("]\tLooking up host='no..name' failed!\r\n")) + 1;
    EXPECT_EQ(log.substr(line, 12), "[Error]  : [") << log;
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("Secret9")));
}

TEST_F(DeviceProxy, FiresOnTheThreadThatCreatedItWhoeverConnects)
{
    m_proxy = CreateProxy();
    rig::EventSink events(m_proxy, __uuidof(_IDeviceProxyEvents));
    std::thread([&] {
        const rig::ComApartment apartment(COINIT_MULTITHREADED);
        EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).result, creInitialized);
    }).join();

    m_recorder.GoDown();
    ASSERT_TRUE(events.WaitFor(kConnectionStateChanged));
    EXPECT_TRUE(Relay(0)) << "the resources stay while the recorder is away";
    m_recorder.ComeUp();
    ASSERT_TRUE(events.WaitFor(kConnectionStateChanged, 2));

    EXPECT_THAT(events.Numbers(kConnectionStateChanged, 1), ElementsAre(creConnectionLost, creInitialized));
    for (const rig::FiredEvent& event : events.Events())
    {
        EXPECT_EQ(event.thread, GetCurrentThreadId());
        EXPECT_EQ(event.Object<IDeviceProxy>(0).Get(), m_proxy.Get());
    }
}

TEST_F(DeviceProxy, ReportsOnceThatTheDeviceIsNotInAlarm)
{
    rig::EventSink events(Connect(), __uuidof(_IDeviceProxyEvents));
    rig::EventSink input(AlarmInput(0), __uuidof(_IAlarmInputEvents));
    m_recorder.SetAlarm(0, true);
    ASSERT_TRUE(input.WaitFor(1, 2));

    EXPECT_THAT(events.Numbers(kAlarmStateChanged, 1), ElementsAre(aseNoAlarm));
    EXPECT_EQ(Read(m_proxy, &IDeviceProxy::get_AlarmState), aseNoAlarm);
    ASSERT_EQ(events.Count(kDeviceEventReceived), 1u);
    const auto event = events.Events(kDeviceEventReceived)[0].Object<IEvent>(1);
    EXPECT_EQ(Read(event, &IEvent::get_Type), eteSystem);
    EXPECT_EQ(Read(event, &IEvent::get_State), 6);
    EXPECT_EQ(Read(event, &IEvent::get_NValue), 0);
    EXPECT_EQ(Read(event, &IEvent::get_Alarm), 0);
    EXPECT_EQ(Read(event, &IEvent::get_StrValue), "Device is not in alarm");
}

TEST_F(DeviceProxy, CanBeUsedDisconnectedAndReleasedInsideAnEvent)
{
    Connect();
    rig::EventSink events(AlarmInput(1), __uuidof(_IAlarmInputEvents));
    events.OnEvent([&](const rig::FiredEvent& event) {
        if (!event.Flag(1))
            return;
        EXPECT_EQ(Relay(0)->SetState(VARIANT_TRUE), S_OK);
        EXPECT_TRUE(m_recorder.WaitForRequest("AlarmOut[0].Mode=1"));
        m_proxy->Disconnect();
        m_proxy.Reset();
        events.Unadvise();
    });

    m_recorder.SetAlarm(1, true);
    ASSERT_TRUE(rig::PumpUntil([&] { return !m_proxy; }));
    EXPECT_TRUE(m_recorder.WaitForRequest("global.logout"));
}

TEST_F(DeviceProxy, LeavesNothingBehindWhicheverObjectIsReleasedLast)
{
    const long baseline = CModuleLock::Count();
    for (const bool disconnect : {false, true})
        for (size_t last = 0; last < 8; ++last)
        {
            Connect();
            auto camera = Read(VideoInput(0), &IVideoInput::get_CameraController);
            camera->PTZ(50, 0, 0, ptzNormalized);
            std::vector<ComPtr<IUnknown>> objects = {m_proxy,       VideoInput(0),
                                                     AudioInput(0), AlarmInput(0),
                                                     Relay(0),      Read(m_proxy, &IDeviceProxy::get_Relays),
                                                     camera,        Read(camera, &ICameraController::get_ModelNames)};
            if (disconnect)
                m_proxy->Disconnect();
            camera.Reset();
            m_proxy.Reset();

            ComPtr<IUnknown> survivor = objects.at(last);
            objects.clear();
            rig::PumpPending();
            survivor.Reset();
            ASSERT_TRUE(rig::PumpUntil([&] { return CModuleLock::Count() == baseline; }))
                << "object " << last << ", disconnect " << disconnect;
        }
    EXPECT_TRUE(m_recorder.WaitUntil([&] { return m_recorder.OpenConnections() == 0; }));
}

TEST_F(DeviceProxy, PingsTheRecorderBeforeItsLoginOnlyWhenAsked)
{
    SetLogLevel(LOG_DEBUG);
    const auto connectWithPing = [&](const std::string& url) {
        m_proxy = CreateProxy();
        dynamic_cast<CoProxy&>(*m_proxy.Get()).SetEnablePing(true);
        return rig::TryConnect(m_proxy.Get(), url).result;
    };

    EXPECT_EQ(connectWithPing(m_recorder.Url()), creInitialized);
    EXPECT_THAT(LogText(), testing::HasSubstr("[127.0.0.1] Ping ok!"));
    EXPECT_EQ(m_proxy->Disconnect(), S_OK);

    // Nothing answers there, so no login may follow.
    size_t logged = LogText().size();
    EXPECT_EQ(connectWithPing(Format("http://admin:x@192.0.2.99:%d", m_recorder.Port())), creConnectionFailure);
    const std::string log = LogText().substr(logged);
    EXPECT_THAT(log, testing::HasSubstr("[192.0.2.99] Ping failed!"));
    EXPECT_THAT(log, testing::HasSubstr("DoConnectToDeviceAndInitialize failed, result=2."));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("RPC2_Login")));

    logged = LogText().size();
    m_proxy = CreateProxy();
    EXPECT_EQ(rig::TryConnect(m_proxy.Get(), m_recorder.Url()).result, creInitialized);
    EXPECT_THAT(LogText().substr(logged), testing::Not(testing::HasSubstr("Ping")));
}
