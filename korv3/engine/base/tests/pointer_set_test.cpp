/*
 * Checks the pointer set's return values, membership answers and size, first against std::set
 * through a long random mix of calls, then by hand for null, repeated inserts and clearing.
 */
#include "korv3/engine/base/pointer_set.h"

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Addresses a small stride apart crowd into runs of neighbouring slots, so
// erasing from the middle of a run must move the later entries back.
TEST(PointerSet, AgreesWithAnOrderedSetThroughInsertsAndErases) {
    std::vector<char> block(4096);
    std::vector<const void*> pool;
    for (std::size_t i = 0; i < block.size(); i += 8) pool.push_back(&block[i]);
    korv3::PointerSet set;
    std::set<const void*> model;
    // The constant seed draws the same steps on each run, so a failing step can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const void* p = pool[random() % pool.size()];
        if (random() % 3 == 0) {
            EXPECT_EQ(set.erase(p), model.erase(p) == 1);
        } else {
            EXPECT_EQ(set.insert(p), model.insert(p).second);
        }
        ASSERT_EQ(set.size(), model.size());
        // Size alone would miss an entry that an erase left unreachable, so at step 0 and every
        // 97th step after it all 512 pool addresses are looked up.
        if (step % 97 == 0) {
            for (const void* q : pool) ASSERT_EQ(set.contains(q), model.count(q) == 1) << step;
        }
    }
    for (const void* q : pool) EXPECT_EQ(set.contains(q), model.count(q) == 1);
}

TEST(PointerSet, HoldsNoNullAndEmptiesOnClear) {
    korv3::PointerSet set;
    int a = 0;
    int b = 0;
    EXPECT_FALSE(set.contains(&a));
    EXPECT_FALSE(set.erase(&a));
    EXPECT_FALSE(set.insert(nullptr));
    EXPECT_FALSE(set.contains(nullptr));
    EXPECT_TRUE(set.insert(&a));
    EXPECT_FALSE(set.insert(&a));
    EXPECT_TRUE(set.insert(&b));
    EXPECT_EQ(set.size(), 2u);
    // After clearing, b must count as new again while a, not reinserted, stays absent.
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_FALSE(set.contains(&a));
    EXPECT_TRUE(set.insert(&b));
    EXPECT_TRUE(set.contains(&b));
    EXPECT_FALSE(set.contains(&a));
}

}  // namespace
