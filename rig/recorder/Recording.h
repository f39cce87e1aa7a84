// The rows of a recorder's tables. Times are UTC; the recorder turns them into its own on the wire.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace rig
{

using UtcTime = std::chrono::sys_seconds;

/// Why a file was recorded.
enum class Trigger
{
    Schedule,
    Motion,
    Alarm,
    VideoLoss,
};

/// Cells of the motion grid of 22 columns by 18 rows; all four edges belong to it.
struct GridArea
{
    int left = 0;
    int top = 0;
    int right = 21;
    int bottom = 17;

    bool operator==(const GridArea&) const = default;
};

/// One recorded file, which holds the frames from `start` to the last before `end`.
///
/// A find lists the files that overlap its window by more than a point, whole, uncombined and in the
/// order of their starts. A file operation acts on the same files; erasing spares protected ones.
struct Recording
{
    int channel = 0;
    UtcTime start{};
    UtcTime end{};
    Trigger trigger = Trigger::Schedule;
    std::uint64_t bytes = 1 << 20;
    bool isProtected = false;
    bool isRestricted = false;
    /// Where the motion was, when motion is the trigger.
    GridArea motion{};

    bool operator==(const Recording&) const = default;
};

/// An entry of the system log. Its record number is its place in the order of adding, from 1.
struct RecorderLogEntry
{
    UtcTime time{};
    /// As on the wire, such as "Account.LogIn".
    std::string type{};
};

} // namespace rig
