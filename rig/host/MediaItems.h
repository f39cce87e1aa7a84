/// Taking media from the plug-in: reading stream items, and listening to a live stream.
#pragma once

#include "rig/host/Advise.h"
#include "rig/host/RigInterfaces.h"

#include <memory>

namespace rig
{
/// A copy of all that a stream item tells.
struct MediaItem
{
    GUID codingType{};
    DATE deviceTime = 0;
    DATE arrivalTime = 0;
    unsigned long flags = 0;
    unsigned long hierarchyLevel = 0;
    bool hasPayload = false;
    std::vector<uint8_t> payload;
};

/// The payload of a metadata item.
struct Metadata : MetadataNumbers
{
    std::string deviceName;
    std::string macAddress;
    std::string cameraName;
    std::string text;
};

/// These two copy nothing; what they give is valid as long as their argument lives.
std::span<const ComPtr<IStreamItem>> StreamItemsOf(IOpenStreamItems* items);
std::span<const uint8_t> PayloadOf(IStreamItem* item);

MediaItem ReadItem(IStreamItem* item);
std::vector<MediaItem> ReadItems(IOpenStreamItems* items);
Metadata ParseMetadata(std::span<const uint8_t> payload);

/// Listens to a live stream; `callback` runs on the plug-in's thread. Once the destructor has returned the callback
/// is not running and is never called again.
class LiveSink
{
public:
    using Callback = std::function<void(IUnknown* sender, IOpenStreamItems* items)>;

    /// `stream` is a pointer or `ComPtr` to any interface of the live stream.
    template <class Pointer>
    LiveSink(const Pointer& stream, Callback callback)
        : m_advise(stream, __uuidof(IOpenLiveStreamEvents2), MakeReceiver(m_target, std::move(callback)).Get())
    {
    }

    LiveSink(const LiveSink&) = delete;
    LiveSink& operator=(const LiveSink&) = delete;
    ~LiveSink();

    /// Stops listening and lets go of the stream.
    void Unadvise() { m_advise.End(); }

private:
    struct Target;
    class Receiver;

    static ComPtr<IUnknown> MakeReceiver(std::shared_ptr<Target>& target, Callback callback);

    std::shared_ptr<Target> m_target;
    Advise m_advise;
};
} // namespace rig
