/*
 * Runs weapon-set tests against one fake vehicle: SetUp installs lambdas in the weapon callback
 * table, loads six definitions and builds the set, and a test then mounts weapons and reads back
 * what the fake recorded. The lambdas capture nothing, so they find the fake through the pointer
 * in vehicle(), which has to be set before a weapon is mounted or fired. The callback tables and
 * the switches are global, so TearDown returns them to their defaults once the set has gone.
 */
#pragma once
// A vehicle's weapon set over the scripted scene: weapons "a", "b" and "c"
// (two rounds a second), beams "laser" and "lance" and the designator "tag",
// by weapon numbers 0 to 5; a fake vehicle that records the calls the set makes
// of it, and the engine's error reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qerror/qerr.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/tests/shot_fixture.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace kv3test::weapon_set {

using namespace kv3test::shots;

struct ErrorReport {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

// The static sits inside an inline function, so all files that include this header share one list;
// SetUp empties it for each test.
inline std::vector<ErrorReport>& error_reports() {
    static std::vector<ErrorReport> r;
    return r;
}

struct FakeVehicle {
    std::vector<std::int32_t> commands;
    std::vector<std::int32_t> messages;
    std::int32_t hud_changes = 0;
    float heat = 0;
    float heat_level = 0;
    std::vector<korv3::WeaponFirepoint> firepoints;
    korv3::FirepointList list;
    std::int32_t view_value = -1;  // no view mode
    std::int32_t twist = 0;
    float torso[4] = {1, 0, 0, 0};
    float torso_second[4] = {1, 0, 0, 0};
    std::vector<void*> targets;
    std::vector<std::int32_t> announced;
    korv3::MountList items;  // the build's items, as the critical hits see them
};

inline FakeVehicle*& vehicle() {
    static FakeVehicle* v = nullptr;
    return v;
}

inline const char* weapon_name(std::int32_t index) {
    static const char* names[] = {"a", "b", "c", "laser", "lance", "tag"};
    return index >= 0 && index < 6 ? names[index] : nullptr;
}

// Compares exactly, case included, and gives -1 for an unknown name.
inline std::int32_t weapon_number(const char* name) {
    for (std::int32_t i = 0; i < 6; ++i) {
        if (std::string(weapon_name(i)) == name) return i;
    }
    return -1;
}

// aim_solution negates the node's forward, so this facing fires along -z, towards the default aim
// point.
inline const float kFacingBack[3] = {0, 0, 1};
inline const std::int32_t kViewMode = 7;

// Starts from an empty table, so a hook not set below stays at its default and the weapon code
// skips it. The vehicle is kept by pointer and must outlive its use by the hooks.
inline void install_vehicle(FakeVehicle* v) {
    vehicle() = v;
    auto& w = korv3::weapon_callbacks();
    w = korv3::WeaponCalls{};
    // Ignores the node and lifts the point by 10: an offset of (0, 0, 0) becomes a muzzle at (0,
    // 10, 0).
    w.local_to_world = [](void*, float* point) {
        point[1] += 10;
        return true;
    };
    w.node_forward = [](void*) { return kFacingBack; };
    w.vehicle_command = [](void*, std::int32_t c, korv3::Weapon*) { vehicle()->commands.push_back(c); };
    w.pilot_message = [](std::int32_t m) -> void* {
        vehicle()->messages.push_back(m);
        return nullptr;
    };
    w.hud_weapons_changed = [](void*) { ++vehicle()->hud_changes; };
    w.add_heat = [](void*, float amount) { vehicle()->heat += amount; };
    w.heat_level = [](void*) { return vehicle()->heat_level; };
    // Rebuilds the list on each call, since the vector may have grown and moved. Weapons keep
    // pointers to its entries, so fill firepoints before mounting. An empty vector reads as no
    // list at all.
    w.firepoints_of = [](void*) -> korv3::FirepointList* {
        FakeVehicle* f = vehicle();
        f->list = {static_cast<std::int32_t>(f->firepoints.size()), f->firepoints.data()};
        return f->firepoints.empty() ? nullptr : &f->list;
    };
    // Only the null test matters here: mode_value ignores the pointer and returns view_value.
    w.view_mode = []() -> const std::int32_t* { return vehicle()->view_value >= 0 ? &kViewMode : nullptr; };
    w.mode_value = [](const std::int32_t*) { return vehicle()->view_value; };
    w.twist_mode = [](void*) { return vehicle()->twist; };
    w.torso_orientation = [](void*) -> const float* { return vehicle()->torso; };
    w.torso_second_orientation = [](void*) -> const float* { return vehicle()->torso_second; };
    // Ids count from 1: id 1 is targets[0], while 0 or an id past the end gives null.
    w.target_by_id = [](std::uint32_t id) -> void* {
        auto& t = vehicle()->targets;
        return id >= 1 && id <= t.size() ? t[id - 1] : nullptr;
    };
    w.announce_weapon = [](std::int32_t n) -> void* {
        vehicle()->announced.push_back(n);
        return nullptr;
    };
    w.items_of = [](void*) -> void* { return &vehicle()->items; };
    korv3::weapon_key_calls().weapon_name = weapon_name;
    korv3::weapon_key_calls().weapon_index = weapon_number;
}

class WeaponSetTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        error_reports().clear();
        // Null strings are stored as empty ones, because std::string cannot be built from null.
        qerr::set_handler([](std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
            error_reports().push_back(
                {kind, source != nullptr ? source : "", line, message != nullptr ? message : ""});
        });
        install_vehicle(&vehicle_);
        korv3::switches().rate_fixes = 1;
        const std::vector<Item> plain =
            keys({f("VELOCITY", 100), f("RANGE", 300), f("DAMAGE", 2), f("FIRE_RATE", 2)});
        const std::vector<Item> beam = keys({{text("BEAM"), list({text("ENERGY"), list({decimal(1)})})},
                                             f("DAMAGE", 1),
                                             f("FIRE_RATE", 0.5f)});
        // If the load fails, ASSERT leaves SetUp here with no set built; the test body is then
        // skipped but TearDown still runs.
        ASSERT_EQ(
            load(weapon_file(
                {{"a", plain}, {"b", plain}, {"c", plain}, {"laser", beam}, {"lance", beam}, {"tag", beam}})),
            0);
        korv3::weapons_state().world_root = world_;
        korv3::projectile_nodes(1);
        // Both references name this vehicle, so the branches kept for the controlled vehicle and
        // for the player's are taken.
        korv3::weapon_player_refs().controlled_vehicle = &vehicle_;
        korv3::weapon_player_refs().player_vehicle = &vehicle_;
        set_ = std::make_unique<korv3::WeaponGroups>();
        set_->vehicle = &vehicle_;
        set_->owner = &vehicle_;
        aim_at(0, 10, -100);
        clock(0);
    }
    void TearDown() override {
        // The set goes first, while the hooks and definitions it uses are still in place.
        set_.reset();
        qerr::set_handler(nullptr);
        korv3::weapon_callbacks() = korv3::WeaponCalls{};
        korv3::weapon_key_calls() = korv3::WeaponKeyCalls{};
        korv3::weapon_seams() = korv3::WeaponSeams{};
        korv3::switches() = korv3::Switches{};
        ShotTest::TearDown();
    }
    static void clock(float t) { korv3::weapon_player_refs().weapons_clock = t; }
    void aim_at(float x, float y, float z) {
        const float p[3] = {x, y, z};
        korv3::AimPoint::set(set_.get(), p);
    }
    // Gives a beam definition the charge values: fire period, fire time and
    // recharge time (0: none).
    static korv3::WeaponDefinition* beam_def(const char* name, float period, float fire_time,
                                             float recharge_time) {
        korv3::WeaponDefinition* d = korv3::weapon_definition_by_name(name);
        d->fire_period = period;
        d->keys->fire_time = fire_time;
        d->keys->beam_recharge_rate = recharge_time > 0 ? period * fire_time / recharge_time : 0;
        return d;
    }
    // Sets rounds through set_rounds, which also raises capacity and the set's totals. Beams are
    // left out because they have no rounds to load.
    korv3::Weapon* mount(std::int32_t number, std::int32_t group, std::int32_t rounds) {
        korv3::Weapon* w = set_->add_weapon(number, owner_, nullptr, group);
        EXPECT_NE(w, nullptr);
        if (w != nullptr && !w->is_beam()) w->set_rounds(rounds);
        return w;
    }
    // Needs a weapon with an ammunition record. Loaded with 10 and now at 7, it reports 3; weapons
    // of one definition share the record, so their shots are counted together.
    std::int32_t shots(const korv3::Weapon* w) const { return w->ammo->capacity - w->ammo->rounds; }

    FakeVehicle vehicle_;
    std::unique_ptr<korv3::WeaponGroups> set_;
};

}  // namespace kv3test::weapon_set
