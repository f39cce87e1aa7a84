#include "device/transport/Socket.h"

#include "device/transport/Command.h"
#include "device/transport/NameLookup.h"
#include "rig/recorder/Recorder.h"
#include "tests/device/transport/ScriptedPeer.h"
#include "tests/support/PluginTest.h"

#include <array>
#include <future>

using namespace std::chrono_literals;

namespace
{
constexpr Milliseconds kPatience = 30s;

class Socket : public HostTest
{
protected:
    struct Link
    {
        Link()
        {
            EXPECT_EQ(socket.Open(peer.Url(), {kPatience}), SocketStatus::Ok);
            peer.Accept();
        }

        ScriptedPeer peer;
        CMySocket socket;
    };

    static std::string Pattern(size_t size)
    {
        std::string bytes(size, 0);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }

    static std::unique_ptr<CMySocket> OpenEventStream(const rig::Recorder& recorder)
    {
        const CRefPtr<IiCommand> command = CCommand::Create();
        command->SetContext(CURL::Parse(recorder.Url()));
        return command
            ->OpenEventStream("cgi-bin/eventManager.cgi?action=attach&codes=[VideoMotion,VideoLoss,AlarmLocal]")
            .socket;
    }

    CEvent m_stop{CEvent::Reset::Manual};
};
} // namespace

TEST_F(Socket, TellsSilenceDataStopAndEndApart)
{
    Link link;
    EXPECT_EQ(link.socket.ReceiveNow(), SocketStatus::TimedOut);
    EXPECT_EQ(link.socket.Receive(20ms, &m_stop), SocketStatus::TimedOut);

    link.peer.Send("first");
    ASSERT_EQ(link.socket.Receive(kPatience), SocketStatus::Ok);
    link.socket.Consume(2);
    link.peer.Send("last");
    link.peer.Close();

    m_stop.Set();
    EXPECT_EQ(link.socket.Receive(kPatience, &m_stop), SocketStatus::Stopped);
    EXPECT_EQ(link.socket.Receive(kPatience), SocketStatus::Ok);
    EXPECT_EQ(link.socket.Receive(kPatience), SocketStatus::Closed);
    EXPECT_EQ(link.socket.PeekText(), "rstlast");
}

TEST_F(Socket, TellsAResetFromAnEnd)
{
    enum class When
    {
        WhileWaiting,
        BeforeTheReceive,
        AfterData
    };
    for (const bool reset : {true, false})
        for (const When when : {When::WhileWaiting, When::BeforeTheReceive, When::AfterData})
        {
            SCOPED_TRACE(testing::Message() << "reset " << reset << ", case " << int(when));
            Link link;
            const auto end = [&] { reset ? link.peer.Reset() : link.peer.Close(); };
            std::future<void> ending;
            if (when == When::WhileWaiting)
                ending = std::async(std::launch::async, [&] {
                    std::this_thread::sleep_for(50ms);
                    end();
                });
            if (when == When::AfterData)
                link.peer.Send("last");
            if (when != When::WhileWaiting)
            {
                end();
                std::this_thread::sleep_for(50ms);
            }

            SocketStatus status = link.socket.Receive(kPatience);
            if (when == When::AfterData && status == SocketStatus::Ok)
                status = link.socket.Receive(kPatience);
            EXPECT_EQ(status, reset ? SocketStatus::Error : SocketStatus::Closed);
            EXPECT_EQ(link.socket.LastError(), reset ? WSAECONNRESET : 0);
            // It stays so.
            EXPECT_EQ(link.socket.ReceiveNow(), status);
        }
}

TEST_F(Socket, TellsAResetFromAnEndOverTls)
{
    for (const bool reset : {true, false})
    {
        rig::Recorder recorder({.tls = rig::Tls::On});
        const std::unique_ptr<CMySocket> socket = OpenEventStream(recorder);
        ASSERT_TRUE(socket);
        const rig::RecorderStreamPtr stream = recorder.WaitForStream(rig::StreamType::Events);
        stream->Push(rig::Bytes{'x'});
        reset ? stream->Reset() : stream->End();

        SocketStatus status = SocketStatus::Ok;
        while (status == SocketStatus::Ok)
            status = socket->Receive(kPatience);
        EXPECT_EQ(status, reset ? SocketStatus::Error : SocketStatus::Closed) << "reset " << reset;
        EXPECT_EQ(socket->PeekText().back(), 'x');
    }
}

TEST_F(Socket, SendsMoreThanTheSystemTakesAtOnce)
{
    const std::string sent = Pattern(16 << 20);
    Link link;
    auto sending = std::async(std::launch::async, [&] { return link.socket.Send(sent, kPatience); });
    std::string received;
    while (received.size() < sent.size())
        received += link.peer.Receive();
    EXPECT_EQ(sending.get(), SocketStatus::Ok);
    EXPECT_TRUE(received == sent);

    // Now nobody reads.
    EXPECT_EQ(link.socket.Send(sent + sent + sent, 100ms), SocketStatus::TimedOut);
    m_stop.Set();
    EXPECT_EQ(link.socket.Send(sent, kForever, &m_stop), SocketStatus::Stopped);
}

