#include "rig/host/MediaItems.h"

#include "com/Object.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace rig
{
std::span<const ComPtr<IStreamItem>> StreamItemsOf(IOpenStreamItems* items)
{
    return Query<IStreamItemsContent>(items)->Items();
}

std::span<const uint8_t> PayloadOf(IStreamItem* item)
{
    const auto buffer = Read(item, &IStreamItem::get_Payload);
    return buffer ? Query<IBufferContent>(buffer.Get())->Bytes() : std::span<const uint8_t>();
}

MediaItem ReadItem(IStreamItem* item)
{
    const auto payload = PayloadOf(item);
    return {Read(item, &IStreamItem::get_CodingType),
            Read(item, &IStreamItem::get_DeviceTime),
            Read(item, &IStreamItem::get_ArrivalTime),
            Read(item, &IStreamItem::get_Flags),
            Read(item, &IStreamItem::get_HierarchyLevel),
            Read(item, &IStreamItem::get_Payload).Get() != nullptr,
            {payload.begin(), payload.end()}};
}

std::vector<MediaItem> ReadItems(IOpenStreamItems* items)
{
    std::vector<MediaItem> copies;
    for (const auto& item : StreamItemsOf(items))
        copies.push_back(ReadItem(item.Get()));
    return copies;
}

Metadata ParseMetadata(std::span<const uint8_t> payload)
{
    MetadataNumbers numbers;
    if (payload.size() < sizeof numbers)
        throw std::runtime_error("the payload holds no metadata record");
    std::memcpy(&numbers, payload.data(), sizeof numbers);
    payload = payload.subspan(sizeof numbers);

    std::wstring texts(payload.size() / sizeof(wchar_t), L'\0');
    std::memcpy(texts.data(), payload.data(), texts.size() * sizeof(wchar_t));

    Metadata metadata{numbers};
    size_t start = 0;
    for (std::string* text : {&metadata.deviceName, &metadata.macAddress, &metadata.cameraName, &metadata.text})
    {
        const size_t end = texts.find(L'\0', start);
        if (end == std::wstring::npos)
            throw std::runtime_error("the metadata record is cut short");
        *text = ToUtf8(&texts[start]);
        start = end + 1;
    }
    return metadata;
}

struct LiveSink::Target
{
    Callback callback;
    std::recursive_mutex lock; // held during the callback, which may destroy the sink
    bool open = true;          // under lock
};

class LiveSink::Receiver final : public ComObject<IOpenLiveStreamEvents2>
{
public:
    explicit Receiver(std::shared_ptr<Target> target) : m_target(std::move(target)) {}

    STDMETHODIMP NewItemsArrived(IUnknown* sender, IOpenStreamItems* items) override
    {
        const std::shared_ptr<Target> target = m_target;
        const std::lock_guard lock(target->lock);
        if (target->open)
            RunInsideEvent([&] { target->callback(sender, items); });
        return S_OK;
    }

private:
    const std::shared_ptr<Target> m_target;
};

ComPtr<IUnknown> LiveSink::MakeReceiver(std::shared_ptr<Target>& target, Callback callback)
{
    target = std::make_shared<Target>();
    target->callback = std::move(callback);
    return MakeObject<Receiver>(target)->Identity();
}

LiveSink::~LiveSink()
{
    const std::lock_guard lock(m_target->lock);
    m_target->open = false;
}
} // namespace rig
