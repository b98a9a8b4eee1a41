// The vehicle unit installed through the engine's game wiring, as the session
// hands it over: wiring the game installs the eight hook objects, unwiring
// puts every default back.

#include <gtest/gtest.h>

#include <memory>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/waynet.h"

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/stealth/stealth.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace {

void install(const korv3::EngineLink* link) {
    (void)korv3::install_vehicle_hooks(link);
}

TEST(VehicleUnitWiring, WireGameInstallsAndUnwiringRemoves) {
    korv3::add_game_module_wiring(&install);
    korv3::EngineLink link;
    link.unported = [](qgame::Unported*, const char*, qgame::UnportedArgs) -> std::int64_t { return 7; };
    korv3::wire_game(&link);
    EXPECT_NE(dynamic_cast<korv3::WiredVehicles*>(korv3::veh_basic_hooks()), nullptr);
    EXPECT_NE(dynamic_cast<korv3::WiredWaynets*>(korv3::waynet_hooks()), nullptr);
    EXPECT_EQ(korv3::veh_basic_hooks()->unported("x", {}), 7);
    EXPECT_NE(korv3::vehicle_callbacks().object_record, nullptr);

    korv3::wire_game(nullptr);
    EXPECT_EQ(dynamic_cast<korv3::WiredVehicles*>(korv3::veh_basic_hooks()), nullptr);
    EXPECT_EQ(dynamic_cast<korv3::WiredFieldBases*>(korv3::field_base_hooks()), nullptr);
    EXPECT_EQ(dynamic_cast<korv3::WiredVehicleEditor*>(korv3::vehicle_editor_hooks()), nullptr);
    EXPECT_EQ(korv3::vehicle_host().unported, nullptr);
    korv3::remove_game_module_wiring(&install);
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
}

// The weapon entries tell a registered vehicle by the unit's registry while it is wired: its
// weapon groups get no mech vehicle, and the test goes with the unwiring.
TEST(VehicleUnitWiring, WeaponEntriesSeeTheRegistryOnlyWhileWired) {
    korv3::add_game_module_wiring(&install);
    korv3::EngineLink link;
    korv3::wire_game(&link);
    auto* vehicle = new korv3::BasicVehicle;
    korv3::vehicle_registry().live_entities.insert(vehicle);
    const korv3::LiveEntityTest live = korv3::live_entity_test();
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live(vehicle));
    int other = 0;
    EXPECT_FALSE(live(&other));
    const korv3::WeaponCalls& w = korv3::weapon_callbacks();
    ASSERT_NE(w.vehicle_of_owner, nullptr);
    EXPECT_EQ(w.vehicle_of_owner(vehicle, vehicle), nullptr);
    korv3::wire_game(nullptr);
    EXPECT_EQ(korv3::live_entity_test(), nullptr);
    korv3::vehicle_registry().live_entities.erase(vehicle);
    delete vehicle;
    korv3::remove_game_module_wiring(&install);
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
}

