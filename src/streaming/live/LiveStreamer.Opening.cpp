// The opening thread, which asks the recorder for the channels' streams that the data thread wants, one at a time.

#include "streaming/live/LiveStreamer.h"
#include "runtime/Log.h"
#include "runtime/Text.h"

void CLiveStreamer::RunOpener()
{
    while (!m_stop)
    {
        const std::optional<int> index = NextOpening();
        if (!index)
        {
            m_openerWake.Wait();
            continue;
        }
        m_openingChannel = *index;
        // A change of the connection or of the channel's wish, or the end, after this sets the event again, and so
        // ends the opening; one that came before is seen in the checks that follow, since it is recorded before the
        // event is set.
        m_interrupt.Clear();
        unsigned epoch = 0;
        int substream = 0;
        bool wanted = false;
        {
            const CScopedLock lock(m_lock);
            const SOpening& opening = m_openings[*index];
            epoch = opening.epoch;
            substream = opening.substream;
            wanted = opening.generation == m_wanted[*index].generation;
        }
        std::unique_ptr<CMySocket> socket;
        if (!m_stop && wanted && epoch == m_epoch && m_state == ecsConnected)
        {
            if (!m_configurationAsked)
                AskConfiguration();
            if (!m_configurationBlocked)
                socket = Open(*index, substream);
        }
        m_openingChannel = -1;
        {
            const CScopedLock lock(m_lock);
            m_openings[*index].socket = std::move(socket);
            m_openings[*index].done = true;
        }
        m_wake.Set();
    }
}

void CLiveStreamer::AskConfiguration()
{
    m_configurationAsked = true;
    const SCommandResult result = m_context.proxyData->GetCommand()->ExecuteRequest(
        "cgi-bin/configManager.cgi?action=getConfig&name=Web", {.stop = &m_interrupt});
    if (result.outcome == CommandOutcome::TimedOut)
        m_configurationBlocked = true;
}

std::optional<int> CLiveStreamer::NextOpening()
{
    const CScopedLock lock(m_lock);
    for (int index = 0; index < kMaxChannels; ++index)
        if (std::exchange(m_openings[index].requested, false))
            return index;
    return std::nullopt;
}

std::unique_ptr<CMySocket> CLiveStreamer::Open(int index, int substream)
{
    const std::string path = Format("cgi-bin/realmonitor.cgi?action=getStream&channel=%d&subtype=%d&session=%s",
                                    index + 1, substream, m_context.proxyData->GetSessionId().c_str());
    LOG(LOG_DEBUG, "%s", path.c_str());
    SStreamResult result = m_context.proxyData->GetCommand()->OpenLiveStream(path, {.stop = &m_interrupt});
    if (!result.Succeeded() || !result.socket)
    {
        LOG(LOG_WARNING, "Live stream of channel %d did not open: outcome %d, status %d.", index + 1,
            int(result.outcome), result.httpStatus);
        return nullptr;
    }
    return std::move(result.socket);
}

void CLiveStreamer::RequestOpening(int index, const SWanted& wish)
{
    SChannel& channel = m_channels[index];
    channel.lastAttempt = Clock::now();
    channel.opening = true;
    {
        const CScopedLock lock(m_lock);
        SOpening& opening = m_openings[index];
        opening.requested = true;
        opening.generation = wish.generation;
        opening.substream = wish.substream;
        opening.epoch = m_epoch;
    }
    m_openerWake.Set();
}

void CLiveStreamer::CollectOpening(int index, const SWanted& wish)
{
    std::unique_ptr<CMySocket> socket;
    unsigned generation = 0;
    unsigned epoch = 0;
    {
        const CScopedLock lock(m_lock);
        SOpening& opening = m_openings[index];
        if (!opening.done)
            return;
        opening.done = false;
        socket = std::move(opening.socket);
        generation = opening.generation;
        epoch = opening.epoch;
    }
    SChannel& channel = m_channels[index];
    channel.opening = false;
    if (epoch != m_epoch || generation != wish.generation)
    {
        // Asked for what is no longer wanted, or on a connection since lost: a fresh one is asked for at once.
        channel.lastAttempt.reset();
        return;
    }
    if (!socket)
        return; // tried again once the interval has passed
    channel.socket = std::move(socket);
    channel.generation = generation;
    // A stream may begin in the middle of a group of pictures, which cannot be shown without its key frame.
    channel.continuity.Break();
    channel.lastByte = Clock::now();
    // The reply's header may have brought the first packets along, which the socket has reported to the other thread.
    channel.socket->MarkUnread();
}
