// The effects, effect animations and decals of a mission's world, reached
// through the wired mission hooks, the script table's animation file entry and
// the options hooks, over a small world built in the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qclass/world.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qeffect/tests/anim_writer.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qinterp/engine_api.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qtwod/image.h"
#include "draxel/qvideo/fog.h"
#include "korv3/animevents/anim_event_handlers.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using namespace kv3test::qrd;

class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

float g_step = 0;

class MissionEffectsTest : public scene_test::Scene {
protected:
    MissionEffectsTest() : scene_test::Scene(true) {}
    void SetUp() override {
        scene_test::Scene::SetUp();
        qmod::models_reset();
        qgeo::model_services_reset();
        qeff::anim_table().save_sections = 0;
        qeff::anim_table().loaded = 0;
        qeff::register_save_sections();
        qeff::anim_table().enabled = 0;
        qeff::effects_reset();
        g_step = 0;
        qcls::set_frame_step_source([] { return g_step; });
        record_.clock = &clock_;
        engine_ = std::make_unique<korv3::GameEngine>(record_, "");
        hooks_ = korv3::mission_hooks();
    }
    void TearDown() override {
        engine_.reset();
        qeff::anim_table().loaded = 1;
        qeff::anim_unload();
        qeff::effects_reset();
        qeff::anim_enable(0);
        qgeo::model_services_reset();
        qmod::puffers_stop();
        qmod::puffer_host() = qmod::PufferHost{};
        qmod::puffer_scene() = qmod::PufferScene{};
        qmod::sprite_entry() = nullptr;
        anim_test::remove_written();
        qcls::set_frame_step_source(nullptr);
        scene_test::Scene::TearDown();
    }
    std::int32_t handle(qcls::Node* node) { return static_cast<std::int32_t>(engine_->handle_for(node)); }

    FakeClock clock_;
    korv3::Platform record_;
    std::unique_ptr<korv3::GameEngine> engine_;
    korv3::MissionHooks* hooks_ = nullptr;
    kv3test::QrdEntrySource source_;
};

// The world's script names the animation file through the script table; the
// mission's world load switches the animations on, gives them the world, starts
// them, finds one by name, plays it (its event runs through the game's handler)
// and stops, drops and frees them at its end.
TEST_F(MissionEffectsTest, TheMissionHooksLoadPlayStopAndFreeTheWorldsAnimations) {
    qcls::Node* world = qcls::world_create();
    qcls::Node* door = qcls::object3d_create();
    qcls::node_set_name(door, "door");
    qcls::node_add_child(world, door);
    gwNodeSetActive(door, 1);

    anim_test::File file;
    anim_test::Definition open;
    open.name = "door_open";
    open.anim_name = "door";
    open.activation = 3;  // on call
    anim_test::Bytes hide = anim_test::event(qeff::kEvObjectActiveState, 20);
    anim_test::put<std::uint32_t>(hide, 12, 0);
    anim_test::put<std::int16_t>(hide, 16, -100);  // the root node
    open.sequences.push_back({"hide", 0, {hide}});
    file.definitions.push_back(open);
    anim_test::Definition crumble;  // the same node, activated by weapon hits
    crumble.name = "door_crumble";
    crumble.anim_name = "door";
    crumble.activation = 0;
    file.definitions.push_back(crumble);
    const std::string path = anim_test::to_temp_file(anim_test::write(file).bytes);

    ASSERT_NE(qint::engine().anim_set_qbd_path, nullptr);
    EXPECT_EQ(qint::engine().anim_set_qbd_path(path.c_str()), 0);
    EXPECT_EQ(qeff::anim_table().file_name, path);

    hooks_->effect_defs_switch(1);
    EXPECT_EQ(qeff::anim_table().enabled, 1);
    hooks_->prepare_animations(handle(world));
    EXPECT_EQ(qeff::anim_table().world, world);
    hooks_->load_animations("anim.qrd");
    EXPECT_EQ(qeff::anim_table().loaded, 1);
    qeff::AnimEntry* entry = qeff::anim_by_name("door_open");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->root, door);
    qeff::AnimEntry* crumbling = qeff::anim_by_name("door_crumble");
    ASSERT_NE(crumbling, nullptr);
    korv3::WeaponsHitCallback hit = nullptr;
    EXPECT_EQ(korv3::hit_block_owner(door, &hit), crumbling) << "weapon hits reach the animation";
    EXPECT_NE(hit, nullptr);

    EXPECT_EQ(hooks_->effect_anim("no_such_anim"), 0);
    const std::int32_t anim = hooks_->effect_anim("door_open");
    ASSERT_NE(anim, 0);
    hooks_->play_effect_anim(anim);
    EXPECT_EQ(entry->state, qeff::kStateRunning);
    g_step = 1.0f / 30;
    qcls::actions_run();
    EXPECT_EQ(door->flags & qcls::kActive, 0u) << "the game's handler of the active-state event ran";

    hooks_->stop_effect_anims();
    EXPECT_NE(entry->state, qeff::kStateRunning);
    // The decal client's crater animation plays at the crater's centre.
    hooks_->load_decals(handle(world), 0);
    ASSERT_NE(qdec::crater_animation_hook(), nullptr);
    const float centre[3] = {5, 0, -5};
    qdec::crater_animation_hook()(entry, centre);
    EXPECT_EQ(entry->state, qeff::kStateRunning);
    hooks_->stop_effect_anims();
    EXPECT_NE(entry->state, qeff::kStateRunning);
    hooks_->release_effect_anim_defs();
    EXPECT_EQ(qeff::anim_by_name("door_open"), entry);
    hooks_->release_effect_defs();
    EXPECT_EQ(korv3::hit_block_owner(door, nullptr), nullptr) << "the unload took the hit callbacks off";
    EXPECT_EQ(qeff::anim_table().loaded, 0);
    EXPECT_EQ(qeff::anim_by_name("door_open"), nullptr);
    // The handle outlived its definition: playing it does nothing.
    hooks_->play_effect_anim(anim);
}

