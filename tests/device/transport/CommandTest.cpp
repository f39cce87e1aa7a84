#include "device/transport/Command.h"

#include "rig/recorder/Recorder.h"
#include "runtime/KeyValue.h"
#include "tests/device/transport/ScriptedPeer.h"
#include "tests/support/PluginTest.h"

#include <future>

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace
{
const std::string kPath = "cgi-bin/magicBox.cgi?action=getDeviceClass";
const std::string kOk = "HTTP/1.1 200 OK\r\n";

class Command : public PluginTest, public _IiCommandEvents
{
protected:
    Command()
    {
        m_command->SetContext(CURL::Parse(m_recorder.Url()));
        m_command->AddListener(this);
    }

    void OnCommandExecutionTimedOut(const std::string& command) override { m_timedOut.push_back(command); }

    void AnswerNextWith(const std::string& reply) { m_recorder.Fail("", rig::Fault::Raw(reply), 1); }

    rig::Recorder m_recorder;
    CRefPtr<IiCommand> m_command = CCommand::Create();
    std::vector<std::string> m_timedOut;
};
} // namespace

TEST_F(Command, FetchesAChallengeAndAnswersItWithAFreshNonce)
{
    const SCommandResult result = m_command->ExecuteRequest(kPath);
    ASSERT_TRUE(result.Succeeded());
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_THAT(result.body, HasSubstr("QND50"));
    m_command->ExecuteRequest(kPath);

    const std::vector<rig::Request> journal = m_recorder.Journal();
    ASSERT_EQ(journal.size(), 4u);
    const std::string start = "GET /" + kPath + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    EXPECT_EQ(journal[0].head, start + "\r\n");
    EXPECT_THAT(journal[1].head, testing::StartsWith(start + "Connection: Keep-Alive\r\nAuthorization: Digest "));
    const auto nonce = [&](int i) { return ParseValue(journal[i].head, "cnonce=\"", "\"").value(); };
    EXPECT_EQ(nonce(1).size(), 16u);
    EXPECT_NE(nonce(1), nonce(3));
}

TEST_F(Command, SpeaksTlsDownToVersionOne)
{
    for (const rig::Tls tls : {rig::Tls::On, rig::Tls::Version10Only})
    {
        rig::Recorder recorder({.tls = tls});
        m_command->SetContext(CURL::Parse(recorder.Url()));
        EXPECT_THAT(m_command->ExecuteRequest(kPath).body, HasSubstr("QND50"));
        EXPECT_TRUE(m_command->ExecutePostRequest("RPC2_Login", "{}", std::nullopt).Succeeded());
        EXPECT_TRUE(
            m_command
                ->OpenEventStream("cgi-bin/eventManager.cgi?action=attach&codes=[VideoMotion,VideoLoss,AlarmLocal]")
                .Succeeded());
    }
}

TEST_F(Command, ReadsABodyWholeOrNotAtAll)
{
    const std::string largest(10 << 20, 'x');
    const auto headerOfSize = [](size_t size) { return std::string(size - 4, 'h') + "\r\n\r\n"; };
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"HTTP/1.1 400 Bad\r\nContent-Length: 5\r\n\r\nError and more", "Error"},
        {kOk + "Content-Length: 0\r\n\r\nOK", ""},
        {kOk + "\r\n" + std::string(600, 'x'), std::string(512, 'x')},
        {kOk + "Content-Length: 10485760\r\n\r\n" + largest, largest},
        {kOk + "Content-Length: 10485761\r\n\r\nx" + largest, std::nullopt},
        {kOk + "Content-Length: 3\r\n\r\nOK", std::nullopt},
        {kOk + "Content-Length: -1\r\n\r\nOK", std::nullopt},
        {headerOfSize(501) + "OK", "OK"},
        {headerOfSize(502) + "OK", std::nullopt},
        {kOk, std::nullopt},
    };
    for (const auto& [reply, body] : cases)
    {
        AnswerNextWith(reply);
        const SCommandResult result = m_command->ExecuteRequest(kPath);
        EXPECT_EQ(result.outcome, body ? CommandOutcome::Success : CommandOutcome::ReadError) << reply.substr(0, 60);
        EXPECT_TRUE(result.body == body.value_or("")) << reply.substr(0, 60);
    }
}

TEST_F(Command, AnswersOnlyAChallengeThatIsWholeWithinTheHeadersLimit)
{
    const std::string challenge = "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", qop=\"auth\", nonce=\"n\",";
    m_recorder.Fail("", rig::Fault::Raw(challenge + "\r\n\r\n").AtChallenge(), 1);
    EXPECT_EQ(m_command->ExecuteRequest(kPath).outcome, CommandOutcome::ReadError);
    EXPECT_TRUE(m_recorder.Requests().empty());

    m_recorder.Fail("", rig::Fault::Raw(challenge + " opaque=\"o\"" + std::string(600, ' ')).AtChallenge(), 1);
    EXPECT_EQ(m_command->ExecuteRequest(kPath).httpStatus, 401);
}

TEST_F(Command, SendsNothingThatWouldBreakARequest)
{
    EXPECT_EQ(m_command->ExecutePostRequest("RPC2", "{}", "0%").outcome, CommandOutcome::Error);
    EXPECT_EQ(m_command->ExecuteRequest("a\r\nX: 1").outcome, CommandOutcome::Error);
    EXPECT_EQ(m_command->OpenLiveStream("a\r\nX: 1").outcome, CommandOutcome::Error);
    EXPECT_TRUE(m_recorder.Journal().empty());
}

