/*
 * Turns the plug-in's live streams into callbacks for pictures and a count of metadata, and finds
 * gaps in stamp numbers. The receiver's constructor gives each stream a sink before it starts any,
 * and its destructor stops them all before the members go. The counter does not depend on the
 * receiver; a picture callback can feed it.
 */
#include "rig/bench/LiveReceiver.h"

#include "rig/host/Host.h"

namespace rig::bench
{
void StampCounter::Count(const FrameStamp& stamp)
{
    // With 7 as the last number, a stamp of 10 adds 2, for 8 and 9. The first picture, a repeat or
    // a step back adds nothing.
    if (const auto last = Last(); last && stamp.number > *last + 1)
        m_lost += stamp.number - *last - 1;
    // Stored before the count rises, so that a reader who sees a count above 0 finds a number
    // here.
    m_last = stamp.number;
    ++m_pictures;
}

std::optional<std::int64_t> StampCounter::Last() const
{
    if (m_pictures == 0)
        return std::nullopt;
    return m_last.load();
}

PluginReceiver::PluginReceiver(const ComPtr<IDeviceProxy>& proxy, int channels, OnPicture onPicture)
    : m_onPicture(std::move(onPicture))
{
    const auto inputs = Read(proxy, &IDeviceProxy::get_VideoInputs);
    for (int channel = 0; channel < channels; ++channel)
    {
        // The collection counts from 1, the callback's channels from 0.
        const auto data = Read(ItemOf(inputs, channel + 1), &IVideoInput::get_Stream);
        for (long index : {0, 1})
        {
            IUnknown* stream = nullptr;
            Require(Query<IOpenDataStream3>(data.Get())->GetStream(index, &stream), "GetStream");
            m_streams.push_back(Query<IOpenLiveStream2>(Adopt(stream).Get()));
            m_sinks.push_back(std::make_unique<LiveSink>(m_streams.back(),
                                                         [this, channel, index](IUnknown*, IOpenStreamItems* items) {
                                                             for (const auto& item : StreamItemsOf(items))
                                                             {
                                                                 if (index == 1)
                                                                     ++m_metadata;
                                                                 else
                                                                     m_onPicture(channel, PayloadOf(item.Get()));
                                                             }
                                                         }));
        }
    }
    for (const auto& stream : m_streams)
        Require(stream->StartStreaming(), "StartStreaming");
}

PluginReceiver::~PluginReceiver()
{
    // The sinks' callbacks use this object, so the streams stop while its members still exist.
    for (const auto& stream : m_streams)
        stream->StopStreaming();
}
} // namespace rig::bench
