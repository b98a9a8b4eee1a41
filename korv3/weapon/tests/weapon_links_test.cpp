// The lab's weapon values read from a loaded weapons table, and the weapon
// keys' index lookups answered by the tables.

#include "korv3/weapon/weapon_links.h"

#include <gtest/gtest.h>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"
#include "korv3/weapon/tests/weapon_fixture.h"

namespace {

using namespace kv3test::weapons;

// Runs the weapon tests with the invented stock tables linked in. Linking comes after the tables
// are set, and TearDown undoes the steps in reverse, so the links never outlast the tables.
class WeaponLinks : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        korv3::set_stock_tables(&kv3test::invented_stock_tables());
        korv3::link_weapon_tables();
    }
    void TearDown() override {
        korv3::unlink_weapon_tables();
        korv3::set_stock_tables(nullptr);
        WeaponTest::TearDown();
    }
};

TEST_F(WeaponLinks, LabValuesComeFromTheLoadedWeapon) {
    ASSERT_EQ(
        load(weapon_file(
            {{"gun5",
              {text("SALVO"), list({text("count"), list({whole(4)})}), text("MASS"),
               list({text("ammo"), list({whole(10)}), text("clan"), list({decimal(2.5f), decimal(7.9f)}),
                     text("sphere"), list({whole(3), whole(2)})})}},
             {"gun6", {text("MASS"), list({text("sphere"), list({whole(6), whole(4)})})}}})),
        0);
    // The second argument picks the list that is read: 1 takes the clan pair, while 2 and 3 take
    // the sphere pair. Slots drop their fraction, so 7.9 reads as 7.
    EXPECT_EQ(korv3::weapon_weight(5, 1), 2.5f);
    EXPECT_EQ(korv3::weapon_slots(5, 1), 7);
    EXPECT_EQ(korv3::weapon_weight(5, 2), 3.0f);
    EXPECT_EQ(korv3::weapon_slots(5, 3), 2);
    // With ammo 10 and a salvo count of 4, 10 * 4 = 40 and the weight is 1 / 40 = 0.025; ammo_step
    // below gives the same 40.
    EXPECT_FLOAT_EQ(korv3::ammo_weight(5), 0.025f);
    EXPECT_EQ(korv3::weapon_weight(6, 2), 6.0f);
    // gun6 has no ammo entry, which reads as 0.
    EXPECT_EQ(korv3::ammo_weight(6), 0.0f);
    EXPECT_EQ(korv3::weapon_weight(7, 2), 0.0f);  // not in the file
    EXPECT_EQ(korv3::weapon_weight(-1, 2), 0.0f);

    // The keys learnt their stock index from the tables.
    EXPECT_EQ(korv3::weapon_keys_by_name("gun5")->stock_index, 5);
    // The lookup ignores case: the file's key is gun6. An unknown name gives -1 and an unknown
    // number null.
    EXPECT_EQ(korv3::weapon_key_calls().weapon_index("GUN6"), 6);
    EXPECT_EQ(korv3::weapon_key_calls().weapon_index("nothing"), -1);
    EXPECT_STREQ(korv3::weapon_key_calls().weapon_name(5), "gun5");
    EXPECT_EQ(korv3::weapon_key_calls().weapon_name(99), nullptr);
    EXPECT_EQ(korv3::ammo_step(5, 100), 40);
}

}  // namespace