TEST_F(Socket, WaitsOnThirtyTwoSocketsAndAnEvent)
{
    std::array<Link, CMySocket::kMaxWaitCount> links;
    std::array<CMySocket*, CMySocket::kMaxWaitCount> sockets{};
    std::ranges::transform(links, sockets.begin(), [](Link& link) { return &link.socket; });
    const auto ready = [&](Milliseconds timeout) { return CMySocket::WaitForAny(sockets, m_stop, timeout).ready; };

    auto waiting = std::async(std::launch::async, ready, kPatience);
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    links[31].peer.Send("x");
    EXPECT_EQ(waiting.get(), 1u << 31);
    EXPECT_EQ(links[31].socket.ReceiveNow(), SocketStatus::Ok);
    EXPECT_EQ(ready(20ms), 0u);

    links[31].socket.MarkUnread();
    EXPECT_EQ(ready(0ms), 1u << 31);
    EXPECT_EQ(links[31].socket.ReceiveNow(), SocketStatus::Ok);

    links[3].peer.Close();
    EXPECT_EQ(ready(kPatience), 1u << 3);
    EXPECT_EQ(links[3].socket.ReceiveNow(), SocketStatus::Closed);

    m_stop.Set();
    EXPECT_TRUE(CMySocket::WaitForAny(sockets, m_stop).woken);
    sockets[3] = nullptr;
    EXPECT_EQ(ready(kForever), 0u);
}

TEST_F(Socket, AWaitReportsAnEndThatCameWithTheLastBytes)
{
    // The system tells of both with one signal; the receive that takes the bytes leaves none for the end.
    for (const bool reset : {true, false})
    {
        SCOPED_TRACE(testing::Message() << "reset " << reset);
        Link link;
        CMySocket* const sockets[] = {&link.socket};
        link.peer.Send("last");
        reset ? link.peer.Reset() : link.peer.Close();
        std::this_thread::sleep_for(50ms);

        EXPECT_EQ(CMySocket::WaitForAny(sockets, m_stop, kPatience).ready, 1u);
        EXPECT_EQ(link.socket.ReceiveNow(), SocketStatus::Ok);
        EXPECT_EQ(link.socket.PeekText(), "last");
        EXPECT_EQ(CMySocket::WaitForAny(sockets, m_stop, 2s).ready, 1u);
        EXPECT_EQ(link.socket.ReceiveNow(), reset ? SocketStatus::Error : SocketStatus::Closed);
    }
}

TEST_F(Socket, ReportsTheBytesThatTlsHoldsBack)
{
    rig::Recorder recorder({.tls = rig::Tls::On});
    const std::unique_ptr<CMySocket> socket = OpenEventStream(recorder);
    ASSERT_TRUE(socket);

    // One byte more than a receive takes, on a connection that then stays silent.
    const std::string sent = Pattern(256 * 1024 + 1);
    for (int round = 0; round < 20; ++round)
    {
        recorder.WaitForStream(rig::StreamType::Events)->Push(rig::Bytes(sent.begin(), sent.end()));
        while (socket->Peek().size() < sent.size())
        {
            ASSERT_TRUE(CMySocket::WaitForAny(std::array{socket.get()}, m_stop, kPatience).IsReady(0));
            ASSERT_THAT(socket->ReceiveNow(), testing::AnyOf(SocketStatus::Ok, SocketStatus::TimedOut));
        }
        ASSERT_TRUE(socket->PeekText() == sent);
        socket->Consume(sent.size());
    }
}

TEST_F(Socket, IsUnusableAfterAHandshakeThatThePeerEndsOrIgnores)
{
    for (const bool ends : {true, false})
    {
        ScriptedPeer peer;
        CURL url = peer.Url();
        url.https = true;
        CMySocket socket;
        auto opening = std::async(std::launch::async, [&] { return socket.Open(url, {ends ? kPatience : 1s}); });
        peer.Accept();
        peer.Receive();
        if (ends)
            peer.Close();
        EXPECT_EQ(opening.get(), SocketStatus::Error);
        EXPECT_EQ(socket.Send("secret", kPatience), SocketStatus::Error);
        EXPECT_EQ(socket.ReceiveNow(), SocketStatus::Error);
    }
}

TEST_F(Socket, ResolvesANameToItsIpv4AddressOrLeavesIt)
{
    CURL url = CURL::Parse("localhost");
    ChangeDomainToIp(url, &m_stop);
    EXPECT_EQ(url.host, "127.0.0.1");

    url = CURL::Parse("no..name");
    ChangeDomainToIp(url);
    EXPECT_EQ(url.host, "no..name");
    EXPECT_EQ(CMySocket().Open(url, {kPatience}), SocketStatus::Error);
}
