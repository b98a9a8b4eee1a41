// The vehicle unit installed through the engine's game wiring, as the session
// hands it over: wiring the game installs the eight hook objects, unwiring
// puts every default back.

#include <gtest/gtest.h>

#include "korv3/engine/call_tables.h"
#include "korv3/engine/weapon_entries.h"
#include "korv3/engine/wiring.h"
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

}  // namespace
