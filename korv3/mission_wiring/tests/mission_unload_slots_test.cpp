// The mission hooks' slots of the load's targets, the player HUD's objectives
// panel and the unload's releases: with the modules above the engine wired
// they do their modules' work; without them they report their old routines.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qgame/unported.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/mission_wiring/mission_hook_objects.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/player/launch.h"
#include "korv3/player/player_create.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"

namespace {

using korv3::GameEngine;
using korv3::MissionHooks;

class RecordingEngine : public GameEngine {
public:
    using GameEngine::GameEngine;
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        labels.emplace_back(name);
        return GameEngine::unported(name, args);
    }
    std::vector<std::string> labels;
};

// An engine wired with (or without) the mission hook objects and the player
// module, as the session registers them.
class MissionUnloadSlots : public ::testing::Test {
protected:
    void make_engine(bool modules) {
        if (modules) {
            korv3::add_game_module_wiring(&korv3::wire_player_module);
            korv3::add_game_module_wiring(&korv3::wire_mission_hook_objects);
            wired_modules = true;
        }
        engine = std::make_unique<RecordingEngine>(fake.platform(), "");
        hooks = korv3::mission_hooks();
    }
    void TearDown() override {
        korv3::player_ai_params().reset();
        engine.reset();
        if (wired_modules) {
            korv3::remove_game_module_wiring(&korv3::wire_mission_hook_objects);
            korv3::remove_game_module_wiring(&korv3::wire_player_module);
        }
        korv3::ai::brain_flag() = 0;
    }

    fakeplat::Record fake;
    std::unique_ptr<RecordingEngine> engine;
    MissionHooks* hooks = nullptr;
    bool wired_modules = false;
};

// The slots whose work is another module's: each reports its old routine
// while that module is not wired, and none reports once it is.
struct ModuleSlot {
    const char* label;
    void (*run)(MissionHooks&);
};
const ModuleSlot kModuleSlots[] = {
    {"0x004d2e20", [](MissionHooks& h) { h.load_target_icons(); }},
    {"0x004d31d0", [](MissionHooks& h) { h.setup_targets(); }},
    {"0x004d8270", [](MissionHooks& h) { h.release_targets(); }},
    {"0x004d3030", [](MissionHooks& h) { h.release_target_records(); }},
    {"0x004d54f0", [](MissionHooks& h) { h.clear_waynets(); }},
    {"0x00479850", [](MissionHooks& h) { h.release_waynets(); }},
    {"0x004ea750", [](MissionHooks& h) { h.clear_brain_list(); }},
    {"0x0058b290", [](MissionHooks& h) { h.release_ai_nets(); }},
    {"0x004c5fa0", [](MissionHooks& h) { h.release_regions(); }},
    {"0x004d3fa0", [](MissionHooks& h) { h.reset_ai_params(); }},
};

TEST_F(MissionUnloadSlots, WithoutTheModulesAboveTheEngineEachStepReportsItsOldRoutine) {
    make_engine(false);
    for (const ModuleSlot& slot : kModuleSlots) {
        engine->labels.clear();
        slot.run(*hooks);
        EXPECT_EQ(engine->labels, std::vector<std::string>{slot.label});
    }
}

