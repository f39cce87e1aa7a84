// The host's core, and its buffers.

#include "rig/host/server/Classes.h"
#include "rig/host/server/LiveDataStream.h"

namespace rig
{
namespace
{
/// Its own writeable stream, which saves an object for each frame. One thread fills it before any other reads it.
class Buffer final : public ComObject<IBuffer, IWriteableStream, IBufferContent>
{
public:
    STDMETHODIMP CreateWriteableStream(IWriteableStream** stream) override
    {
        return Get(stream, [&] { return ComPtr<IWriteableStream>(this); });
    }

    STDMETHODIMP Write(const BYTE* data, LONG size, LONG* written) override
    {
        return Get(written, [&] {
            if (size < 0 || (size > 0 && !data))
                Throw(E_INVALIDARG);
            m_bytes.insert(m_bytes.end(), data, data + size);
            return size;
        });
    }

    std::span<const uint8_t> Bytes() override { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class Core final : public ComObject<IOpenCore>
{
public:
    STDMETHODIMP GetCurrentSystemTime(DATE* time) override { return NotImplemented(time); }
    STDMETHODIMP get_MainDirectory(BSTR* directory) override { return NotImplemented(directory); }

    STDMETHODIMP CreateLiveDataStream(IDataStream* stream, ILiveDataStream** liveStream) override
    {
        return Get(liveStream, [&] {
            CheckCreatable(__uuidof(HostLiveDataStream));
            return WrapLiveDataStream(stream);
        });
    }

    STDMETHODIMP CreateBuffer(IBuffer** buffer) override
    {
        return Get(buffer, [] {
            CheckCreatable(__uuidof(HostBuffer));
            return MakeObject<Buffer>();
        });
    }
};
} // namespace

HostClasses CoreClasses()
{
    return {Serve<HostCore, Core>()};
}
} // namespace rig
