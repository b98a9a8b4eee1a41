/*
 * Exercises a set of mounted weapons: firing by trigger, walking the groups, mounting from record
 * lists, ammunition sums, damage and remote shots. A case mounts its weapons, changes the set or
 * the vehicle, makes the call under test and reads back shots, rounds, enabled flags or reported
 * errors. Tests write trigger_pressed and trigger_held as inputs, and update answers in
 * trigger_state with 1 for the press, 2 while held and 3 on release. A weapon's rounds also feed
 * rounds_damage and ammo_reciprocal of the whole set, so changing one weapon moves the totals the
 * set reports.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korv3/weapon/tests/weapon_set_fixture.h"

namespace {

using namespace kv3test::weapon_set;
using korv3::Weapon;
using korv3::WeaponGroups;

// One press, one held step, one released step of the vehicle's controls.
void press_hold_release(WeaponGroups& set) {
    // The order of the writes makes the three trigger states: pressed without held is the press,
    // both together the hold, held without pressed the release. Held is cleared after the last
    // update, so the next call starts again as a fresh press.
    set.trigger_pressed = 1;
    set.trigger_held = 0;
    set.update(1.0f / 30);
    set.trigger_held = 1;
    set.update(1.0f / 30);
    set.trigger_pressed = 0;
    set.update(1.0f / 30);
    set.trigger_held = 0;
}

struct ModeCase {
    std::int32_t mode;
    // Counted after press, hold and release together, so a weapon that fired again while held
    // would show 2 here.
    std::vector<std::int32_t> shots;  // of a, b and c
    std::int32_t current_after;       // index in the group after the release
};

class FireModes : public WeaponSetTest, public ::testing::WithParamInterface<ModeCase> {};

// Mounts a, b and c into group 0 with ten rounds each; the arguments of mount are the weapon's
// number, its group and its rounds. Chain fires a and moves the current index to 1, single fires a
// and stays at 0, and group fires all three and stays at 0.
TEST_P(FireModes, ThreeWeaponsOfOneGroup) {
    const ModeCase& c = GetParam();
    Weapon* w[3] = {mount(0, 0, 10), mount(1, 0, 10), mount(2, 0, 10)};
    set_->fire_mode = c.mode;
    ASSERT_EQ(set_->current_weapon(), w[0]);
    set_->trigger_pressed = 1;
    EXPECT_TRUE(set_->update(1.0f / 30));
    EXPECT_EQ(set_->trigger_state, 1);
    EXPECT_EQ(set_->trigger_pressed, 1);  // something fired: the press stays
    // Pressed stays 1 from the step before, so this step is a hold and must not fire again.
    set_->trigger_held = 1;
    set_->update(1.0f / 30);
    EXPECT_EQ(set_->trigger_state, 2);
    set_->trigger_pressed = 0;
    set_->update(1.0f / 30);
    EXPECT_EQ(set_->trigger_state, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shots(w[i]), c.shots[i]) << "weapon " << i;
    EXPECT_EQ(set_->groups[0].current_index, c.current_after);
    EXPECT_EQ(set_->current_weapon(), w[c.current_after]);
}

INSTANTIATE_TEST_SUITE_P(Modes, FireModes,
                         ::testing::Values(ModeCase{korv3::kFireChain, {1, 0, 0}, 1},
                                           ModeCase{korv3::kFireSingle, {1, 0, 0}, 0},
                                           ModeCase{korv3::kFireGroup, {1, 1, 1}, 0}));

// The first press spends a's one round, and the chain passes over b, which has none, to c. With a
// and b both empty the search after c's shot comes round to c again. Selecting a by hand then
// gives a press with nothing to fire: update returns false and takes the press back, unlike a
// press that fired, which stays set.
TEST_F(WeaponSetTest, ChainSkipsWeaponsWithoutRoundsAndAPressThatFiresNothingIsCleared) {
    Weapon* a = mount(0, 0, 1);
    mount(1, 0, 0);
    Weapon* c = mount(2, 0, 5);
    press_hold_release(*set_);
    EXPECT_EQ(shots(a), 1);
    EXPECT_EQ(set_->current_weapon(), c);  // b has no rounds
    // a is empty now; b too: firing c works, then the chain returns to c itself.
    clock(1);
    press_hold_release(*set_);
    EXPECT_EQ(set_->current_weapon(), c);
    set_->groups[0].select_weapon(a);
    set_->trigger_pressed = 1;
    EXPECT_FALSE(set_->update(1.0f / 30));
    EXPECT_EQ(set_->trigger_pressed, 0);
}

// Group 0 has rounds, 1 has none, 2 holds a destroyed weapon, 3 is unlimited and 4 is empty, so
// only 0 and 3 can be reached by stepping.
TEST_F(WeaponSetTest, NextAndPreviousGroupSkipUnusableGroups) {
    Weapon* first = mount(0, 0, 5);
    mount(1, 1, 0);                 // out of rounds
    Weapon* gone = mount(2, 2, 5);  // destroyed
    gone->damage_level = 1;
    Weapon* endless = mount(0, 3, 0);  // shares a's record: give it its own, unlimited
    // The new weapon leaves the record it shares with first, so that record's reference count has
    // to drop by one before the pointer is replaced.
    --endless->ammo->references;
    endless->ammo = new korv3::Ammunition{1, 0, 0, 1, 0, nullptr, 0};
    // Both weapons used one record when endless was mounted with 0 rounds, so first gets its five
    // back before the groups are walked.
    first->set_rounds(5);
    ASSERT_EQ(endless->rounds(), -1);
    struct Step {
        bool forward;
        std::int32_t from;
        std::int32_t to;
    };
    // Both directions wrap round. Forward from 0 passes 1 and 2 and lands on 3; backward from 0
    // passes 4 and lands on 3 as well. From 3, forward passes 4 and wraps to 0, and backward
    // passes 2 and 1.
    for (const Step& s : {Step{true, 0, 3}, Step{false, 0, 3}, Step{true, 3, 0}, Step{false, 3, 0}}) {
        set_->selected = s.from;
        EXPECT_TRUE(s.forward ? set_->next_group() : set_->previous_group());
        EXPECT_EQ(set_->selected, s.to) << (s.forward ? "next" : "previous") << " from " << s.from;
    }
    EXPECT_FALSE(set_->select(4));  // empty
    // Choosing a group directly is less strict than stepping: group 1 is accepted because it holds
    // a weapon, even one without rounds.
    EXPECT_TRUE(set_->select(1));
}

// A beam keeps its charge in the same rounds field that other weapons use for ammunition, but
// rounds() answers -1, the value for unlimited. With the charge at 0 its group must still be found
// by next_group, which steps from 0 over the empty group 1 to 2.
TEST_F(WeaponSetTest, BeamsCountAsUsableWhateverTheirCharge) {
    mount(0, 0, 5);
    Weapon* beam = mount(3, 2, 0);
    ASSERT_TRUE(beam->is_beam());
    beam->ammo->rounds = 0;
    EXPECT_EQ(beam->rounds(), -1);
    EXPECT_TRUE(set_->next_group());
    EXPECT_EQ(set_->selected, 2);
}

// A set holds 16 weapons. Entries 0 to 15 fill it, and entry 16 fails once inside the set,
// reported as 0x200, and once more in the mounting code, reported as 0x400 with the firepoint
// index. The order of the two reports is part of what is checked.
TEST_F(WeaponSetTest, SeventeenthWeaponOfAMechIsReportedTwice) {
    // The values of a mount record are its kind (1 weapon, 2 ammunition, 3 equipment), rounds,
    // group, firepoint index and item number. Here that is weapon b in group 9.
    std::vector<korv3::MountRecord> entries(17, korv3::MountRecord{1, 0, 9, 0, 1});
    for (std::int32_t i = 0; i < 17; ++i) entries[static_cast<std::size_t>(i)].firepoint_index = i;
    korv3::MountList list{17, entries.data()};
    korv3::MountList out;
    std::int32_t counts[15] = {};
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, &out, counts, nullptr, owner_);
    EXPECT_EQ(set_->weapons.size(), 16u);
    EXPECT_EQ(set_->groups[4].count, 16);  // group 9 is clamped to 4
    ASSERT_EQ(error_reports().size(), 2u);
    EXPECT_EQ(error_reports()[0].kind, 0x200u);
    EXPECT_EQ(error_reports()[0].source, "C:\\morvane\\Korv3\\weapon");
    EXPECT_EQ(error_reports()[0].line, 0);
    EXPECT_EQ(error_reports()[0].message, "Too many weapons: b not added");
    EXPECT_EQ(error_reports()[1].kind, 0x400u);
    EXPECT_EQ(error_reports()[1].source, "C:\\morvane\\Korv3\\mech");
    EXPECT_EQ(error_reports()[1].line, 433);
    EXPECT_EQ(error_reports()[1].message, "Failed to add weapon (b) firepoint=(16)");
    // The list handed out points at the caller's own records and is no copy, so they must outlive
    // it.
    EXPECT_EQ(out.entries, entries.data());
}

// Ammunition records add up: 12 and 3 give weapon a 15 rounds, although its own record carries
// none. Equipment is counted per number, so number 0 reaches 2 and number 5 reaches 1. The output
// list may be null.
TEST_F(WeaponSetTest, MechAmmunitionAndEquipmentEntries) {
    std::vector<korv3::MountRecord> entries = {
        {1, 0, 1, 0, 0},   // weapon a, group 1
        {2, 12, 0, 0, 0},  // twelve rounds of a
        {2, 3, 0, 0, 0},   // three more
        {3, 0, 0, 0, 0},   // equipment 0 twice
        {3, 0, 0, 0, 0},  {3, 0, 0, 0, 5},
    };
    korv3::MountList list{static_cast<std::int32_t>(entries.size()), entries.data()};
    std::int32_t counts[15] = {};
    std::int32_t build = 0;
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, nullptr, counts, &build, owner_);
    ASSERT_EQ(set_->weapons.size(), 1u);
    EXPECT_EQ(set_->weapons[0]->rounds(), 15);
    EXPECT_EQ(set_->weapons[0]->group_index, 1);
    EXPECT_EQ(entries[0].group, 1);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[5], 1);
    EXPECT_EQ(build, 200);
    // The set's sum: 15 rounds × damage 2; its reciprocal 1 / (15 × 2).
    EXPECT_FLOAT_EQ(set_->rounds_damage, 30);
    EXPECT_FLOAT_EQ(set_->ammo_reciprocal, 1.0f / 30);
}

TEST_F(WeaponSetTest, EquipmentElevenAndThirteen) {
    // A lambda that captures nothing can become a plain function pointer, so the counter has to be
    // static. It is set to zero on the next line because a static keeps its value if the test runs
    // again in one process.
    static int eleven = 0;
    eleven = 0;
    korv3::weapon_callbacks().add_equipment_11 = [](void*) { ++eleven; };
    vehicle_.firepoints = {{"l", 0, 0, 2, 0, {0, 0, 0}}};
    std::vector<korv3::MountRecord> entries = {{3, 0, 0, 0, 11}, {3, 0, 0, 0, 13}};
    korv3::MountList list{2, entries.data()};
    std::int32_t counts[15] = {};
    // No node answers to the firepoint's name: stock weapon 32 is not mounted.
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, nullptr, counts, nullptr, owner_);
    EXPECT_EQ(eleven, 1);
    EXPECT_EQ(counts[11], 0);  // counted by its own step
    // The equipment is counted although its weapon could not be mounted; the failure shows only in
    // the report.
    EXPECT_EQ(counts[13], 1);
    ASSERT_EQ(error_reports().size(), 1u);
    EXPECT_EQ(error_reports()[0].kind, 0x400u);
    EXPECT_EQ(error_reports()[0].line, 480);
    EXPECT_EQ(error_reports()[0].message, "Failed to add weapon () firepoint=(l)");
    EXPECT_TRUE(set_->weapons.empty());
}

TEST_F(WeaponSetTest, UnlimitedAmmunitionOnlyForWeaponsThatTakeIt) {
    // Must be set before the mounting, because weapon b, number 1, is made unlimited at that
    // moment.
    korv3::weapon_seams().uses_ammo = [](std::int32_t n) { return n != 1; };
    Weapon* a = mount(0, 0, 3);
    Weapon* b = mount(1, 0, 3);
    EXPECT_EQ(b->rounds(), -1);  // made unlimited when mounted
    set_->set_unlimited_ammo(true);
    EXPECT_EQ(a->rounds(), -1);
    // Switching back returns a to its 3 rounds, so the switch hides the count and does not
    // overwrite it. Weapon b stays at -1, since it never took ammunition.
    set_->set_unlimited_ammo(false);
    EXPECT_EQ(a->rounds(), 3);
    EXPECT_EQ(b->rounds(), -1);
    EXPECT_EQ(vehicle_.hud_changes, 4);  // two moves into group 0, two switches
}

// The sum is rounds times damage over the set, and the reciprocal is one over the same sum taken
// at capacity. Both weapons do 2 damage, so 10 and 5 rounds give 30.
TEST_F(WeaponSetTest, SetRoundsKeepsTheSumsAndTheReciprocal) {
    Weapon* a = mount(0, 0, 10);  // damage 2: capacity sum 20
    Weapon* b = mount(1, 0, 5);   // another 10: capacity sum 30
    EXPECT_FLOAT_EQ(set_->rounds_damage, 30);
    EXPECT_FLOAT_EQ(set_->ammo_reciprocal, 1.0f / 30);
    struct Case {
        Weapon* w;
        std::int32_t n;
        float sum;
        float reciprocal;
    };
    // Below the capacity only the sum moves; above it the capacity grows.
    for (const Case& c : {Case{a, 4, 18, 1.0f / 30}, Case{b, 8, 24, 1.0f / 36}, Case{a, 0, 16, 1.0f / 36}}) {
        c.w->set_rounds(c.n);
        EXPECT_FLOAT_EQ(set_->rounds_damage, c.sum) << c.n;
        EXPECT_FLOAT_EQ(set_->ammo_reciprocal, c.reciprocal) << c.n;
    }
    // Setting the rounds also clears the warning flag, so a later shortage can be announced again.
    a->ammo->warned = 1;
    a->set_rounds(1);
    EXPECT_EQ(a->ammo->warned, 0);
}

// The weapons sit in three different groups, which shows that fire_all does not follow the
// selected group. It starts at 5 and lasts 0.2, so at 5.1 the trigger still counts as held and at
// 5.2 it is released.
TEST_F(WeaponSetTest, FireAllFiresEveryWeaponOnceAndReleasesThemAfterTheDuration) {
    Weapon* w[3] = {mount(0, 0, 10), mount(1, 1, 10), mount(2, 2, 10)};
    clock(5);
    set_->fire_all(0.2f);
    EXPECT_EQ(set_->trigger_state, 1);
    for (Weapon* x : w) EXPECT_EQ(shots(x), 1);
    clock(5.1f);
    set_->update(1.0f / 30);
    EXPECT_EQ(set_->trigger_state, 2);
    // Set by hand so that the release has something to clear: the end of fire_all must take the
    // player's own press and hold away too, and without firing a second shot.
    set_->trigger_pressed = 1;
    set_->trigger_held = 1;
    clock(5.2f);
    set_->update(1.0f / 30);
    EXPECT_EQ(set_->trigger_state, 3);
    EXPECT_EQ(set_->trigger_pressed, 0);
    EXPECT_EQ(set_->trigger_held, 0);
    EXPECT_EQ(set_->fire_all_end, 0);
    for (Weapon* x : w) EXPECT_EQ(shots(x), 1);
}

TEST_F(WeaponSetTest, EjectingInGroupModeEmptiesEveryWeaponButTheBeams) {
    mount(0, 0, 10);
    mount(1, 0, 4);
    Weapon* beam = mount(3, 0, 0);
    mount(2, 1, 3);
    const std::int32_t charge = beam->ammo->rounds;
    set_->fire_mode = korv3::kFireGroup;
    // The three weapons with ammunition give (10 + 4 + 3) × 2 = 34; the beam's charge adds nothing
    // to the sum. Ejecting group 0 leaves 3 × 2 = 6.
    EXPECT_FLOAT_EQ(set_->rounds_damage, 34);
    EXPECT_TRUE(set_->eject_ammunition());
    EXPECT_FLOAT_EQ(set_->rounds_damage, 6);  // only group 1 keeps its rounds
    EXPECT_EQ(beam->ammo->rounds, charge);
    // A beam as the current weapon ejects nothing in single mode.
    set_->fire_mode = korv3::kFireSingle;
    set_->groups[0].select_weapon(beam);
    EXPECT_FALSE(set_->eject_ammunition());
}

// Weapons a and b share the firepoint at location 2 and c is at location 3. Although c has the
// fewest rounds, a hit at 2 must pick b, because the location is tested before the values are
// compared.
TEST_F(WeaponSetTest, CriticalHitDestroysTheLeastValuableWeaponAtTheLocation) {
    vehicle_.firepoints = {{"l", 0, 0, 2, 0, {0, 0, 0}}, {"r", 0, 0, 3, 1, {0, 0, 0}}};
    // The firepoint itself serves as the part and as the node, so these callbacks hand one pointer
    // through and the last one reads the location from it.
    korv3::weapon_callbacks().part_of_vehicle = [](void*, std::int32_t index) -> void* {
        return &vehicle()->firepoints[static_cast<std::size_t>(index)];
    };
    korv3::weapon_callbacks().node_of_part = [](void* part) { return part; };
    korv3::weapon_callbacks().part_location = [](void* node) {
        return static_cast<korv3::WeaponFirepoint*>(node)->location;
    };
    std::vector<korv3::MountRecord> entries = {{1, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {1, 0, 0, 1, 2}};
    korv3::MountList list{3, entries.data()};
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, nullptr, nullptr, nullptr, owner_);
    ASSERT_EQ(set_->weapons.size(), 3u);
    set_->weapons[0]->set_rounds(9);
    set_->weapons[1]->set_rounds(3);
    set_->weapons[2]->set_rounds(1);
    EXPECT_TRUE(set_->critical_hit(2, false));
    EXPECT_GE(set_->weapons[1]->damage_level, 1);  // fewer rounds than a, same rate
    EXPECT_LT(set_->weapons[0]->damage_level, 1);
    EXPECT_EQ(vehicle_.announced, std::vector<std::int32_t>{1});
    // No weapon is mounted at location 4, so the hit finds nothing to destroy and says so.
    EXPECT_FALSE(set_->critical_hit(4, false));
    set_->destroy_weapons_at(2);
    EXPECT_EQ(set_->destroyed, 1);  // only a was still whole there
    // With a and b destroyed, the group's current weapon has passed to c, the one still whole.
    EXPECT_EQ(set_->current_weapon(), set_->weapons[2]);
}

// The refresh at the vehicle's death counts and destroys only the weapons not yet destroyed, and
// lets go of the trigger.
TEST_F(WeaponSetTest, RefreshDestroysOnlyTheWeaponsNotYetDestroyedAndReleasesTheTrigger) {
    Weapon* gone = mount(0, 0, 5);
    Weapon* damaged = mount(1, 0, 5);
    Weapon* whole = mount(2, 1, 5);
    gone->damage_level = 1;
    damaged->damage_level = 0.5f;
    // Agrees with the one weapon destroyed by hand above. The refresh adds the damaged and the
    // whole one, 1 + 2 = 3; half damage does not count as destroyed.
    set_->destroyed = 1;
    set_->trigger_pressed = 1;
    set_->trigger_held = 1;
    korv3::weapon_set_refresh(set_.get());
    EXPECT_EQ(set_->destroyed, 3);
    for (const Weapon* w : {gone, damaged, whole}) EXPECT_EQ(w->damage_level, 1.0f);
    EXPECT_EQ(set_->trigger_pressed, 0);
    EXPECT_EQ(set_->trigger_held, 0);
    // Again: nothing is left to count.
    korv3::weapon_set_refresh(set_.get());
    EXPECT_EQ(set_->destroyed, 3);
    // A null set must be accepted; there is no result to compare, so coming back from the call is
    // the test.
    korv3::weapon_set_refresh(nullptr);
}

// The second argument of critical_hit picks ammunition instead of weapons, and location -1 means
// anywhere. At equal damage b's 3 rounds are worth less than a's 9, so b's store goes first. An
// empty store is no target, so the second hit at location 2 fails.
TEST_F(WeaponSetTest, AmmunitionCriticalEmptiesTheLeastValuableStoreAtTheLocation) {
    vehicle_.firepoints = {{"l", 0, 0, 2, 0, {0, 0, 0}}, {"r", 0, 0, 3, 1, {0, 0, 0}}};
    std::vector<korv3::MountRecord> entries = {
        {1, 0, 0, 0, 0}, {1, 0, 0, 1, 1}, {2, 5, 0, 0, 0}, {2, 5, 0, 1, 1}};
    korv3::MountList list{4, entries.data()};
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, &vehicle_.items, nullptr, nullptr, owner_);
    ASSERT_EQ(set_->weapons.size(), 2u);
    Weapon* a = set_->weapons[0];
    Weapon* b = set_->weapons[1];
    a->set_rounds(9);
    b->set_rounds(3);
    EXPECT_TRUE(set_->critical_hit(-1, true));  // anywhere: b's 3 rounds are worth least
    EXPECT_EQ(b->rounds(), 0);
    EXPECT_EQ(a->rounds(), 9);
    EXPECT_TRUE(set_->critical_hit(2, true));
    EXPECT_EQ(a->rounds(), 0);
    EXPECT_FALSE(set_->critical_hit(2, true));  // nothing left there
    EXPECT_LT(a->damage_level, 1);              // the weapons themselves are whole
}

struct TwistCase {
    float degrees;
    // Otherwise the firepoint location, 2 or 3, whose weapon stays enabled.
    std::int32_t side;  // -1 none
};

TEST_F(WeaponSetTest, TorsoTwistBeyond35DegreesLimitsTheWeaponsToOneSide) {
    vehicle_.firepoints = {{"l", 0, 0, 2, 0, {0, 0, 0}}, {"r", 0, 0, 3, 1, {0, 0, 0}}};
    std::vector<korv3::MountRecord> entries = {{1, 0, 0, 0, 0}, {1, 0, 0, 1, 1}};
    korv3::MountList list{2, entries.data()};
    korv3::mount_mech_weapons(&vehicle_, set_.get(), &list, nullptr, nullptr, nullptr, owner_);
    vehicle_.twist = 1;
    for (const TwistCase& c : {TwistCase{30, -1}, TwistCase{40, 2}, TwistCase{-40, 3}, TwistCase{0, -1}}) {
        // A quaternion holds half the angle, hence 360 and not 180: 40 degrees gives a half angle
        // of about 0.349, so the first component is 0.940 and the third 0.342.
        const float half = c.degrees * 3.14159265f / 360;
        vehicle_.torso_second[0] = std::cos(half);
        vehicle_.torso_second[2] = std::sin(half);  // about y
        set_->update_enabled();
        EXPECT_EQ(set_->weapons[0]->enabled, c.side == -1 || c.side == 2 ? 1 : 0) << c.degrees;
        EXPECT_EQ(set_->weapons[1]->enabled, c.side == -1 || c.side == 3 ? 1 : 0) << c.degrees;
    }
    // The view mode's value decides before the twist.
    vehicle_.view_value = 1;
    // The result tells whether a flag changed. The last twist of 0 left both weapons enabled, so
    // this call turns one off and returns true; the same call again changes nothing and returns
    // false.
    EXPECT_TRUE(set_->update_enabled());
    EXPECT_EQ(set_->weapons[0]->enabled, 0);
    EXPECT_EQ(set_->weapons[1]->enabled, 1);
    EXPECT_FALSE(set_->update_enabled());
}

// Each refusal has one cause of its own: recharging, disabled, no rounds, and no weapon with index
// 7. The cause before it is undone first, otherwise a later refusal would prove nothing.
TEST_F(WeaponSetTest, RemoteShotPassesTheTestsOfALocalShot) {
    Weapon* a = mount(0, 0, 10);
    EXPECT_TRUE(set_->remote_command(0, 0, 1));
    EXPECT_EQ(shots(a), 1);
    // Still recharging: a peer's command fires nothing.
    EXPECT_FALSE(set_->remote_command(0, 0, 1));
    EXPECT_EQ(shots(a), 1);
    a->update(1);
    a->enabled = 0;
    EXPECT_FALSE(set_->remote_command(0, 0, 1));
    a->enabled = 1;
    a->set_rounds(0);
    EXPECT_FALSE(set_->remote_command(0, 0, 1));
    EXPECT_FALSE(set_->remote_command(7, 0, 1));
}

TEST_F(WeaponSetTest, VehicleWeaponListReportsWhatIsMissing) {
    // The pointers 1 and 2 are mere marks for a node that was found. The callbacks here ignore
    // them, and they must never be read through.
    korv3::weapon_callbacks().node_of_owner = [](void*) -> void* { return reinterpret_cast<void*>(1); };
    korv3::weapon_callbacks().node_name = [](void*) { return "tank"; };
    korv3::weapon_callbacks().find_child_node = [](void*, const char* name) -> void* {
        return std::string(name) == "firepoint" || std::string(name) == "gun2" ? reinterpret_cast<void*>(2)
                                                                               : nullptr;
    };
    korv3::weapon_callbacks().find_node_prefix = korv3::weapon_callbacks().find_child_node;
    using kv3test::qrd::Item;
    // A weapon entry holds its name and, as the last value, its rounds. The missing node is
    // reported after the second unknown weapon, which fits a firepoint name belonging to the entry
    // that follows it; gun2 exists, so laser brings no report.
    const Item node =
        list({text("weapons"),
              list({list({text("a"), whole(0), whole(0), whole(7)}),
                    list({text("nothing"), whole(0), whole(0), whole(0)}), text("firepoint"), text("nowhere"),
                    list({text("nothing"), whole(0), whole(0), whole(0)}), text("firepoint"), text("gun2"),
                    list({text("laser"), whole(0), whole(0), whole(0)}),
                    list({text("b"), whole(0), whole(0), whole(0)})})});
    qrdr::Node* tree = kv3test::parse_qrd(kv3test::qrd::encode(node));
    WeaponGroups* made = korv3::mount_vehicle_weapons(&vehicle_, nullptr, tree);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->weapons.size(), 3u);
    EXPECT_EQ(made->weapons[0]->rounds(), 7);
    EXPECT_TRUE(made->weapons[1]->is_beam());
    EXPECT_EQ(made->weapons[2]->rounds(), -1);  // no rounds: unlimited
    EXPECT_EQ(made->groups[0].count, 3);
    std::vector<std::pair<std::int32_t, std::string>> got;
    for (const ErrorReport& r : error_reports()) got.emplace_back(r.line, r.message);
    const std::vector<std::pair<std::int32_t, std::string>> want = {
        {3476, "vehicle tank: weapon nothing: no QWEP_ID"},
        {3479, "vehicle tank: weapon nothing: no MECH_WEAPON"},
        {3476, "vehicle tank: weapon nothing: no QWEP_ID"},
        {3479, "vehicle tank: weapon nothing: no MECH_WEAPON"},
        {3482, "vehicle tank: weapon nothing: no firepoint node named nowhere"},
    };
    EXPECT_EQ(got, want);
    // The test owns the parsed tree and frees it once the set has been checked.
    qrdr::free_node(tree);
    EXPECT_EQ(korv3::mount_vehicle_weapons(&vehicle_, made, nullptr), nullptr);
}

}  // namespace
