/*
 * Checks the parts of a data stream that need no recorder: its property answers, the events it
 * raises for connection and volume changes, and its leaving the connector on release. The fixture
 * joins a minimal concrete stream to a fake connector and to proxy data made for the test's own
 * thread. A test calls Report, which notifies the connector's listeners, then pumps messages until
 * an event sink attached beforehand has recorded the outcome.
 */
#include "streaming/DataStream.h"
#include "tests/support/PluginTest.h"

namespace
{

/// A connector that only reports what a test tells it.
class FakeConnector final : public IiConnector
{
public:
    void Connect(const ConnectParams&) override {}
    void Disconnect() override {}
    ConnectorState GetConnectionState() const override { return m_state; }
    eCeResult GetConnectResult() const override { return m_result; }
    void HandleConnectionProblem() override {}
    DATE GetDeviceTimeUtc() const override { return 0; }
    bool IsLowBandwidth() const override { return false; }
    ListenerList<_IiConnectorDVRStatusEvents>& DVRStatusListeners() override { return m_statusListeners; }

    // Both values are stored before the listeners are told, so one that asks the connector back
    // from inside its callback reads the new state and not the previous one.
    void Report(ConnectorState state, eCeResult result)
    {
        m_state = state;
        m_result = result;
        Notify(&_IiConnectorEvents::OnConnectionStateChanged, state, result);
    }

private:
    std::atomic<ConnectorState> m_state = ecsConnected;
    std::atomic<eCeResult> m_result = eceOk;
    ListenerList<_IiConnectorDVRStatusEvents> m_statusListeners;
};

// StreamAt gives null for every index, which is why GetStream(5) can succeed below and still yield
// no stream.
class TestDataStream final : public DataStream<_IOpenLiveStreamEvents>
{
public:
    TestDataStream(const SStreamContext& context, MediaTypeEnum type) : DataStream(context, 0, type) {}

private:
    const CLSID& ClassId() const override { return __uuidof(CoDataStreamLiveAudio); }
    CodingEnum Coding() override { return IsAudio() ? ceG711 : ceH264; }
    ComPtr<IUnknown> StreamAt(long) override { return nullptr; }
};

class DataStreamTest : public PluginTest
{
protected:
    ComPtr<IDataStream> Make(MediaTypeEnum type)
    {
        SStreamContext context;
        context.proxyData = m_proxyData;
        context.connector = m_connector;
        return MakeObject<TestDataStream>(context, type);
    }

