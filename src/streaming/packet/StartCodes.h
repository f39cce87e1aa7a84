/// Shapes a video payload for the host: its NAL units, which the recorder sends each behind the start code
/// 00 00 00 01, each behind its length instead. Plain values, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// A payload whose units contradict the frame kind that its packet claims.
enum class EFrameKindMismatch
{
    None,
    IUnitInPFrame, ///< a unit of an I frame in what the packet calls a P frame
    PUnitInIFrame,
};

/// Where the next start code begins, at `from` or later and no later than four bytes before `end`; else `end`.
const std::uint8_t* FindStartCode(const std::uint8_t* from, const std::uint8_t* end);

/// The blocks, counted from a payload's start, in which its zero bytes are noted while its checksum is taken.
inline constexpr std::size_t kZeroBlockSize = 64;

/// Which blocks of a payload hold a zero byte. A start code begins with one, so none begins in another block; the
/// bytes behind the last whole block are never listed and always searched.
struct SZeroBlocks
{
    std::span<const std::uint32_t> blocks; ///< ascending
    /// Without, the whole payload is searched.
    bool known = false;
};

/// Copies a payload to `to`, which has room for it, and notes the blocks that hold a zero byte on the way, so that
/// the start-code search of the copy need not pass over its bytes again. The blocks are kept in `blocks`.
SZeroBlocks CopyNotingZeroBlocks(std::span<const std::uint8_t> payload, std::uint8_t* to,
                                 std::vector<std::uint32_t>& blocks);

/// Rewrites the payload in place; `frameKind` is 0 I, 1 P, 2 B. The first four bytes are taken as a start code,
/// whatever they hold; a start code that begins four bytes or fewer before the end is left as it is. The payload's
/// bytes are the same whatever the mismatch says. `zeroBlocks`, where known, are those of the payload as it came.
EFrameKindMismatch PatchVideoNalDelimiters(std::span<std::uint8_t> payload, int frameKind, SZeroBlocks zeroBlocks = {});
