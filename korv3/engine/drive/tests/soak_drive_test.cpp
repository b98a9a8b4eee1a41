// The soak drive's decisions: scripted runs of (time, command) presses over a
// fixed view of the player's vehicle and the remote entities.

#include "korv3/engine/drive/soak_drive.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <list>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/remote_entities.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

struct Press {
    double t;
    std::int32_t command;
    bool pressed;
};

struct ScriptedRun {
    const char* name;
    std::uint32_t seed;
    korv3::SoakView view;
    std::vector<Press> presses;
};

korv3::SoakView facing_north(std::vector<korv3::SoakRemote> remotes) {
    korv3::SoakView view;
    view.fz = 1.0f;
    view.remotes = std::move(remotes);
    return view;
}

TEST(SoakDrive, ScriptedRunsPressWhatTheRulesSay) {
    const std::vector<ScriptedRun> runs = {
        {"only 24 and the steering commands",
         0,
         facing_north({}),
         {{0.0, 24, true}, {0.0, 1, false}, {0.0, 25, false}, {0.0, 60, false}}},
        // Standing still for more than 3 s starts a 5 s turning period; with
        // an even seed it turns with command 3 for its first 1.5 s.
        {"stood still, seed 4",
         4,
         facing_north({}),
         {{0.0, 3, false},
          {3.5, 3, true},
          {3.5, 2, false},
          {3.5, 61, false},
          {4.9, 3, true},
          {5.1, 3, false},
          {5.1, 2, false},
          {8.4, 3, false}}},
        {"stood still, seed 5", 5, facing_north({}), {{0.0, 2, false}, {3.5, 2, true}, {3.5, 3, false}}},
        // Straight ahead (u = 1): no turn; fire only within 400.
        {"remote 500 ahead",
         0,
         facing_north({{0.0f, 500.0f, false}}),
         {{0.0, 61, false}, {0.0, 2, false}, {0.0, 3, false}}},
        {"remote 300 ahead", 0, facing_north({{0.0f, 300.0f, false}}), {{0.0, 61, true}, {0.0, 2, false}}},
        // To the east (v > 0) it turns with 2, to the west with 3.
        {"remote to the east", 0, facing_north({{300.0f, 0.0f, false}}), {{0.0, 2, true}, {0.0, 3, false}}},
        {"remote to the west", 0, facing_north({{-300.0f, 0.0f, false}}), {{0.0, 3, true}, {0.0, 2, false}}},
        // One on its way out is not steered for: the wander runs.
        {"a leaving remote", 0, facing_north({{0.0f, 300.0f, true}}), {{8.0, 61, false}, {8.0, 3, true}}},
        // Without a remote entity, at t = 8 and seed 0: w = 8.
        {"wander, t 8 seed 0", 0, facing_north({}), {{8.0, 3, true}, {8.0, 2, false}, {8.0, 61, false}}},
        {"wander, t 1 seed 0", 0, facing_north({}), {{1.0, 2, true}, {1.0, 3, false}}},
        // Within 120 the wander fires by its own clock.
        {"wander near a remote",
         0,
         facing_north({{0.0f, 50.0f, false}}),
         {{1.0, 61, true}, {1.0, 2, true}, {1.0, 3, false}}},
        // An earlier time starts the checks again: no turning period carries over.
        {"time going back",
         4,
         facing_north({}),
         {{10.0, 3, false}, {13.5, 3, true}, {1.0, 3, false}, {1.0, 2, false}}},
    };
    for (const ScriptedRun& run : runs) {
        korv3::SoakMemory memory;
        for (const Press& p : run.presses) {
            EXPECT_EQ(korv3::soak_decide(p.command, p.t, run.seed, run.view, memory), p.pressed)
                << run.name << ": command " << p.command << " at " << p.t;
        }
    }
}

// A vehicle that moves keeps steering: no turning period starts.
TEST(SoakDrive, AMovingVehicleStartsNoTurningPeriod) {
    korv3::SoakMemory memory;
    korv3::SoakView view = facing_north({});
    EXPECT_FALSE(korv3::soak_decide(3, 0.0, 0, view, memory));
    view.z = 10.0f;
    EXPECT_FALSE(korv3::soak_decide(3, 3.5, 0, view, memory));
    EXPECT_LT(memory.turn_end, 0.0);
}

// Over the game: the player's mech and the registry's remote entities.
TEST(SoakDrive, TheGamesViewIsThePlayersMechAndTheRemoteEntities) {
    korv3::soak_reset();
    float player_m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float remote_m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 300};
    korv3::VehicleRecord player;
    player.transform = player_m;
    player.forward[2] = 1.0f;
    korv3::VehicleRecord remote;
    remote.transform = remote_m;
    remote.alive = 1;
    korv3::mech_player_refs().vehicle = &player;
    korv3::remote_entity_registry().remote_entities = {&remote};
    EXPECT_TRUE(korv3::soak_command(61, 0.0, 0));
    remote.alive = 0;
    EXPECT_FALSE(korv3::soak_command(61, 0.1, 0));
    korv3::remote_entity_registry().remote_entities.clear();
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    korv3::soak_reset();
}

}  // namespace

