#include "export/Gop.h"

#include <algorithm>
#include <stdexcept>

std::optional<SFinishedGop> CGopBuilder::AddVideo(int frameKind, STickTime time, std::uint32_t eventFlags,
                                                  std::span<const std::uint8_t> payload)
{
    std::optional<SFinishedGop> closed;
    if (frameKind == 0)
    {
        closed = Close();
        Open();
    }
    if (!m_open)
        return closed;
    if (m_bytes.size() == kGovHeaderSize)
        m_firstUnitTime = time;
    m_flags |= AppendVideoUnit(m_bytes, time, eventFlags, frameKind, payload, m_zeroBlocks);
    m_lastVideoTime = time;
    return closed;
}

bool CGopBuilder::AddAudio(STickTime time, std::uint32_t rate, AudioLaw law, std::span<const std::uint8_t> g711)
{
    if (!m_open)
        return false;
    while (!g711.empty())
    {
        const std::size_t count = std::min(g711.size(), kMaxAudioSamples);
        m_flags |= AppendAudioUnit(m_bytes, time, rate, law, g711.first(count));
        g711 = g711.subspan(count);
    }
    return true;
}

std::optional<SFinishedGop> CGopBuilder::Close()
{
    if (!m_open)
        return {};
    m_open = false;
    if (m_bytes.size() > UINT32_MAX)
        throw std::length_error("group of pictures too large");
    SGovHeader header = m_names;
    header.byteCount = static_cast<std::uint32_t>(m_bytes.size());
    header.flags = m_flags;
    header.lastVideoTime = m_lastVideoTime;
    std::ranges::copy(WriteGovHeader(header), m_bytes.begin());
    m_closed.swap(m_bytes);
    return SFinishedGop{m_closed, m_firstUnitTime};
}

void CGopBuilder::Open()
{
    m_open = true;
    m_bytes.assign(kGovHeaderSize, 0);
    m_flags = 0;
    m_firstUnitTime = {};
    m_lastVideoTime = {};
}