// The effects script: its failure line while wired, its table read through the
// effects module, whose effect index the animations' callback answers; the
// release empties the table.
TEST_F(MissionEffectsTest, TheMissionHooksReadAndReleaseTheEffectsScript) {
    testing::internal::CaptureStderr();
    hooks_->load_effects(0, 0, "no_effects.qrd");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kv3: Failed to read no_effects.qrd\n"),
              std::string::npos);
    EXPECT_FALSE(qeff::effect_table().loaded);
    engine_->quiet = true;
    testing::internal::CaptureStderr();
    hooks_->load_effects(0, 0, "no_effects.qrd");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    engine_->quiet = false;

    source_.put("effects.qrd",
                encode(list({text("EFFECTS"),
                             list({list({text("fire_node"), text("NAME"), list({text("fire")})}),
                                   list({text("dust_node"), text("NAME"), list({text("dust")})})})})));
    hooks_->load_effects(0, 0, "effects.qrd");
    ASSERT_TRUE(qeff::effect_table().loaded);
    ASSERT_EQ(qeff::effect_table().effects.size(), 2u);

    hooks_->prepare_animations(0);
    const auto effect_index = qeff::anim_callbacks().effect_index;
    ASSERT_NE(effect_index, nullptr);
    qeff::AnimEffect dust;
    std::strcpy(dust.name, "dust");
    EXPECT_EQ(effect_index(&dust), 1);
    std::strcpy(dust.name, "smoke");
    EXPECT_EQ(effect_index(&dust), -1);

    hooks_->release_effects();
    EXPECT_FALSE(qeff::effect_table().loaded);
    EXPECT_TRUE(qeff::effect_table().effects.empty());
}

