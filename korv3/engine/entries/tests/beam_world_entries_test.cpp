// The beam world the game's wiring fills, driven by the beam update itself
// over a scene of fake nodes: a wall 30 m ahead of the muzzle that takes hits,
// or nothing in the way.

#include "korv3/engine/entries/beam_world_entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/beam_update.h"
#include "korv3/weapon/shot.h"

namespace {

struct Scene {
    bool wall = true;        // a wall stands 30 m ahead
    bool takes_hits = true;  // it carries a weapons callback
    float wall_at = 30.0f;
    std::vector<std::string> log;
    std::vector<float> damage;
    int owner_out = 0;  // the owner's intersect flag cleared, not yet set again
    float scale[3] = {};
    float rotation[3] = {};
    float position[3] = {};
    float value = -1.0f;
    bool active = false;
};
Scene* g_scene = nullptr;
korv3::HitBlock* const kWallBlock = reinterpret_cast<korv3::HitBlock*>(0x40);
int g_wall_node = 0;
int g_segment_node = 0;
int g_owner_node = 0;

std::int32_t nearest(const float* from, const float* to, korv3::HitList* hits) {
    Scene& s = *g_scene;
    s.log.push_back(s.owner_out == 1 ? "test without the owner" : "test with the owner");
    // The wall is the plane z = from z - wall_at; the segment runs along -z.
    const float reach = from[2] - to[2];
    if (!s.wall || reach < s.wall_at) return 1;
    hits->count = 0;
    hits->hit_total = 1;
    korv3::HitRecord& h = hits->hits[0];
    h.point[0] = from[0];
    h.point[1] = from[1];
    h.point[2] = from[2] - s.wall_at;
    h.normal[2] = 1.0f;
    h.node = reinterpret_cast<qcls::Node*>(&g_wall_node);
    return 0;
}

class BeamWorldEntries : public testing::Test {
protected:
    void SetUp() override {
        g_scene = &scene;
        korv3::ProjectileCallbacks& p = korv3::projectile_callbacks();
        p = korv3::ProjectileCallbacks{};
        p.segment_nearest_hit = &nearest;
        p.set_node_active = [](void*, std::int32_t on) { g_scene->active = on != 0; };
        p.set_position = [](void*, float x, float y, float z) {
            g_scene->position[0] = x, g_scene->position[1] = y, g_scene->position[2] = z;
        };
        p.set_rotation = [](void*, float x, float y, float z) {
            g_scene->rotation[0] = x, g_scene->rotation[1] = y, g_scene->rotation[2] = z;
        };
        p.set_scale = [](void*, float x, float y, float z) {
            g_scene->scale[0] = x, g_scene->scale[1] = y, g_scene->scale[2] = z;
        };
        p.object_set_value = [](void*, float v) { g_scene->value = v; };
        p.set_query_mask = [](std::uint32_t mask) { g_scene->log.push_back("mask " + std::to_string(mask)); };
        korv3::ShotCallbacks& s = korv3::shot_callbacks();
        s = korv3::ShotCallbacks{};
        s.set_intersectable = [](void* node, std::int32_t on) {
            if (node == &g_owner_node) g_scene->owner_out = on == 0 ? 1 : 0;
        };
        s.hit_block = [](void* node) {
            return node == &g_wall_node && g_scene->takes_hits ? korv3::BlockWord::of(kWallBlock)
                                                               : korv3::BlockWord{};
        };
        s.has_weapons_callback = [](korv3::HitBlock* b) { return b == kWallBlock; };
        s.call_weapons_callback = [](korv3::HitBlock*, korv3::WeaponDefinition*, korv3::HitRecord*,
                                     float amount) {
            g_scene->damage.push_back(amount);
            return 0;
        };
        korv3::fill_beam_world(true);
        korv3::game_clock.step = 1.0f / 30.0f;

        definition.flags = korv3::kWeaponBeam;
        definition.range = 450.0f;
        definition.velocity = 10000.0f;  // it reaches its range in one step
        definition.damage = 5.0f;
        definition.damage_at_max_range = 0.5f;
        definition.pulse_b = 0.5f;
        definition.pulse_c = 0.75f;
        definition.pulse_rate = 1.0f;
        beam.definition = &definition;
        beam.owner_node = &g_owner_node;
        beam.muzzle = muzzle;
        beam.direction = ahead;
        beam.segment_count = 1;
        beam.segments[0].node = &g_segment_node;
    }
    void TearDown() override {
        korv3::fill_beam_world(false);
        korv3::projectile_callbacks() = korv3::ProjectileCallbacks{};
        korv3::shot_callbacks() = korv3::ShotCallbacks{};
        g_scene = nullptr;
    }