// The engine's nav point questions go to the waynet while the unit's calls
// are installed (the session installs them with the game): a point by its label, a point's position only when
// it is one of that waynet's (a point that is not is looked for, never read), and the count.
TEST(VehicleUnitWiring, NavPointsAreAnsweredFromTheWaynet) {
    korv3::EngineLink link;
    korv3::install_vehicle_unit_calls(&link);
    const korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    ASSERT_NE(calls.nav_by_label, nullptr);
    ASSERT_NE(calls.nav_position, nullptr);
    ASSERT_NE(calls.nav_count, nullptr);
    auto net = std::make_unique<korv3::Waynet>(10001, "waynet_1");
    auto other = std::make_unique<korv3::Waynet>(10002, "waynet_2");
    const float alpha_at[3] = {10.0f, 2.0f, -30.0f};
    const float bravo_at[3] = {0.0f, 0.0f, 0.0f};
    net->table.push_back(
        new korv3::WaynetPoint("Alpha", "alpha", alpha_at, nullptr, 0, false, true, false, false, false));
    net->table.push_back(
        new korv3::WaynetPoint("Bravo", "bravo", bravo_at, nullptr, 0, false, true, false, false, false));

    korv3::WaynetPoint* alpha = calls.nav_by_label(net.get(), "alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->label, "alpha");
    EXPECT_EQ(calls.nav_by_label(net.get(), "charlie"), nullptr);
    EXPECT_EQ(calls.nav_by_label(nullptr, "alpha"), nullptr);
    float at[3] = {-1.0f, -1.0f, -1.0f};
    ASSERT_TRUE(calls.nav_position(net.get(), alpha, at));
    EXPECT_EQ(at[0], 10.0f);
    EXPECT_EQ(at[2], -30.0f);
    int stranger = 0;
    EXPECT_FALSE(calls.nav_position(net.get(), &stranger, at));
    EXPECT_FALSE(calls.nav_position(other.get(), alpha, at)) << "a point of another waynet";
    EXPECT_EQ(calls.nav_count(net.get()), 2) << "the shared default behaviour is no nav point";
    EXPECT_EQ(calls.nav_count(other.get()), 0);

    korv3::install_vehicle_unit_calls(nullptr);
    EXPECT_EQ(korv3::vehicle_unit_calls().nav_by_label, nullptr);
}

// The entity module sees the unit's registered vehicles and field bases by
// handle while the unit's calls are installed: the vehicle's header, its life
// and its body node; another object's handle, a second node and a vehicle
// that left the registry give nothing, and the unwiring empties the entries.
TEST(VehicleUnitWiring, TheEntityModuleSeesRegisteredVehiclesByHandle) {
    static korv3::BasicVehicle* s_objects[3] = {nullptr, nullptr, nullptr};
    static int stranger = 0;
    korv3::EngineLink link;
    link.object_for_handle = [](qgame::Unported*, std::uint32_t handle) -> void* {
        if (handle == 9) return &stranger;
        return handle >= 1 && handle <= 3 ? s_objects[handle - 1] : nullptr;
    };
    (void)korv3::install_vehicle_hooks(&link);
    korv3::install_vehicle_unit_calls(&link);
    korv3::reset_vehicles();
    korv3::BasicVehicle tank;
    korv3::BasicVehicle base;
    korv3::BasicVehicle gone;
    qcls::Node body{};
    tank.node = &body;
    base.kind = 1;
    base.alive = 0;
    s_objects[0] = &tank;
    s_objects[1] = &base;
    s_objects[2] = &gone;
    korv3::vehicle_registry().live_entities.insert({&tank, &base});

    const korv3::VehicleEntityCalls& calls = korv3::vehicle_entity_calls();
    ASSERT_NE(calls.header, nullptr);
    EXPECT_EQ(calls.header(1), static_cast<korv3::EntityHeader*>(&tank));
    EXPECT_EQ(calls.header(2), static_cast<korv3::EntityHeader*>(&base));
    EXPECT_EQ(calls.header(3), nullptr) << "not registered";
    EXPECT_EQ(calls.header(9), nullptr) << "another object";
    EXPECT_EQ(calls.header(0), nullptr);
    EXPECT_TRUE(calls.alive(1));
    EXPECT_FALSE(calls.alive(2));
    EXPECT_FALSE(calls.alive(3));
    EXPECT_EQ(calls.scene_node(1, 0), &body);
    EXPECT_EQ(calls.scene_node(1, 1), &body)
        << "its body stands for its second node, which the sensors place it by";
    EXPECT_EQ(calls.scene_node(9, 0), nullptr);
    // Neither vehicle has AI controls: no brain, no controls handle.
    EXPECT_EQ(calls.brain(1), nullptr);
    EXPECT_EQ(calls.controls(1), 0u);
    EXPECT_EQ(calls.controls(9), 0u);

    // The all-entities pass: the stealth vehicle and the registered vehicles
    // are taken (stepped only while their AI runs, which it does not here);
    // any other handle goes on to the later steps.
    const korv3::EntityUpdateSteps& steps = korv3::entity_update_steps();
    ASSERT_NE(steps.stealth_vehicle, nullptr);
    ASSERT_NE(steps.live_entity, nullptr);
    korv3::BasicVehicle* const kept_stealth = korv3::current_stealth_vehicle();
    korv3::current_stealth_vehicle() = &gone;
    struct Step {
        std::uint32_t handle;
        bool stealth, live;
    };
    const Step cases[] = {
        {1, false, true}, {2, false, true}, {3, true, false}, {9, false, false}, {0, false, false}};
    for (const Step& c : cases) {
        EXPECT_EQ(steps.stealth_vehicle(c.handle, 0.03f), c.stealth) << c.handle;
        EXPECT_EQ(steps.live_entity(c.handle, 0.03f), c.live) << c.handle;
    }
    korv3::current_stealth_vehicle() = kept_stealth;

    korv3::vehicle_registry().live_entities.clear();
    korv3::install_vehicle_unit_calls(nullptr);
    (void)korv3::install_vehicle_hooks(nullptr);
    EXPECT_EQ(korv3::entity_update_steps().stealth_vehicle, nullptr);
    EXPECT_EQ(korv3::entity_update_steps().live_entity, nullptr);
    EXPECT_EQ(korv3::vehicle_entity_calls().header, nullptr);
    EXPECT_EQ(korv3::vehicle_entity_calls().alive, nullptr);
    EXPECT_EQ(korv3::vehicle_entity_calls().scene_node, nullptr);
}

}  // namespace

