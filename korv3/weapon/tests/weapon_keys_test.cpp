/*
 * Loads small weapon files built in memory and checks what the key reader makes of them: derived
 * numbers, sounds found by name, and the impact filter chosen for each weapon. The hooks are then
 * called directly with a shot, a clock and, where needed, a recording spawn function. Switches,
 * callbacks and names that the reader consults are globals, so a test sets them before it loads.
 * The last part covers the saved weapon state, both as raw bytes and through a whole save and
 * load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "draxel/qsave/save_archive.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/weapon/tests/weapon_fixture.h"

namespace {

using namespace kv3test::weapons;
using korv3::WeaponDefinition;
using korv3::WeaponKeys;

// Builds a SALVO block with both values the salvo filter needs; further key and value pairs follow
// them.
Item salvo(float radius, float delay, std::vector<Item> more = {}) {
    std::vector<Item> items = {text("radius"), list({decimal(radius)}), text("delay"), list({decimal(delay)})};
    for (Item& i : more) items.push_back(std::move(i));
    return list(std::move(items));
}

TEST_F(WeaponTest, SalvoHookSuppressesNearbyImpactsUntilTheyExpire) {
    WeaponDefinition& d = one({text("SALVO"), salvo(10, 2)}, "salvo");
    ASSERT_NE(d.keys, nullptr);
    EXPECT_EQ(d.impact_filter, &korv3::salvo_impact_hook);
    korv3::Shot shot;
    korv3::weapon_player_refs().weapons_clock = 5;
    EXPECT_EQ(korv3::salvo_impact_hook(&d, nullptr, &shot), 0u);  // recorded, expires at 7
    shot.position[0] = 9;
    EXPECT_EQ(korv3::salvo_impact_hook(&d, nullptr, &shot), 7u);  // within 10
    // Measured from the first impact at 0, so 11 is outside the radius. The suppressed impact at 9
    // was not recorded; had it been, this one would lie only 2 away and be suppressed as well.
    shot.position[0] = 11;
    EXPECT_EQ(korv3::salvo_impact_hook(&d, nullptr, &shot), 0u);  // 11 away: recorded
    EXPECT_EQ(d.keys->salvo_impacts.size(), 2u);
    korv3::weapon_player_refs().weapons_clock = 7.5f;
    shot.position[0] = 0;
    EXPECT_EQ(korv3::salvo_impact_hook(&d, nullptr, &shot), 0u);  // both expired and walked away
    EXPECT_EQ(d.keys->salvo_impacts.size(), 1u);
}

// One unit of ammunition holds 10 salvos of 4 shots, so it counts as 40 and the reciprocal is 1 /
// 40 = 0.025. The second number of a mass pair is cut to a whole number, 7.9 to 7, not rounded.
TEST_F(WeaponTest, SalvoCountMultipliesTheAmmunition) {
    const WeaponDefinition& d = one({text("SALVO"), list({text("count"), list({whole(4)})}), text("MASS"),
                                     list({text("ammo"), list({whole(10)}), text("clan"), list({decimal(2.5f), decimal(7.9f)}),
                                           text("sphere"), list({whole(3)})})});
    const WeaponKeys& k = *d.keys;
    EXPECT_EQ(k.salvo_true_count, 4);
    EXPECT_EQ(k.ammo_per_unit, 40);
    EXPECT_FLOAT_EQ(k.ammo_reciprocal, 0.025f);
    EXPECT_FLOAT_EQ(k.salvo_delta, 0.1f);
    EXPECT_EQ(d.impact_filter, nullptr);  // no radius, no delay
    EXPECT_EQ(k.mass[0].present, 1);
    EXPECT_EQ(k.mass[0].mass, 2.5f);
    EXPECT_EQ(k.mass[0].second, 7);
    EXPECT_EQ(k.mass[1].present, 0);  // a single value is no pair
}

// A number without a name steps by size: 100 above 150, 20 above 20, otherwise 1. A known weapon
// steps by its ammunition per unit, 12, but by no more than the count asked for, so 5 gives 5.
TEST_F(WeaponTest, AmmoStepForUnknownAndKnownWeapons) {
    ASSERT_EQ(load(weapon_file({{"known", {text("MASS"), list({text("ammo"), list({whole(12)})})}},
                                {"bare", {}, false}})),
              0);
    korv3::weapon_key_calls().weapon_name = [](std::int32_t index) -> const char* {
        return index == 1 ? "known" : index == 2 ? "bare" : nullptr;
    };
    // Leaves a definition that can be found but has no keys, the case that must give a step of 1.
    korv3::weapon_definition_by_name("bare")->keys.reset();
    struct Case {
        std::int32_t index, count, step;
    } cases[] = {{0, 200, 100}, {0, 151, 100}, {0, 150, 20}, {0, 21, 20}, {0, 20, 1},
                 {2, 200, 1},   {1, 200, 12},  {1, 5, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::ammo_step(c.index, c.count), c.step) << c.index << " " << c.count;
    }
}

TEST_F(WeaponTest, HudInterferenceSecondValueFollowsTheFixesSwitch) {
    for (int fixes : {0, 1}) {
        // The switch is read while the file loads, so each pass sets it first and loads again.
        // With it off, the second value repeats the first, 3, and the 5 in the file is ignored.
        korv3::switches().fixes = static_cast<std::uint8_t>(fixes);
        const WeaponDefinition& d = one({text("ZAPS_HUD"), list({whole(3), whole(5)})});
        EXPECT_EQ(d.keys->hud_interference_a, 3.0f);
        EXPECT_EQ(d.keys->hud_interference_b, fixes ? 5.0f : 3.0f);
    }
}

// A burst takes over from a salvo only if its weapon is found, so an unknown name leaves the salvo
// filter in place. An airstrike sets its filter even for an unknown name and then keeps a null
// weapon.
TEST_F(WeaponTest, FiltersAirstrikeOverBurstOverSalvo) {
    struct Case {
        std::vector<Item> keys;
        korv3::ImpactFilter filter;
    } cases[] = {
        {{text("SALVO"), salvo(1, 1)}, korv3::salvo_impact_hook},
        {{text("SALVO"), salvo(1, 1), text("BURST"), list({text("wep"), list({text("frag")})})},
         korv3::burst_impact_hook},
        {{text("SALVO"), salvo(1, 1), text("BURST"), list({text("wep"), list({text("nothing")})})},
         korv3::salvo_impact_hook},
        {{text("BURST"), list({text("wep"), list({text("frag")})}), text("U_DESIGNATE_AIRSTRIKE"),
          list({text("frag")})},
         korv3::airstrike_impact_hook},
        {{text("U_DESIGNATE_AIRSTRIKE"), list({text("nothing")})}, korv3::airstrike_impact_hook},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(weapon_file({{"frag", {text("RANGE"), list({decimal(40)})}}, {"gun", c.keys}})), 0);
        EXPECT_EQ(korv3::weapon_definition_by_name("gun")->impact_filter, c.filter);
    }
    const WeaponDefinition& burst = *korv3::weapon_definition_by_name("gun");
    EXPECT_EQ(burst.keys->airstrike_weapon, nullptr);
    ASSERT_EQ(load(weapon_file({{"frag", {text("RANGE"), list({decimal(40)})}},
                                {"gun", {text("BURST"), list({text("wep"), list({text("frag")})})}}})),
              0);
    const WeaponDefinition& g = *korv3::weapon_definition_by_name("gun");
    // The gun gives no range of its own: 540 is 500 plus the 40 of the weapon it bursts into.
    EXPECT_EQ(g.keys->effective_range, 540.0f);
    EXPECT_EQ(g.flags & korv3::kWeaponDetonateAtRange, korv3::kWeaponDetonateAtRange);
}

// Kept in a function because the spawn callback is a plain function and has no test object to
// write to.
std::vector<std::vector<float>>& spawned() {
    static std::vector<std::vector<float>> s;
    return s;
}

korv3::Shot* record_spawn(WeaponDefinition*, const float from[3], const float dir[3], const float inherited[3],
                          void*) {
    // Seven numbers per shot: start, direction and the first component of the inherited velocity,
    // or -1 if that pointer was null.
    spawned().push_back({from[0], from[1], from[2], dir[0], dir[1], dir[2], inherited ? inherited[0] : -1.0f});
    static korv3::Shot shot;
    return &shot;
}

TEST_F(WeaponTest, BurstAndAirstrikeSpawnThroughTheShotPoolDrawingGameRand) {
    ASSERT_EQ(load(weapon_file({{"frag", {}},
                                {"gun", {text("BURST"), list({text("wep"), list({text("frag")}), text("count"),
                                                              list({whole(5)}), text("radius"), list({decimal(3)})})}},
                                {"marker", {text("U_DESIGNATE_AIRSTRIKE"), list({text("frag")})}}})),
              0);
    korv3::weapon_key_calls().spawn_shot = record_spawn;
    korv3::Shot shot;
    shot.direction[0] = 0.6f;
    shot.direction[1] = 0.8f;
    shot.direction[2] = 0;
    shot.speed = 100;
    // A fixed starting state makes the spread the same on each run, and lets the seed comparison
    // below prove that the hook drew from this generator.
    korv3::random_state() = korv3::RandomState{};
    spawned().clear();
    EXPECT_EQ(korv3::burst_impact_hook(korv3::weapon_definition_by_name("gun"), nullptr, &shot), 0u);
    ASSERT_EQ(spawned().size(), 5u);
    const std::uint32_t seed_after = korv3::game_rand_seed();
    for (const auto& s : spawned()) {
        EXPECT_NEAR(std::sqrt(s[3] * s[3] + s[4] * s[4] + s[5] * s[5]), 1.0f, 1e-5f);
        // The third term of the dot product is left out because the shot's direction has 0 there.
        EXPECT_GT(s[3] * 0.6f + s[4] * 0.8f, 0.99f);  // mostly along the shot at speed 100, radius 3
    }
    EXPECT_NE(seed_after, korv3::RandomState{}.seeds[0]);

    spawned().clear();
    korv3::ShotHit hit;
    hit.point[1] = 10;
    shot.direction[0] = 0;
    shot.direction[1] = 0;
    shot.direction[2] = -1;
    EXPECT_EQ(korv3::airstrike_impact_hook(korv3::weapon_definition_by_name("marker"), &hit, &shot), 0u);
    ASSERT_EQ(spawned().size(), 4u);
    for (const auto& s : spawned()) {
        EXPECT_LE(std::fabs(s[0]), 50.0f);
        // The hit is at y = 10 and the strike is centred 400 further along y, giving 410, with a
        // scatter of up to 50. The height of 1500 has no scatter.
        EXPECT_NEAR(s[1], 410.0f, 50.0f);
        EXPECT_EQ(s[2], 1500.0f);
        EXPECT_EQ(s[6], -1.0f);  // no inherited velocity
    }
    const WeaponKeys& k = *korv3::weapon_definition_by_name("marker")->keys;
    // The lock points at the copy of the hit point kept in the keys, so it does not depend on the
    // local hit.
    EXPECT_EQ(k.lock.point, k.airstrike_point);
    EXPECT_EQ(k.airstrike_point[1], 10.0f);
}

TEST_F(WeaponTest, WeaponDataEntryNeedsFourBytes) {
    qsave::Section section;
    korv3::weapons_state().hit_count = 3;
    const unsigned char two[2] = {9, 9};
    korv3::load_weapon_data(section, "WeaponData", two, 2, nullptr);
    EXPECT_EQ(korv3::weapons_state().hit_count, 3);
    // The first four bytes are read lowest first, giving 0x80000201, and the fifth is ignored. An
    // entry of two bytes changes nothing.
    const unsigned char four[5] = {0x01, 0x02, 0x00, 0x80, 0x55};
    korv3::load_weapon_data(section, "WeaponData", four, 5, nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(korv3::weapons_state().hit_count), 0x80000201u);
}

TEST_F(WeaponTest, HomingBeaconKeyIsInjectedAndTextKeysFindSounds) {
    korv3::weapon_key_names().homing_beacon = "";
    EXPECT_EQ(one({text("beacon_key"), list({whole(1)})}).keys->homing_beacon, 0);
    korv3::weapon_key_names().homing_beacon = "beacon_key";
    const WeaponDefinition& d =
        one({text("beacon_key"), list({whole(1)}), text("U_LOOPED"), list({text("loop")}), text("NAMESOUND"),
             list({text("shout")}), text("HEAT"), list({decimal(1.5f), whole(2)}), text("SHOW_ON_RADAR"),
             list({whole(4)}), text("U_RECHARGE_TIME"), list({decimal(2)}), text("FIRE_RATE"), list({decimal(4)}),
             text("U_FIRE_TIME"), list({decimal(1)})});
    // SetUp does not reset the key names, so the test puts this one back as soon as the load is
    // done.
    korv3::weapon_key_names().homing_beacon = "";
    const WeaponKeys& k = *d.keys;
    EXPECT_EQ(k.homing_beacon, 1);
    EXPECT_EQ(name_of(k.looped_sound), "loop");
    EXPECT_EQ(name_of(k.name_sound), "shout");
    // No key above names this sound; the reader looks it up by itself.
    EXPECT_EQ(name_of(k.part_destroy_sound), "mech_part_destroy");
    EXPECT_EQ(k.heat, 1.5f);
    // The whole number's bits are kept as they are and not converted, so the field does not hold
    // 2.0.
    EXPECT_EQ(k.heat_second, bits_as_float(2));
    EXPECT_EQ(k.shown_on_radar, 1);
    // The interval is 1 / 4 = 0.25 from the fire rate, times the fire time 1, over the recharge
    // time 2, which gives 0.125.
    EXPECT_EQ(k.beam_recharge_rate, 0.25f * 1.0f / 2.0f);
}

TEST_F(WeaponTest, FlightHintAndReadinessFollowTheStockIndex) {
    // Needed before the load, which stores the index in the keys. Number 18 gets a flight time
    // hint, number 3 gets 0.
    korv3::weapon_key_calls().weapon_index = [](const char* name) { return name[0] == 's' ? 18 : 3; };
    ASSERT_EQ(load(weapon_file({{"slow", {text("RANGE"), list({decimal(1000)}), text("VELOCITY"), list({decimal(50)})}},
                                {"other", {}}})),
              0);
    const WeaponDefinition& slow = *korv3::weapon_definition_by_name("slow");
    EXPECT_EQ(slow.keys->stock_index, 18);
    EXPECT_FLOAT_EQ(slow.keys->flight_time_hint, 7.0f);  // 700 / clamped 100
    EXPECT_EQ(korv3::weapon_definition_by_name("other")->keys->flight_time_hint, 0.0f);
    slow.keys->ready_time = 4;
    korv3::weapon_player_refs().mission_clock = 3;
    EXPECT_FALSE(korv3::weapon_ready(&slow));
    // Takes no weapon and clears the stored times of the loaded ones, so a ready time of 4 no
    // longer blocks at clock 3.
    korv3::reset_weapon_ready_times();
    EXPECT_TRUE(korv3::weapon_ready(&slow));
    EXPECT_FALSE(korv3::weapon_ready(nullptr));
}

}  // namespace

namespace {

TEST_F(WeaponTest, ResetRegistersTheWeaponsSaveSectionWhenSwitchedOn) {
    kv3test::TempDir dir;
    const std::string path = (dir / "game.sav").string();
    qsave::init();
    korv3::weapons_save_switch() = 1;
    EXPECT_EQ(korv3::weapons_reset(), 0);
    // The section is registered by now and stays so; switching off at once keeps later resets from
    // registering it too.
    korv3::weapons_save_switch() = 0;
    korv3::weapons_state().hit_count = 0x01020304;
    ASSERT_TRUE(qsave::save(path.c_str(), 1));
    // Wiped between save and load, so the value checked below can only have come from the file.
    korv3::weapons_state().hit_count = 0;
    ASSERT_TRUE(qsave::load(path.c_str(), -1));
    EXPECT_EQ(korv3::weapons_state().hit_count, 0x01020304);
    EXPECT_EQ(korv3::weapons_state().largest_crater_radius, 30.0f);
    qsave::shutdown();
}

}  // namespace
