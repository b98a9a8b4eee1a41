// The mission hooks' slots a mission load reaches first and the call-table
// entries its set-up fills: the old globals in the byte store, the texts and
// switches of the load, the old call lists, the nets' and the camera's ground
// queries, the flyout model test and the weather overlay's hide.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/camera_callbacks.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qgame/unported.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qtwod/object2d.h"
#include "draxel/qtwod/weather.h"
#include "korv3/ai/waynet.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/mission_load.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/world/weather_effects.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/landmines/landmines.h"
#include "korv3/mech/call_lists.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "platform/clock.h"

namespace {

using korv3::GameEngine;

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// A facade that keeps the labels it is told of.
class RecordingEngine : public GameEngine {
public:
    using GameEngine::GameEngine;
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        labels.emplace_back(name);
        return GameEngine::unported(name, args);
    }
    std::vector<std::string> labels;
};

class MissionHookSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(korv3::current_engine, nullptr);
        record.clock = &clock;
        engine = std::make_unique<RecordingEngine>(record, "");
        hooks = korv3::mission_hooks();
    }
    void TearDown() override {
        engine.reset();
        qmod::world_env() = qmod::WorldEnv{};
    }

    FakeClock clock;
    korv3::Platform record;
    std::unique_ptr<RecordingEngine> engine;
    korv3::MissionHooks* hooks = nullptr;
};

// The camera record the mission binds is the facade's camera entity: its old
// call 8 writes the camera's mode and target into the record's fields, 4 is
// answered silently, and other calls, or these on another object, stay
// reported; a record of 0 leaves no camera entity.
TEST_F(MissionHookSlots, TheCameraRecordIsTheCameraEntityOfTheOldCalls) {
    const std::int32_t camera_record = hooks->allocate(256);
    ASSERT_NE(camera_record, 0);
    hooks->set_camera_record(camera_record);
    const auto camera = static_cast<std::uint32_t>(camera_record);
    EXPECT_EQ(engine->camera_entity_address, camera);
    korv3::CameraControl control;
    korv3::CameraMode mode;
    mode.id = 2;
    korv3::VehicleRecord followed;
    control.mode = &mode;
    control.target = &followed;
    korv3::set_camera_control(&control);
    const std::uint32_t other = static_cast<std::uint32_t>(hooks->allocate(256));
    struct Case {
        std::uint32_t object;
        std::uint32_t call;
        bool reported;
    };
    const Case cases[] = {
        {camera, 8, false}, {camera, 4, false}, {camera, 12, true}, {other, 8, true}, {other, 4, true}};
    for (const Case& c : cases) {
        engine->labels.clear();
        const qgame::UnportedArg arg = qgame::arg(0.03f);
        EXPECT_EQ(engine->old_virtual_call(c.object, c.call, qgame::UnportedArgs{&arg, &arg + 1}), 0u);
        EXPECT_EQ(engine->labels,
                  c.reported ? std::vector<std::string>{"engine.vt+0x34"} : std::vector<std::string>{})
            << c.object << " call " << c.call;
    }
    const std::uint32_t mode_object = engine->old_read32(camera + 88);
    ASSERT_NE(mode_object, 0u);
    EXPECT_EQ(engine->old_read32(mode_object + 4), 2u);
    EXPECT_EQ(engine->old_read32(camera + 100), engine->handle_for_any(&followed));
    EXPECT_EQ(engine->old_read32(other + 88), 0u);
    korv3::set_camera_control(nullptr);
    hooks->set_camera_record(0);
    EXPECT_EQ(engine->camera_entity_address, 0u);
}

