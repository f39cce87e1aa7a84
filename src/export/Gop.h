/// One exported channel's groups of pictures as they are built from the recorder's frames. The reader thread uses
/// them; they are plain values.
#pragma once

#include "export/Units.h"

/// A closed group of pictures: one sample of the export file.
struct SFinishedGop
{
    /// The GOV header, which describes exactly the units behind it, and the units. Good until the builder closes its
    /// next group.
    std::span<const std::uint8_t> bytes;
    STickTime firstUnitTime;
};

/// Builds the open group of one channel: a key frame closes the group before it and opens the next; pictures and
/// sound before the channel's first key frame are not written.
class CGopBuilder
{
public:
    /// What every GOV header of the channel carries; its counts and times are filled in here.
    explicit CGopBuilder(SGovHeader names) : m_names(std::move(names)) {}

    bool IsOpen() const { return m_open; }
    std::size_t Size() const { return m_bytes.size(); }

    /// Gives the group that a key frame closed.
    /// `frameKind` is 0 I, 1 P, 2 B.
    std::optional<SFinishedGop> AddVideo(int frameKind, STickTime time, std::uint32_t eventFlags,
                                         std::span<const std::uint8_t> payload);

    /// Sound too long for one unit is split over several. False when no group is open.
    bool AddAudio(STickTime time, std::uint32_t rate, AudioLaw law, std::span<const std::uint8_t> g711);

    /// Closes the open group, if there is one.
    std::optional<SFinishedGop> Close();

private:
    void Open();

    const SGovHeader m_names;
    bool m_open = false;
    /// These keep their room from group to group, so that a long export touches no new memory.
    Bytes m_bytes;
    Bytes m_closed;
    std::vector<std::uint32_t> m_zeroBlocks;
    std::uint32_t m_flags = 0;
    STickTime m_firstUnitTime;
    STickTime m_lastVideoTime;
};
