#include "export/RecordingStream.h"

#include "com/Strings.h"
#include "runtime/Log.h"

namespace
{
/// From 1601-01-01 to 2000-01-01, in 100-nanosecond units.
constexpr std::int64_t k1601To2000 = 145'731LL * 86'400 * 10'000'000;

std::int64_t Base2000TimeOf(STickTime time)
{
    return static_cast<std::int64_t>(TicksTo100ns(time.Ticks())) - k1601To2000;
}

/// A byte array that lends the host the bytes of a group for the length of one call, rather than a copy of them.
class CBorrowedByteArray
{
public:
    explicit CBorrowedByteArray(std::span<const uint8_t> bytes)
    {
        Check(SafeArrayAllocDescriptorEx(VT_UI1, 1, &m_array));
        m_array->cbElements = 1;
        m_array->fFeatures |= FADF_STATIC | FADF_FIXEDSIZE;
        m_array->rgsabound[0] = {static_cast<ULONG>(bytes.size()), 0};
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the array lends the bytes to a writer that reads them
        m_array->pvData = const_cast<uint8_t*>(bytes.data());
    }

    ~CBorrowedByteArray()
    {
        m_array->pvData = nullptr;
        SafeArrayDestroyDescriptor(m_array);
    }

    CBorrowedByteArray(const CBorrowedByteArray&) = delete;
    CBorrowedByteArray& operator=(const CBorrowedByteArray&) = delete;

    SAFEARRAY* Get() const { return m_array; }

private:
    SAFEARRAY* m_array = nullptr;
};
} // namespace

void CRecordingStream::AddStream(const std::wstring& name, const std::string& description)
{
    const auto info = CreateHostObject<IQorvMediaStreamInfo>(__uuidof(HostMediaStreamInfo));
    Check(info->SetStreamIndex(m_channel));
    Check(info->SetName(_bstr_t(name.c_str())));
    Check(info->SetSourceIndex(m_channel));
    Check(info->SetFirstOption(-1));
    Check(info->SetSecondOption(-1));
    Check(info->SetDescription(_bstr_t(ToWide(description).c_str())));
    Check(m_writer->AddStream(info.Get()));
}

void CRecordingStream::WriteGop(const SFinishedGop& gop)
{
    if (gop.bytes.size() > kMaxSampleSize)
    {
        LOG(LOG_ERROR, "pStreamInfo->m_payloadDataSize is %ld", static_cast<long>(gop.bytes.size()));
        Throw(E_FAIL);
    }
    const auto fail = [](const char* what, HRESULT result) {
        LOG(LOG_ERROR, "%s", what);
        LOG(LOG_ERROR, "Failed.");
        Throw(result);
    };
    ComPtr<IQorvMediaFileSample> sample;
    try
    {
        sample = m_samples.Create<IQorvMediaFileSample>();
    }
    catch (...)
    {
        fail("QorvMediaFileSample/CreateInstance failed.", ResultOfCurrentException());
    }
    if (const HRESULT result = sample->SetTimestamp(Base2000TimeOf(gop.firstUnitTime)); FAILED(result))
        fail("QorvMediaFileSample/SetTimestamp failed.", result);
    if (const HRESULT result = sample->SetFlags(0, -1, -1); FAILED(result))
        fail("QorvMediaFileSample/SetFlags failed.", result);
    const CBorrowedByteArray payload(gop.bytes);
    if (const HRESULT result = sample->SetPayloadData(payload.Get()); FAILED(result))
        fail("QorvMediaFileSample/SetPayloadData failed.", result);
    Check(m_writer->WriteSample(m_channel, sample.Get()));
}