// Each old global the mission code sets is the byte store's word at its old
// address, read back by its partner slot; the player's entity is the word at
// 20 of the record the player's old global names.
TEST_F(MissionHookSlots, TheMissionsOldGlobalsAreTheByteStoresWords) {
    struct Case {
        void (korv3::MissionHooks::*set)(std::int32_t);
        std::int32_t (korv3::MissionHooks::*get)();
        std::uint32_t address;
    };
    const Case cases[] = {
        {&korv3::MissionHooks::set_camera_record, &korv3::MissionHooks::camera_record, 0x005f4c8c},
        {&korv3::MissionHooks::set_world_record, &korv3::MissionHooks::world_record, 0x00608c84},
        {&korv3::MissionHooks::set_stealth, &korv3::MissionHooks::stealth, 0x00609a2c},
    };
    std::int32_t value = 0x1000400;
    for (const Case& c : cases) {
        (hooks->*c.set)(value);
        EXPECT_EQ(engine->old_read32(c.address), static_cast<std::uint32_t>(value)) << std::hex << c.address;
        EXPECT_EQ((hooks->*c.get)(), value) << std::hex << c.address;
        engine->old_write32(c.address, 77);
        EXPECT_EQ((hooks->*c.get)(), 77) << std::hex << c.address;
        value += 0x100;
    }
    // The holes flag goes to the old global and to the waynet module's byte
    // that the entity module's wiring names; without it to the global alone.
    korv3::MissionEntityCalls& calls = korv3::mission_entity_calls();
    const auto wired_byte = calls.waynet_old_flag;
    calls.waynet_old_flag = &korv3::waynet_old_flag;
    for (const std::uint8_t flag : {std::uint8_t{0x01}, std::uint8_t{0x00}, std::uint8_t{0xff}}) {
        hooks->set_holes(flag);
        EXPECT_EQ(engine->old_read32(0x006061cc) & 0xff, flag);
        EXPECT_EQ(*korv3::waynet_old_flag(), flag);
    }
    calls.waynet_old_flag = nullptr;
    hooks->set_holes(0x01);
    EXPECT_EQ(engine->old_read32(0x006061cc) & 0xff, 0x01u);
    EXPECT_EQ(*korv3::waynet_old_flag(), 0xffu);
    calls.waynet_old_flag = wired_byte;
    EXPECT_EQ(hooks->holes_switch(), 0);

    engine->old_write32(0x0060861c, 0);
    EXPECT_EQ(hooks->player_entity(), 0) << "no player record";
    const std::int32_t player = hooks->allocate(64);
    engine->old_write32(0x0060861c, static_cast<std::uint32_t>(player));
    engine->old_write32(static_cast<std::uint32_t>(player) + 20, 0x100022);
    EXPECT_EQ(hooks->player_entity(), 0x100022);

    EXPECT_FALSE(hooks->transition_busy());
    EXPECT_FALSE(hooks->mp_waynet_switch()) << "no multiplayer game";
    for (const std::int32_t mode : {korv3::kModeInstantAction, korv3::kModeMultiplayer, 1}) {
        korv3::set_engine_mode(mode);
        EXPECT_EQ(hooks->is_multiplayer(), mode == korv3::kModeMultiplayer ? 1 : 0) << mode;
    }

    qint::interp_globals().compiled_scripts = 0;
    hooks->scripts_from_archives();
    EXPECT_EQ(qint::interp_globals().compiled_scripts, 1);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// The load's texts and switches are the facade's: without a 3D output the
// driver is "Default", the mode line is the display's size, the message texts
// the text table's, the version the facade's patch version "1.2", the layout
// values 3 and 2, the texture memory both answers of the facade's size.
TEST_F(MissionHookSlots, TheLoadsTextsAndSwitchesAreTheFacadesAnswers) {
    EXPECT_STREQ(hooks->driver_name(), "Default");
    EXPECT_STREQ(hooks->version_text(), "1.2");
    char mode[32];
    std::snprintf(mode, sizeof mode, "%d x %d x 16", engine->display_width(), engine->display_height());
    EXPECT_STREQ(hooks->screen_mode_text(), mode);
    EXPECT_STREQ(hooks->message_text(260), engine->text_of_id(260));
    EXPECT_EQ(hooks->hud_arg_a(), 3);
    EXPECT_EQ(hooks->hud_arg_b(), 2);
    std::int32_t total = -1, available = -1, size = 0;
    ASSERT_TRUE(engine->texture_memory_size(0, &size));
    EXPECT_EQ(hooks->texture_memory(0, &total, &available), 1);
    EXPECT_EQ(total, size);
    EXPECT_EQ(available, size);
    EXPECT_EQ(hooks->texture_query_refused(0), 0);
    EXPECT_EQ(hooks->option_bit_a(), engine->invincible());
    EXPECT_EQ(hooks->option_bit_b(), engine->infinite_ammo());
    EXPECT_EQ(hooks->option_bit_c(), engine->heat_mgmt());
    // The old routines that did nothing stay silent.
    hooks->idle_576270(0);
    hooks->idle_4e7b00();
    hooks->idle_56f530();
    hooks->idle_4c3240();
    // The unload's map pictures and mines are the modules' own.
    EXPECT_EQ(hooks->release_mission_map(0), 0);
    hooks->clear_hit_list();
    EXPECT_EQ(korv3::landmine_count(), 0u);
    hooks->reset_view(0);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// Without the mech library archive the engine modules' preparation says the
// mechs have no models.
TEST_F(MissionHookSlots, WithoutTheMechLibraryTheMechsHaveNoModels) {
    testing::internal::CaptureStderr();
    hooks->prepare_engine_modules(0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kv3: no qbd/mechlib.qbd: the mechs have no models\n"), std::string::npos) << err;
}

// The unload turns off the motion report the launch turned on: the camera of
// the record's handle, else the one the camera control drives; without
// either nothing changes and nothing is reported.
TEST_F(MissionHookSlots, TheUnloadTurnsTheCamerasMotionReportOff) {
    struct Case {
        const char* name;
        bool by_handle;
        bool controlled;
        bool off;
    };
    for (const Case& c : {Case{"the handle's camera", true, false, true},
                          Case{"the controller's camera", false, true, true},
                          Case{"no camera", false, false, false}}) {
        SCOPED_TRACE(c.name);
        qcls::Node* camera = qcls::camera_create();
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(qcls::camera_set_report_motion(camera, 1), 0);
        korv3::CameraControl control;
        control.camera = camera;
        if (c.controlled) korv3::set_camera_control(&control);
        const auto handle = c.by_handle ? static_cast<std::int32_t>(engine->handle_for(camera)) : 0;
        engine->labels.clear();
        hooks->release_camera_node(handle);
        EXPECT_EQ((qcls::camera_data(camera)->flags & qcls::kCameraReportMotion) == 0, c.off);
        EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
        korv3::set_camera_control(nullptr);
        (void)qcls::node_delete(camera);
    }
}

// The mission's steps that modules above the engine carry out go through
// their entries; without an entry each step reports its old routine.
TEST_F(MissionHookSlots, TheFieldBasesAndTheMessageBoxStepsReachTheirModulesEntries) {
    static std::vector<std::string> done;
    done.clear();
    struct Case {
        const char* label;
        void (*run)(korv3::MissionHooks&);
        const char* did;
    };
    const Case cases[] = {
        {"0x0045a270", [](korv3::MissionHooks& h) { h.step_field_bases(0.25f); }, "field step 0.25"},
        {"0x0047a720", [](korv3::MissionHooks& h) { h.release_field_bases(0); }, "field call done"},
        {"0x0040f040", [](korv3::MissionHooks& h) { h.clear_messages(); }, "messages reset"},
        {"0x0040f0b0", [](korv3::MissionHooks& h) { h.hold_messages(0); }, "messages off"},
        {"0x00459e80", [](korv3::MissionHooks& h) { h.prepare_field_bases(0); }, "field bases init"},
        {"0x004c3b80", [](korv3::MissionHooks& h) { h.load_inout_nets(); }, "inout select"},
        {"operator delete", [](korv3::MissionHooks& h) { h.release_camera_record(0x1000400); }, "camera released"},
    };
    for (const Case& c : cases) {
        engine->labels.clear();
        c.run(*hooks);
        EXPECT_EQ(engine->labels, std::vector<std::string>{c.label}) << c.did << ": no entry, reported";
    }
    korv3::VehicleUnitCalls& units = korv3::vehicle_unit_calls();
    const korv3::VehicleUnitCalls kept = units;
    units.field_bases_step = [](float t) { done.push_back("field step " + std::to_string(t).substr(0, 4)); };
    units.field_base_call_done = [] { done.push_back("field call done"); };
    engine->hud_entries.message_reset = [] { done.push_back("messages reset"); };
    engine->hud_entries.message_switch = [](bool on) { done.push_back(on ? "messages on" : "messages off"); };
    units.field_bases_init = [] { done.push_back("field bases init"); };
    korv3::MissionEntityCalls& entities = korv3::mission_entity_calls();
    const korv3::MissionEntityCalls kept_entities = entities;
    entities.inout_net_select = [] { done.push_back("inout select"); };
    entities.release_camera = [] { done.push_back("camera released"); };
    for (const Case& c : cases) {
        engine->labels.clear();
        done.clear();
        c.run(*hooks);
        EXPECT_EQ(done, std::vector<std::string>{c.did}) << c.label;
        EXPECT_TRUE(engine->labels.empty()) << c.label << ": " << engine->labels.front();
    }
    units = kept;
    entities = kept_entities;
}

// A mission's set-up readies the squad command menu before anything else
// (its command marker and order keys), switches the cheats off, makes the
// deploy state afresh, reads the inside/outside sets and clears the weapons'
// ready times, keeping the definitions the world's load has just read. The
// unload resets the menu first.
TEST_F(MissionHookSlots, TheMissionsSetUpAndUnloadReadyAndResetTheSquadMenu) {
    static std::vector<std::string> done;
    korv3::MissionEntityCalls& entities = korv3::mission_entity_calls();
    const korv3::MissionEntityCalls kept = entities;
    entities.squad_menu_start = [] { done.push_back("squad menu start"); };
    entities.squad_menu_end = [] { done.push_back("squad menu end"); };
    entities.deploy_state_reset = [] { done.push_back("deploy state"); };
    entities.inout_nets_load = [] { done.push_back("inout load"); };
    entities.inout_nets_free = [] { done.push_back("inout free"); };
    entities.clear_owner_links = [] { done.push_back("owner links"); };

    done.clear();
    engine->labels.clear();
    korv3::cheat_toggles().invulnerable = 1;
    std::vector<korv3::WeaponDefinition>& definitions = korv3::weapons_state().definitions;
    ASSERT_TRUE(definitions.empty());
    definitions.emplace_back();
    definitions.back().keys = std::make_unique<korv3::WeaponKeys>(nullptr, &definitions.back());
    definitions.back().keys->ready_time = 5.0f;
    hooks->reset_mission_modules();
    EXPECT_EQ(done, (std::vector<std::string>{"squad menu start", "deploy state", "inout load"}));
    EXPECT_EQ(korv3::cheat_toggles().invulnerable, 0);
    ASSERT_EQ(definitions.size(), 1u) << "the world's weapons stay";
    EXPECT_EQ(definitions.back().keys->ready_time, 0.0f);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
    definitions.clear();

    done.clear();
    engine->labels.clear();
    hooks->release_mission_lists();
    EXPECT_EQ(done, (std::vector<std::string>{"squad menu end", "inout free", "owner links"}));
    EXPECT_TRUE(engine->labels.empty());
    entities = kept;
}

// The world's unload lets the world's objects go: the world record's node
// leaves the world environment (which the world bind made it), the node pool
// empties, the model table and the materials empty, and each texture slot's
// image goes and its texture is released to the 3D output. None of it is an
// old routine's report.
TEST_F(MissionHookSlots, TheWorldsUnloadLetsItsNodesModelsAndTexturesGo) {
    static std::vector<void*> released;
    released.clear();
    qcls::scene_reset();
    qcls::Node* world = qcls::world_create();
    ASSERT_NE(world, nullptr);
    (void)qcls::object3d_create();
    const auto world_handle = static_cast<std::int32_t>(engine->handle_for(world));

    const std::vector<std::string> soils = qmod::soil_names();
    qmod::soil_names() = {"none", korv3::soil_name(1)};
    korv3::terrain_kinds()[1] = 0;
    engine->labels.clear();
    EXPECT_EQ(hooks->bind_world(0x1000400, world_handle), 0x1000400);
    EXPECT_EQ(engine->labels, std::vector<std::string>{"0x0047f2b0"}) << "the old routine is still told";
    EXPECT_EQ(qmod::world_env().world, world);
    EXPECT_EQ(korv3::terrain_kinds()[1], 1) << "the terrain kinds registered";
    qmod::soil_names() = soils;
    engine->labels.clear();

    qmod::world_env().camera = world;
    hooks->release_world_record(0x1000400);
    EXPECT_EQ(qmod::world_env().world, nullptr);
    EXPECT_EQ(qmod::world_env().camera, nullptr);

    ASSERT_GT(qcls::node_used(), 0);
    hooks->release_node_lists();
    EXPECT_EQ(qcls::node_used(), 0);
    EXPECT_EQ(qcls::node_pool().page_count, 0) << "the pool's pages are freed";

    qmod::models_reset();
    ASSERT_NE(qmod::model_alloc(), nullptr);
    ASSERT_EQ(qmod::model_table().used, 1);
    hooks->release_models();
    EXPECT_EQ(qmod::model_table().used, 0);
    EXPECT_EQ(qmod::materials_in_use(), 0);

    qimg::clear_textures();
    qimg::TextureTable& table = qimg::texture_slots();
    int texture = 0;
    table.count = 2;
    table.slots[0].state = 1;
    table.slots[0].image = new qimg::Image;
    table.slots[0].texture = &texture;
    table.slots[1].state = 2;  // named, never loaded
    const qimg::TextureHooks kept = qimg::texture_hooks();
    qimg::texture_hooks().release = [](void* t) { released.push_back(t); };
    hooks->release_textures();
    qimg::texture_hooks() = kept;
    EXPECT_EQ(table.slots[0].image, nullptr);
    EXPECT_EQ(table.slots[0].texture, nullptr);
    EXPECT_EQ(table.slots[0].state, 0);
    EXPECT_EQ(table.slots[1].state, 0);
    EXPECT_EQ(released, std::vector<void*>{&texture}) << "the 3D output's texture is released once";
    qimg::clear_textures();
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// A fake stealth vehicle module: controls it makes, the vehicle it builds
// from them with a node of its own, and the vehicle it keeps.
struct FakeStealth {
    static inline korv3::BasicVehicle* kept = nullptr;
    static inline korv3::VehicleControls* built_from = nullptr;
    static inline qcls::Node node{};
    static korv3::VehicleControls* controls() { return new korv3::VehicleControls; }
    static korv3::BasicVehicle* build(korv3::VehicleControls* from) {
        built_from = from;
        kept = new korv3::BasicVehicle;
        kept->node = &node;
        return kept;
    }
    static korv3::BasicVehicle* current() { return kept; }
};

// The world's stealth vehicle: slot 70 makes its controls and answers their
// handle, slot 71 passes a handle on, slot 72 builds the vehicle from the
// controls of the handle (none for 0) and answers the vehicle's handle, and
// slot 103 names that vehicle's node, reporting any other handle. Without the
// vehicle unit's entries each reports its old routine.
TEST_F(MissionHookSlots, TheStealthVehicleIsBuiltFromItsControlsAndItsNodeNamed) {
    const struct {
        const char* label;
        std::int32_t (*run)(korv3::MissionHooks&);
    } unwired[] = {
        {"0x004ac860", [](korv3::MissionHooks& h) { return h.new_stealth_controls(2588); }},
        {"0x004a4de0", [](korv3::MissionHooks& h) { return h.new_stealth_entity(0x1000400, 0x100005); }},
        {"0x005a84c0", [](korv3::MissionHooks& h) {
             h.name_entity_node(0x100005, "stealth");
             return 0;
         }},
    };
    for (const auto& c : unwired) {
        engine->labels.clear();
        EXPECT_EQ(c.run(*hooks), 0) << c.label;
        EXPECT_EQ(engine->labels, std::vector<std::string>{c.label}) << "no vehicle unit: reported";
    }

    korv3::VehicleUnitCalls& units = korv3::vehicle_unit_calls();
    const korv3::VehicleUnitCalls saved = units;
    units.stealth_controls_new = &FakeStealth::controls;
    units.stealth_vehicle_set = &FakeStealth::build;
    units.stealth_vehicle = &FakeStealth::current;
    engine->labels.clear();

    const std::int32_t controls = hooks->new_stealth_controls(2588);
    korv3::VehicleControls* made = engine->object_for_handle<korv3::VehicleControls>(static_cast<korv3::ObjectHandle>(controls));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(hooks->controls_handle(controls, 1), controls);
    EXPECT_EQ(hooks->new_stealth_entity(0x1000400, 0), 0) << "no controls, no vehicle";
    EXPECT_EQ(FakeStealth::kept, nullptr);
    const std::int32_t stealth = hooks->new_stealth_entity(0x1000400, controls);
    ASSERT_NE(FakeStealth::kept, nullptr);
    EXPECT_EQ(FakeStealth::built_from, made) << "built from the controls of the handle";
    EXPECT_EQ(engine->object_for_handle<korv3::BasicVehicle>(static_cast<korv3::ObjectHandle>(stealth)),
              FakeStealth::kept);
    EXPECT_EQ(engine->object_for_handle<korv3::VehicleControls>(static_cast<korv3::ObjectHandle>(controls)), nullptr)
        << "the vehicle owns its controls: their handle names nothing any more";

    hooks->name_entity_node(stealth, "stealth");
    EXPECT_STREQ(FakeStealth::node.name, "stealth");
    hooks->name_entity_node(stealth, nullptr);
    EXPECT_STREQ(FakeStealth::node.name, "stealth");
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();

    korv3::BasicVehicle other;
    const auto other_handle = static_cast<std::int32_t>(engine->handle_for(&other));
    for (const std::int32_t handle : {0, other_handle}) {
        engine->labels.clear();
        hooks->name_entity_node(handle, "renamed");
        EXPECT_EQ(engine->labels, std::vector<std::string>{"0x005a84c0"}) << handle;
    }
    EXPECT_STREQ(FakeStealth::node.name, "stealth");

    units = saved;
    delete made;
    delete FakeStealth::kept;
    FakeStealth::kept = nullptr;
}

// The mission's release of an entity: the mission's waynet, a turret or a
// registered vehicle (the stealth vehicle at the world's unload) is freed by
// its module, silently, and a freed waynet's handle names nothing after; a
// handle none knows, a waynet the unit does not know and a waynet released
// a second time are reported.
TEST_F(MissionHookSlots, AReleasedEntityIsFreedByTheModuleThatKnowsIt) {
    static std::vector<std::string> freed;
    freed.clear();
    korv3::MissionEntityCalls& calls = korv3::mission_entity_calls();
    const korv3::MissionEntityCalls saved = calls;
    calls.release_turret = [](std::uint32_t h) {
        if (h != 0x100101) return false;
        freed.push_back("turret");
        return true;
    };
    calls.free_vehicle = [](std::uint32_t h) {
        if (h != 0x100102) return false;
        freed.push_back("vehicle");
        return true;
    };
    static korv3::Waynet* const known = reinterpret_cast<korv3::Waynet*>(&freed);
    korv3::VehicleUnitCalls& units = korv3::vehicle_unit_calls();
    const korv3::VehicleUnitCalls saved_units = units;
    units.unload_waynet = [](korv3::Waynet* w) {
        if (w != known) return false;
        freed.push_back("waynet");
        return true;
    };
    const auto waynet = static_cast<std::int32_t>(engine->handle_for(known));
    int other_object = 0;
    const auto other_waynet =
        static_cast<std::int32_t>(engine->handle_for(reinterpret_cast<korv3::Waynet*>(&other_object)));
    const struct {
        std::int32_t handle;
        const char* freed_by;
    } cases[] = {{waynet, "waynet"},    {0x100101, "turret"},   {0x100102, "vehicle"},
                 {0x100103, nullptr},   {other_waynet, nullptr}, {waynet, nullptr}};
    for (const auto& c : cases) {
        freed.clear();
        engine->labels.clear();
        hooks->release_entity(c.handle);
        if (c.freed_by != nullptr) {
            EXPECT_EQ(freed, std::vector<std::string>{c.freed_by}) << std::hex << c.handle;
            EXPECT_TRUE(engine->labels.empty()) << std::hex << c.handle;
        } else {
            EXPECT_TRUE(freed.empty());
            EXPECT_EQ(engine->labels, std::vector<std::string>{"object.vt+0x0"});
        }
    }
    EXPECT_EQ(engine->object_for_handle<korv3::Waynet>(static_cast<korv3::ObjectHandle>(waynet)), nullptr)
        << "an unloaded waynet's handle names nothing";

    // A mech (the player's at the unload) goes through the mechs' own free,
    // before the turrets and vehicles are asked.
    auto* mech = new korv3::VehicleRecord;
    korv3::mech_set_add(mech);
    const auto mech_handle = static_cast<std::int32_t>(engine->handle_for(mech));
    freed.clear();
    engine->labels.clear();
    hooks->release_entity(mech_handle);
    EXPECT_FALSE(korv3::is_mech(mech)) << "the mech was not freed";
    EXPECT_TRUE(freed.empty());
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
    units = saved_units;
    calls = saved;
}

// The mechs' set-up applies the options' detail byte (cleared at start-up,
// never set) to the mechs' damage rules before the mission's mechs are built.
TEST_F(MissionHookSlots, TheMechsSetUpAppliesTheDetailByteToTheDamageRules) {
    korv3::damage_rules() = korv3::DamageRules{};
    korv3::damage_rules().damage_scale = 1.0f;
    hooks->prepare_mechs();
    EXPECT_FLOAT_EQ(korv3::damage_rules().damage_scale, 0.0062f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().leg_factor, 1.0f);
    EXPECT_FLOAT_EQ(korv3::damage_rules().limp_threshold, 0.4f);
    korv3::damage_rules() = korv3::DamageRules{};
}

// The slots whose work the rebuild does elsewhere or keeps nothing for
// answer at once and report nothing.
TEST_F(MissionHookSlots, TheSlotsWithNothingLeftToDoReportNothing) {
    hooks->clear_projectile_ground();
    hooks->prepare_weapon_calls(0);
    hooks->prepare_mech_data();
    hooks->release_mech_data();
    // The mission's end: no ambient sound plays, no list of control sources is kept.
    hooks->reset_sound();
    hooks->release_controls();
    EXPECT_FALSE(hooks->option_off_switch());
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// The sensed entities' list takes a handle at its end and loses every copy of one.
TEST_F(MissionHookSlots, TheSensedEntitiesListGainsAndLosesHandles) {
    std::vector<std::uint32_t> sensed = {0x100010, 0x100011, 0x100010};
    std::vector<std::uint32_t>* const kept = korv3::command_target_env().sensor_entities;
    korv3::command_target_env().sensor_entities = &sensed;
    hooks->sensor_add(0x100012);
    EXPECT_EQ(sensed, (std::vector<std::uint32_t>{0x100010, 0x100011, 0x100010, 0x100012}));
    hooks->sensor_remove(0x100010);
    EXPECT_EQ(sensed, (std::vector<std::uint32_t>{0x100011, 0x100012}));
    hooks->sensor_remove(0x100099);
    EXPECT_EQ(sensed.size(), 2u);
    korv3::command_target_env().sensor_entities = kept;
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

struct Listed : korv3::ListedCall {
    void call() override { ++calls; }
    int calls = 0;
};

// Mission slot 116 and engine slot 375 run the list of the old address empty;
// an address without a list does nothing and reports nothing.
TEST_F(MissionHookSlots, TheOldCallListsRunEmptyFromMissionSlot116AndEngineSlot375) {
    struct Case {
        std::uint32_t address;
        bool through_engine;
    };
    for (const Case c :
         {Case{0x00604048, false}, Case{0x00604078, false}, Case{0x00603f90, true}, Case{0x00604038, true}}) {
        Listed a, b;
        korv3::CallList& list = *korv3::call_list_for(c.address);
        korv3::call_list_add(list, &a);
        korv3::call_list_add(list, &b);
        if (c.through_engine) {
            engine->slot_375(c.address);
        } else {
            hooks->clear_entity_list(static_cast<std::int32_t>(c.address));
        }
        EXPECT_EQ(a.calls, 1) << std::hex << c.address;
        EXPECT_EQ(b.calls, 1) << std::hex << c.address;
        EXPECT_TRUE(list.entries.empty()) << std::hex << c.address;
    }
    hooks->clear_entity_list(0x00604040);
    engine->slot_375(0x00604040);
    EXPECT_TRUE(engine->labels.empty()) << engine->labels.front();
}

// One flat quad as a model at a height, its surface word a zone list of one zone.
struct Quad {
    float points[12];
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon polygon{};
    qmod::Model model{};
    Quad(float y, std::uint8_t zone) {
        const float p[12] = {-100, y, -100, -100, y, 100, 100, y, 100, 100, y, -100};
        std::copy(p, p + 12, points);
        polygon.flags = 4;
        polygon.vertex_indices = indices;
        polygon.zone = 1u | (std::uint32_t{zone} << 8) | 0xFFFF0000u;
        model.polygons = &polygon;
        model.polygon_count = 1;
        model.points = points;
        model.vertex_count = 4;
    }
};

// A world of two floors over x and z -100..100: zone 3 at height 0, zone 5 at 30.
struct TwoFloors {
    Quad low{0.0f, 3};
    Quad high{30.0f, 5};
    qcls::Node* world = nullptr;
    TwoFloors() {
        qcls::scene_reset();
        qmath::matrix_stack_reset();
        world = qcls::world_create();
        qcls::world_set_origin(world, -100.0f, 100.0f);
        qcls::world_set_extents(world, 200.0f, -200.0f);
        qcls::world_set_partition(world, 50.0f, -50.0f);
        for (Quad* q : {&low, &high}) {
            qcls::Node* n = qcls::object3d_create();
            n->model = &q->model;
            n->flags |= qcls::kBboxNode;
            for (int k = 0; k < 3; ++k) {
                n->node_bbox[k] =
                    std::min({q->points[k], q->points[3 + k], q->points[6 + k], q->points[9 + k]});
                n->node_bbox[3 + k] =
                    std::max({q->points[k], q->points[3 + k], q->points[6 + k], q->points[9 + k]});
            }
            qcls::world_file_node(world, n, -1, -1);
        }
    }
    ~TwoFloors() { qcls::scene_reset(); }
};

// The nets learn the facade's world, mission and game kind; a point is put on
// the floor a body at its height rests on (within 20 below it), stays where
// it is off the world or without one.
TEST_F(MissionHookSlots, TheInsideOutsideNetsAskTheFacadeAndTheWorldsGround) {
    const korv3::ai::InoutCallbacks& nets = korv3::ai::inout_callbacks();
    ASSERT_NE(nets.world_number, nullptr);
    ASSERT_NE(nets.mission_number, nullptr);
    ASSERT_NE(nets.engine_mode, nullptr);
    ASSERT_NE(nets.ground_below, nullptr);
    korv3::LoadRequest request;
    request.world = 3;
    request.mission_number = 7;
    engine->arm_load(request);
    EXPECT_EQ(nets.world_number(), 3);
    EXPECT_EQ(nets.mission_number(), 7);
    korv3::set_engine_mode(korv3::kModeInstantAction);
    EXPECT_EQ(nets.engine_mode(), korv3::kModeInstantAction);
    korv3::set_engine_mode(1);

    float off_world[3] = {10.0f, 5.0f, 10.0f};
    nets.ground_below(off_world);
    EXPECT_EQ(off_world[1], 5.0f) << "no world: the point stays";

    TwoFloors floors;
    qmod::world_env().world = floors.world;
    const struct {
        float y;
        float ground;
    } cases[] = {{5.0f, 0.0f}, {15.0f, 30.0f}, {31.0f, 30.0f}, {-50.0f, 0.0f}};
    for (const auto& c : cases) {
        float point[3] = {10.0f, c.y, -20.0f};
        nets.ground_below(point);
        EXPECT_FLOAT_EQ(point[1], c.ground) << c.y;
        EXPECT_EQ(point[0], 10.0f);
        EXPECT_EQ(point[2], -20.0f);
    }
    float outside[3] = {500.0f, 5.0f, 500.0f};
    nets.ground_below(outside);
    EXPECT_EQ(outside[1], 5.0f) << "nothing under it: the point stays";
}

// The mission's camera table asks the ground under the camera for its zones:
// the highest floor at or below it; nothing written off the world.
TEST_F(MissionHookSlots, TheCamerasZonesAreThoseOfTheGroundUnderIt) {
    TwoFloors floors;
    const struct {
        float at[3];
        std::int32_t answer;
        std::uint8_t zones[4];
    } cases[] = {
        {{10.0f, 10.0f, -20.0f}, 1, {1, 3, 0xff, 0xff}},
        {{10.0f, 40.0f, -20.0f}, 1, {1, 5, 0xff, 0xff}},
        {{500.0f, 10.0f, 500.0f}, 0, {9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        std::uint8_t zones[4] = {9, 9, 9, 9};
        EXPECT_EQ(korv3::camera_zone_lookup(0, floors.world, c.at, zones), c.answer) << c.at[1];
        EXPECT_EQ(std::memcmp(zones, c.zones, 4), 0) << c.at[0] << " " << c.at[1] << ": " << int(zones[1]);
    }
    std::uint8_t zones[4] = {9, 9, 9, 9};
    EXPECT_EQ(korv3::camera_zone_lookup(0, nullptr, cases[0].at, zones), 0);
    EXPECT_EQ(zones[0], 9);
    // The mission's model reset puts it in the camera table (the draw pass
    // turns the zone tests off while it asks).
    korv3::mission_models_reset();
    EXPECT_EQ(qcls::camera_callbacks().zone_lookup, &korv3::camera_zone_lookup);
}

// A flyout model passes when the node or one below it carries a plain polygon
// model; a facade model or no model anywhere fails.
TEST_F(MissionHookSlots, TheFlyoutModelTestLooksForAPlainModelInTheNodesTree) {
    qmod::Model plain{};
    plain.model_type = 1;
    qmod::Model facade = plain;
    facade.facade_mode = 1;
    qmod::Model other{};
    other.model_type = 2;
    const struct {
        const char* name;
        qmod::Model* root;
        qmod::Model* first_child;
        qmod::Model* last_child;
        qmod::Model* grandchild;
        std::int32_t answer;
    } cases[] = {
        {"plain root", &plain, nullptr, nullptr, nullptr, 1},
        {"facade root, nothing below", &facade, nullptr, nullptr, nullptr, 0},
        {"other kind", &other, &other, &other, nullptr, 0},
        {"plain first child", nullptr, &plain, nullptr, nullptr, 1},
        {"plain last child", nullptr, nullptr, &plain, nullptr, 1},
        {"plain grandchild", nullptr, &facade, nullptr, &plain, 1},
        {"no model", nullptr, nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        qcls::Node root{}, first{}, last{}, grand{};
        root.model = c.root;
        first.model = c.first_child;
        last.model = c.last_child;
        grand.model = c.grandchild;
        qcls::Node* below_first[] = {&grand};
        first.children = below_first;
        first.child_count = 1;
        qcls::Node* children[] = {&first, &last};
        root.children = children;
        root.child_count = 2;
        EXPECT_EQ(korv3::weapon_test_model(&root), c.answer) << c.name;
    }
    EXPECT_EQ(korv3::weapon_test_model(nullptr), 0);
    korv3::fill_weapon_file_calls(true);
    EXPECT_EQ(korv3::weapon_file_calls().test_model, &korv3::weapon_test_model);
    korv3::fill_weapon_file_calls(false);
}

// The world environment's entry 20 hides a weather record's overlay; nothing
// for a record without one.
TEST_F(MissionHookSlots, TheWorldEnvironmentHidesAWeatherOverlay) {
    korv3::fill_world_env_game(engine.get());
    const qmod::WorldEnv& table = qmod::world_env();
    ASSERT_NE(table.weather_hide, nullptr);
    korv3::WeatherEffect* snow = korv3::weather_new_snow(4);
    ASSERT_NE(snow->overlay, nullptr);
    (void)snow->overlay->show(-1.0f);
    ASSERT_EQ(snow->overlay->flags & qtwod::kHidden, 0u);
    table.weather_hide(korv3::weather_fields_of(snow));
    EXPECT_NE(snow->overlay->flags & qtwod::kHidden, 0u);
    table.weather_hide(nullptr);
    korv3::weather_destroy(snow);
}

}  // namespace
