/// The host's video-analysis configuration: a buffer whose one item selects cells of a grid over the picture.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr int kGridColumns = 22;
constexpr int kGridRows = 18;

/// Row by row, left to right.
using MotionGrid = std::bitset<size_t{kGridColumns} * kGridRows>;

struct SMotionRegion
{
    int senseLevel = 0;
    MotionGrid grid;
};

/// In cells from 0; all four sides belong to it.
struct SGridRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const SGridRect&) const = default;
};

/// The configuration that selects the whole picture.
std::vector<uint8_t> MakeFullVcaConfigData();

/// Nothing for a buffer that is short, holds another kind of item or has a grid of another size.
std::optional<SMotionRegion> DecodeVcaConfigData(std::span<const uint8_t> buffer);

/// Rectangles that cover each selected cell once, in the order of their top left cells.
std::vector<SGridRect> BuildMotionRegion(MotionGrid grid);