// The animations' callbacks that the world load sets: node copies, puffers and
// the events' ground query, weapon detonation and the old routines they report.
TEST_F(MissionEffectsTest, TheAnimationCallbacksReachTheSceneAndReportTheirOldRoutines) {
    hooks_->prepare_animations(0);
    const qeff::AnimCallbacks& defs = qeff::anim_callbacks();
    const qeff::AnimEventCallbacks& events = qeff::anim_event_callbacks();
    ASSERT_NE(defs.copy_node_tree, nullptr);
    ASSERT_NE(defs.create_puffer, nullptr);
    ASSERT_NE(defs.static_sound_handle, nullptr);
    qcls::Node* tree = qcls::object3d_create();
    qcls::node_set_name(tree, "crate");
    qcls::Node* copy = defs.copy_node_tree(tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, tree);
    EXPECT_STREQ(copy->name, "crate");
    EXPECT_NE(defs.create_puffer(), nullptr);
    EXPECT_NE(qmod::puffer_host().create, nullptr) << "the puffers' node calls are filled";
    qeff::AnimStaticSound sound;
    std::strcpy(sound.name, "no_such_sound");
    EXPECT_EQ(defs.static_sound_handle(&sound), 0u);

    ASSERT_NE(events.ground_query, nullptr);
    std::vector<korv3::AnimSurface> surfaces(3);
    events.ground_query(0, nullptr, 0, 0, 0, &surfaces);
    EXPECT_TRUE(surfaces.empty());
    ASSERT_NE(events.detonate_weapon, nullptr);
    const float at[3] = {1, 2, 3};
    events.detonate_weapon(0, "no_such_weapon", at);
    EXPECT_EQ(events.show_text, &korv3::anim_show_message);

    const std::int32_t a = events.condition_query(0, nullptr, at, 1.0f, nullptr);
    events.camera_state(0, nullptr, nullptr);
    const std::int32_t c = events.camera_from_to(0, nullptr, nullptr, nullptr);
    events.delete_child(0, nullptr, nullptr);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 2);
    const korv3::UnportedLog::Counts& counts = engine_->unported_log().counts();
    for (const char* label : {"0x00507220", "0x00503c10", "0x00503d50", "0x004ebb40"}) {
        const auto it = counts.find(label);
        ASSERT_NE(it, counts.end()) << label;
        EXPECT_EQ(it->second, 1u) << label;
    }
}

// An animation's screen tint and screen wave reach the weather layer: the
// tint for the frame, the wave as the next ripple with its numbers in order.
TEST_F(MissionEffectsTest, TheScreenTintAndWaveGoToTheWeatherLayer) {
    hooks_->prepare_animations(0);
    const qeff::AnimEventCallbacks& events = qeff::anim_event_callbacks();
    ASSERT_NE(events.screen_colour, nullptr);
    ASSERT_NE(events.screen_wave, nullptr);
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    events.screen_colour(0, 0x1234, 0.5f);
    EXPECT_EQ(layer.tint.colour, 0x1234);
    EXPECT_FLOAT_EQ(static_cast<float>(layer.tint.strength), 0.5f);
    const std::int32_t before = layer.ripple_count;
    events.screen_wave(0, 320.7f, 240.0f, 0, 40, 7, 12.5f, 0.25f);
    ASSERT_EQ(layer.ripple_count, before + 1);
    const qtwod::Ripple& r = layer.ripples[before];
    EXPECT_EQ(r.x(), 320);
    EXPECT_EQ(r.y(), 240);
    EXPECT_EQ(r.inner, 0);
    EXPECT_EQ(r.outer, 40);
    EXPECT_EQ(r.amplitude, 7);
    EXPECT_EQ(r.wavelength, 12);
    EXPECT_FLOAT_EQ(r.phase, 0.25f);
    qtwod::weather_update(0.0f);
}

// The game's event handlers and the view queries are in place while an engine is
// wired; the unwiring empties them.
TEST_F(MissionEffectsTest, TheWiringInstallsTheEventHandlersAndTheViewQueries) {
    EXPECT_EQ(qeff::anim_event_ops().ops[qeff::kEvSound], &korv3::anim_ev_sound);
    EXPECT_EQ(qeff::anim_event_ops().ops[qeff::kEvDetonateWeapon], &korv3::anim_ev_detonate_weapon);
    EXPECT_EQ(qeff::anim_event_callbacks().show_text, &korv3::anim_show_message);
    const korv3::AnimViewQueries& views = korv3::anim_view_queries();
    ASSERT_NE(views.hw_fog, nullptr);
    ASSERT_NE(views.first_person, nullptr);
    for (std::int32_t accelerated : {0, 1}) {
        qvid::fog_state().accelerated = accelerated;
        EXPECT_EQ(views.hw_fog(), accelerated != 0);
    }
    qvid::fog_state() = qvid::FogState{};
    for (std::int32_t word : {1, 0}) {
        qeff::anim_table().view_word = word;
        EXPECT_EQ(views.first_person(), word != 0);
    }
    qeff::anim_table().view_word = 1;

    engine_.reset();
    EXPECT_EQ(qeff::anim_event_ops().ops[qeff::kEvSound], nullptr);
    EXPECT_EQ(qeff::anim_event_callbacks().show_text, nullptr);
    EXPECT_EQ(korv3::anim_view_queries().hw_fog, nullptr);
    EXPECT_EQ(qeff::anim_callbacks().copy_node_tree, nullptr);
    EXPECT_EQ(qdec::geometry().cell_at, nullptr);
}