// The unload's AI releases: the brains stop running, the mission's nets go
// (the built-in range from 10000 stays) and the player's AI parameters start
// afresh, while a player without them stays without.
TEST_F(MissionUnloadSlots, TheUnloadClearsTheBrainSwitchTheMissionsNetsAndThePlayersAiParameters) {
    make_engine(true);
    korv3::ai::brain_flag() = 1;
    hooks->clear_brain_list();
    EXPECT_EQ(korv3::ai::brain_flag(), 0);

    auto* mission_net = new korv3::ai::CompiledNet(5, 0);  // freed by the unload
    auto kept_net = std::make_unique<korv3::ai::CompiledNet>(10050, 0);
    ASSERT_EQ(qnet::find_net(5), mission_net);
    // An entity that stays sensed past the unload (the stealth vehicle) has a
    // vehicle net of its own, which goes with the mission's nets.
    korv3::VehicleRecord stealth;
    const auto stealth_handle = engine->handle_for(&stealth);
    stealth.block.vehicle_net.reset(new korv3::ai::VehicleNet(stealth_handle));
    stealth.block.vehicle_net->holder = &stealth.block;
    const std::int32_t vehicle_net = stealth.block.vehicle_net->number;
    ASSERT_LT(vehicle_net, 10000);
    korv3::ai::sensor_entities().push_back(stealth_handle);
    hooks->release_ai_nets();
    EXPECT_EQ(qnet::find_net(5), nullptr);
    EXPECT_EQ(qnet::find_net(vehicle_net), nullptr);
    EXPECT_EQ(stealth.block.vehicle_net, nullptr) << "the stealth vehicle still names its deleted net";
    EXPECT_EQ(qnet::find_net(10050), kept_net.get());
    kept_net.reset();
    korv3::ai::sensor_entities().clear();
    engine->labels.clear();

    korv3::player_ai_params() = std::make_unique<korv3::ai::AiParams>();
    korv3::player_ai_params()->params_7 = 5.0f;
    hooks->reset_ai_params();
    ASSERT_NE(korv3::player_ai_params(), nullptr);
    EXPECT_EQ(korv3::player_ai_params()->params_7, korv3::ai::AiParams{}.params_7);
    korv3::player_ai_params().reset();
    hooks->reset_ai_params();
    EXPECT_EQ(korv3::player_ai_params(), nullptr);

    // The rest of the AI's and the targets' releases run on empty modules.
    for (const ModuleSlot& slot : kModuleSlots) {
        if (std::string(slot.label) == "0x004d2e20" || std::string(slot.label) == "0x004d31d0") continue;
        slot.run(*hooks);
    }
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// The objectives panel is named by the player HUD's handle plus 96612: that
// HUD's panel is shown for the seconds and rebuilt; any other value reports.
TEST_F(MissionUnloadSlots, TheObjectivesPanelIsThatOfTheHudTheValueNames) {
    make_engine(true);
    hud_test::Host host;
    korv3::Hud hud(nullptr);
    const auto handle = static_cast<std::int32_t>(engine->handle_for(&hud));
    hud.objectives.hide();
    ASSERT_TRUE(hud.objectives.hidden());
    hooks->show_objectives(handle + 96612, 8.0f);
    EXPECT_FALSE(hud.objectives.hidden());
    hooks->refresh_objectives(handle + 96612);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();

    hooks->show_objectives(handle, 8.0f);
    hooks->refresh_objectives(handle + 96611);
    EXPECT_EQ(engine->labels, (std::vector<std::string>{"screen.vt+0x60", "0x00446ad0"}));
}

struct StructureTorso : korv3::Torso {
    void set_structure(float value, std::int32_t section) override { set.emplace_back(value, section); }
    std::vector<std::pair<float, std::int32_t>> set;
};

// A mech's part by its type number has a handle, and zeroing that part's
// structure sets it to 0 at section 0; no mech or no part answers 0 and
// changes nothing.
TEST_F(MissionUnloadSlots, AMechsTorsoIsFoundByItsTypeAndItsStructureGoesToZero) {
    make_engine(false);
    korv3::VehicleRecord mech;
    StructureTorso torso;
    mech.torso = &torso;
    const auto handle = static_cast<std::int32_t>(engine->handle_for(&mech));
    const std::int32_t part = hooks->mech_part(handle, 1);
    ASSERT_NE(part, 0);
    EXPECT_EQ(engine->object_for_handle<korv3::MechPart>(static_cast<korv3::ObjectHandle>(part)), &torso);
    hooks->zero_structure(part);
    EXPECT_EQ(torso.set, (std::vector<std::pair<float, std::int32_t>>{{0.0f, 0}}));
    EXPECT_EQ(hooks->mech_part(handle, 6), 0) << "no head";
    EXPECT_EQ(hooks->mech_part(0, 1), 0);
    hooks->zero_structure(0);
    EXPECT_EQ(torso.set.size(), 1u);
    mech.torso = nullptr;
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// The unload's engine-side steps: the deferred-delete switch read and set;
// the player record's entity field set, or cleared with the mech module's
// current vehicle; the mission's own map made afresh; the radar's shot list
// emptied.
TEST_F(MissionUnloadSlots, TheUnloadsOwnStepsLeaveNothingOfTheMissionBehind) {
    make_engine(false);
    const std::int32_t kept = *qcls::lists_active();
    hooks->set_node_mode(0);
    EXPECT_EQ(*qcls::lists_active(), 0);
    EXPECT_EQ(hooks->node_mode(), 0);
    hooks->set_node_mode(kept);
    EXPECT_EQ(hooks->node_mode(), kept);

    korv3::VehicleRecord player;
    korv3::mech_player_refs().mech = &player;
    korv3::mech_player_refs().vehicle = &player;
    engine->old_write32(korv3::kOldMissionStartWord, 0);
    hooks->clear_player(0);
    EXPECT_EQ(korv3::mech_player_refs().mech, &player) << "no player record: nothing";
    const std::int32_t record = hooks->allocate(256);
    engine->old_write32(korv3::kOldMissionStartWord, static_cast<std::uint32_t>(record));
    hooks->clear_player(0x100044);
    EXPECT_EQ(hooks->player_entity(), 0x100044);
    EXPECT_EQ(korv3::mech_player_refs().mech, &player);
    hooks->clear_player(0);
    EXPECT_EQ(hooks->player_entity(), 0);
    EXPECT_EQ(korv3::mech_player_refs().mech, nullptr);
    EXPECT_EQ(korv3::mech_player_refs().vehicle, nullptr);

    korv3::MissionMap* first = korv3::mission_map();
    ASSERT_NE(first, nullptr);
    const korv3::ObjectHandle first_handle = engine->handle_for(first);
    hooks->release_map_list();
    EXPECT_EQ(korv3::mission_state().default_map, 0);
    EXPECT_EQ(korv3::mission_state().current_map, 0);
    EXPECT_EQ(engine->object_for_handle<korv3::MissionMap>(first_handle), nullptr);
    korv3::MissionMap* second = korv3::mission_map();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(engine->handle_for(second), first_handle);
    hooks->release_map_list();

    int shot = 0;
    korv3::radar_track(reinterpret_cast<korv3::Shot*>(&shot), true);
    ASSERT_FALSE(korv3::radar_shots().empty());
    hooks->release_weapons();
    EXPECT_TRUE(korv3::radar_shots().empty());

    // The shots stop, but the projectile nodes stay with the weapons file: a
    // mission loaded again into the same world still has them.
    korv3::shot_clock().nodes_built = 1;
    hooks->release_shots();
    EXPECT_EQ(korv3::shot_clock().nodes_built, 1);
    korv3::shot_clock().nodes_built = 0;
    hooks->release_vehicle_sounds();
    hooks->release_mech_motions();
    hooks->reset_material_cycles();
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

}  // namespace

namespace {

// Command 109's entry: the current game's player entity (the handle at 20 of
// the record the old global 0x0060861c names) toggles bit 1 of its own team
// mask; without a game record or an entity it changes nothing.
// The unload's releases of the sensed entities with the modules wired: a
// vehicle the vehicle unit listed by the engine link's untyped handle is freed
// and leaves the list; the player's mech, released on its own first, leaves
// no handle behind that would name nothing; the squad menu's marker is left to
// its menu. None is reported.
TEST_F(MissionUnloadSlots, TheSensedEntitiesAreFreedOrLeftToTheirOwnersWithoutAReport) {
    // The AI's entity module lists the sensed entities and knows the marker.
    korv3::set_entity_module_wiring(&korv3::wire_entity_module);
    make_engine(true);
    korv3::vehicle_host() = korv3::game_link();
    korv3::WiredVehicles vehicles;
    korv3::set_veh_basic_hooks(&vehicles);
    auto* vehicle = new korv3::BasicVehicle;  // freed by the release
    vehicles.register_vehicle(vehicle);
    auto* mech = new korv3::VehicleRecord;  // freed by the release
    korv3::mech_set_add(mech);
    const std::uint32_t mech_handle = engine->handle_for(mech);
    korv3::ai::sensor_entities().push_back(mech_handle);
    const std::uint32_t marker = korv3::make_marker();
    ASSERT_NE(marker, 0u);
    ASSERT_EQ(korv3::ai::sensor_entities().size(), 3u);
    engine->labels.clear();

    hooks->release_entity(static_cast<std::int32_t>(mech_handle));
    EXPECT_EQ(korv3::ai::sensor_entities().size(), 2u) << "the freed mech's handle left the list";
    hooks->release_sensor_entities();
    EXPECT_TRUE(korv3::ai::sensor_entities().empty());
    EXPECT_FALSE(korv3::is_live_entity(vehicle));
    EXPECT_TRUE(korv3::vehicle_registry().vehicle_list.empty());
    EXPECT_NE(korv3::current_marker(), nullptr);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
    korv3::set_veh_basic_hooks(nullptr);
    korv3::vehicle_host() = korv3::EngineLink{};
    engine.reset();
    korv3::set_entity_module_wiring(nullptr);
}

TEST_F(MissionUnloadSlots, CommandOneHundredNineTogglesBitOneOfThePlayersTeamMask) {
    make_engine(false);
    const auto toggle = korv3::game_command_callbacks().game_flag_toggle;
    ASSERT_NE(toggle, nullptr);
    korv3::VehicleRecord player;
    player.block.side = 0x9;
    engine->old_write32(0x0060861c, 0);
    EXPECT_EQ(toggle(109, 0, 0, 0), 0);
    EXPECT_EQ(player.block.side, 0x9u);

    const std::int32_t game = hooks->allocate(64);
    engine->old_write32(0x0060861c, static_cast<std::uint32_t>(game));
    engine->old_write32(static_cast<std::uint32_t>(game) + 20, 0x1ffff0);
    (void)toggle(109, 0, 0, 0);
    EXPECT_EQ(player.block.side, 0x9u) << "a handle of nothing";
    engine->old_write32(static_cast<std::uint32_t>(game) + 20, engine->handle_for(&player));
    (void)toggle(109, 0, 0, 0);
    EXPECT_EQ(player.block.side, 0xbu);
    EXPECT_EQ(player.block.friends, 0u) << "the other masks stay";
    (void)toggle(109, 0, 0, 0);
    EXPECT_EQ(player.block.side, 0x9u);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

}  // namespace
