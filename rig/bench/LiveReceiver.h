/// Taking live pictures from the plug-in as a host does, and checking them by their stamps. The callbacks run on the
/// plug-in's threads.
#pragma once

#include "rig/host/MediaItems.h"
#include "rig/recorder/Media.h"

#include <atomic>

namespace rig::bench
{
/// Follows the stamps of one channel's pictures: how many came, and how many never came. One thread counts at a
/// time; any may read.
class StampCounter
{
public:
    void Count(const FrameStamp& stamp);

    std::int64_t Pictures() const { return m_pictures; }
    std::int64_t Lost() const { return m_lost; }
    /// The number of the latest picture, once one has come.
    std::optional<std::int64_t> Last() const;

private:
    std::atomic<std::int64_t> m_pictures = 0;
    std::atomic<std::int64_t> m_lost = 0;
    std::atomic<std::int64_t> m_last = 0; ///< valid once m_pictures is not 0
};

/// The plug-in's live video and metadata of a proxy's first channels, streaming while it lives.
class PluginReceiver
{
public:
    using OnPicture = std::function<void(int channel, std::span<const uint8_t> payload)>;

    PluginReceiver(const ComPtr<IDeviceProxy>& proxy, int channels, OnPicture onPicture);
    ~PluginReceiver();
    PluginReceiver(const PluginReceiver&) = delete;
    PluginReceiver& operator=(const PluginReceiver&) = delete;

    long Metadata() const { return m_metadata; }

private:
    OnPicture m_onPicture;
    std::vector<ComPtr<IOpenLiveStream2>> m_streams;
    std::vector<std::unique_ptr<LiveSink>> m_sinks;
    std::atomic<long> m_metadata = 0;
};
} // namespace rig::bench