namespace {

// The player module's makers of the mission's ground vehicles: while the
// unit's calls are installed, a ground vehicle is copied from its type's
// model into the world under its own name and registered; a type without a
// model gives none; the unwiring empties the entries.
TEST(VehicleUnitWiring, TheMissionsGroundVehiclesAreMadeFromTheirTypesModels) {
    korv3::EngineLink link;
    (void)korv3::install_vehicle_hooks(&link);
    korv3::install_vehicle_unit_calls(&link);
    korv3::reset_vehicles();
    const korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    ASSERT_NE(calls.create_vehicle, nullptr);
    ASSERT_NE(calls.load_vehicle, nullptr);
    ASSERT_NE(calls.setup_dynamics, nullptr);
    ASSERT_NE(calls.refresh_mounts, nullptr);
    ASSERT_NE(calls.start_vehicle, nullptr);
    ASSERT_NE(calls.sync_vehicle, nullptr);

    qcls::Node* model = qcls::object3d_create();
    ASSERT_EQ(qcls::node_set_name(model, "truck"), 0);
    qcls::Node* world = qcls::object3d_create();
    qmod::world_env().world = world;
    EXPECT_EQ(calls.create_vehicle(nullptr, "nomodel", "nomodel_01", false), nullptr);
    korv3::BasicVehicle* v = calls.create_vehicle(nullptr, "truck", "truck_01", false);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(korv3::is_live_entity(v));
    EXPECT_EQ(korv3::vehicle_by_name("truck_01"), v);
    ASSERT_NE(v->node, nullptr);
    EXPECT_NE(v->node, model) << "a copy of the model";
    EXPECT_EQ(world->child_count, 1);
    calls.refresh_mounts(v);
    calls.start_vehicle(v);
    calls.sync_vehicle(v);

    EXPECT_TRUE(korv3::free_vehicle(v));
    EXPECT_FALSE(korv3::is_live_entity(v));
    qmod::world_env().world = nullptr;
    qcls::node_delete_tree(world);
    qcls::node_delete(model);
    korv3::install_vehicle_unit_calls(nullptr);
    (void)korv3::install_vehicle_hooks(nullptr);
    EXPECT_EQ(korv3::vehicle_unit_calls().create_vehicle, nullptr);
    korv3::ai::sensor_entities().clear();
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
}

}  // namespace

namespace {

// The mission hooks' stealth vehicle: while the unit's calls are installed,
// new stealth controls build the world's stealth vehicle, which drives with
// those controls, stands in the world under its own node and is the one kept;
// freeing it as a vehicle leaves none kept (its node goes with the world). The field bases' set-up puts
// their dock sequence back at its start.
TEST(VehicleUnitWiring, TheStealthVehicleIsBuiltFromNewControlsAndFreedAsAVehicle) {
    korv3::EngineLink link;
    (void)korv3::install_vehicle_hooks(&link);
    korv3::install_vehicle_unit_calls(&link);
    korv3::reset_vehicles();
    const korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
    ASSERT_NE(calls.stealth_controls_new, nullptr);
    ASSERT_NE(calls.stealth_vehicle_set, nullptr);
    ASSERT_NE(calls.stealth_vehicle, nullptr);
    EXPECT_EQ(calls.stealth_vehicle(), nullptr);

    qcls::Node* world = qcls::object3d_create();
    qmod::world_env().world = world;
    korv3::VehicleControls* controls = calls.stealth_controls_new();
    ASSERT_NE(dynamic_cast<korv3::StealthControls*>(controls), nullptr);
    korv3::BasicVehicle* stealth = calls.stealth_vehicle_set(controls);
    ASSERT_NE(stealth, nullptr);
    EXPECT_EQ(calls.stealth_vehicle(), stealth);
    EXPECT_EQ(stealth->controls, controls);
    ASSERT_NE(stealth->node, nullptr);
    EXPECT_EQ(world->child_count, 1) << "the stealth vehicle stands in the world";

    EXPECT_TRUE(korv3::free_vehicle(stealth));
    EXPECT_EQ(calls.stealth_vehicle(), nullptr);

    ASSERT_NE(calls.field_bases_init, nullptr);
    korv3::field_bases().queue.clear();
    korv3::field_bases().enter_pending = false;
    calls.field_bases_init();
    EXPECT_EQ(korv3::field_bases().queue.size(), 1u);
    EXPECT_TRUE(korv3::field_bases().enter_pending);

    qmod::world_env().world = nullptr;
    qcls::node_delete_tree(world);
    korv3::install_vehicle_unit_calls(nullptr);
    (void)korv3::install_vehicle_hooks(nullptr);
    EXPECT_EQ(korv3::vehicle_unit_calls().stealth_vehicle_set, nullptr);
    EXPECT_EQ(korv3::vehicle_unit_calls().field_bases_init, nullptr);
    korv3::ai::sensor_entities().clear();
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
}

}  // namespace
