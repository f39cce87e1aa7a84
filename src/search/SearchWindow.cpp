/*
 * Holds the integer arithmetic that searches share. LayOutColumns picks a column width,
 * MarkColumns then uses that width to place files, and the size functions work out and add up
 * shares without overflow.
 */
#include "search/SearchWindow.h"

#include <algorithm>
#include <limits>

STimelineColumns LayOutColumns(DATE start, DATE end, int granularity)
{
    constexpr int64_t kMostColumns = 10'000;

    // Whole milliseconds keep the rounding error of a DATE from costing a column.
    const auto first = DateToUnixMilliseconds(start);
    const auto last = DateToUnixMilliseconds(end);
    if (!first || !last || *last <= *first || granularity <= 0)
        return {0, granularity};
    // Rounds up, so a part column counts: 100 seconds at 30 give 4.
    const int64_t count = ((*last - *first) / 1000 + granularity - 1) / granularity;
    if (count <= kMostColumns)
        return {static_cast<int>(count), granularity};

    const int64_t seconds = count * granularity;
    // A day at 5 seconds would need 17,280 columns; the width becomes 9 seconds and the count
    // 9,600.
    const int64_t coarser = (seconds + kMostColumns - 1) / kMostColumns;
    return {static_cast<int>(seconds / coarser), static_cast<int>(coarser)};
}

void MarkColumns(std::span<uint8_t> words, int granularity, const SSearchWindow& window, const SFoundFile& file)
{
    const int64_t start = std::max<int64_t>(file.start, window.start);
    const int64_t end = std::min<int64_t>(file.end, window.end);
    if (start > end || start >= window.end)
        return;

    uint8_t kinds = file.event;
    for (const RecordKind flag : file.flags)
        kinds |= flag;
    // The last column is included: at 60 seconds a column, a file from 60 to 120 marks columns 1
    // and 2.
    const auto last = static_cast<size_t>((end - window.start) / granularity);
    for (auto column = static_cast<size_t>((start - window.start) / granularity);
         column <= last && column < words.size(); ++column)
        words[column] |= kinds;
}

int64_t KilobytesInWindow(const SFoundFile& file, const SSearchWindow& window)
{
    const int64_t inside = std::min<int64_t>(file.end, window.end) - std::max<int64_t>(file.start, window.start);
    if (inside <= 0)
        return 0;

    // Divided first, so that no product overflows.
    const int64_t duration = int64_t{file.end} - file.start;
    const int64_t kilobytes = file.length / 1024;
    // The duration is at least inside, so it is above zero. For 1,000 KB over 300 seconds with 100
    // inside: 300 + 33 = 333.
    return kilobytes / duration * inside + kilobytes % duration * inside / duration;
}

int64_t AddKilobytes(int64_t sum, int64_t kilobytes)
{
    // The sum must not be negative, or the subtraction would overflow.
    return sum + std::min(kilobytes, std::numeric_limits<int64_t>::max() - sum);
}
