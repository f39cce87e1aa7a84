/*
 * Starts and ends the streamer, and takes in what other threads tell it: the connector's reports,
 * the host's wishes and the listeners. These calls touch no socket; they change shared state and
 * then set the events on which the data and opening threads act, in that order, so that a woken
 * thread finds the change. Wishes are guarded by m_lock and listeners by m_listenersLock, while
 * the connection's state and the coding indexes are atomic. Delivery is the way back, from the
 * data thread to the listeners of a channel and kind.
 */
#include "streaming/live/LiveStreamer.h"

#include "runtime/Log.h"
#include "runtime/Thread.h"
#include "streaming/StreamItemBuilder.h"

#include <algorithm>

CRefPtr<IiLiveStreamer> FindLiveStreamer(IiProxyData& proxyData)
{
    const CRefPtr<CRefCounted> found = proxyData.GetSharedObject(IiProxyData::kLiveStreamerKey);
    return CRefPtr<IiLiveStreamer>(static_cast<IiLiveStreamer*>(found.Get()));
}

CRefPtr<IiLiveStreamer> GetOrCreateLiveStreamer(const SProxyContext& context)
{
    if (CRefPtr<IiLiveStreamer> found = FindLiveStreamer(*context.proxyData))
        return found;
    // Nothing here guards the gap between the search and the making; the caller's main lock does.
    // Without it, two streams starting together could each make a streamer.
    return MakeRef<CLiveStreamer>(context);
}

void CLiveStreamer::FinalConstruct()
{
    LOG(LOG_OPERATE, "Number of processor is %d.", ProcessorCount());
    for (std::atomic<int>& index : m_channelCodingIndex)
        index = -1;
    m_context.proxyData->SetSharedObject(IiProxyData::kLiveStreamerKey, this);
    m_context.connector->AddListener(this);
    // A report may come between reading the state and storing it; the state read again then differs, and is stored.
    for (ConnectorState state = m_context.connector->GetConnectionState();;)
    {
        OnConnectionStateChanged(state, m_context.connector->GetConnectResult());
        if (const ConnectorState now = m_context.connector->GetConnectionState(); now != state)
            state = now;
        else
            break;
    }
    StartThread([this] { Run(); });
    StartThread([this] { RunOpener(); });
}

void CLiveStreamer::FinalRelease()
{
    m_context.proxyData->RemoveSharedObject(IiProxyData::kLiveStreamerKey, this);
    m_context.connector->RemoveListener(this);
    // Set before the events: the opening thread clears m_interrupt and then checks m_stop, so an
    // end that came just before the clearing is still seen.
    m_stop = true;
    m_interrupt.Set();
    m_wake.Set();
    m_openerWake.Set();
}

void CLiveStreamer::OnConnectionStateChanged(ConnectorState state, eCeResult)
{
    LOG_CALL();
    if (state == ecsConnected)
        m_configurationBlocked = false;
    // Only a real change counts, so a repeated report leaves open streams valid. If the connection
    // comes (1), goes (2) and comes back (3), an opening asked for at 1 is discarded, although the
    // state reads connected again.
    if (m_state.exchange(state) != state)
        ++m_epoch;
    m_interrupt.Set();
    m_wake.Set();
}

template <class Change>
void CLiveStreamer::ChangeWish(int channel, Change change)
{
    if (channel < 0 || channel >= kMaxChannels)
        return;
    bool withdrawn = false;
    {
        const CScopedLock lock(m_lock);
        const unsigned generation = m_wanted[channel].generation;
        change(m_wanted[channel]);
        // The generation grows before m_openingChannel is read below, while the opening thread
        // names its channel before it compares generations. Whichever comes first, one of the two
        // notices the other.
        withdrawn = m_wanted[channel].generation != generation;
    }
    // An opening for what is no longer wanted gives up at once, rather than hold up the openings of other channels.
    if (withdrawn && m_openingChannel == channel)
        m_interrupt.Set();
    m_wake.Set();
}