// The facade's effects detail reaches the animations through the options hooks.
TEST_F(MissionEffectsTest, TheEffectsDetailBecomesTheAnimationsDetailLevel) {
    for (std::int32_t level : {2, 0, 1}) {
        engine_->set_effects_detail(level);
        EXPECT_EQ(qeff::anim_table().detail, level);
    }
}

// A square of terrain at height 0 over x and z from `x0`, `z0` by `size`.
qmod::Model* terrain_square(float x0, float z0, float size) {
    qmod::Model* m = qmod::model_alloc();
    float p[] = {x0, 0, z0, x0, 0, z0 + size, x0 + size, 0, z0 + size, x0 + size, 0, z0};
    qmod::PolygonDesc d;
    d.points = p;
    d.material = qgeo::colour_material(100, 20, 3);
    EXPECT_EQ(qmod::model_add_polygon(m, 4, &d), 0);
    return m;
}

// The world's decal client starts on the world's area grid; a crater on a
// modifiable terrain node cuts the terrain's polygon, swaps the node's model and
// files a crater node of its own in the cell, which keeps the next crater away.
TEST_F(MissionEffectsTest, TheDecalClientCutsACraterIntoTheWorldsTerrain) {
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 0.0f);
    qcls::world_set_extents(world, 200.0f, -200.0f);
    qcls::world_set_partition(world, 200.0f, -200.0f);
    qcls::Node* ground = qcls::object3d_create();
    qmod::Model* before = terrain_square(50, -150, 100);
    qcls::node_set_model(ground, before);
    ground->flags |= qcls::kCanModify | qcls::kActive;
    ground->flags &= ~qcls::kBboxModel;
    ASSERT_EQ(qcls::world_file_node(world, ground, 0, 0), 0);

    hooks_->load_decals(handle(world), 0);
    EXPECT_EQ(qdec::world_node(), world);
    EXPECT_NE(qdec::crater_animation_hook(), nullptr);

    qdec::MarkRecord r;
    qdec::crater_begin(&r);
    r.centre[0] = 100;
    r.centre[2] = -100;
    r.radius = 10;
    ASSERT_EQ(qdec::crater_build(&r), 0);
    EXPECT_NE(ground->model, before) << "the cut terrain model was swapped in";
    ASSERT_EQ(qdec::client().features.size(), 1u);
    auto* crater = static_cast<qcls::Node*>(qdec::client().features[0].node);
    ASSERT_NE(crater, nullptr);
    EXPECT_STREQ(crater->name, "QDEC_FEATURE");
    ASSERT_NE(crater->model, nullptr);
    EXPECT_EQ(crater->model->polygon_count, 3 * r.points)
        << "a slope quad in two and a floor triangle a side";
    qcls::Cell* cell = qcls::world_cell(qcls::world_data(world), 0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(crater->cell_x, 0);
    EXPECT_EQ(qdec::client().features[0].cell, cell);
    ASSERT_EQ(qdec::client().marks.size(), 1u);

    qdec::MarkRecord beside;
    qdec::crater_begin(&beside);
    beside.centre[0] = 105;
    beside.centre[2] = -100;
    beside.radius = 10;
    EXPECT_EQ(qdec::crater_build(&beside), -1);
    EXPECT_EQ(qdec::client().marks.size(), 1u);

    // No world: refused with its report.
    hooks_->load_decals(0, 0);
    EXPECT_EQ(qdec::world_node(), world);
    bool told = false;
    for (const scene_test::Report& report : scene_test::reports())
        told = told || report.message == "Failed to DEClient: world node is NULL.";
    EXPECT_TRUE(told);
    qdec::reset();
}

// One weapon "gun" (range 100, velocity 50, one shot a second) in a weapons
// file of the given version.
std::string gun_file(std::int32_t version) {
    return encode(list({text("VERSION"), list({whole(version)}), text("BALLISTICS"),
                        list({text("gun"), list({text("RANGE"), list({decimal(100.0f)}), text("VELOCITY"),
                                                 list({decimal(50.0f)}), text("FIRE_RATE"), list({decimal(1.0f)})})})}));
}

