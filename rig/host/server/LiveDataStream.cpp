/*
 * Wraps a data stream so that it also offers a timing receiver, while the rest of its calls go on
 * to the stream inside. Methods of `IDataStream` are called straight on the held pointer; those of
 * the other stream interfaces and the connection points go through `Forward`, which queries the
 * inner stream at each call. The timing side stays in the wrapper: a caller walks from the
 * receiver to a value object and sets a number there, and `TimingValue` reads that number back.
 * `WrapLiveDataStream` is the way in.
 */
#include "rig/host/server/LiveDataStream.h"

#include "com/Dispatch.h"
#include "com/Object.h"

namespace rig
{
namespace
{
/// The whole chain of timing objects in one.
class Timing final : public ComObject<ILiveTimingExtension, ILiveTimingParameter, ILiveTimingValue>
{
public:
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }

    // The query is made on the object itself, so each step of the chain leads back to where it
    // began. A caller that goes from receiver to parameter to value and then calls `SetValue`
    // changes the `m_value` of the object it was first given.
    STDMETHODIMP GetParameter(IUnknown** parameter) override { return QueryInterface(IID_PPV_ARGS(parameter)); }
    STDMETHODIMP GetValue(ILiveTimingValue** value) override { return QueryInterface(IID_PPV_ARGS(value)); }

    STDMETHODIMP SetValue(LONG value) override
    {
        m_value = value;
        return S_OK;
    }

    long Value() const { return m_value; }

private:
    // Atomic because one thread may set the value while another reads it. It reads as 0 until the
    // first `SetValue`.
    std::atomic<long> m_value{0};
};

// Both pointers are const and set during construction, so calls from several threads need no lock
// here. What changes afterwards is the number inside `Timing`.
class LiveDataStream final : public ComObject<ILiveDataStream, Dispatch<IDataStream>, IDataStream2, IOpenDataStream3,
                                              IConnectionPointContainer, ILiveDataStreamContent>
{
public:
    explicit LiveDataStream(IDataStream* stream) : m_stream(Query<IDataStream>(stream)) {}

    STDMETHODIMP get_TimingReceiver(IUnknown** receiver) override
    {
        // Hands out the same timing object at every call, so a value set through any receiver
        // shows up in `TimingValue`.
        return m_timing->QueryInterface(IID_PPV_ARGS(receiver));
    }

    long TimingValue() override { return m_timing->Value(); }
    ComPtr<IDataStream> WrappedStream() override { return m_stream; }

    // From here to `get_MediaType` the arguments and the result pass through unchanged, so the
    // wrapped stream decides what a bad argument returns.
    STDMETHODIMP get_Multicast(VARIANT_BOOL* value) override { return m_stream->get_Multicast(value); }
    STDMETHODIMP put_Multicast(VARIANT_BOOL value) override { return m_stream->put_Multicast(value); }
    STDMETHODIMP get_Encoder(LONG* value) override { return m_stream->get_Encoder(value); }
    STDMETHODIMP put_Encoder(LONG value) override { return m_stream->put_Encoder(value); }
    STDMETHODIMP get_Coding(CodingEnum* value) override { return m_stream->get_Coding(value); }
    STDMETHODIMP put_Coding(CodingEnum value) override { return m_stream->put_Coding(value); }
    STDMETHODIMP get_Filter(IUnknown** value) override { return m_stream->get_Filter(value); }
    STDMETHODIMP put_Filter(IUnknown* value) override { return m_stream->put_Filter(value); }
    STDMETHODIMP get_Volume(LONG* value) override { return m_stream->get_Volume(value); }
    STDMETHODIMP put_Volume(LONG value) override { return m_stream->put_Volume(value); }
    STDMETHODIMP get_MetaDataFilter(LONG* value) override { return m_stream->get_MetaDataFilter(value); }
    STDMETHODIMP put_MetaDataFilter(LONG value) override { return m_stream->put_MetaDataFilter(value); }
    STDMETHODIMP get_EnableLipSync(VARIANT_BOOL* value) override { return m_stream->get_EnableLipSync(value); }
    STDMETHODIMP put_EnableLipSync(VARIANT_BOOL value) override { return m_stream->put_EnableLipSync(value); }
    STDMETHODIMP get_Protocol(StreamingProtocolEnum* value) override { return m_stream->get_Protocol(value); }
    STDMETHODIMP put_Protocol(StreamingProtocolEnum value) override { return m_stream->put_Protocol(value); }
    STDMETHODIMP get_KeyFrameMode(LONG* value) override { return m_stream->get_KeyFrameMode(value); }
    STDMETHODIMP put_KeyFrameMode(LONG value) override { return m_stream->put_KeyFrameMode(value); }
    STDMETHODIMP Stop() override { return m_stream->Stop(); }
    STDMETHODIMP get_MediaType(MediaTypeEnum* type) override { return m_stream->get_MediaType(type); }

    STDMETHODIMP get_ConnectionState(ConnectResultEnum* state) override
    {
        return Forward(&IDataStream2::get_ConnectionState, state);
    }

    STDMETHODIMP GetStream(LONG index, IUnknown** stream) override
    {
        return Forward(&IOpenDataStream3::GetStream, index, stream);
    }

    STDMETHODIMP EnableEvents() override { return Forward(&IOpenDataStream3::EnableEvents); }
    STDMETHODIMP DisableEvents() override { return Forward(&IOpenDataStream3::DisableEvents); }

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override
    {
        return Forward(&IConnectionPointContainer::EnumConnectionPoints, points);
    }

    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override
    {
        // The point comes from the wrapped stream, so a sink connects to that stream's point and
        // the wrapper does not stand between them.
        return Forward(&IConnectionPointContainer::FindConnectionPoint, iid, point);
    }

private:
    template <class Method, class Interface, class... Arguments>
    HRESULT Forward(Method Interface::*method, const Arguments&... arguments)
    {
        // `Interface` is deduced from the method pointer: `&IOpenDataStream3::GetStream` makes
        // this a query for `IOpenDataStream3`. The queried pointer is a temporary that lives to
        // the end of the expression, so it holds its reference throughout the call.
        return Call([&] { return (Query<Interface>(m_stream.Get()).Get()->*method)(arguments...); });
    }

    const ComPtr<IDataStream> m_stream;
    const ComPtr<Timing> m_timing = MakeObject<Timing>();
};
} // namespace

ComPtr<ILiveDataStream> WrapLiveDataStream(IDataStream* stream)
{
    return MakeObject<LiveDataStream>(stream);
}
} // namespace rig
