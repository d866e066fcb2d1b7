#include "monitor/block_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace vestrel {
namespace {

constexpr std::size_t kBlock = BlockList<int>::kBlock;

// Every way to look at the list agrees with a plain vector.
void ExpectSame(const BlockList<int>& list, const std::vector<int>& expected) {
    ASSERT_EQ(list.Size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << i;
    std::vector<int> visited;
    list.ForEach(0, list.Size(), [&](int item) { visited.push_back(item); });
    EXPECT_EQ(visited, expected);
    if (!expected.empty()) {
        EXPECT_EQ(list.Front(), expected.front());
        EXPECT_EQ(list.Back(), expected.back());
    }
}

// Deletes that empty a block, shrink one below a quarter next to neighbours it fits in or not,
// and take the first and last items: the order and the positions stay exact.
struct EraseCase {
    const char* name;
    std::size_t items;
    std::vector<std::size_t> erasures;  // positions, applied in turn
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::size_t> Repeat(std::size_t position, std::size_t times) {
    return std::vector<std::size_t>(times, position);
}

class BlockListErase : public ::testing::TestWithParam<EraseCase> {};

TEST_P(BlockListErase, KeepsOrderAndPositions) {
    BlockList<int> list;
    std::vector<int> expected;
    for (std::size_t i = 0; i < GetParam().items; ++i) {
        list.PushBack(static_cast<int>(i));
        expected.push_back(static_cast<int>(i));
    }
    for (const std::size_t at : GetParam().erasures) {
        ASSERT_LT(at, expected.size());
        list.Erase(at);
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_NO_FATAL_FAILURE(ExpectSame(list, expected));
    }
    // Appends after the deletes go to the end, whatever happened to the blocks.
    for (int i = 0; i < 3; ++i) {
        list.PushBack(1000 + i);
        expected.push_back(1000 + i);
    }
    ExpectSame(list, expected);
}

// The last position of a list of `size`, then of one less, and so on, `count` times.
std::vector<std::size_t> FromTheEnd(std::size_t size, std::size_t count) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < count; ++i) at.push_back(size - 1 - i);
    return at;
}

std::vector<std::size_t> Then(std::vector<std::size_t> first,
                              const std::vector<std::size_t>& next) {
    first.insert(first.end(), next.begin(), next.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockListErase,
    ::testing::Values(
        EraseCase{"OnlyItem", 1, {0}}, EraseCase{"FirstOfMany", 3 * kBlock, Repeat(0, kBlock + 5)},
        EraseCase{"LastOfMany", 3 * kBlock, {3 * kBlock - 1, 3 * kBlock - 2}},
        // The middle block drains to its last item and goes; its neighbours are full.
        EraseCase{"MiddleBlockDrains", 3 * kBlock, Repeat(kBlock, kBlock)},
        // Neighbours too full to take it: the small block stays on its own.
        EraseCase{"SmallBlockBetweenFullOnes", 3 * kBlock, Repeat(kBlock + 1, kBlock - kBlock / 8)},
        // The second block shrinks below a quarter and merges into the short last one; then the
        // first merges into the merged one.
        EraseCase{"MergesForwardTwice", 2 * kBlock + 10,
                  Then(Repeat(kBlock, kBlock - 60), Repeat(0, kBlock - 50))},
        // The last block shrinks from its end and merges back into the one before it.
        EraseCase{"MergesBack", 2 * kBlock,
                  Then(Repeat(0, kBlock / 2), FromTheEnd(kBlock + kBlock / 2, kBlock - 10))},
        EraseCase{
            "EveryBlockToOneItem", 4 * kBlock, {0, kBlock - 2, 2 * kBlock - 4, 3 * kBlock - 6}}),
    ::vestrel::testing::CaseName());

TEST(BlockList, AgreesWithAVectorOverManyChanges) {
    BlockList<int> list;
    std::vector<int> expected;
    std::mt19937 random(20261222);
    for (int step = 0; step < 60'000; ++step) {
        // Mostly appends at first, then mostly deletes, so the list grows and shrinks through
        // many block counts.
        const bool erase = !expected.empty() && random() % 100 < (step < 30'000 ? 35u : 65u);
        if (erase) {
            const std::size_t at = random() % expected.size();
            list.Erase(at);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            list.PushBack(step);
            expected.push_back(step);
        }
        ASSERT_EQ(list.Size(), expected.size()) << "step " << step;
        if (expected.empty()) continue;
        const std::size_t probe = random() % expected.size();
        ASSERT_EQ(list[probe], expected[probe]) << "step " << step;
        // The items only grow, so "smaller than" holds for a leading run.
        const int key = static_cast<int>(random() % static_cast<unsigned>(step + 1));
        const auto below = [key](int item) { return item < key; };
        ASSERT_EQ(
            list.PartitionPoint(below),
            static_cast<std::size_t>(std::partition_point(expected.begin(), expected.end(), below) -
                                     expected.begin()))
            << "step " << step;
        const auto found = std::find(expected.begin(), expected.end(), key);
        ASSERT_EQ(list.FindIf([key](int item) { return item == key; }),
                  static_cast<std::size_t>(found - expected.begin()))
            << "step " << step;
    }
    ExpectSame(list, expected);
}

// The largest item stays right whatever goes: the largest of a block, the last of its block, a
// block that merges or empties. Values repeat, so a maximum can be held by several items.
TEST(BlockList, KeepsTheLargestItem) {
    BlockList<int, true> list;
    std::vector<int> expected;
    std::mt19937 random(7);
    EXPECT_EQ(list.Maximum(), 0);
    for (int step = 0; step < 40'000; ++step) {
        const bool erase = !expected.empty() && random() % 100 < (step < 20'000 ? 40u : 60u);
        if (erase) {
            // Often the largest itself.
            std::size_t at = random() % expected.size();
            if (random() % 4 == 0) {
                at = static_cast<std::size_t>(std::max_element(expected.begin(), expected.end()) -
                                              expected.begin());
            }
            list.Erase(at);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const int value = 1 + static_cast<int>(random() % 5000);
            list.PushBack(value);
            expected.push_back(value);
        }
        const int largest =
            expected.empty() ? 0 : *std::max_element(expected.begin(), expected.end());
        ASSERT_EQ(list.Maximum(), largest) << "step " << step;
    }
    list.Clear();
    EXPECT_EQ(list.Maximum(), 0);
}

TEST(BlockList, ForEachVisitsARangeAcrossBlocks) {
    BlockList<int> list;
    for (int i = 0; i < static_cast<int>(3 * kBlock); ++i) list.PushBack(i);
    std::vector<int> visited;
    list.ForEach(kBlock - 2, kBlock + 3, [&](int item) { visited.push_back(item); });
    const int from = static_cast<int>(kBlock) - 2;
    EXPECT_EQ(visited, (std::vector<int>{from, from + 1, from + 2, from + 3, from + 4}));
    visited.clear();
    list.ForEach(5, 5, [&](int item) { visited.push_back(item); });
    EXPECT_TRUE(visited.empty());
}

TEST(BlockList, HoldsItemsThatOnlyMove) {
    BlockList<std::unique_ptr<int>> list;
    for (int i = 0; i < static_cast<int>(2 * kBlock); ++i) list.PushBack(std::make_unique<int>(i));
    for (int i = 0; i < static_cast<int>(kBlock); ++i) list.Erase(1);
    ASSERT_EQ(list.Size(), kBlock);
    EXPECT_EQ(*list[0], 0);
    EXPECT_EQ(*list[1], static_cast<int>(kBlock) + 1);
    EXPECT_EQ(*list.Back(), static_cast<int>(2 * kBlock) - 1);
}

}  // namespace
}  // namespace vestrel
