#include "export/ExportRules.h"

std::string PlaybackStreamPath(int channel, const std::string& start, const std::string& end)
{
    return "cgi-bin/playBack.cgi?action=getStream&channel=" + std::to_string(channel + 1) +
           "&subtype=0&startTime=" + start + "&endTime=" + end;
}

std::string PlayControlPath(const std::string& streamId)
{
    return "cgi-bin/playBack.cgi?action=control&streamId=" + streamId + "&cmd=play&speed=4&iframe=0";
}

std::string LiveStreamPath(int channel)
{
    return "cgi-bin/realmonitor.cgi?action=getStream&channel=" + std::to_string(channel + 1) + "&subtype=0";
}

SPacketRules ExportPacketRules()
{
    return {.maxAudioPayload = 262144, .checkVideoPayload = false, .segments = true};
}

bool IsNothingToPlay(int httpStatus)
{
    return httpStatus != 0 && httpStatus != 401 && httpStatus != 403 && httpStatus < 500;
}

std::optional<int> CExportProgress::At(std::int64_t time)
{
    if (time < m_start || time > m_end || m_end <= m_start)
        return {};
    const double percent = static_cast<double>(time - m_start) / static_cast<double>(m_end - m_start) * 99;
    if (!m_everyFrame)
    {
        if (percent - m_last < 0.05)
            return {};
        m_last = percent;
    }
    return static_cast<int>(percent);
}
