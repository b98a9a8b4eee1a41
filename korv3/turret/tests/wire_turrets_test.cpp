// The turret module wired through the engine's game wiring, as the session
// hands it over: wiring makes a WiredTurrets current that reports and names
// objects through the link; unwiring puts the default back; a new wiring
// starts with an empty live set.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/turret/turret.h"
#include "korv3/turret/turret_hooks.h"
#include "korv3/turret/wired_turrets.h"

namespace {

using korv3::tur::Turret;

std::vector<std::string> g_reports;
Turret* g_turret = nullptr;

korv3::EngineLink fake_link() {
    korv3::EngineLink link;
    link.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 3;
    };
    link.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t {
        return object == g_turret ? 0x100001u : 0u;
    };
    link.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        return handle == 0x100001u ? g_turret : nullptr;
    };
    return link;
}

}  // namespace

TEST(WireTurrets, GameWiringInstallsAndUnwiringRemoves) {
    g_reports.clear();
    Turret turret;
    g_turret = &turret;
    korv3::add_game_module_wiring(&korv3::wire_turret_module);
    const korv3::EngineLink link = fake_link();
    korv3::wire_game(&link);
    korv3::tur::WiredTurrets* wired = korv3::tur::wired_turrets();
    ASSERT_NE(wired, nullptr);
    EXPECT_EQ(korv3::tur::turret_hooks, wired);
    EXPECT_EQ(korv3::tur::turret_hooks->unported("0x00581ff0", {}), 3);
    EXPECT_EQ(g_reports, (std::vector<std::string>{"0x00581ff0"}));
    EXPECT_EQ(korv3::tur::turret_hooks->handle_of(&turret), 0x100001u);
    korv3::tur::turret_hooks->register_turret(0x100001u);
    EXPECT_EQ(wired->live().size(), 1u);

    korv3::wire_game(nullptr);
    EXPECT_EQ(korv3::tur::wired_turrets(), nullptr);
    EXPECT_EQ(korv3::tur::turret_hooks, korv3::tur::default_turret_hooks());
    EXPECT_EQ(korv3::tur::turret_hooks->unported("0x00581ff0", {}), 0);
    EXPECT_EQ(g_reports.size(), 1u);

    // A second wiring starts afresh.
    korv3::wire_game(&link);
    ASSERT_NE(korv3::tur::wired_turrets(), nullptr);
    EXPECT_TRUE(korv3::tur::wired_turrets()->live().empty());
    korv3::wire_game(nullptr);
    korv3::remove_game_module_wiring(&korv3::wire_turret_module);
    korv3::ai::sensor_entities().clear();
}

// The kill-credit filter tells a live turret (a mission entity) by the wired live set: a kill
// of kind 64 on it does not count, one of kind 72 does; unwired, it is taken as no mission entity.
TEST(WireTurrets, TheKillFilterKnowsTheLiveTurrets) {
    Turret turret;
    g_turret = &turret;
    int other = 0;
    korv3::add_game_module_wiring(&korv3::wire_turret_module);
    const korv3::EngineLink link = fake_link();
    korv3::wire_game(&link);
    const auto test = korv3::mission_entity_test();
    ASSERT_NE(test, nullptr);
    EXPECT_FALSE(test(&turret));
    korv3::tur::turret_hooks->register_turret(0x100001u);
    EXPECT_TRUE(test(&turret));
    EXPECT_FALSE(test(&other));
    EXPECT_FALSE(test(nullptr));
    EXPECT_EQ(korv3::kill_counts(&turret, 64), nullptr);
    EXPECT_EQ(korv3::kill_counts(&turret, 80), nullptr);
    EXPECT_EQ(korv3::kill_counts(&turret, 72), &turret);

    korv3::wire_game(nullptr);
    EXPECT_EQ(korv3::mission_entity_test(), nullptr);
    EXPECT_EQ(korv3::kill_counts(&turret, 64), &turret);
    korv3::remove_game_module_wiring(&korv3::wire_turret_module);
    korv3::ai::sensor_entities().clear();
    g_turret = nullptr;
}