// The mission's weapon set-up fills the reader's operations before it reads
// the file: the shots hang under the world, every pool record gets its
// projectile node, and the tick node (action priority 3) hands the game time
// to the shot clock and flies the shots once a pass of the scene's actions.
// The tear-down frees the definitions, the pool and the tick node.
TEST_F(MissionEffectsTest, TheWeaponSetUpGivesTheShotsTheirNodesAndATickThatFliesThem) {
    qcls::Node* world = qcls::object3d_create();
    source_.put("weapons.qrd", gun_file(2));
    hooks_->load_weapons(handle(world), "weapons.qrd", 0, 0);
    korv3::WeaponsState& st = korv3::weapons_state();
    ASSERT_EQ(st.definitions.size(), 1u);
    EXPECT_EQ(st.world_root, world);
    ASSERT_EQ(st.shots.size(), 3u) << "trunc(100 / 50 / 1) + 1";
    for (const korv3::Shot& shot : st.shots) EXPECT_NE(shot.node, nullptr);
    auto* tick = static_cast<qcls::Node*>(st.tick_node);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->action_priority, 3u);
    EXPECT_NE(tick->action, nullptr);

    const float start[3] = {0, 0, 0};
    const float ahead[3] = {0, 0, 1};
    korv3::Shot* shot = korv3::shot_spawn(&st.definitions[0], nullptr, nullptr, start, ahead, nullptr, nullptr);
    ASSERT_NE(shot, nullptr);
    korv3::game_clock.game_time = 2.5f;
    korv3::projectile_state().step = 0.1f;
    qcls::actions_run();
    EXPECT_FLOAT_EQ(shot->position[2], 5.0f) << "50 a second for a tenth of one";
    std::int32_t bits = 0;
    std::memcpy(&bits, &korv3::game_clock.game_time, sizeof bits);
    EXPECT_EQ(korv3::shot_clock().game_time, bits);
    for (int i = 0; i < 25; ++i) qcls::actions_run();
    EXPECT_EQ(korv3::shot_pool_stats().live, 0) << "flown its range";

    hooks_->release_weapon_effects();
    EXPECT_TRUE(st.definitions.empty());
    EXPECT_TRUE(st.shots.empty());
    EXPECT_EQ(st.tick_node, nullptr);
    korv3::game_clock.game_time = 0;
    korv3::projectile_state().step = 0;
    korv3::fill_weapon_file_calls(false);
}

// The reader's failures go to standard error as "qwep_init" reports, except
// while the engine runs quietly.
TEST_F(MissionEffectsTest, TheWeaponFilesFailuresAreReportedUnlessQuiet) {
    source_.put("weapons.qrd", gun_file(3));
    testing::internal::CaptureStderr();
    hooks_->load_weapons(0, "weapons.qrd", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: report 0x400 qwep_init:218 Incorrect QWEP version (found 3, wanted 2)\n");
    engine_->quiet = true;
    testing::internal::CaptureStderr();
    hooks_->load_weapons(0, "weapons.qrd", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    engine_->quiet = false;
    EXPECT_EQ(korv3::weapon_file_calls().damage_by_health, 1);
    korv3::fill_weapon_file_calls(false);
    EXPECT_EQ(korv3::weapon_file_calls().shot_pools, nullptr);
}

}  // namespace

namespace {

// The decal client's load seeds the game's generator from the seed source:
// from the wall clock's seconds, but always the same seed in a run whose
// frame time the command line fixes, so that two such runs stay alike.
TEST(DecalSeed, TheWallClockButInARunOfFixedFrameTime) {
    korv3::fill_decal_geometry(true);
    const auto seed = qdec::geometry().seed_source;
    ASSERT_NE(seed, nullptr);
    korv3::set_fixed_decal_seed(true);
    EXPECT_EQ(seed(), 0u);
    EXPECT_EQ(seed(), 0u);
    korv3::set_fixed_decal_seed(false);
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t given = seed();
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    EXPECT_GE(given, before);
    EXPECT_LE(given, after);
    korv3::fill_decal_geometry(false);
}

}  // namespace
