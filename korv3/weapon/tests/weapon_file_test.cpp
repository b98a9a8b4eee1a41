/*
 * Builds weapon files out of nested items, runs them through the korv3 loader and checks what
 * comes out: definitions, the shot pool, reports and the load generation. Whole files go in
 * through load(weapon_file(...)), while one(...) takes a single weapon's keys and hands back its
 * definition. Results land in the shared korv3::weapons_state(), and a further load replaces the
 * definitions there, so a reference is checked before the next weapon is built. Some tests also
 * change shared switches or callbacks, either before the load or between a load and the unload.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "korv3/weapon/tests/weapon_fixture.h"

namespace {

using namespace kv3test::weapons;
using korv3::WeaponDefinition;

// The third member of the first entry is false, which leaves "plain" without a key block, while
// "other" has a block with nothing in it. The two differ: an empty block is still read and yields
// a keys record and texts, a missing one yields neither.
TEST_F(WeaponTest, NameOnlyWeaponKeepsEveryDefault) {
    ASSERT_EQ(load(weapon_file({{"plain", {}, false}, {"other", {}}}), "name_only"), 0);
    const auto& defs = korv3::weapons_state().definitions;
    ASSERT_EQ(defs.size(), 2u);
    const WeaponDefinition& d = defs[0];
    EXPECT_STREQ(d.key, "plain");
    EXPECT_EQ(d.index, 0);
    EXPECT_EQ(defs[1].index, 1);
    EXPECT_FLOAT_EQ(d.range, 500.0f);
    // The square is worked out while a key block is read, so it stays 0 here although range holds
    // its default of 500.
    EXPECT_EQ(d.range_squared, 0.0f);
    EXPECT_FLOAT_EQ(d.velocity, 120.0f);
    EXPECT_FLOAT_EQ(d.damage, 0.1f);
    EXPECT_FLOAT_EQ(d.ammo_limit, 50.0f);
    EXPECT_EQ(d.flags, korv3::kWeaponDetonateOnWater);
    EXPECT_EQ(d.flyout_health, -1.0f);
    EXPECT_EQ(d.keys, nullptr);  // no key block, no keys record
    // The one with an (empty) block got its texts: copies of the key.
    EXPECT_EQ(defs[1].description, std::optional<std::string>("other"));
    EXPECT_STREQ(defs[1].display_name, "other");
    EXPECT_NE(defs[1].keys, nullptr);
    EXPECT_TRUE(reports().empty());
}

// With gravity set, the file's velocity is used for the apex and then replaced. The apex is v² /
// 2g = 40² / 19.6, about 81.6.
TEST_F(WeaponTest, GravityGivesApexAndBitHalvingVelocity) {
    const WeaponDefinition& d =
        one({text("GRAVITY"), list({decimal(9.8f)}), text("RANGE"), list({decimal(100.0f)}), text("VELOCITY"),
             list({decimal(40.0f)})},
            "gravity");
    EXPECT_FLOAT_EQ(d.ballistic_apex, 1600.0f / 19.6f);
    // The new velocity is an approximate root of 2 × 9.8 × 100 = 1960, made by halving the float's
    // exponent and mantissa: 1960 is 1.9140625 × 2^10, which becomes 1.45703125 × 2^5 = 46.625.
    // The true root is about 44.27, so a switch to an exact square root would break this exact
    // comparison.
    EXPECT_EQ(d.velocity, 46.625f);
    EXPECT_FLOAT_EQ(d.range_squared, 10000.0f);
}

// Keys that take their item's four bytes as they are, and keys that convert
// a whole number.
TEST_F(WeaponTest, RawBitKeysTakeWholeNumbersUnconverted) {
    // A whole 7 tells the two kinds of key apart. Taken raw, its bits 0x00000007 read as a float
    // are 7 × 2^-149, about 9.8e-45; converted, it is 7.0. Decimals would give the same result
    // either way and show nothing.
    struct Case {
        const char* key;
        float WeaponDefinition::*field;
        bool raw;
    } cases[] = {
        {"RANGE", &WeaponDefinition::range, true},
        {"GRAVITY", &WeaponDefinition::gravity, true},
        {"LOCK_ON", &WeaponDefinition::lock_on_time, true},
        {"DAMAGE", &WeaponDefinition::damage, false},
        {"ACCELERATION", &WeaponDefinition::acceleration, false},
        {"TURN_RATE", &WeaponDefinition::turn_rate, false},
        {"AMMO_LIMIT", &WeaponDefinition::ammo_limit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const WeaponDefinition& d = one({text(c.key), list({whole(7)})});
        if (c.raw) {
            EXPECT_EQ(d.*c.field, bits_as_float(7));
        } else {
            EXPECT_EQ(d.*c.field, 7.0f);
        }
    }
}

// Detonate-on-water is on by default, so a weapon with one switch key carries that bit as well as
// its own.
TEST_F(WeaponTest, SwitchKeysSetAndClearTheirFlags) {
    struct Case {
        const char* key;
        std::uint32_t bit;
    } cases[] = {
        {"CATCHES_FIRE", 0x2000},     {"DETONATE_AT_RANGE", 0x2000000}, {"RANDOM_DEVIATION", 0x8000000},
        {"EXPIRES", 0x80},            {"FIXED_ROTATE", 0x100},          {"HIT_OWNER", 0x4000000},
        {"INSTANT", 0x800},           {"MINE", 0x4000},                 {"MULTI_TARGET", 0x20000},
        {"RELATIVE_SPEED", 0x1000000}, {"REMOTE_DETONATE", 0x100000},   {"TETHER_GUIDED", 0x200000},
        {"RELOAD", 0x80000},          {"SHOW_ON_RADAR", 0x10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(one({text(c.key), list({whole(1)})}).flags, c.bit | korv3::kWeaponDetonateOnWater);
        EXPECT_EQ(one({text(c.key), list({text("on")})}).flags & c.bit, c.bit);
        // A decimal does not read as a switch.
        EXPECT_EQ(one({text(c.key), list({decimal(1.0f)})}).flags & c.bit, 0u);
    }
    // Clearing the default bit leaves no flags at all, which shows that it is the sole one set by
    // default.
    EXPECT_EQ(one({text("DETONATE_ON_WATER"), list({whole(0)})}).flags, 0u);
    EXPECT_EQ(one({text("LOCK_ON"), list({decimal(2.0f)})}).flags & 0x8000u, 0x8000u);
    EXPECT_EQ(one({text("CRATER"), list({text("radius"), list({decimal(2), decimal(5)})})}).flags & 0x10u, 0x10u);
    // Quicksand is stored as a crater too, so it sets 0x10 together with its own 0x40000. The
    // depth pair is given in falling order, 4 then 1, and is still kept as the lower value plus a
    // span: 1 and 4 - 1 = 3.
    const WeaponDefinition& q = one({text("QUICKSAND"), list({text("depth"), list({decimal(4), decimal(1)})})});
    EXPECT_EQ(q.flags & 0x40010u, 0x40010u);
    EXPECT_FLOAT_EQ(q.crater.base.depth, 1.0f);
    EXPECT_FLOAT_EQ(q.crater.span.depth, 3.0f);
}

// Times in the BEAM block are stored as rates: 1 / 0.5 = 2 becomes the velocity, and 1 / 0.25 = 4
// the pulse rate. The beam's velocity wins over VELOCITY 900 even though that key comes later in
// the list.
TEST_F(WeaponTest, BeamTakesItsRateAndAddsNoShots) {
    const WeaponDefinition& d = one(
        {text("BEAM"), list({text("TIME_TO_MAX_RANGE"), list({decimal(0.5f)}), text("PULSE"),
                             list({decimal(0.25f), decimal(0.3f), decimal(0.6f)})}),
         text("VELOCITY"), list({decimal(900.0f)}), text("FIRE_RATE"), list({decimal(2.0f)})},
        "beam");
    EXPECT_EQ(d.flags & 0x6u, 0x6u);
    EXPECT_EQ(d.velocity, 2.0f);
    EXPECT_EQ(d.pulse_rate, 4.0f);
    EXPECT_FLOAT_EQ(d.pulse_b, 0.3f);
    EXPECT_FLOAT_EQ(d.damage_at_max_range, 0.25f);
    // A beam takes no shots from the pool, not even the extra one other weapons get, so its fire
    // rate of 2 has no effect on the pool's size.
    EXPECT_EQ(korv3::weapon_shot_share(d), 0);
    EXPECT_TRUE(korv3::weapons_state().shots.empty());
}

// A weapon's share is range / velocity / fire period, the number of shots in flight at once, plus
// 1. FIRE_RATE 2 is a period of 0.5.
TEST_F(WeaponTest, ShotPoolIsTheSumOfSharesLinkedBackwards) {
    ASSERT_EQ(load(weapon_file({{"a", {text("RANGE"), list({decimal(100)}), text("VELOCITY"), list({decimal(50)}),
                                      text("FIRE_RATE"), list({decimal(2)})}},
                                {"b", {}}})),
              0);
    // a: 100 / 50 / 0.5 = 4, plus 1; b: no fire rate, plus 1.
    const auto& shots = korv3::weapons_state().shots;
    ASSERT_EQ(shots.size(), 6u);
    // The free list starts at the last shot, and next leads to the one before it until the front
    // ends the chain with null. These are pointers into the vector itself, so resizing it after
    // linking would break the chain.
    EXPECT_EQ(korv3::weapons_state().free_shots, &shots.back());
    EXPECT_EQ(shots.front().next, nullptr);
    EXPECT_EQ(shots[3].next, &shots[2]);
}

// Mend: the quotient was converted whatever its value.
TEST_F(WeaponTest, ShotShareIsBoundedForNonFiniteAndHugeQuotients) {
    struct Case {
        float range, velocity, fire_period;
        std::int64_t share;
    } cases[] = {
        {100, 50, 0, 1},                        // infinite
        {0, 0, 1, 1},                           // NaN
        {100, -50, 1, 1},                       // negative
        {1e30f, 1, 1, korv3::kMaxShotsPerWeapon + 1},  // past every whole number
        {100, 50, 0.5f, 5},
    };
    for (const Case& c : cases) {
        WeaponDefinition d;
        d.range = c.range;
        d.velocity = c.velocity;
        d.fire_period = c.fire_period;
        EXPECT_EQ(korv3::weapon_shot_share(d), c.share) << c.range << " " << c.velocity << " " << c.fire_period;
    }
    // The sum has a limit of its own. Every weapon here reaches the per-weapon limit, and the
    // twenty shares together must come to at least kMaxShots for the check below to hold, so a
    // change to either constant may call for a different number of weapons.
    std::vector<Weapon> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back({"w" + std::to_string(i), {text("RANGE"), list({decimal(1e30f)}), text("FIRE_RATE"),
                                                   list({decimal(1)})}});
    }
    ASSERT_EQ(load(weapon_file(many)), 0);
    EXPECT_EQ(static_cast<std::int64_t>(korv3::weapons_state().shots.size()), korv3::kMaxShots);
}

// Kind, line and message are all compared exactly, so the line numbers the loader reports are part
// of what is tested. The lowest version is written as -2147483647 - 1 because 2147483648 does not
// fit an int before the minus sign is applied.
TEST_F(WeaponTest, LoadFailuresReportOnceAndLeaveNoDefinitions) {
    struct Case {
        bool present;
        Item file;
        std::uint32_t kind;
        std::int32_t line;
        const char* message;
    } cases[] = {
        {false, list({}), 0x200, 205, "Failed to read weapons.qrd"},
        {true, list({text("BALLISTICS"), list({text("x"), list({})})}), 0x400, 226, "No QWEP version found"},
        {true, weapon_file({{"x", {}}}, 3), 0x400, 218, "Incorrect QWEP version (found 3, wanted 2)"},
        {true, weapon_file({{"x", {}}}, -2147483647 - 1), 0x400, 218,
         "Incorrect QWEP version (found -2147483648, wanted 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Reports pile up across cases, so they are cleared here for the count of one below to
        // belong to this case alone.
        reports().clear();
        if (c.present) {
            source_.put("weapons.qrd", encode(c.file));
        } else {
            source_.remove("weapons.qrd");
        }
        EXPECT_EQ(korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys), -1);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].kind, c.kind);
        EXPECT_EQ(reports()[0].line, c.line);
        EXPECT_EQ(reports()[0].message, c.message);
        // Three of the four files do name a weapon "x", so this shows that a failed load leaves
        // nothing behind to look up.
        EXPECT_EQ(korv3::weapon_definition_by_name("x"), nullptr);
    }
}

// install_calls(false) leaves the loader without a tick node. That is reported but not fatal: load
// still returns 0 and the definitions stay usable, so callers cannot take a return of 0 to mean
// that nothing was reported.
TEST_F(WeaponTest, MissingTickNodeIsReportedButTheLoadSucceeds) {
    install_calls(false);
    ASSERT_EQ(load(weapon_file({{"x", {}}})), 0);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].kind, 0x400u);
    EXPECT_EQ(reports()[0].line, 808);
    EXPECT_EQ(reports()[0].message, "Error allocating weapon_tick callback");
    EXPECT_NE(korv3::weapon_definition_by_name("x"), nullptr);
}

TEST_F(WeaponTest, EffectsKeepAtMostFourSoundsAndFixTheKnownNames) {
    const Item six_sounds = list({text("fire_a"), text("fire_b"), text("fire_c"), text("fire_d"), text("fire_e"),
                                  text("fire_f")});
    const WeaponDefinition& d =
        one({text("FIRE"), list({text("SOUND"), six_sounds, text("ANIMATION"), list({text("plaser_blue_muz.flt"),
                                                                                        whole(1)})}),
             text("FLYOUT"), list({text("SOUND"), list({text("wep_slaser_fire_small")})})},
            "effects");
    // The count is the number of sounds listed in the file, 6, and not the number of slots kept,
    // so it is no bound for walking the sounds array.
    EXPECT_EQ(d.fire.sound_count, 6);
    EXPECT_EQ(name_of(d.fire.sounds[3]), "fire_d");
    EXPECT_EQ(name_of(d.fire.animation), "laser_blue_muz.flt");
    EXPECT_EQ(d.fire.flags, 0x2u);
    EXPECT_EQ(name_of(d.flyout.sounds[0]), "wep_slaser_small_fire");

    // With the fixes switched off the misspelt names are looked up as written, match nothing and
    // come out as null pointers, without failing the load.
    korv3::switches().fixes = 0;
    const WeaponDefinition& off = one({text("FLYOUT"), list({text("SOUND"), list({text("wep_slaser_fire_small")}),
                                                              text("ANIMATION"), list({text("plaser_blue_muz.flt")})})});
    EXPECT_EQ(off.flyout.sounds[0], nullptr);
    EXPECT_EQ(off.flyout.animation, nullptr);
}

// Pairs are kept in file order, so of the thresholds 0.1 to 0.6 the first four stay and the rest
// are dropped. The health list also takes precedence over DAMAGE_ANIMATION: slot 0 holds anim_1,
// not anim_6.
TEST_F(WeaponTest, DamageAnimationsOnHealthKeepFour) {
    std::vector<Item> pairs;
    for (int i = 1; i <= 6; ++i) pairs.push_back(list({decimal(0.1f * i), text("anim_" + std::to_string(i))}));
    const WeaponDefinition& d =
        one({text("DAMAGE_ANIMATION"), list({text("anim_6")}), text("DAMAGE_ANIM_ON_HEALTH"), list(pairs)});
    EXPECT_EQ(d.damage_animation_count, 4);
    EXPECT_FLOAT_EQ(d.damage_animations[0].threshold, 0.1f);
    EXPECT_EQ(name_of(d.damage_animations[0].animation), "anim_1");
    EXPECT_EQ(name_of(d.damage_animations[3].animation), "anim_4");

    // Without support for damage by health, the six pairs are passed over and one entry with a
    // threshold of 1 remains.
    korv3::weapon_file_calls().damage_by_health = 0;
    const WeaponDefinition& single =
        one({text("DAMAGE_ANIMATION"), list({text("anim_6")}), text("DAMAGE_ANIM_ON_HEALTH"), list(pairs)});
    EXPECT_EQ(single.damage_animation_count, 1);
    EXPECT_EQ(single.damage_animations[0].threshold, 1.0f);
}

TEST_F(WeaponTest, ListKeysAndImpactValues) {
    const WeaponDefinition& min1 = one({text("RANGE_MINIMUM"), list({decimal(30)})});
    EXPECT_EQ(min1.minimum_range[0], 30.0f);
    EXPECT_EQ(min1.minimum_range[1], 0.0f);
    EXPECT_EQ(min1.flags & 0x80000000u, 0x80000000u);

    // The start of 5 is lowered to the full value of 3, which leaves a gap of 0. The reciprocal is
    // then held at 0 instead of dividing by that gap.
    const WeaponDefinition& lead = one({text("LOCK_ON_LEAD"), list({decimal(5), decimal(3)})});
    EXPECT_EQ(lead.lead_start, 3.0f);  // start above full is brought down
    EXPECT_EQ(lead.lead_full, 3.0f);
    EXPECT_EQ(lead.lead_reciprocal, 0.0f);

    const WeaponDefinition& freeze =
        one({text("FREEZE"), list({whole(1), whole(2), whole(3), whole(4), whole(5), whole(6)})});
    EXPECT_EQ(freeze.impact_values[4], 5);
    EXPECT_EQ(freeze.impact_sixth, 6);
    EXPECT_EQ(freeze.flags & 0x400400u, 0x400400u);

    // Both keys write the same impact fields, and DESIGNATE replaces what HEAT left. Its values
    // skip slot 2, which is zeroed: the third item, 13, goes to slot 3 and the fifth, 15, to
    // impact_sixth.
    const WeaponDefinition& designate =
        one({text("HEAT"), list({whole(1), whole(2), whole(3), whole(4), whole(5), whole(6)}), text("DESIGNATE"),
             list({whole(11), whole(12), whole(13), whole(14), whole(15), decimal(9.5f)})});
    EXPECT_EQ(designate.impact_values[2], 0);
    EXPECT_EQ(designate.impact_values[3], 13);
    EXPECT_EQ(designate.impact_sixth, 15);
    // The sixth item is stored as given: 9.5 goes in unchanged, so the file is expected to hold a
    // distance already squared.
    EXPECT_EQ(designate.detonation_distance_squared, 9.5f);
    EXPECT_EQ(designate.flags & 0x401040u, 0x1000u);
}

TEST_F(WeaponTest, ImpactBlocksFollowTheMaterialKinds) {
    // The kinds must be set before the load, since their number and order decide the size and
    // indices of impacts: dirt 0, metal 1, water 2.
    korv3::set_weapon_material_kinds({"dirt", "metal", "water"});
    const WeaponDefinition& d = one(
        {text("IMPACT"), list({text("dirt"), list({text("ANIMATION_MIN_RANGE"), list({text("anim_1")}),
                                                    text("ANIMATION"), list({text("anim_2")})}),
                               text("metal"), list({text("ANIMATION"), list({text("anim_3")})})})},
        "impacts");
    ASSERT_EQ(d.impacts.size(), 3u);
    EXPECT_EQ(name_of(d.impacts[1].animation), "anim_3");
    // Metal has a block but no ANIMATION_MIN_RANGE, so that one value is filled in from dirt,
    // while its own animation is kept.
    EXPECT_EQ(name_of(d.impacts[1].min_range_animation), "anim_1");
    EXPECT_EQ(name_of(d.impacts[2].animation), "anim_2");  // copied whole from the first kind
}

// Both entries become definitions, but the block is found by name, and a search for "x" stops at
// the first. The second therefore gets a damage of 3, not 4.
TEST_F(WeaponTest, RepeatedNameReadsTheFirstBlock) {
    ASSERT_EQ(load(weapon_file({{"x", {text("DAMAGE"), list({decimal(3)})}},
                                {"x", {text("DAMAGE"), list({decimal(4)})}}})),
              0);
    const auto& defs = korv3::weapons_state().definitions;
    ASSERT_EQ(defs.size(), 2u);
    EXPECT_EQ(defs[0].damage, 3.0f);
    EXPECT_EQ(defs[1].damage, 3.0f);
}

// The third argument of weapon_file adds items to the file's header. An unknown sound name gives
// null without failing the load, the whole number 12 is converted to 12.0, and a file with no
// weapons loads with an empty shot pool.
TEST_F(WeaponTest, SoundsOfTheFileHeader) {
    ASSERT_EQ(load(weapon_file({}, 2, {text("LOCK_ON_WARNING"), list({text("lock")}), text("NO_AMMO_WARNING"),
                                       list({text("unknown")}), text("MAX_CRATER_RADIUS"), list({whole(12)})})),
              0);
    const korv3::WeaponsState& st = korv3::weapons_state();
    EXPECT_EQ(name_of(st.lock_on_warning), "lock");
    EXPECT_EQ(st.no_ammo_warning, nullptr);
    EXPECT_EQ(st.largest_crater_radius, 12.0f);
    EXPECT_TRUE(st.definitions.empty());
    EXPECT_TRUE(st.shots.empty());
}

// Mend: a reload or a reset freed nothing and left holders' pointers dangling.
TEST_F(WeaponTest, LoadLoadResetUnloadFreesEverythingAndMovesTheGeneration) {
    const Item file = weapon_file({{"a", {text("DESC"), list({text("desc")}), text("SALVO"),
                                         list({text("radius"), list({decimal(2)}), text("delay"), list({decimal(1)})})}},
                                   {"b", {}}});
    // Holders of definition pointers can compare generations to learn that their pointers are
    // stale. The number therefore has to change on a reload too, even when the same file is read
    // again.
    const std::uint64_t g0 = korv3::weapons_generation();
    ASSERT_EQ(load(file), 0);
    const std::uint64_t g1 = korv3::weapons_generation();
    EXPECT_NE(g1, g0);
    ASSERT_EQ(load(file), 0);
    EXPECT_NE(korv3::weapons_generation(), g1);
    EXPECT_EQ(korv3::weapons_state().definitions.size(), 2u);
    EXPECT_EQ(korv3::weapons_reset(), 0);
    EXPECT_TRUE(korv3::weapons_state().definitions.empty());
    EXPECT_EQ(korv3::weapons_state().tree, nullptr);
    // Unloading after a reset finds no definitions and no tree, and a later load must still work
    // from that state.
    korv3::weapon_file_unload(korv3::release_weapon_keys);
    ASSERT_EQ(load(file), 0);
    korv3::weapon_file_unload(nullptr);  // no release given: the keys go with the definitions
    EXPECT_EQ(korv3::weapon_definition_by_name("a"), nullptr);
}

TEST_F(WeaponTest, UnloadReleasesEachDefinitionAndClearsTheHitCount) {
    ASSERT_EQ(load(weapon_file({{"a", {}}, {"b", {}}})), 0);
    // The counters are static because a lambda that captures locals cannot become a plain function
    // pointer. Statics outlive the test body, so they are set to 0 again for repeated runs in one
    // process.
    static int released = 0;
    static int pools_off = 0;
    released = 0;
    pools_off = 0;
    // Installed after the load, so calls made while loading are not counted. A first argument of 0
    // is the one that turns the pools off, and the unload is to do that exactly once.
    korv3::weapon_file_calls().shot_pools = [](std::int32_t on, std::int32_t, std::int32_t, std::int32_t) {
        if (on == 0) ++pools_off;
    };
    korv3::weapons_state().hit_count = 9;
    korv3::weapon_file_unload([](WeaponDefinition* d) {
        ++released;
        // The callback stands in for release_weapon_keys, so it has to pass the definition on for
        // the keys to be released.
        korv3::release_weapon_keys(d);
    });
    EXPECT_EQ(released, 2);
    EXPECT_EQ(pools_off, 1);
    EXPECT_EQ(korv3::weapons_state().hit_count, 0);
    EXPECT_EQ(korv3::weapons_state().tick_node, nullptr);
}

}  // namespace
