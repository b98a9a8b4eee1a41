/*
 * Checks what happens when a shot, splash or beam meets something: how much damage arrives, which
 * animation plays and which hit is chosen. Most tests place a Target on a scripted node, register
 * its on_hit through a hit block and then either call a damage function directly or fire and step
 * a shot. The block refers to a Target on the test's stack, so loops clear it before the Target
 * goes out of scope. The scene's list of played animations is the second witness beside the
 * recorded damage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korv3/weapon/tests/shot_fixture.h"

namespace {

using namespace kv3test::shots;

// Builds a hit by hand for calls that skip the scene's queries. The cast passes the scripted node
// off as the node type the weapon code expects; fields not set here keep their defaults.
korv3::HitRecord hit_on(Node* node, float x = 0, float y = 0, float z = 0) {
    korv3::HitRecord h;
    h.node = reinterpret_cast<qcls::Node*>(node);
    h.point[0] = x;
    h.point[1] = y;
    h.point[2] = z;
    return h;
}

// Splash with radius 10 and damage 100: 5 units away takes 75; a mine's
// splash gives the full 100.
TEST_F(ShotTest, SplashFallsOffWithSquaredDistanceExceptForMines) {
    for (const bool mine : {false, true}) {
        std::vector<Item> k = keys({f("IMPACT_PROXIMITY", 10), f("DAMAGE", 100)});
        // The earlier list goes in as the first part, so the mine differs from the plain weapon by
        // one key.
        if (mine) k = keys({k, on("MINE")});
        WeaponDefinition& d = gun(k);
        Target t;
        t.node = scene_.target("tank", 3, 0, -4, 1);  // 5 units from the origin
        ASSERT_EQ(korv3::set_hit_callback(&t, t.node, &Target::on_hit), 1);
        const float at[3] = {0, 0, 0};
        korv3::weapon_explode_at(&d, at);
        ASSERT_EQ(t.damage.size(), 1u) << mine;
        // The squared distance is 9 + 16 = 25 and the squared radius 100, so 100 × (1 - 25/100) =
        // 75. The node's own radius of 1 does not shorten the distance.
        EXPECT_FLOAT_EQ(t.damage[0], mine ? 100.0f : 75.0f);
        korv3::clear_hit_callbacks(t.node);
        // A radius of 0 takes the node out of the scene's answers, so the next pass meets just its
        // own target.
        t.node->radius = 0;
        korv3::projectile_nodes(0);
    }
}

TEST_F(ShotTest, DamageAnimationFollowsTheHealthLeft) {
    struct Case {
        float first;
        float second;
        float damage;
        const char* want;
    } cases[] = {
        {0.75f, 0.25f, 40, "anim_1"},  // 0.6 left: the first threshold not below it
        {0.25f, 0.75f, 40, "anim_2"},
        {0.25f, 0.75f, 80, "anim_1"},
        {0.75f, 0.25f, 10, "(none)"},  // 0.9 left: no threshold reaches it
    };
    for (const Case& c : cases) {
        WeaponDefinition& d = gun(keys({{text("DAMAGE_ANIM_ON_HEALTH"),
                                         list({list({decimal(c.first), text("anim_1")}),
                                               list({decimal(c.second), text("anim_2")})})}}));
        Target t;
        t.node = scene_.target("mech", 0, 0, -10, 1);
        korv3::set_hit_callback(&t, t.node, &Target::on_hit);
        // The list is emptied so that an animation from the previous case cannot be read as this
        // one's result.
        scene_.played.clear();
        korv3::HitRecord h = hit_on(t.node, 0, 0, -9);
        korv3::shot_damage_object(&d, owner_, kOrigin, &h, c.damage, nullptr);
        const std::string played = scene_.played.empty() ? "(none)" : name_of(scene_.played.back().handle);
        EXPECT_EQ(played, c.want) << c.first << " " << c.damage;
        korv3::clear_hit_callbacks(t.node);
        t.node->radius = 0;
        korv3::projectile_nodes(0);
    }
}

// Within the minimum range: factor 0 fizzles (no damage, shot down on its
// next step); 0.5 does half the damage and shows the minimum-range animation.
TEST_F(ShotTest, MinimumRangeFizzlesOrScalesTheDamage) {
    // The material names are set before gun() loads a file whose "IMPACT" key refers to "dirt".
    korv3::set_weapon_material_kinds({"dirt"});
    for (const float factor : {0.0f, 0.5f}) {
        WeaponDefinition& d = gun(keys({f("DAMAGE", 30), f("VELOCITY", 50), f("RANGE", 500),
                                        {text("RANGE_MINIMUM"), list({decimal(50), decimal(factor)})},
                                        {text("IMPACT"), list({text("dirt"), list({text("ANIMATION"),
                                                                                   list({text("anim_2")}),
                                                                                   text("ANIMATION_MIN_RANGE"),
                                                                                   list({text("anim_1")})})})}}));
        Target t;
        // The node's surface is 11 units away, well within the minimum range of 50. At 5 units per
        // update the third update, from 10 to 15, reaches it.
        t.node = scene_.target("mech", 0, 10, -12, 1);
        korv3::set_hit_callback(&t, t.node, &Target::on_hit);
        scene_.played.clear();
        Shot* s = fire(d, kOrigin, kForward);
        ASSERT_NE(s, nullptr);
        // Three updates bring the hit; the fourth is the one in which a fizzled shot is taken off
        // the live list.
        for (int i = 0; i < 4; ++i) korv3::shots_update();
        if (factor == 0) {
            EXPECT_TRUE(t.damage.empty());
            EXPECT_EQ(d.live_list, nullptr);  // shot down on the step after
        } else {
            ASSERT_EQ(t.damage.size(), 1u);
            // The damage is 30 × 0.5 = 15, dealt once although a further update follows the hit.
            EXPECT_FLOAT_EQ(t.damage[0], 15.0f);
            ASSERT_FALSE(scene_.played.empty());
            EXPECT_EQ(name_of(scene_.played.back().handle), "anim_1");
        }
        korv3::clear_hit_callbacks(t.node);
        t.node->radius = 0;
        korv3::projectile_nodes(0);
    }
}

// A rocket that does not detonate on water: the splash plays and it flies on
// when the water is its only hit; with ground behind it the ground is hit.
TEST_F(ShotTest, WaterRuleLetsRocketsThrough) {
    korv3::set_weapon_material_kinds({"dirt", "water"});
    WeaponDefinition& d = gun(keys({{text("DETONATE_ON_WATER"), list({whole(0)})},
                                    {text("IMPACT"), list({text("water"), list({text("ANIMATION"),
                                                                                list({text("anim_3")})})})}}));
    korv3::HitList list;
    const float from[3] = {0, 10, 0};
    const float lake[3] = {0, 2, -8};
    const float ground[3] = {0, 0, -10};
    const float up[3] = {0, 1, 0};
    kv3test::shots::add_hit(&list, from, lake, up, scene_.water, nullptr);
    // Read as a nearest-hit answer: the number of hits, the lake nearest.
    list.hit_total = list.count;
    // In a nearest-hit answer count is the index of the hit to use and hit_total is the number of
    // hits. After add_hit the list has count 1, so that value moves to hit_total and the index
    // starts at 0.
    list.count = 0;
    // Null tells the caller that nothing stops the shot, even though the splash has been played.
    EXPECT_EQ(korv3::shot_resolve_hit(&d, 0, &list), nullptr);
    ASSERT_EQ(scene_.count("at"), 1);
    EXPECT_EQ(name_of(scene_.played.back().handle), "anim_3");

    // count goes back to being the number of hits so that add_hit appends the ground behind the
    // lake; the two lines after the call turn the list into an answer again, now with two hits.
    list.count = list.hit_total;
    kv3test::shots::add_hit(&list, from, ground, up, nullptr, nullptr);
    list.hit_total = list.count;
    list.count = 0;
    korv3::HitRecord* h = korv3::shot_resolve_hit(&d, 0, &list);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->point[2], -10.0f);
    // The index has moved from the lake to the ground, so a caller that reads hits[count] sees the
    // same record that was returned.
    EXPECT_EQ(list.count, 1);

    // With the flag set, water is a hit like others. The index must be put back to 0 first, since
    // the previous call left it at 1.
    d.flags |= korv3::kWeaponDetonateOnWater;
    list.count = 0;
    EXPECT_EQ(korv3::shot_resolve_hit(&d, 0, &list), &list.hits[0]);
}

// A straight shot meets a level-0 node through its spawn list once its
// distance reaches the entry; a higher-level node is found by the step query.
TEST_F(ShotTest, SpawnListAndStepQueryFindTheirOwnNodes) {
    WeaponDefinition& d = gun(keys({f("DAMAGE", 5), f("VELOCITY", 50), f("RANGE", 500)}));
    // Without the ground, the spawn list can hold just the target.
    scene_.has_ground = false;
    Target listed;
    // The surface is entered at 22 - 1 = 21 units, and 21² = 441 is the squared distance the shot
    // has to reach.
    listed.node = scene_.target("wall", 0, 10, -22, 1);
    korv3::set_hit_callback(&listed, listed.node, &Target::on_hit);
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->spawn_listed, 1);
    ASSERT_EQ(s->spawn_list.count, 1);
    for (int i = 0; i < 4; ++i) korv3::shots_update();  // 20 units: 400 < 441
    EXPECT_TRUE(listed.damage.empty());
    // The fifth update brings the shot to 25 units; 625 is past 441, so the listed hit is dealt
    // now.
    korv3::shots_update();
    ASSERT_EQ(listed.damage.size(), 1u);

    Target moving;
    moving.node = scene_.target("tank", 0, 10, -8, 1);
    // Level 1 leaves this node to the step query. Its surface is 7 units away, so the second
    // update, from 5 to 10, meets it.
    moving.node->level = 1;
    korv3::set_hit_callback(&moving, moving.node, &Target::on_hit);
    // Taken out of the scene so that the second shot's list cannot include the wall.
    listed.node->radius = 0;
    Shot* second = fire(d, kOrigin, kForward);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->spawn_list.count, 1);  // the level-1 node in the path at spawn
    korv3::shots_update();
    korv3::shots_update();
    // The node is in the spawn list and is also found by the step query, yet it is damaged once.
    EXPECT_EQ(moving.damage.size(), 1u);
}

TEST_F(ShotTest, SpawnListKeepsAtMost32HitsSortedByDistance) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 50), f("RANGE", 100)}));
    // The scene is asked for more hits than the list can hold, so the list must stop at its limit
    // instead of writing past its array.
    scene_.extra_hits = 40;
    scene_.walls.push_back({-0.5f, nullptr});
    const float aslant[3] = {-0.6f, 0, -0.8f};
    Shot* s = fire(d, kOrigin, aslant);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->spawn_list.count, korv3::kMaxHits);
    for (int i = 1; i < korv3::kMaxHits; ++i) {
        // Equal distances are allowed; the order just may not go backwards.
        EXPECT_LE(s->spawn_list.hits[i - 1].distance_sq, s->spawn_list.hits[i].distance_sq);
    }
}

TEST_F(ShotTest, FlyoutShotDownPlaysItsDestroyAnimation) {
    WeaponDefinition& d = gun(keys({{text("FLYOUT_HEALTH"), list({whole(10)})}, f("VELOCITY", 10),
                                    {text("DESTROY_ANIMATION"), list({text("anim_4")})}, f("RANGE", 500)}));
    scene_.has_ground = false;
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    // A shot that can be shot down carries the mark in place of a hit block. That is how damage to
    // its node can be told from damage to an object with a callback.
    EXPECT_EQ(kv3test::shots::N(s->node)->block, korv3::BlockWord::mark());
    EXPECT_EQ(s->flyout_health, 10.0f);
    korv3::HitRecord h = hit_on(kv3test::shots::N(s->node));
    EXPECT_EQ(korv3::shot_damage_object(&d, owner_, kOrigin, &h, 25, nullptr), 0);
    // 25 against a health of 10 stops at 0 and does not go to -15.
    EXPECT_EQ(s->flyout_health, 0.0f);
    // Damage alone does not end the shot. The next update sees the spent health, plays the
    // animation and removes it from the live list.
    korv3::shots_update();
    ASSERT_EQ(scene_.count("at"), 1);
    EXPECT_EQ(name_of(scene_.played.back().handle), "anim_4");
    EXPECT_EQ(d.live_list, nullptr);
}

// A child shares its parent's block until it gets one of its own, and just the owner of a block
// can clear it. The return values tell the cases apart: 1 when a block was made or cleared, 0 when
// nothing was done.
TEST_F(ShotTest, HitBlocksAreOwnedAndInherited) {
    Node* parent = scene_.make("torso");
    Node* child = scene_.make("arm");
    auto& p = korv3::projectile_callbacks();
    // The child is attached before the parent has a block, so the block must be handed down when
    // it is set.
    p.add_child(parent, child);
    Target t;
    ASSERT_EQ(korv3::set_hit_callback(&t, parent, &Target::on_hit), 1);
    EXPECT_EQ(child->block, parent->block);  // taken over
    EXPECT_EQ(korv3::set_hit_callback(&t, parent, &Target::on_hit), 0);  // twice on its own block
    EXPECT_EQ(korv3::clear_hit_callbacks(child), 0);                     // not the child's own
    Target u;
    ASSERT_EQ(korv3::set_hit_callback(&u, child, &Target::on_hit), 1);  // the child gets its own
    EXPECT_NE(child->block, parent->block);
    korv3::WeaponsHitCallback cb = nullptr;
    EXPECT_EQ(korv3::hit_block_owner(child, &cb), &u);
    EXPECT_EQ(cb, &Target::on_hit);
    EXPECT_EQ(korv3::clear_hit_callbacks(child), 1);
    // Clearing its own block leaves the child with none; it does not go back to sharing the
    // parent's.
    EXPECT_EQ(child->block, korv3::BlockWord{});
    EXPECT_EQ(korv3::clear_hit_callbacks(parent), 1);
}

// Differs from the old game: the shot mark is no block to write through.
TEST_F(ShotTest, ShotMarkIsNeverTakenForABlock) {
    Node* node = scene_.make("flyout");
    node->block = korv3::BlockWord::mark();
    Target t;
    EXPECT_EQ(korv3::set_hit_callback(&t, node, &Target::on_hit), 0);
    // 0 again, and the mark stays: clearing it as a block would treat the mark as an address.
    EXPECT_EQ(korv3::clear_hit_callbacks(node), 0);
    EXPECT_EQ(node->block, korv3::BlockWord::mark());
    korv3::HitRecord h = hit_on(node);
    korv3::apply_collide_damage(kOrigin, &h, 5);  // nothing to call, nothing read
}

// The damage is scaled by 1 - distance / (range × fraction), but not below damage_at_max_range. At
// 50 of 100 units that is 8 × 0.5 = 4; at the tip the factor 0 is raised to 0.25 and gives 2.
TEST_F(ShotTest, BeamDamageFallsOffAlongItsLength) {
    korv3::WeaponDefinition d;
    d.damage = 8;
    d.range = 100;
    d.damage_at_max_range = 0.25f;
    d.flags = korv3::kWeaponBeam;
    struct Case {
        float distance;
        float fraction;
        float want;
    } cases[] = {
        {50, 1, 4},   // half its length: 0.5
        {100, 1, 2},  // its tip: the floor 0.25
        {0, 1, 8},
        {10, 0, 8},  // Differs from the old game: no length gives the full damage, not NaN
    };
    for (const Case& c : cases) {
        korv3::BeamDamageInput beam{c.distance, c.fraction, 1, false};
        EXPECT_NEAR(korv3::beam_damage(&d, &beam), c.want, 1e-5f) << c.distance << " " << c.fraction;
        EXPECT_TRUE(beam.applied);
        EXPECT_EQ(korv3::beam_damage(&d, &beam), 0.0f);  // dealt once
    }
    // Timed damage is dealt per step and is not stopped by the applied mark, so the same input
    // deals again below. The first call gives 4 × 0.1 × 2 = 0.8.
    d.flags |= korv3::kWeaponTimedDamage;
    korv3::BeamDamageInput timed{50, 1, 2, false};
    EXPECT_NEAR(korv3::beam_damage(&d, &timed), 4 * 0.1f * 2, 1e-5f);
    // A floor of 1 removes the falloff: at the same distance the full 8 counts, giving 1.6.
    d.damage_at_max_range = 1;
    EXPECT_NEAR(korv3::beam_damage(&d, &timed), 8 * 0.1f * 2, 1e-5f);
}

}  // namespace