    // The id of the test's own thread goes in here; the event test below expects its events on
    // that thread.
    CRefPtr<IiProxyData> m_proxyData = CProxyData::Create(GetCurrentThreadId());
    CRefPtr<FakeConnector> m_connector = MakeRef<FakeConnector>();
};

TEST_F(DataStreamTest, AnswersTheFixedPropertiesOfItsMediaType)
{
    const auto audio = Make(mteAudio);
    const auto video = Make(mteVideo);
    EXPECT_EQ(rig::Read(audio, &IDataStream::get_MediaType), mteAudio);
    EXPECT_EQ(rig::Read(video, &IDataStream::get_MediaType), mteVideo);
    for (const auto& stream : {audio, video})
    {
        // Three kinds of setter show here: one that is not supported gives E_NOTIMPL, one given
        // the value in force gives S_OK, and one given another value gives E_INVALIDARG.
        EXPECT_EQ(rig::Read(stream, &IDataStream::get_Multicast), VARIANT_FALSE);
        EXPECT_EQ(stream->put_Multicast(VARIANT_TRUE), E_NOTIMPL);
        EXPECT_EQ(rig::Read(stream, &IDataStream::get_Encoder), 1);
        EXPECT_EQ(stream->put_Encoder(1), S_OK);
        EXPECT_EQ(stream->put_Encoder(2), E_INVALIDARG);
        EXPECT_EQ(rig::Read(stream, &IDataStream::get_Protocol), speTCP);
        EXPECT_EQ(stream->put_Protocol(speTCP), S_OK);
        EXPECT_EQ(stream->put_Protocol(StreamingProtocolEnum(2)), E_INVALIDARG);
        EXPECT_EQ(rig::Read(stream, &IDataStream::get_KeyFrameMode), 0);
        EXPECT_EQ(stream->put_KeyFrameMode(1), E_NOTIMPL);
        EXPECT_EQ(rig::Read(stream, &IDataStream::get_Filter), nullptr);
        EXPECT_EQ(stream->get_Multicast(nullptr), E_POINTER);
        EXPECT_EQ(stream->Stop(), S_OK);
        EXPECT_EQ(rig::Read(Query<IDataStream2>(stream.Get()), &IDataStream2::get_ConnectionState), creInitialized);
        // A junk value that is never dereferenced. With null to begin with, the test could not
        // tell whether GetStream writes the out pointer or leaves it alone.
        auto* none = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(Query<IOpenDataStream3>(stream.Get())->GetStream(5, &none), S_OK);
        EXPECT_EQ(none, nullptr);
    }
    // The media type decides, not the coding in force: the video stream's Coding() is ceH264, yet
    // it accepts ceH265.
    EXPECT_EQ(audio->put_Coding(ceG711), S_OK);
    EXPECT_EQ(audio->put_Coding(ceH264), E_INVALIDARG);
    EXPECT_EQ(video->put_Coding(ceH265), S_OK);
    EXPECT_EQ(video->put_Coding(ceG711), E_INVALIDARG);
    EXPECT_EQ(rig::Read(audio, &IDataStream::get_Volume), 100);
    long volume = 0;
    EXPECT_EQ(video->get_Volume(&volume), E_NOTIMPL);
    EXPECT_EQ(video->put_Volume(5), E_NOTIMPL);
}

TEST_F(DataStreamTest, ReportsEachNewConnectionStateOnTheOwningThread)
{
    const auto stream = Make(mteVideo);
    rig::EventSink events(stream, __uuidof(_IDataStreamEvents));

    m_connector->Report(ecsTemporarilyDisconnected, eceNotReachable);
    m_connector->Report(ecsTemporarilyDisconnected, eceWrongProtocol); // the same for the host
    m_connector->Report(ecsConnected, eceOk);
    // Three reports make two events, as the second maps to the same creConnectionLost as the
    // first. The pump that follows gives a surplus event time to arrive, and the exact comparison
    // would catch it.
    ASSERT_TRUE(events.WaitFor(datastream::kConnectionStateChanged, 2));
    rig::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events.Numbers(datastream::kConnectionStateChanged, 1),
              (std::vector<long>{creConnectionLost, creInitialized}));
    EXPECT_EQ(events.Count(datastream::kDisconnected), 0u);
    EXPECT_EQ(events.Events()[0].thread, GetCurrentThreadId());
    EXPECT_EQ(events.Events()[0].Object<IDataStream>(0), stream);

    // Only the permanent loss raises kDisconnected, and it does so besides the usual state change;
    // after the temporary loss the count was still 0.
    m_connector->Report(ecsPermanentlyDisconnected, eceOk);
    ASSERT_TRUE(events.WaitFor(datastream::kDisconnected));
    EXPECT_EQ(events.Numbers(datastream::kConnectionStateChanged, 1).back(), creConnectionTerminated);
}

TEST_F(DataStreamTest, KeepsButDoesNotReportChangesWhileEventsAreOff)
{
    const auto stream = Make(mteAudio);
    const auto stream3 = Query<IOpenDataStream3>(stream.Get());
    rig::EventSink events(stream, __uuidof(_IDataStreamEvents));
    ASSERT_EQ(stream3->DisableEvents(), S_OK);
    m_connector->Report(ecsTemporarilyDisconnected, eceNotReachable);
    EXPECT_EQ(stream->put_Volume(50), S_OK);
    ASSERT_EQ(stream3->EnableEvents(), S_OK);
    // Pumping with events on again shows that the earlier changes were dropped and not queued,
    // while the getters below still return the new state and volume.
    rig::PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(rig::Read(Query<IDataStream2>(stream.Get()), &IDataStream2::get_ConnectionState), creConnectionLost);
    EXPECT_EQ(rig::Read(stream, &IDataStream::get_Volume), 50);

    // Setting the 50 that is already in force raises nothing, so 70 is the only volume reported.
    EXPECT_EQ(stream->put_Volume(50), S_OK);
    EXPECT_EQ(stream->put_Volume(70), S_OK);
    ASSERT_TRUE(events.WaitFor(datastream::kVolumeChanged));
    rig::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(events.Numbers(datastream::kVolumeChanged, 1), std::vector<long>{70});
}

TEST_F(DataStreamTest, StopsListeningToTheConnectorWhenReleased)
{
    // Reset drops the test's only reference. No expectation follows: the test passes by reaching
    // its end, as a listener left behind would be called on a destroyed object.
    Make(mteVideo).Reset();
    m_connector->Report(ecsTemporarilyDisconnected, eceNotReachable);
    rig::PumpFor(std::chrono::milliseconds(20));
}

} // namespace