    Scene scene;
    korv3::WeaponDefinition definition;
    korv3::Beam beam;
    float muzzle[3] = {10.0f, 8.0f, 100.0f};
    float ahead[3] = {0.0f, 0.0f, -1.0f};
};

// A beam on a wall that takes hits is drawn up to the wall, deals its damage
// once (cosine falloff over its reach: 30 of 450 m gives nearly all of it),
// and is tested with the shot mask while its owner is left out of the test.
TEST_F(BeamWorldEntries, ABeamOnAWallStopsThereAndDamagesItOnce) {
    korv3::beam_update_one(&definition, &beam);
    EXPECT_TRUE(scene.active);
    EXPECT_FLOAT_EQ(scene.scale[0], 1.0f);
    EXPECT_FLOAT_EQ(scene.scale[2], 30.0f);
    EXPECT_FLOAT_EQ(beam.progress[korv3::kBeamLength], 30.0f);
    EXPECT_EQ(std::vector<float>(scene.position, scene.position + 3), std::vector<float>(muzzle, muzzle + 3));
    // Ahead along -z: no pitch, no yaw.
    EXPECT_FLOAT_EQ(scene.rotation[0], 0.0f);
    EXPECT_FLOAT_EQ(scene.rotation[1], 0.0f);
    // The pulse's width lies between the smallest and the largest.
    EXPECT_GE(scene.value, 0.5f);
    EXPECT_LE(scene.value, 0.75f);
    ASSERT_EQ(scene.damage.size(), 1u);
    const float expected = 5.0f * (std::cos(3.14159265f * 30.0f / 450.0f) + 1.0f) / 2.0f;
    EXPECT_NEAR(scene.damage[0], expected, 1e-4f);
    EXPECT_EQ(scene.log, (std::vector<std::string>{"mask 262144", "test without the owner"}));
    EXPECT_EQ(scene.owner_out, 0) << "the owner takes part in tests again";
    // Held on the wall, the beam does no more damage (its damage is not timed).
    korv3::beam_update_one(&definition, &beam);
    EXPECT_EQ(scene.damage.size(), 1u);
    EXPECT_FLOAT_EQ(scene.scale[2], 30.0f);
}

// What a beam meets decides what it does: a wall that takes no hits stops it
// without damage; open ground lets it reach its range; a turned beam is drawn
// turned (yaw from its flat heading, pitch from its rise).
TEST_F(BeamWorldEntries, WhatTheBeamMeetsDecidesItsLengthAndItsDamage) {
    const struct {
        const char* name;
        bool wall, takes_hits;
        float direction[3];
        float length, pitch, yaw;
        std::size_t damages;
    } cases[] = {
        {"a wall that takes no hits", true, false, {0, 0, -1}, 30.0f, 0.0f, 0.0f, 0},
        {"open ground", false, true, {0, 0, -1}, 450.0f, 0.0f, 0.0f, 0},
        {"turned to +x and rising",
         false,
         true,
         {0.6f, 0.8f, 0.0f},
         450.0f,
         std::asin(0.8f),
         std::atan2(-0.6f, 0.0f),
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene = Scene{};
        scene.wall = c.wall;
        scene.takes_hits = c.takes_hits;
        for (int i = 0; i < 3; ++i) ahead[i] = c.direction[i];
        beam.progress[korv3::kBeamLength] = 0.0f;
        beam.progress_flags = 0;
        korv3::beam_update_one(&definition, &beam);
        EXPECT_FLOAT_EQ(scene.scale[2], c.length);
        EXPECT_NEAR(scene.rotation[0], c.pitch, 1e-5f);
        EXPECT_NEAR(scene.rotation[1], c.yaw, 1e-5f);
        EXPECT_EQ(scene.damage.size(), c.damages);
    }
}

// Unwired, the beam world is empty and a beam does nothing.
TEST_F(BeamWorldEntries, UnwiringEmptiesTheBeamWorld) {
    korv3::fill_beam_world(false);
    const korv3::BeamWorld& w = korv3::beam_world();
    EXPECT_EQ(w.test, nullptr);
    EXPECT_EQ(w.place, nullptr);
    EXPECT_EQ(w.damage, nullptr);
    EXPECT_EQ(w.frame_step, nullptr);
    korv3::beam_update_one(&definition, &beam);
    EXPECT_FALSE(scene.active);
    EXPECT_TRUE(scene.damage.empty());
}

}  // namespace
