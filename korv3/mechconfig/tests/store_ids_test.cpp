// Store item ids: the first ids, asking again, unknown ids, and an item freed
// (or another built where it was) never found by its old id.

#include <gtest/gtest.h>

#include <memory>

#include "korv3/mechconfig/config_item.h"

namespace {

TEST(StoreIds, IdsAreGivenInSteps_KeptAndForgottenWithTheirItem) {
    EXPECT_EQ(korv3::store_item_id(nullptr), 0u);
    auto first = korv3::make_item(1);
    auto second = korv3::make_item(3);
    const std::uint32_t a = korv3::store_item_id(first.get());
    const std::uint32_t b = korv3::store_item_id(second.get());
    // The first id of the process is 0x5F000000; ids then step by 16.
    EXPECT_EQ(a & 0xFF00000Fu, 0x5F000000u);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(korv3::store_item_id(first.get()), a);
    EXPECT_EQ(korv3::store_item_by_id(a), first.get());
    EXPECT_EQ(korv3::store_item_by_id(a + 8), nullptr);
    EXPECT_EQ(korv3::store_item_by_id(0x12345678), nullptr);

    first.reset();
    EXPECT_EQ(korv3::store_item_by_id(a), nullptr) << "a freed item is never found";
    auto third = korv3::make_item(1);
    const std::uint32_t c = korv3::store_item_id(third.get());
    EXPECT_EQ(c, b + 16) << "a new item, even at the freed one's place, gets a new id";
    EXPECT_EQ(korv3::store_item_by_id(a), nullptr);
    EXPECT_EQ(korv3::store_item_by_id(b), second.get());
}

}  // namespace
