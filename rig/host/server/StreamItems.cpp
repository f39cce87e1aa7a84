// The stream-item collection and the metadata record. One thread fills an object, and nothing changes it afterwards.

#include "rig/host/server/Classes.h"
#include "rig/host/server/Fields.h"

#include <atomic>
#include <string>

namespace rig
{
namespace
{
// How many more items `AddItem` accepts before it reports that memory has run out. A negative
// count sets no limit. With 1, the first item is added and the second gets E_OUTOFMEMORY.
std::atomic<long> g_itemAddsLeft{-1};

class StreamItems final : public ComObject<IOpenStreamItems, IStreamItemsContent>
{
public:
    STDMETHODIMP AddItem(IStreamItem* item) override
    {
        if (!item)
            return E_POINTER;
        if (long left = g_itemAddsLeft.load(); left >= 0)
        {
            if (left == 0)
                return E_OUTOFMEMORY;
            // Takes effect only if the count is still the one read above, so a count set meanwhile
            // by `SetItemAddsLeft` stands.
            g_itemAddsLeft.compare_exchange_strong(left, left - 1);
        }
        // Items stay in the order in which they were added, and one added twice is listed twice.
        return Call([&] { m_items.emplace_back(item); });
    }

    // The span points into `m_items`. A later `AddItem` may move the storage, so ask for it once
    // the collection is filled, and do not keep it longer than the object.
    std::span<const ComPtr<IStreamItem>> Items() override { return m_items; }

private:
    std::vector<ComPtr<IStreamItem>> m_items;
};

class MetadataRecord final : public ComObject<IMetadataRecord>
{
public:
    STDMETHODIMP WriteTo(IWriteableStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        return Call([&] {
            const auto write = [&](const void* data, size_t size) {
                LONG written = 0;
                Check(stream->Write(static_cast<const BYTE*>(data), static_cast<LONG>(size), &written));
            };
            // The struct goes out as it lies in memory, so the order, size and padding of the
            // fields in `MetadataNumbers` are part of the format.
            write(&m_numbers, sizeof m_numbers);
            // The texts carry no length, so a reader tells them apart by their order and
            // terminators. "Cam" takes (3 + 1) * 2 = 8 bytes, and an empty text still takes 2.
            for (const std::wstring* text : {&m_deviceName, &m_macAddress, &m_cameraName, &m_text})
                write(text->c_str(), (text->size() + 1) * sizeof(wchar_t));
        });
    }

    STDMETHODIMP SetDeviceName(BSTR name) override { return StoreText(m_deviceName, name); }
    STDMETHODIMP SetMacAddress(BSTR address) override { return StoreText(m_macAddress, address); }
    STDMETHODIMP SetCameraName(BSTR name) override { return StoreText(m_cameraName, name); }
    STDMETHODIMP SetText(BSTR text) override { return StoreText(m_text, text); }
    STDMETHODIMP SetEventFlags(LONG flags) override { return Store(m_numbers.eventFlags, flags); }
    STDMETHODIMP SetInputFlags(LONG flags) override { return Store(m_numbers.inputFlags, flags); }
    STDMETHODIMP SetCompressionRatio(float ratio) override { return Store(m_numbers.compressionRatio, ratio); }
    STDMETHODIMP SetTimeOffset(LONG seconds) override { return Store(m_numbers.timeOffset, seconds); }

private:
    // Null becomes an empty text. Copying stops at the first null character, so the terminator
    // that `WriteTo` adds is the only one in each text.
    static HRESULT StoreText(std::wstring& field, const wchar_t* text) { return Store(field, text ? text : L""); }

    MetadataNumbers m_numbers;
    std::wstring m_deviceName;
    std::wstring m_macAddress;
    std::wstring m_cameraName;
    std::wstring m_text;
};
} // namespace

void SetItemAddsLeft(long count)
{
    g_itemAddsLeft = count;
}

HostClasses StreamItemClasses()
{
    return {Serve<HostStreamItems, StreamItems>(), Serve<HostMetadataRecord, MetadataRecord>()};
}
} // namespace rig