TEST_F(Command, HandsAStreamOverWithTheBytesThatCameWithItsHeader)
{
    AnswerNextWith(kOk + "\r\nmedia");
    const SStreamResult live = m_command->OpenLiveStream(kPath);
    ASSERT_TRUE(live.Succeeded());
    EXPECT_EQ(live.socket->Receive(30s), SocketStatus::Ok);
    EXPECT_EQ(live.socket->PeekText(), "media");

    AnswerNextWith(kOk + "\r\nstreamId=17\r\nmedia");
    const SStreamResult replay = m_command->OpenReplayStream(kPath);
    ASSERT_TRUE(replay.Succeeded());
    EXPECT_EQ(replay.streamId, "17");
    EXPECT_EQ(replay.socket->Receive(30s), SocketStatus::Ok);
    EXPECT_EQ(replay.socket->PeekText(), "media");
}

TEST_F(Command, OpensNoStreamThatIsRefusedOrBadlyNamed)
{
    AnswerNextWith(kOk + "streamId=1&cmd=stop\r\n\r\n");
    EXPECT_EQ(m_command->OpenReplayStream(kPath).outcome, CommandOutcome::ReadError);

    m_recorder.Fail("", rig::Fault::Reply(403, "streamId=1\r\n"));
    for (const SStreamResult& result :
         {m_command->OpenLiveStream(kPath), m_command->OpenReplayStream(kPath), m_command->OpenEventStream(kPath)})
    {
        EXPECT_EQ(result.outcome, CommandOutcome::ReadError);
        EXPECT_EQ(result.httpStatus, 403);
        EXPECT_FALSE(result.socket);
    }
}

TEST_F(Command, AnnouncesOnlyAConnectThatTimesOut)
{
    m_recorder.Fail("", rig::Fault::StallMidway());
    EXPECT_EQ(m_command->ExecuteRequest(kPath, {.timeout = 250ms}).outcome, CommandOutcome::ReadError);
    m_recorder.GoDown(rig::Outage::Refusing);
    EXPECT_EQ(m_command->ExecuteRequest(kPath).outcome, CommandOutcome::Error);

    m_recorder.ComeUp();
    m_recorder.GoDown(rig::Outage::Unreachable);
    g_durations.mediaConnectTimeout = 20ms;
    EXPECT_EQ(m_command->OpenLiveStream(kPath).outcome, CommandOutcome::TimedOut);
    EXPECT_TRUE(m_timedOut.empty());

    m_command->SetDefaultTimeout(50ms);
    const CDeadline fourAttempts(180ms);
    EXPECT_EQ(m_command->ExecuteRequest(kPath).outcome, CommandOutcome::TimedOut);
    EXPECT_TRUE(fourAttempts.HasPassed());
    EXPECT_EQ(m_command->ExecutePostRequest("RPC2", "{}", "1%").outcome, CommandOutcome::TimedOut);
    EXPECT_THAT(m_timedOut, testing::ElementsAre(kPath, "RPC2"));
}

TEST_F(Command, IsStoppedWhileItWaitsForAReplyOrAConnection)
{
    const auto expectStoppable = [&] {
        const CEvent stop(CEvent::Reset::Manual);
        auto request = std::async(std::launch::async, [&] { return m_command->ExecuteRequest(kPath, {1h, &stop}); });
        EXPECT_EQ(request.wait_for(200ms), std::future_status::timeout);
        stop.Set();
        EXPECT_EQ(request.get().outcome, CommandOutcome::Error);
    };
    m_recorder.Fail("", rig::Fault::Stall());
    expectStoppable();
    m_recorder.GoDown(rig::Outage::Unreachable);
    expectStoppable();
    EXPECT_TRUE(m_timedOut.empty());
}

TEST_F(Command, GivesUpOnAReplyThatTrickles)
{
    for (const std::string& start : {kOk, kOk + "Content-Length: 400\r\n\r\n"})
    {
        ScriptedPeer peer;
        m_command->SetContext(peer.Url());
        auto request = std::async(std::launch::async,
                                  [&] { return m_command->ExecutePostRequest("RPC2", "{}", std::nullopt, {200ms}); });
        peer.Accept();
        peer.Send(start);
        int trickled = 0;
        for (; request.wait_for(50ms) == std::future_status::timeout; ++trickled)
            peer.Send("x");
        EXPECT_EQ(request.get().outcome, CommandOutcome::ReadError);
        EXPECT_LT(trickled, 300);
    }
}

TEST_F(Command, CountsOnlyAnEchoAsAPing)
{
    EXPECT_TRUE(m_command->Ping());
    m_command->SetContext(CURL::Parse("192.0.2.99"));
    EXPECT_FALSE(m_command->Ping(100ms));
}

TEST_F(Command, LogsRequestsWithoutTheirSecrets)
{
    SetLogLevel(LOG_DEBUG);
    m_command->ExecuteRequest(kPath + "&session=hidden");
    m_command->ExecutePostRequest("RPC2", "hidden", "hidden");
    EXPECT_THAT(LogText(), HasSubstr("Command: DVR cmd='" + kPath + "&session="));
    EXPECT_THAT(LogText(), Not(HasSubstr("hidden")));
    EXPECT_THAT(LogText(), Not(HasSubstr(rig::Account().password)));
}
