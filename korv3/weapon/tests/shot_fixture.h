/*
 * Gives each shot test a fresh projectile system and takes it down afterwards. A test joins small
 * key lists into a weapon, hands them to gun(), which loads the definition and builds the shot
 * nodes, then calls fire() and steps the shots itself. The weapon state, random numbers and clock
 * are globals that outlive a test, so SetUp resets them and TearDown lets go of nodes and hit
 * blocks before the scene is destroyed.
 */
#pragma once
// The shot tests' fixture: a weapon file loaded by the reader, the projectile
// nodes built in a scripted scene, a fixed seed and a step of 0.1 s.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_math.h"
#include "korv3/weapon/tests/fake_scene.h"
#include "korv3/weapon/tests/weapon_fixture.h"

namespace kv3test::shots {

using namespace kv3test::weapons;
using korv3::Shot;
using korv3::WeaponDefinition;


using namespace kv3test::weapons;

inline std::vector<Item> f(const char* key, float v) {
    return {text(key), list({decimal(v)})};
}
inline std::vector<Item> on(const char* key) {
    return {text(key), list({whole(1)})};
}
// Appends the parts in the order given and keeps duplicates, so a test can add keys to an existing
// list by passing that list first.
inline std::vector<Item> keys(std::initializer_list<std::vector<Item>> parts) {
    std::vector<Item> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class ShotTest : public WeaponTest {
protected:
    void SetUp() override {
        WeaponTest::SetUp();
        korv3::random_state() = korv3::RandomState{};
        korv3::game_srand(1234);
        korv3::projectile_state_reset();
        // The distances in the tests rest on this step: at 50 units a second a shot covers 5 units
        // per update.
        korv3::projectile_state().step = 0.1f;
        korv3::shot_clock() = korv3::ShotClock{};
        korv3::zone_test_value() = 0;
        kv3test::shots::install_scene(&scene_);
        world_ = scene_.make("world");
        owner_ = scene_.make("owner");
    }
    void TearDown() override {
        korv3::projectile_nodes(0);
        korv3::weapons_state().world_root = nullptr;
        // A test may have uninstalled the scene and left early at a failed ASSERT, so it is
        // installed again before the blocks are cleared.
        kv3test::shots::install_scene(&scene_);
        for (Node& n : scene_.nodes) korv3::clear_hit_callbacks(&n);  // the blocks are freed
        kv3test::shots::uninstall_scene();
        WeaponTest::TearDown();
    }
    // Loads one weapon "gun" and builds the mission's projectile nodes.
    WeaponDefinition& gun(std::vector<Item> k) {
        WeaponDefinition& d = one(std::move(k));
        korv3::weapons_state().world_root = world_;
        korv3::projectile_nodes(1);
        return d;
    }
    // Gives null when the weapon's pool has no free record. The velocity is the owner's and may be
    // left out.
    Shot* fire(WeaponDefinition& d, const float from[3], const float dir[3], const float* velocity = nullptr) {
        return korv3::shot_spawn(&d, owner_, nullptr, from, dir, velocity);
    }
    Scene scene_;
    Node* world_ = nullptr;
    Node* owner_ = nullptr;
};

inline const float kOrigin[3] = {0, 10, 0};
inline const float kForward[3] = {0, 0, -1};

}  // namespace kv3test::shots
