#include "com/SlimLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(SlimLock, WritersExcludeEachOtherAndReadersUnderContention)
{
    CSlimLock lock;
    long first = 0; // under lock, as is second: a reader never sees them apart
    long second = 0;
    std::atomic<bool> torn = false;
    constexpr std::size_t kWriters = 6;
    constexpr int kRounds = 20000;

    std::vector<std::future<void>> threads;
    threads.reserve(2 * kWriters);
    for (std::size_t i = 0; i < kWriters; ++i)
        threads.push_back(std::async(std::launch::async, [&] {
            for (int round = 0; round < kRounds; ++round)
            {
                const std::lock_guard hold(lock);
                ++first;
                std::atomic_signal_fence(std::memory_order_seq_cst);
                ++second;
            }
        }));
    for (std::size_t i = 0; i < kWriters; ++i)
        threads.push_back(std::async(std::launch::async, [&] {
            for (int round = 0; round < kRounds; ++round)
            {
                const std::shared_lock hold(lock);
                if (first != second)
                    torn = true;
            }
        }));
    for (auto& thread : threads)
        thread.get();

    EXPECT_FALSE(torn);
    EXPECT_EQ(first, long(kWriters) * kRounds);
}

TEST(SlimLock, ReadersHoldItTogether)
{
    CSlimLock lock;
    std::atomic<int> inside = 0;
    const auto reader = [&] {
        const std::shared_lock hold(lock);
        ++inside;
        // Each waits for the other inside: were readers exclusive, neither would see two.
        for (const auto until = std::chrono::steady_clock::now() + 10s;
             inside < 2 && std::chrono::steady_clock::now() < until;)
            std::this_thread::yield();
        return inside.load();
    };
    auto one = std::async(std::launch::async, reader);
    auto other = std::async(std::launch::async, reader);
    EXPECT_EQ(one.get(), 2);
    EXPECT_EQ(other.get(), 2);
}

TEST(SlimLock, WakesThoseThatWaitWhenItIsLeft)
{
    CSlimLock lock;
    lock.lock();
    std::atomic<int> entered = 0;
    auto writer = std::async(std::launch::async, [&] {
        const std::lock_guard hold(lock);
        ++entered;
    });
    auto reader = std::async(std::launch::async, [&] {
        const std::shared_lock hold(lock);
        ++entered;
    });
    EXPECT_EQ(writer.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(entered, 0);
    lock.unlock();
    EXPECT_EQ(writer.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reader.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(entered, 2);

    // A writer that waits for readers gets in once the last of them leaves, though new readers keep coming.
    lock.lock_shared();
    std::atomic<bool> stop = false;
    std::vector<std::future<void>> readers;
    readers.reserve(4);
    for (int i = 0; i < 4; ++i)
        readers.push_back(std::async(std::launch::async, [&] {
            while (!stop)
            {
                const std::shared_lock hold(lock);
            }
        }));
    auto late = std::async(std::launch::async, [&] { const std::lock_guard hold(lock); });
    EXPECT_EQ(late.wait_for(100ms), std::future_status::timeout);
    lock.unlock_shared();
    EXPECT_EQ(late.wait_for(10s), std::future_status::ready);
    stop = true;
    for (auto& reader : readers)
        reader.get();
}