// The mission hooks reach the turret registry through the engine's mission entity calls: a
// registered turret's handle is released (it leaves the live set and the turret list, and its
// handle answers none afterwards); any other handle is left to the hook's own report; the
// mission's end keeps the live set; unwired, the entries are empty again.
TEST(WireTurrets, TheMissionHooksReleaseRegisteredTurretsOnly) {
    auto* turret = new Turret;
    g_turret = turret;
    korv3::add_game_module_wiring(&korv3::wire_turret_module);
    korv3::EngineLink link = fake_link();
    link.drop_handle = [](qgame::Unported*, void* object) {
        if (object == g_turret) g_turret = nullptr;
    };
    korv3::wire_game(&link);
    korv3::MissionEntityCalls& calls = korv3::mission_entity_calls();
    ASSERT_NE(calls.release_turret, nullptr);
    ASSERT_NE(calls.build_turrets, nullptr);
    ASSERT_NE(calls.turrets_mission_end, nullptr);

    // Not registered yet: no turret of the registry's.
    EXPECT_EQ(korv3::turret_of_handle(0x100001u), nullptr);
    EXPECT_FALSE(calls.release_turret(0x100001u));
    korv3::tur::turret_hooks->register_turret(0x100001u);
    korv3::tur::turret_list().push_back(turret);
    EXPECT_EQ(korv3::turret_of_handle(0x100001u), turret);
    EXPECT_EQ(korv3::live_turret(turret), turret);
    EXPECT_EQ(korv3::turret_of_handle(0), nullptr);

    calls.turrets_mission_end();
    EXPECT_EQ(korv3::turret_of_handle(0x100001u), turret);

    EXPECT_FALSE(calls.release_turret(0x200002u));
    EXPECT_TRUE(calls.release_turret(0x100001u));  // deleted here
    EXPECT_TRUE(korv3::tur::wired_turrets()->live().empty());
    EXPECT_TRUE(korv3::tur::turret_list().empty());
    EXPECT_EQ(korv3::turret_of_handle(0x100001u), nullptr);
    EXPECT_FALSE(calls.release_turret(0x100001u));

    korv3::wire_game(nullptr);
    EXPECT_EQ(calls.release_turret, nullptr);
    EXPECT_EQ(calls.build_turrets, nullptr);
    EXPECT_EQ(calls.turrets_mission_end, nullptr);
    korv3::remove_game_module_wiring(&korv3::wire_turret_module);
    korv3::ai::sensor_entities().clear();
}

// The all-entities pass steps a live turret by its own update (a dead one
// shuts down at its first step) and leaves other handles to the rest; the
// sensors see a live turret's header, life and nodes. Unwired, both are gone.
TEST(WireTurrets, TheEntityPassStepsALiveTurretAndTheSensorsSeeIt) {
    auto* turret = new Turret;
    g_turret = turret;
    korv3::add_game_module_wiring(&korv3::wire_turret_module);
    const korv3::EngineLink link = fake_link();
    korv3::wire_game(&link);
    const auto step = korv3::entity_update_steps().mission_entity;
    ASSERT_NE(step, nullptr);
    const korv3::TurretEntityCalls& sensed = korv3::turret_entity_calls();
    ASSERT_NE(sensed.header, nullptr);
    EXPECT_FALSE(step(0x100001u, 0.1f)) << "not registered";
    EXPECT_EQ(sensed.header(0x100001u), nullptr);
    korv3::tur::turret_hooks->register_turret(0x100001u);
    korv3::tur::turret_list().push_back(turret);
    turret->alive = 1;
    EXPECT_EQ(sensed.header(0x100001u), static_cast<korv3::EntityHeader*>(turret));
    EXPECT_TRUE(sensed.alive(0x100001u));
    EXPECT_FALSE(sensed.awake(0x100001u)) << "no contact of the player";
    // The brain hooks' mission entity: its node handles, its life, its sleep as its shut-down.
    turret->node = 0x100011u;
    turret->centroid_node = 0x100012u;
    turret->target_node = 0x100013u;
    korv3::MissionEntity facts;
    ASSERT_TRUE(sensed.mission_entity(0x100001u, &facts));
    EXPECT_EQ(facts.node, 0x100011u);
    EXPECT_EQ(facts.centroid_node, 0x100012u);
    EXPECT_EQ(facts.target_node, 0x100013u);
    EXPECT_TRUE(facts.alive);
    EXPECT_FALSE(facts.shut_down);
    turret->idle = 1;
    ASSERT_TRUE(sensed.mission_entity(0x100001u, &facts));
    EXPECT_TRUE(facts.shut_down);
    turret->idle = 0;
    EXPECT_FALSE(sensed.mission_entity(0x200002u, &facts));
    turret->node = turret->centroid_node = turret->target_node = 0;
    turret->health = 0.0f;
    EXPECT_TRUE(step(0x100001u, 0.1f));
    EXPECT_EQ(turret->alive, 0) << "its update ran: dead, it shut down";
    EXPECT_FALSE(sensed.alive(0x100001u));
    EXPECT_FALSE(step(0x200002u, 0.1f));

    EXPECT_TRUE(korv3::mission_entity_calls().release_turret(0x100001u));
    korv3::wire_game(nullptr);
    EXPECT_EQ(korv3::entity_update_steps().mission_entity, nullptr);
    EXPECT_EQ(korv3::turret_entity_calls().header, nullptr);
    korv3::remove_game_module_wiring(&korv3::wire_turret_module);
    korv3::ai::sensor_entities().clear();
}