void CLiveStreamer::EnableVideoStream(int channel, int encoder)
{
    LOG(LOG_OPERATE, "_Mytest_:EnableVideoStream.");
    // Asking the input takes the main lock, which the caller holds; the data thread must not.
    std::optional<_bstr_t> name;
    if (channel >= 0 && channel < kMaxChannels)
        RunGuarded([&] { name = m_context.proxyData->GetVideoInputName(channel); });
    ChangeWish(channel, [&](SWanted& wish) {
        const int substream = encoder == 2 ? 1 : 0;
        // With one user on substream 0, an enable with encoder 2 moves the channel's one stream to
        // substream 1 for both. From no users nothing needs to grow, since the last disable has
        // already done it.
        if (wish.videoUsers > 0 && wish.substream != substream)
            ++wish.generation;
        wish.substream = substream;
        ++wish.videoUsers;
        wish.cameraName = std::move(name);
    });
}

void CLiveStreamer::DisableVideoStream(int channel)
{
    LOG(LOG_OPERATE, "_Mytest_:DisableVideoStream.");
    ChangeWish(channel, [&](SWanted& wish) {
        // After two enables, the first disable leaves the stream open and the second withdraws it;
        // one more changes nothing, so the count never goes below 0.
        if (wish.videoUsers > 0 && --wish.videoUsers == 0)
            ++wish.generation;
    });
}

void CLiveStreamer::EnableAudioStream(int channel)
{
    LOG(LOG_OPERATE, "_Mytest_:EnableAudioStream.");
    if (channel >= m_context.proxyData->GetAudioInputCount())
        return;
    ChangeWish(channel, [](SWanted& wish) { wish.audio = true; });
}

void CLiveStreamer::DisableAudioStream(int channel)
{
    LOG(LOG_OPERATE, "_Mytest_:DisableAudioStream.");
    if (channel >= m_context.proxyData->GetAudioInputCount())
        return;
    ChangeWish(channel, [](SWanted& wish) { wish.audio = false; });
}

void CLiveStreamer::AddListener(_IiLiveStreamerEvents* listener, int channel, StreamKind kind)
{
    const CScopedLock lock(m_listenersLock);
    m_listeners.push_back({listener, channel, kind});
}

void CLiveStreamer::RemoveListener(_IiLiveStreamerEvents* listener)
{
    const CScopedLock lock(m_listenersLock);
    // Drops the listener's entries for all channels and kinds. A delivery that has already
    // gathered its targets holds its own reference and may still call the listener once.
    std::erase_if(m_listeners, [&](const SListener& entry) { return entry.events == listener; });
}

int CLiveStreamer::CodingIndex(int channel)
{
    const int own = channel >= 0 && channel < kMaxChannels ? m_channelCodingIndex[channel].load() : -1;
    return own >= 0 ? own : m_codingIndex.load();
}

bool CLiveStreamer::HasListener(int channel, StreamKind kind)
{
    const CScopedLock lock(m_listenersLock);
    return std::ranges::any_of(m_listeners,
                               [&](const SListener& entry) { return entry.channel == channel && entry.kind == kind; });
}

void CLiveStreamer::Deliver(int channel, StreamKind kind, IOpenStreamItems* items)
{
    // No lock is held while a stream calls the host, which may call anything from inside, stopping included.
    m_targets.clear();
    {
        const CScopedLock lock(m_listenersLock);
        // The list holds bare pointers, so a reference is taken under the lock, before the
        // listener can remove itself; one that refuses it is passed over. The reference is given
        // back after the call, even when the call fails.
        for (const SListener& entry : m_listeners)
            if (entry.channel == channel && entry.kind == kind && entry.events->TryAddRef())
                m_targets.push_back(entry.events);
    }
    for (_IiLiveStreamerEvents* target : m_targets)
    {
        RunGuarded([&] {
            switch (kind)
            {
            case skVideo: target->OnVideoItems(channel, items); break;
            case skAudio: target->OnAudioItems(channel, items); break;
            default: target->OnMetadataItems(channel, items); break;
            }
        });
        target->Release();
    }
}
