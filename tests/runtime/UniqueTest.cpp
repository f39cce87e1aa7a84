#include "runtime/Unique.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/// A kind whose "none" is -1, as a socket's is, and whose closings are written down.
struct SCountedTraits
{
    using Value = int;
    static constexpr Value Invalid() noexcept { return -1; }
    static void Close(Value value) noexcept { closed.push_back(value); }

    static inline std::vector<int> closed;
};
using Owner = CUnique<SCountedTraits>;

class Unique : public testing::Test
{
protected:
    Unique() { SCountedTraits::closed.clear(); }
    static const std::vector<int>& Closed() { return SCountedTraits::closed; }
};
} // namespace

TEST_F(Unique, ClosesWhatItHeldWhenItTakesAnotherValueAndWhenItEnds)
{
    {
        Owner owner(3);
        owner.reset(4);
        EXPECT_EQ(Closed(), std::vector<int>{3});
        owner.reset(4); // a call that answers with the value it was given
        EXPECT_EQ(Closed(), std::vector<int>{3});
        EXPECT_EQ(owner.get(), 4);
    }
    EXPECT_EQ(Closed(), (std::vector<int>{3, 4}));

    Owner none;
    EXPECT_FALSE(none);
    none.reset();
    none.reset(Owner::Value{0});
    EXPECT_TRUE(none) << "only the traits' value means none";
    none.reset();
    EXPECT_EQ(Closed(), (std::vector<int>{3, 4, 0}));
}

TEST_F(Unique, HandsItsValueOnWithoutClosingIt)
{
    Owner first(5);
    Owner second(std::move(first));
    EXPECT_FALSE(first); // NOLINT(bugprone-use-after-move): what a move leaves is the point
    EXPECT_EQ(second.get(), 5);

    Owner third(6);
    third = std::move(second);
    EXPECT_EQ(Closed(), std::vector<int>{6});
    EXPECT_EQ(third.get(), 5);

    const int released = third.release();
    EXPECT_EQ(released, 5);
    EXPECT_FALSE(third);
    third.reset();
    EXPECT_EQ(Closed(), std::vector<int>{6});
}
