#include "search/MotionRegion.h"

#include <cmath>

namespace
{
constexpr size_t kTagOffset = 4;
constexpr size_t kSensitivityOffset = 13;
constexpr size_t kColumnsOffset = 17;
constexpr size_t kRowsOffset = 18;
constexpr size_t kBitmapOffset = 23;
constexpr size_t kBitmapSize = (MotionGrid().size() + 7) / 8;
constexpr int kMotionTag = 8;

int ReadBigEndian16(std::span<const uint8_t> buffer, size_t offset)
{
    return buffer[offset] << 8 | buffer[offset + 1];
}

/// Inverts the parabola along which the host spreads its sensitivities, and scales the result to the levels 0 to 6.
int SenseLevelOf(int sensitivity)
{
    const double radicand = 10077.951321 - (5098.8945 - sensitivity) * 1.978;
    if (radicand < 0)
        return 0;
    // Half is added and the sum truncated toward zero, also where the curve falls below 0 for large values; the low
    // 16 bits are kept. Only the region's record holds the level: the search itself asks for level 1.
    const double level = std::trunc((100.389 - std::sqrt(radicand)) / 0.989 * 0.06 + 0.5);
    return static_cast<uint16_t>(static_cast<long>(level));
}

size_t CellAt(int row, int column)
{
    return static_cast<size_t>(row) * kGridColumns + static_cast<size_t>(column);
}

/// The last column of the run of selected cells that starts at this one; -1 when it is not selected.
int FindGridRunEnd(const MotionGrid& grid, int row, int column)
{
    int end = -1;
    for (; column < kGridColumns && grid[CellAt(row, column)]; ++column)
        end = column;
    return end;
}

void ClearGridRect(MotionGrid& grid, const SGridRect& rect)
{
    for (int row = rect.top; row <= rect.bottom; ++row)
        for (int column = rect.left; column <= rect.right; ++column)
            grid.reset(CellAt(row, column));
}
} // namespace

std::vector<uint8_t> MakeFullVcaConfigData()
{
    constexpr size_t kTrailerSize = 4;
    std::vector<uint8_t> buffer{0xB0, 0xC2, 0x06, 0x06, 0x00, kMotionTag,   0x00,      0x41, 0x00, 0xB0, 0x00, 0x90,
                                0x00, 0x00, 0x09, 0x00, 0x04, kGridColumns, kGridRows, 0x08, 0x08, 0x00, 0x00};
    buffer.resize(kBitmapOffset + kBitmapSize + kTrailerSize);
    for (size_t cell = 0; cell < MotionGrid().size(); ++cell)
        buffer[kBitmapOffset + cell / 8] |= 0x80 >> cell % 8;
    return buffer;
}

std::optional<SMotionRegion> DecodeVcaConfigData(std::span<const uint8_t> buffer)
{
    if (buffer.size() < kBitmapOffset + kBitmapSize || ReadBigEndian16(buffer, kTagOffset) != kMotionTag ||
        buffer[kColumnsOffset] != kGridColumns || buffer[kRowsOffset] != kGridRows)
        return std::nullopt;

    SMotionRegion region;
    region.senseLevel = SenseLevelOf(ReadBigEndian16(buffer, kSensitivityOffset));
    for (size_t cell = 0; cell < region.grid.size(); ++cell)
        region.grid[cell] = (buffer[kBitmapOffset + cell / 8] & 0x80 >> cell % 8) != 0;
    return region;
}

std::vector<SGridRect> BuildMotionRegion(MotionGrid grid)
{
    std::vector<SGridRect> rects;
    for (int row = 0; row < kGridRows; ++row)
        for (int column = 0; column < kGridColumns; ++column)
        {
            SGridRect rect{column, row, FindGridRunEnd(grid, row, column), row};
            if (rect.right < 0)
                continue;
            while (rect.bottom + 1 < kGridRows && FindGridRunEnd(grid, rect.bottom + 1, column) >= rect.right)
                ++rect.bottom;
            ClearGridRect(grid, rect);
            rects.push_back(rect);
        }
    return rects;
}