namespace {

struct PlacedMech {
    PlacedMech(float x, float y, float z) {
        record.root = qcls::object3d_create();
        record.transform = &qcls::object3d_matrix(record.root)->m[0][0];
        qcls::object3d_set_translate(record.root, x, y, z);
        record.alive = 1;
    }
    korv3::VehicleRecord record;
};

// The player's mech goes to the distance from the nearest remote entity, at
// its height, on the side it first came from (kept for later placings),
// turned to face it, its weapons aimed at it.
TEST(SoakDrive, PlacingNearPutsThePlayerAtTheDistanceOnItsFirstSide) {
    qcls::scene_reset();
    korv3::soak_reset();
    PlacedMech player(0.0f, 0.0f, 0.0f);
    PlacedMech remote(100.0f, 5.0f, 0.0f);
    PlacedMech far_away(1000.0f, 0.0f, 0.0f);
    korv3::WeaponGroups groups;
    player.record.weapon_groups = &groups;
    korv3::mech_player_refs().vehicle = &player.record;
    EXPECT_FALSE(korv3::soak_place_near(30.0f));  // not a mech yet
    korv3::mech_set_add(&player.record);
    EXPECT_FALSE(korv3::soak_place_near(30.0f));  // no remote entity
    korv3::remote_entity_registry().remote_entities = {&far_away.record, &remote.record};
    ASSERT_TRUE(korv3::soak_place_near(30.0f));
    const float* m = player.record.transform;
    EXPECT_NEAR(m[9], 70.0f, 1e-4f);
    EXPECT_NEAR(m[10], 5.0f, 1e-4f);
    EXPECT_NEAR(m[11], 0.0f, 1e-4f);
    // Facing the entity: its forward vector (the negated third row) points east.
    EXPECT_NEAR(-m[6], 1.0f, 1e-4f);
    EXPECT_NEAR(-m[8], 0.0f, 1e-4f);
    // Its weapons aim at the entity itself (this one has no torso: its root),
    // not at a point far along the forward line.
    ASSERT_EQ(groups.aim.valid, 1);
    EXPECT_NEAR(groups.aim.position[0], 100.0f, 1e-4f);
    EXPECT_NEAR(groups.aim.position[1], 5.0f, 1e-4f);
    EXPECT_NEAR(groups.aim.position[2], 0.0f, 1e-4f);
    // The side is kept: from the other side, it comes back to the first.
    qcls::object3d_set_translate(player.record.root, 200.0f, 0.0f, 0.0f);
    ASSERT_TRUE(korv3::soak_place_near(10.0f));
    EXPECT_NEAR(player.record.transform[9], 90.0f, 1e-4f);
    // A dead mech is not placed.
    player.record.motion_state = 10;
    EXPECT_FALSE(korv3::soak_place_near(10.0f));
    korv3::remote_entity_registry().remote_entities.clear();
    player.record.weapon_groups = nullptr;
    korv3::mech_set_clear();
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    korv3::soak_reset();
    qcls::scene_reset();
}

// The placing keeps to the mech it first came to while that mech lives,
// though another comes nearer; once it is dead or gone, the nearest live one.
TEST(SoakDrive, PlacingNearKeepsToItsMechWhileThatMechLives) {
    qcls::scene_reset();
    PlacedMech player(0.0f, 0.0f, 0.0f);
    PlacedMech first(100.0f, 0.0f, 0.0f);
    PlacedMech second(-150.0f, 0.0f, 0.0f);
    korv3::mech_player_refs().vehicle = &player.record;
    korv3::mech_set_add(&player.record);
    auto& remotes = korv3::remote_entity_registry().remote_entities;
    struct Case {
        const char* name;
        void (*end)(korv3::VehicleRecord&);
    };
    const Case cases[] = {
        {"dead", [](korv3::VehicleRecord& v) { v.motion_state = 10; }},
        {"leaving", [](korv3::VehicleRecord& v) { v.alive = 0; }},
        {"gone",
         [](korv3::VehicleRecord& v) {
             auto& list = korv3::remote_entity_registry().remote_entities;
             list.erase(std::remove(list.begin(), list.end(), &v), list.end());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::soak_reset();
        remotes = {&second.record, &first.record};
        first.record.motion_state = 0;
        first.record.alive = 1;
        qcls::object3d_set_translate(player.record.root, 0.0f, 0.0f, 0.0f);
        qcls::object3d_set_translate(second.record.root, -150.0f, 0.0f, 0.0f);
        ASSERT_TRUE(korv3::soak_place_near(30.0f));
        EXPECT_NEAR(player.record.transform[9], 70.0f, 1e-4f) << "the nearest: the first mech";
        // The second mech walks up to 10 m from the player: still the first.
        qcls::object3d_set_translate(second.record.root, 60.0f, 0.0f, 0.0f);
        ASSERT_TRUE(korv3::soak_place_near(30.0f));
        EXPECT_NEAR(player.record.transform[9], 70.0f, 1e-4f) << "still the first mech";
        c.end(first.record);
        ASSERT_TRUE(korv3::soak_place_near(30.0f));
        // On the side kept from the first placing: 30 m west of the second mech.
        EXPECT_NEAR(player.record.transform[9], 30.0f, 1e-4f) << "now the second mech";
    }
    remotes.clear();
    korv3::mech_set_clear();
    korv3::mech_player_refs() = korv3::MechPlayerRefs{};
    korv3::soak_reset();
    qcls::scene_reset();
}

}  // namespace
