/*
 * Feeds arbitrary bytes to DecodeVcaConfigData and, for input that it accepts, aborts unless the
 * rectangles from BuildMotionRegion tile the decoded grid exactly; libFuzzer reports the abort as
 * a crash.
 */
#include "search/MotionRegion.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto region = DecodeVcaConfigData({data, size});
    if (!region)
        return 0;

    // The rectangles cover every selected cell once, and no other.
    MotionGrid left = region->grid;
    for (const SGridRect& rect : BuildMotionRegion(region->grid))
        for (int row = rect.top; row <= rect.bottom; ++row)
            for (int column = rect.left; column <= rect.right; ++column)
            {
                const int cell = row * kGridColumns + column;
                // A cell that an earlier rectangle has reset fails here too, so this catches
                // overlaps as well as unselected cells.
                if (!left.test(cell))
                    std::abort();
                left.reset(cell);
            }
    if (left.any())
        std::abort();
    return 0;
}
