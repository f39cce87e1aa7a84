/// Shapes a video payload for the host: its NAL units, which the recorder sends each behind the start code
/// 00 00 00 01, each behind its length instead. Plain values, any thread.
#pragma once

#include <cstdint>
#include <span>

/// A payload whose units contradict the frame kind that its packet claims.
enum class EFrameKindMismatch
{
    None,
    IUnitInPFrame, ///< a unit of an I frame in what the packet calls a P frame
    PUnitInIFrame,
};

/// Where the next start code begins, at `from` or later and no later than four bytes before `end`; else `end`.
const std::uint8_t* FindStartCode(const std::uint8_t* from, const std::uint8_t* end);

/// Rewrites the payload in place; `frameKind` is 0 I, 1 P, 2 B. The first four bytes are taken as a start code,
/// whatever they hold; a start code that begins four bytes or fewer before the end is left as it is. The payload's
/// bytes are the same whatever the mismatch says.
EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind);
