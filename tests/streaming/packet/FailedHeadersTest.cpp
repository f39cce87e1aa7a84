/*
 * Checks that KeepFailedHeader() adds headers to a file until the next would pass the size limit.
 */
#include "streaming/packet/FailedHeaders.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

TEST(FailedHeaders, StopGrowingAtTheLimit)
{
    // Native and Windows builds may run this at the same time.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("Head_Failed-" + std::to_string(std::random_device()()));
    std::filesystem::remove(file);
    const std::array<std::uint8_t, 24> header{'Q', 'Z', 0x20};
    int written = 0;
    for (int attempt = 0; attempt < 10; ++attempt)
        written += KeepFailedHeader(file, header, 100) ? 1 : 0;
    // Four headers of 24 bytes make 96; a fifth would make 120, over the limit of 100.
    EXPECT_EQ(written, 4);
    EXPECT_EQ(std::filesystem::file_size(file), 96u);
    std::filesystem::remove(file);
}
