#include "runtime/FixedQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
template <class T, std::size_t Capacity>
std::vector<T> Contents(const CFixedQueue<T, Capacity>& queue)
{
    std::vector<T> values;
    for (std::size_t i = 0; i < queue.Size(); ++i)
        values.push_back(queue[i]);
    return values;
}
} // namespace

TEST(FixedQueue, KeepsItsOrderAcrossTheEndOfItsRoomAndRefusesWhenFull)
{
    CFixedQueue<int, 3> queue;
    for (int value : {1, 2, 3})
        EXPECT_TRUE(queue.PushBack(value));
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.PushBack(4));
    EXPECT_EQ(Contents(queue), (std::vector<int>{1, 2, 3}));

    // Round the room several times, so that the front passes its end.
    for (int value = 4; value < 11; ++value)
    {
        queue.PopFront();
        EXPECT_TRUE(queue.PushBack(value));
        EXPECT_EQ(Contents(queue), (std::vector<int>{value - 2, value - 1, value}));
        EXPECT_EQ(queue.Front(), value - 2);
    }

    queue.PopFront();
    queue.PopFront();
    queue.PopFront();
    queue.PopFront(); // of an empty queue: nothing
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(queue.PushBack(11));
    EXPECT_EQ(Contents(queue), std::vector<int>{11});
}

TEST(FixedQueue, LetsGoOfWhatLeavesIt)
{
    const auto first = std::make_shared<int>(1);
    const auto second = std::make_shared<int>(2);
    CFixedQueue<std::shared_ptr<int>, 4> queue;
    ASSERT_TRUE(queue.PushBack(first));
    ASSERT_TRUE(queue.PushBack(second));
    EXPECT_EQ(first.use_count(), 2);

    queue.PopFront();
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(second.use_count(), 2);

    queue.Clear();
    EXPECT_EQ(second.use_count(), 1);
    EXPECT_EQ(queue.Size(), 0u);
}
