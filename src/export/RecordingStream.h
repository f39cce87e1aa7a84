/// One exported channel as a stream of the host's media file: it adds the stream to the file and writes each finished
/// group of pictures as one sample. The control thread adds the stream; afterwards only the reader thread uses it.
#pragma once

#include "com/HostObject.h"
#include "device/ProxyData.h"
#include "export/Gop.h"

class CRecordingStream
{
public:
    CRecordingStream(int channel, ComPtr<IQorvMediaFileWriter> writer) : m_channel(channel), m_writer(std::move(writer))
    {
    }

    /// Throws when the file does not take the stream.
    void AddStream(const std::wstring& name, const std::string& description);

    /// Throws when the sample cannot be made or written, or is larger than a sample may be.
    void WriteGop(const SFinishedGop& gop);

private:
    /// The most that one sample holds; a larger group fails the export rather than lose its units.
    static constexpr size_t kMaxSampleSize = 0x1400000;

    const int m_channel;
    const ComPtr<IQorvMediaFileWriter> m_writer;
    CHostFactory m_samples{__uuidof(HostMediaFileSample)};
};
