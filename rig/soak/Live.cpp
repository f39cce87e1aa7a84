// Live video and metadata of a few channels. Some sinks act from inside their event, on the plug-in's thread: they
// stop their stream, ask for a key picture, call the proxy, or stop listening.

#include "rig/host/MediaItems.h"
#include "rig/soak/Soak.h"

namespace rig::soak
{
namespace
{
enum class InsideEvent
{
    Nothing,
    StopStreaming,
    RequestKeyItem,
    CallProxy,
    Unadvise,
};

/// What one stream's sink knows. The plug-in's thread uses it in the event, the host thread outside.
struct Feed
{
    ComPtr<IDeviceProxy> proxy;
    ComPtr<IOpenLiveStream2> stream;
    InsideEvent inside = InsideEvent::Nothing;
    Tally* tally = nullptr;
    /// Shared by the activity's feeds, which count as one.
    std::shared_ptr<std::atomic<bool>> arrived;
    std::atomic<bool> acted = false;
    std::atomic<LiveSink*> sink = nullptr;

    void OnItems()
    {
        if (!arrived->exchange(true))
            tally->Worked(Kind::Live);
        if (acted.exchange(true))
            return;
        switch (inside)
        {
        case InsideEvent::Nothing: break;
        case InsideEvent::StopStreaming: stream->StopStreaming(); break;
        case InsideEvent::RequestKeyItem: stream->RequestKeyItem(); break;
        case InsideEvent::CallProxy:
            Quietly([&] {
                Read(proxy, &IDeviceProxy::get_ConnectionState);
                Read(Read(proxy, &IDeviceProxy::get_Info), &IDeviceInfo::get_Name);
            });
            break;
        case InsideEvent::Unadvise:
            if (LiveSink* const own = sink.load())
                own->Unadvise();
            break;
        }
    }
};

class Live final : public Activity
{
public:
    explicit Live(const Context& context) : m_random(context.random)
    {
        context.tally.Begun(Kind::Live);
        const auto inputs = Read(context.proxy, &IDeviceProxy::get_VideoInputs);
        for (int count = Between(m_random, 1, kChannels); count > 0; --count)
        {
            const auto data = Read(ItemOf(inputs, Between(m_random, 1, kChannels)), &IVideoInput::get_Stream);
            IUnknown* stream = nullptr;
            Require(Query<IOpenDataStream3>(data.Get())->GetStream(Chance(m_random, 0.3) ? 1 : 0, &stream),
                    "GetStream");
            auto feed = std::make_shared<Feed>();
            feed->proxy = context.proxy;
            feed->stream = Query<IOpenLiveStream2>(Adopt(stream).Get());
            feed->inside = static_cast<InsideEvent>(Between(m_random, 0, 4));
            feed->tally = &context.tally;
            feed->arrived = m_arrived;
            auto sink =
                std::make_shared<LiveSink>(feed->stream, [feed](IUnknown*, IOpenStreamItems*) { feed->OnItems(); });
            feed->sink = sink.get();
            Require(feed->stream->StartStreaming(), "StartStreaming");
            m_streams.push_back({data, feed->stream, sink, feed});
        }
    }

    void Step() override
    {
        if (m_streams.empty() || !Chance(m_random, 0.05))
            return;
        Stream& stream = m_streams[static_cast<size_t>(Between(m_random, 0, int(m_streams.size()) - 1))];
        if (Chance(m_random, 0.5))
            stream.stream->StopStreaming();
        else
            stream.stream->StartStreaming();
        stream.feed->acted = false;
    }

    void Surrender(Held& held) override
    {
        for (Stream& stream : m_streams)
        {
            Hold(held, std::move(stream.data));
            Hold(held, std::move(stream.stream));
            held.push_back(std::move(stream.sink));
        }
        m_streams.clear();
    }

private:
    struct Stream
    {
        ComPtr<IDataStream> data;
        ComPtr<IOpenLiveStream2> stream;
        std::shared_ptr<LiveSink> sink;
        /// The sink's own; it holds the stream and the proxy until the sink has been let go of.
        std::shared_ptr<Feed> feed;
    };

    Random& m_random;
    std::shared_ptr<std::atomic<bool>> m_arrived = std::make_shared<std::atomic<bool>>(false);
    std::vector<Stream> m_streams;
};
} // namespace

std::unique_ptr<Activity> MakeLive(const Context& context)
{
    return std::make_unique<Live>(context);
}
} // namespace rig::soak
