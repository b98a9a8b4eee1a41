// The engine table, equipment numbers and the weapons table's lab values.

#include "korv3/mechtables/weights.h"

#include <gtest/gtest.h>

#include <cstring>

#include "draxel/switches/switches.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"

namespace {

// The expected indexes follow (rating - 10) / 5, truncated and held within 0 to 78: 255 gives 245
// / 5 = 49, and 399 gives 77 with the rest dropped. Going back, an index past 78 gives rating 0.
TEST(Weights, EngineIndexAndRating) {
    const std::pair<int, unsigned> index_cases[] = {{5, 0},    {12, 0},    {15, 1},  {399, 77},
                                                    {400, 78}, {1000, 78}, {-50, 0}, {255, 49}};
    for (auto [rating, index] : index_cases) EXPECT_EQ(korv3::engine_index(rating), index) << rating;
    EXPECT_EQ(korv3::engine_rating(78u), 400);
    EXPECT_EQ(korv3::engine_rating(79u), 0);
    EXPECT_EQ(korv3::engine_rating(0u), 10);
    EXPECT_EQ(korv3::engine_rating(korv3::Engine{3, true}), 25);
}

TEST(Weights, EngineWeight) {
    struct Case {
        unsigned index;
        bool xl;
        float tons;
    };
    // An xl engine weighs half as much, rounded up to the next half ton: 52.5 halves to 26.25 and
    // is expected as 26.5, while 0.5 stays at 0.5.
    const Case cases[] = {
        {78, true, 26.5f}, {78, false, 52.5f}, {0, true, 0.5f},    {0, false, 0.5f},
        {79, false, 0.0f}, {79, true, 0.0f},   {3, false, 0.5f},   {4, false, 1.0f},
        {33, false, 7.0f}, {33, true, 3.5f},   {50, false, 13.5f}, {77, false, 49.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::engine_weight(c.index, c.xl), c.tons) << c.index << " " << c.xl;
        EXPECT_EQ(korv3::engine_weight(korv3::Engine{c.index, c.xl}), c.tons);
    }
}

TEST(Weights, EquipmentBySide) {
    struct Case {
        int index, tech;
        float tons;
        int slots;
    };
    // For index 6, tech 3 expects the tech 2 numbers. Indexes 15 and -1 expect zeros rather than a
    // failure.
    const Case cases[] = {
        {6, 1, 0.0f, 0},  {6, 2, 5.0f, 5},  {6, 3, 5.0f, 5},  {4, 1, 1.0f, 1},
        {4, 2, 1.5f, 2},  {10, 1, 1.0f, 2}, {10, 2, 1.0f, 3}, {12, 1, 2.0f, 3},
        {12, 3, 3.0f, 3}, {1, 1, 0.5f, 0},  {15, 1, 0.0f, 0}, {-1, 2, 0.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::equipment_weight(c.index, c.tech), c.tons) << c.index << " " << c.tech;
        EXPECT_EQ(korv3::equipment_slots(c.index, c.tech), c.slots) << c.index << " " << c.tech;
    }
}

// Answers for two keys and gives null for the rest. The records are static because the caller
// receives a pointer that must outlive this call.
const korv3::WeaponLabRecord* invented_lab(const char* key) {
    static const korv3::WeaponLabRecord gun5{7.0f, 4, 12.0f, 6, 0.2f};
    static const korv3::WeaponLabRecord pcannon{6.0f, 2, 7.0f, 3, 0.0f};
    if (std::strcmp(key, "gun5") == 0) return &gun5;
    if (std::strcmp(key, "pcannon") == 0) return &pcannon;
    return nullptr;
}

TEST(Weights, WeaponValuesComeFromTheWeaponsTableByKey) {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    EXPECT_EQ(korv3::weapon_weight(5, 1), 0.0f);  // no table installed
    korv3::set_weapon_lab_lookup(&invented_lab);
    EXPECT_EQ(korv3::weapon_weight(5, 1), 7.0f);
    EXPECT_EQ(korv3::weapon_weight(5, 2), 12.0f);
    EXPECT_EQ(korv3::weapon_weight(5, 3), 12.0f);
    EXPECT_EQ(korv3::weapon_slots(5, 1), 4);
    // Side 0 expects the record's second pair, as sides 2 and 3 do above; side 1 reads the first.
    EXPECT_EQ(korv3::weapon_slots(5, 0), 6);
    EXPECT_EQ(korv3::ammo_weight(5), 0.2f);
    EXPECT_EQ(korv3::weapon_weight(6, 1), 0.0f);
    EXPECT_EQ(korv3::weapon_weight(-1, 1), 0.0f);
    korv3::switches().small_fixes = 0;
    // With the switch off weapon 37 weighs nothing; with it on, the expected 7.0 is the second
    // weight of the pcannon record.
    EXPECT_EQ(korv3::weapon_weight(37, 2), 0.0f);
    korv3::switches().small_fixes = 1;
    EXPECT_EQ(korv3::weapon_weight(37, 2), 7.0f);
    // Both settings outlive the test, so they are cleared for whatever runs next. A failed EXPECT
    // does not leave the test, so these lines still run.
    korv3::set_weapon_lab_lookup(nullptr);
    korv3::set_stock_tables(nullptr);
}

}  // namespace
