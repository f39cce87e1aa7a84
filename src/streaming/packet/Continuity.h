/// Follows the sequence numbers of one channel's video, so that no frame that depends on a lost one is passed on.
/// Belongs to the one thread that reads the channel.
#pragma once

#include <cstdint>

class CVideoContinuity
{
public:
    /// Whether the frame may be used. An I frame always may, and heals a gap; any other frame only when it follows
    /// the last one used without a gap, and not while a gap is unhealed.
    bool Accept(bool keyFrame, std::uint32_t sequence)
    {
        if (keyFrame)
            m_broken = false;
        else if (m_broken || sequence != m_last + 1)
        {
            m_broken = true;
            return false;
        }
        m_last = sequence;
        return true;
    }

    std::uint32_t Last() const { return m_last; }
    bool Broken() const { return m_broken; }

    /// Forgets the last frame: the next P frame must have sequence 1.
    void Reset() { *this = {}; }
    /// Waits for the next I frame, as after a gap.
    void Break() { m_broken = true; }

private:
    std::uint32_t m_last = 0;
    bool m_broken = false;
};
