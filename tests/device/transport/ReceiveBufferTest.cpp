#include "device/transport/ReceiveBuffer.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <random>

TEST(ReceiveBuffer, KeepsUnconsumedBytesWhileItMovesAndGrows)
{
    std::mt19937 random(1);
    CReceiveBuffer buffer;
    std::deque<uint8_t> expected;
    for (int round = 0; round < 2000; ++round)
    {
        const std::span<uint8_t> filled = buffer.Prepare(64).first(random() % 65);
        std::ranges::generate(filled, std::ref(random));
        expected.insert(expected.end(), filled.begin(), filled.end());
        buffer.Commit(filled.size());

        const size_t consumed = random() % 70;
        buffer.Consume(consumed);
        expected.erase(expected.begin(),
                       expected.begin() + static_cast<std::ptrdiff_t>(std::min(consumed, expected.size())));
        ASSERT_TRUE(std::ranges::equal(buffer.Bytes(), expected)) << round;
    }
}
