/// The arithmetic of a search's time window: a timeline's columns, and a recorded file's share of the window.
#pragma once

#include "runtime/time/DateTime.h"
#include "search/ReplyPage.h"

#include <cstdint>
#include <span>

/// In device seconds.
struct SSearchWindow
{
    int64_t start = 0;
    int64_t end = 0;
};

struct STimelineColumns
{
    int count = 0;
    int granularity = 0; ///< seconds a column

    bool operator==(const STimelineColumns&) const = default;
};

/// The columns between two times. A granularity that would give more than 10,000 is coarsened.
STimelineColumns LayOutColumns(DATE start, DATE end, int granularity);

/// Adds the file's kinds to the word of every column that it overlaps or ends at.
void MarkColumns(std::span<uint8_t> words, int granularity, const SSearchWindow& window, const SFoundFile& file);

/// The file's length, in proportion to how much of its time lies in the window.
int64_t KilobytesInWindow(const SFoundFile& file, const SSearchWindow& window);

/// A sum of sizes, which stops at the largest value.
int64_t AddKilobytes(int64_t sum, int64_t kilobytes);
