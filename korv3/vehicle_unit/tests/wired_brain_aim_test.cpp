// The brain hooks' friendly-hit slot: a mech hit by a friend makes its
// controls track the target; what is neither a vehicle nor a mech is the old
// routine's report.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korv3/ai/brain_hooks.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace {

// Runs the brain's aim request through the installed vehicle hooks and unit calls, with a fake
// engine link underneath. The link's lambdas resolve handles from g_objects and log unported calls
// in g_reports, so the test sets up both before the brain is used.
std::vector<void*> g_objects;
std::vector<std::string> g_reports;

korv3::EngineLink link_of_objects() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    l.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        // 0x100001 is index 0; handle 0, other low values and indexes past the table give null.
        return h > 0x100000u && h - 0x100001u < g_objects.size() ? g_objects[h - 0x100001u] : nullptr;
    };
    return l;
}

TEST(WiredBrainAim, AFriendlyHitTurnsTheMechsControlsOnTheTarget) {
    struct Controls : korv3::MechControls {
        std::uint32_t taken = 0;
        void take_target(std::uint32_t handle) override { taken = handle; }
    } controls;
    korv3::VehicleRecord mech;
    korv3::mech_set_add(&mech);
    mech.controls = &controls;
    g_objects = {&mech};
    g_reports.clear();
    const korv3::EngineLink link = link_of_objects();
    (void)korv3::install_vehicle_hooks(&link);
    korv3::install_vehicle_unit_calls(&link);
    korv3::ai::BrainHooks* brain = korv3::ai::brain_hooks();

    // The target handle would be index 84 of a one-entry table, yet it must reach take_target
    // unchanged and unreported.
    brain->aim_attacker_at(0x100001u, 0x100055u);
    EXPECT_EQ(controls.taken, 0x100055u);
    EXPECT_TRUE(g_reports.empty());
    // 0x1000ff is index 254, so no object is found and the call ends in the report.
    brain->aim_attacker_at(0x1000ffu, 0x100055u);
    EXPECT_EQ(g_reports, std::vector<std::string>{"attacker.ictl.vt+0x98"});

    // The link is a local passed by address, so it is uninstalled before it goes out of scope.
    korv3::install_vehicle_unit_calls(nullptr);
    (void)korv3::install_vehicle_hooks(nullptr);
    korv3::reset_vehicles();
    mech.controls = nullptr;
    korv3::mech_set_remove(&mech);
    g_objects.clear();
}

}  // namespace
