// The facade's world slots beside the mission load: the effects' reference
// entity, the player's word and command, the camera object's view and draw,
// a mech's arms, the interpreter console through slots 432 and 13, the fade of
// slot 443 and the world's preparation; and the soak's staged kill and state
// line over a player's mech and the remote entities.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/interp_console.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/weather.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/drive/soak_drive.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/engine/world/weather_effects.h"
#include "korv3/engine/world/weather_services.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/tests/working_mission_engine.h"
#include "korv3/net/remote_entities.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/pilot_file.h"

namespace {

using RecordingEngine = fakeplat::ReportingEngine;

class WorldSlots : public testing::Test {
protected:
    void TearDown() override {
        korv3::mech_player_refs() = korv3::MechPlayerRefs{};
        korv3::mech_set_clear();
        korv3::remote_entity_registry().remote_entities.clear();
        korv3::remote_vehicle_calls() = korv3::RemoteVehicleCalls{};
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        korv3::soak_reset();
        qcls::scene_reset();
    }

    fakeplat::Record fake;
    RecordingEngine engine{fake.platform()};
};

struct CommandControls : korv3::MechControls {
    void command(std::int32_t code) override { commands.push_back(code); }
    std::vector<std::int32_t> commands;
};

// Slots 368 and 370 act only on the player's vehicle: 368 gives it the value
// while it is also the current mech and 1 otherwise; 370 hands the value to
// its controls. Any other handle is reported with both values.
TEST_F(WorldSlots, ThePlayersWordAndCommandGoOnlyToThePlayersVehicle) {
    korv3::VehicleRecord player;
    korv3::VehicleRecord other;
    CommandControls controls;
    player.controls = &controls;
    korv3::mech_player_refs().vehicle = &player;
    const std::uint32_t player_h = engine.handle_for(&player);
    const std::uint32_t other_h = engine.handle_for(&other);
    struct Case {
        korv3::VehicleRecord* current_mech;
        std::int32_t value;
        std::uint32_t word;
    };
    const Case cases[] = {{&player, 0, 0u}, {&player, 7, 7u}, {nullptr, 7, 1u}, {&other, 0, 1u}};
    for (const Case& c : cases) {
        korv3::mech_player_refs().mech = c.current_mech;
        player.not_player = 99;
        engine.slot_368(player_h, c.value);
        EXPECT_EQ(player.not_player, c.word) << c.value;
    }
    engine.slot_370(player_h, 42);
    EXPECT_EQ(controls.commands, (std::vector<std::int32_t>{42}));
    other.not_player = 5;
    engine.slot_368(other_h, 3);
    engine.slot_370(other_h, 4);
    engine.slot_370(0, 4);
    EXPECT_EQ(other.not_player, 5u);
    EXPECT_EQ(controls.commands.size(), 1u);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x0041ca30 " + std::to_string(int(other_h)) + " 3",
                                                        "0x0041cc30 " + std::to_string(int(other_h)) + " 4",
                                                        "0x0041cc30 0 4"}));
}

// Slot 391 answers the scene node of a mech's arm by offset and slot 390 the
// first model its chassis hangs on it; anything else follows the old words.
TEST_F(WorldSlots, AMechsArmNodesAndChassisModelAndTheOldWordsOtherwise) {
    std::uint64_t node_memory[3] = {};
    auto* left_node = reinterpret_cast<qcls::Node*>(&node_memory[0]);
    auto* right_node = reinterpret_cast<qcls::Node*>(&node_memory[1]);
    auto* model = reinterpret_cast<qcls::Node*>(&node_memory[2]);
    korv3::VehicleRecord mech;
    korv3::MechData data;
    korv3::Arm left;
    korv3::Arm right;
    left.node = left_node;
    right.node = right_node;
    mech.arms[0] = &left;
    mech.arms[1] = &right;
    korv3::mech_set_add(&mech);
    const std::uint32_t h = engine.handle_for(&mech);
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(engine.slot_391(h, 920)), right_node);
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(engine.slot_391(h, 916)), left_node);
    right.node = nullptr;
    EXPECT_EQ(engine.slot_391(h, 920), 0u) << "an arm without its node";
    mech.arms[1] = nullptr;
    EXPECT_EQ(engine.slot_391(h, 920), 0u) << "an arm that is gone";
    EXPECT_EQ(engine.slot_390(h), 0u) << "no chassis record";
    mech.data = &data;
    EXPECT_EQ(engine.slot_390(h), 0u) << "no model";
    data.mounts = {model};
    EXPECT_EQ(engine.object_for_handle<qcls::Node>(engine.slot_390(h)), model);
    data.mounts.clear();
    mech.data = nullptr;
    engine.old_write32(0x3000 + 12, 0x4000);
    engine.old_write32(0x4000 + 8, 0xabcd);
    EXPECT_EQ(engine.slot_391(0x3000, 12), 0xabcdu);
    engine.old_write32(0x3000 + 1668, 0x5000);
    engine.old_write32(0x5000 + 552, 0x6000);
    engine.old_write32(0x6000 + 4, 0x1234);
    EXPECT_EQ(engine.slot_390(0x3000), 0x1234u);
    mech.arms[0] = nullptr;
    EXPECT_TRUE(engine.reports.empty());
}

// Slot 342 reads the entity's handle at the address plus 20; the entity's
// node position becomes the effects' reference. An address that names no
// entity changes nothing.
TEST_F(WorldSlots, TheEffectsReferenceIsTheEntitysNodePosition) {
    qcls::scene_reset();
    qeff::AnimTable& table = qeff::anim_table();
    table.reference_known = 0;
    korv3::VehicleRecord entity;
    entity.root = qcls::object3d_create();
    ASSERT_NE(entity.root, nullptr);
    qcls::object3d_set_translate(entity.root, 10.0f, 2.0f, -30.0f);
    engine.old_write32(0x5000 + 20, engine.handle_for(&entity));
    engine.effects_reference_from(0x6000);
    EXPECT_EQ(table.reference_known, 0);
    engine.effects_reference_from(0x5000);
    EXPECT_EQ(table.reference_known, 1);
    EXPECT_FLOAT_EQ(table.reference[0], 10.0f);
    EXPECT_FLOAT_EQ(table.reference[1], 2.0f);
    EXPECT_FLOAT_EQ(table.reference[2], -30.0f);
    table.reference_known = 0;
    entity.root = nullptr;
}

// Slot 384 clips the weather layer's areas to copies of the render, display
// and window records (kinds 1 to 3); another kind clears the area, an index
// other than 0 or 1 changes nothing.
// The frame's weather step: each listed overlay takes its record's values,
// then the layer updates (a ripple shows for that frame and its slots start again).
// Slot 385 writes each registered effect's values into its overlay, then
// steps the layer; an effect made but never registered is left alone; the
// same effect registered twice is listed once; unregistering takes it off the
// layer and the list wherever it stands.
TEST_F(WorldSlots, TheWeatherStepCopiesTheRegisteredEffectsAndUpdatesTheLayer) {
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    korv3::WeatherEffect* snow = korv3::weather_new_snow(8);
    korv3::WeatherEffect* rain = korv3::weather_new_rain(4);
    korv3::WeatherEffect* other = korv3::weather_new_snow(2);
    ASSERT_NE(dynamic_cast<qtwod::Snow*>(snow->overlay), nullptr);
    ASSERT_NE(dynamic_cast<qtwod::Rain*>(rain->overlay), nullptr);
    EXPECT_EQ(snow->overlay->count, 8);
    EXPECT_EQ(snow->values.colour, 0x7FFF) << "the overlay's own defaults";
    EXPECT_FLOAT_EQ(snow->values.alpha_gradient[1], 0.05f);
    EXPECT_EQ(korv3::weather_effect_of(korv3::weather_fields_of(snow)), snow);
    korv3::weather_register(other);
    korv3::weather_register(snow);
    korv3::weather_register(snow);
    EXPECT_EQ(korv3::weather_effects(), (std::vector<korv3::WeatherEffect*>{other, snow}));
    EXPECT_EQ(layer.last, snow->overlay);
    snow->values.wind[0] = 1.25f;
    snow->values.gravity = 3.0f;
    snow->values.colour = 0x1234;
    rain->values.wind[0] = 2.0f;  // not registered: left as it was
    qtwod::weather_add_ripple(5, 5, 1, 2, 3, 4.0f, 0.0f);
    EXPECT_EQ(layer.ripple_count, 1);
    engine.slot_385(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(snow->overlay->wind_angle, 1.25f);
    EXPECT_FLOAT_EQ(snow->overlay->fall_speed, 3.0f);
    EXPECT_EQ(snow->overlay->colour, 0x1234);
    EXPECT_FLOAT_EQ(rain->overlay->wind_angle, 0.0f);
    EXPECT_EQ(layer.ripple_count, 0);
    EXPECT_NE(layer.ripples[0].flags & qtwod::kHidden, 0u) << "the ripple showed for one frame";
    korv3::weather_unregister(other);
    EXPECT_EQ(korv3::weather_effects(), (std::vector<korv3::WeatherEffect*>{snow}));
    const qtwod::Object2D* gone = snow->overlay;
    korv3::weather_destroy(snow);  // still registered: taken off the layer first
    EXPECT_TRUE(korv3::weather_effects().empty());
    for (const qtwod::Object2D* o = layer.first; o != nullptr; o = o->next) EXPECT_NE(o, gone);
    engine.slot_385(1.0f / 30.0f);
    korv3::weather_destroy(other);
    korv3::weather_destroy(rain);
    korv3::weather_destroy(nullptr);
    EXPECT_TRUE(engine.reports.empty());
}

// With the services installed, a snow overlay over the camera node draws its
// streaks as textured quads through the 3D output, over the view inside one
// scene, after its texture was made from the colour; without an output or
// once they are taken out it draws nothing.
TEST_F(WorldSlots, SnowDrawsItsStreaksThroughTheOutputOnceTheServicesAreInstalled) {
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    const qtwod::Rect view{0, 0, 640, 480};
    layer.clips[0] = &view;
    layer.clips[1] = nullptr;
    fakeplat::Render3D output;
    output.has_viewport = true;
    output.viewport[2] = 640;
    output.viewport[3] = 480;
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    korv3::WeatherEffect* snow = korv3::weather_new_snow(40);
    snow->values.colour = 0xFFFF;
    snow->values.node = camera;
    korv3::weather_register(snow);

    korv3::install_weather_services(true);
    engine.slot_385(1.0f / 30.0f);
    EXPECT_TRUE(output.drawn.empty()) << "no output set: no hardware";

    qvid::set_render3d(&output);
    const std::int32_t accelerated = qvid::fog_state().accelerated;
    qvid::fog_state().accelerated = 1;
    engine.slot_385(1.0f / 30.0f);
    ASSERT_FALSE(output.texels.empty());
    const std::vector<std::uint8_t>& t = output.texels.front();
    ASSERT_EQ(t.size(), 16u * 8u * 4u);
    EXPECT_EQ((std::vector<std::uint8_t>{t[0], t[1], t[2], t[3]}), (std::vector<std::uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(t[4 * 15 + 3], 16 * 15 - 1);
    ASSERT_FALSE(output.drawn.empty());
    for (std::size_t k = 0; k < output.drawn.size(); ++k) {
        EXPECT_EQ(output.drawn[k].size(), 4u);
        EXPECT_EQ(output.states[k].texture, 1);
        EXPECT_EQ(output.states[k].blend, 1);
        EXPECT_EQ(output.states[k].depth_always, 1);
        EXPECT_EQ(output.states[k].depth_write, 0);
        for (const platform::Render3DVertex& v : output.drawn[k]) {
            EXPECT_TRUE(v.x >= 0.0f && v.x <= 640.0f && v.y >= 0.0f && v.y <= 480.0f) << "inside the view";
            EXPECT_TRUE(v.z >= 0.5f && v.z <= 1.0f) << v.z;
        }
    }
    const auto begin = std::find(output.ops.begin(), output.ops.end(), "begin_scene");
    const auto end = std::find(output.ops.begin(), output.ops.end(), "end_scene");
    ASSERT_NE(begin, output.ops.end());
    ASSERT_NE(end, output.ops.end());
    EXPECT_LT(begin - output.ops.begin(), end - output.ops.begin());
    EXPECT_EQ(qvid::scene_depth(), 0) << "the scene it opened is closed again";

    korv3::install_weather_services(false);
    output.drawn.clear();
    engine.slot_385(1.0f / 30.0f);
    EXPECT_TRUE(output.drawn.empty());
    qvid::set_render3d(nullptr);
    qvid::fog_state().accelerated = accelerated;
    korv3::weather_unregister(snow);
    korv3::weather_destroy(snow);
    layer.clips[0] = nullptr;
    (void)qcls::node_release(camera);
}

TEST_F(WorldSlots, TheWeatherLayersAreasAreCopiesOfTheScreenRecords) {
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    layer.clips[0] = layer.clips[1] = nullptr;
    korv3::set_video_mode(3);
    struct Case {
        std::int32_t kind;
        const korv3::ScreenRect* record;
    };
    const Case cases[] = {
        {1, &korv3::render_rect()}, {2, &korv3::display_rect()}, {3, &korv3::window_rect()}};
    for (const Case& c : cases) {
        engine.slot_384(1, c.kind);
        ASSERT_NE(layer.clips[1], nullptr) << c.kind;
        EXPECT_NE(static_cast<const void*>(layer.clips[1]), static_cast<const void*>(c.record)) << "a copy";
        EXPECT_EQ(layer.clips[1]->left, c.record->x0);
        EXPECT_EQ(layer.clips[1]->top, c.record->y0);
        EXPECT_EQ(layer.clips[1]->right, c.record->x1);
        EXPECT_EQ(layer.clips[1]->bottom, c.record->y1);
    }
    EXPECT_EQ(layer.clips[1]->right - layer.clips[1]->left, korv3::window_rect().width);
    EXPECT_EQ(layer.clips[0], nullptr);
    engine.slot_384(0, 2);
    const qtwod::Rect* kept = layer.clips[0];
    engine.slot_384(2, 0);
    engine.slot_384(-1, 0);
    EXPECT_EQ(layer.clips[0], kept);
    engine.slot_384(1, 4);
    EXPECT_EQ(layer.clips[1], nullptr);
    EXPECT_NE(layer.clips[0], nullptr);
    layer.clips[0] = layer.clips[1] = nullptr;
    EXPECT_TRUE(engine.reports.empty());
}

// Slots 392 and 388 use the camera of the options' camera handle: its view is
// recomputed and made current; without a camera or a node nothing is drawn.
TEST_F(WorldSlots, TheCameraObjectIsMadeCurrentAndDrawsAWorldObject) {
    qcls::scene_reset();
    qcls::current_camera()->current = nullptr;
    engine.slot_392();
    EXPECT_EQ(qcls::current_camera()->current, nullptr) << "no camera object yet";
    EXPECT_EQ(engine.slot_388(0), 1);
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    korv3::set_camera_handle(static_cast<std::int32_t>(engine.handle_for(camera)));
    engine.slot_392();
    EXPECT_EQ(qcls::current_camera()->current, qcls::camera_data(camera));
    EXPECT_EQ(engine.slot_388(0), 1) << "a handle that names no node";
    // Slot 397 switches the camera object's motion report.
    for (const std::int32_t value : {1, 0, 5}) {
        engine.slot_397(value);
        EXPECT_EQ((qcls::camera_data(camera)->flags & qcls::kCameraReportMotion) != 0, value != 0) << value;
    }
    korv3::set_camera_handle(0);
    engine.slot_397(0);  // no camera object: nothing
    qcls::current_camera()->current = nullptr;
}

// Slot 432 opens one console for the script interpreter; old method 4 on its
// handle draws it and method 0 closes it, after which the handle names
// nothing and its calls are reported again.
TEST_F(WorldSlots, TheInterpreterConsoleOpensDrawsAndClosesThroughItsHandle) {
    qint::Interp*& current = korv3::current_interp();
    qint::Interp* kept = current;
    current = nullptr;
    EXPECT_EQ(engine.slot_432(), 0u) << "no interpreter";
    qint::Interp interp;
    current = &interp;
    const std::uint32_t h = engine.slot_432();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(engine.slot_432(), h) << "the open console again";
    ASSERT_NE(qint::current_interp_console(), nullptr);
    EXPECT_TRUE(interp.console_attached);
    const qgame::UnportedArgs none{};
    EXPECT_EQ(engine.old_virtual_call(h, 4, none), 0u);
    EXPECT_TRUE(engine.reports.empty());
    EXPECT_EQ(engine.old_virtual_call(h, 0, none), 0u);
    EXPECT_EQ(qint::current_interp_console(), nullptr);
    EXPECT_FALSE(interp.console_attached);
    EXPECT_EQ(engine.console_handle(), 0u);
    (void)engine.old_virtual_call(h, 0, none);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"engine.vt+0x34 " + std::to_string(int(h)) + " 0"}));
    current = kept;
}

// Deleting the interpreter through slot 119 closes the console it feeds.
TEST_F(WorldSlots, DeletingTheConsolesInterpreterClosesIt) {
    qint::Interp*& current = korv3::current_interp();
    qint::Interp* kept = current;
    const std::uint32_t interp = engine.new_interpreter();
    current = engine.object_for_handle<qint::Interp>(interp);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(engine.slot_432(), 0u);
    engine.delete_interpreter(interp);
    EXPECT_EQ(qint::current_interp_console(), nullptr);
    EXPECT_EQ(engine.console_handle(), 0u);
    current = kept;
}

// Slot 443 pushes a fade without a target: three values, a duration given as
// a float's bits, and the colour.
TEST_F(WorldSlots, TheFadeIsPushedWithItsDurationFromTheFloatsBits) {
    engine.slot_443(1, 2, 3, std::bit_cast<std::int32_t>(0.75f), 10, 20, 30);  // nothing to push to
    std::vector<float> seen;
    engine.push_fade = [&](std::int32_t a, std::int32_t b, std::int32_t c, float duration, std::uint8_t r,
                           std::uint8_t g, std::uint8_t bl) {
        seen = {float(a), float(b), float(c), duration, float(r), float(g), float(bl)};
    };
    engine.slot_443(1, 2, 3, std::bit_cast<std::int32_t>(0.75f), 10, 20, 30);
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 0.75f, 10, 20, 30}));
    EXPECT_TRUE(engine.reports.empty());
}

// The world's preparation forgets the last world and camera of the world
// environment and gives the mission module the world's reader paths.
TEST_F(WorldSlots, PreparingTheWorldClearsTheLastWorldAndSetsTheWorldsPaths) {
    kv3test::RecordingMissionHooks hooks;
    korv3::MissionHooks* kept = korv3::mission_hooks();
    korv3::set_mission_hooks(&hooks);
    kv3test::script_engine(hooks, 1, 2);
    int marker = 0;
    qmod::world_env().world = reinterpret_cast<qcls::Node*>(&marker);
    qmod::world_env().camera = reinterpret_cast<qcls::Node*>(&marker);
    korv3::GameEngine::DirectStart start;
    start.world = 1;
    start.mission = 2;
    engine.prepare_direct_start(start);
    hooks.lines.clear();
    engine.waynet_names(engine.old_mission_address());
    EXPECT_EQ(qmod::world_env().world, nullptr);
    EXPECT_EQ(qmod::world_env().camera, nullptr);
    const std::string archive = std::string("qbd\\") + korv3::world_name(1) + "\\reader.qbd";
    EXPECT_NE(hooks.text().find(archive), std::string::npos) << hooks.text();
    korv3::set_mission_hooks(kept);
    korv3::mission_state() = korv3::MissionState{};
    korv3::set_engine_mode(0);
}

// A launch with a camera start places the camera object before the launch:
// its rotation is the negated pitch, the heading plus a half turn and 0, its
// position the start's. Without the camera given, the camera stays.
TEST_F(WorldSlots, TheStartsCameraPlaceIsGivenToTheCameraObjectAtTheLoad) {
    kv3test::RecordingMissionHooks hooks;
    korv3::MissionHooks* kept = korv3::mission_hooks();
    korv3::set_mission_hooks(&hooks);
    engine.quiet = true;
    engine.boxes_allowed = false;
    engine.launch_player = [] { return false; };
    qcls::scene_reset();
    qcls::Node* camera = qcls::camera_create();
    ASSERT_NE(camera, nullptr);
    korv3::set_camera_handle(static_cast<std::int32_t>(engine.handle_for(camera)));
    qcls::CameraData* data = qcls::camera_data(camera);
    for (bool given : {false, true}) {
        SCOPED_TRACE(given);
        korv3::mission_state() = korv3::MissionState{};
        kv3test::script_engine(hooks, 1, 2);
        data->rotation[0] = data->rotation[1] = data->rotation[2] = 7.0f;
        data->translation[0] = data->translation[1] = data->translation[2] = 7.0f;
        korv3::GameEngine::DirectStart start;
        start.world = 1;
        start.mission = 2;
        start.camera_given = given;
        start.camera_position[0] = 10.0f;
        start.camera_position[1] = 20.0f;
        start.camera_position[2] = 30.0f;
        start.camera_heading = 0.5f;
        start.camera_pitch = 0.25f;
        engine.prepare_direct_start(start);
        testing::internal::CaptureStderr();
        engine.load_mission(engine.old_mission_address());
        (void)testing::internal::GetCapturedStderr();
        if (!given) {
            EXPECT_EQ(data->rotation[1], 7.0f);
            EXPECT_EQ(data->translation[0], 7.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(data->rotation[0], -0.25f);
        EXPECT_FLOAT_EQ(data->rotation[1], 0.5f + 3.14159265f);
        EXPECT_FLOAT_EQ(data->rotation[2], 0.0f);
        EXPECT_FLOAT_EQ(data->translation[0], 10.0f);
        EXPECT_FLOAT_EQ(data->translation[1], 20.0f);
        EXPECT_FLOAT_EQ(data->translation[2], 30.0f);
    }
    korv3::set_camera_handle(0);
    korv3::set_mission_hooks(kept);
    korv3::mission_state() = korv3::MissionState{};
    korv3::set_engine_mode(0);
}

// The camera's mode and target go to the camera entity's old fields: one
// emulated object per mode number (its +4 the number) at +88, the followed
// vehicle's handle at +100; no mode or target writes 0, no entity nothing.
TEST_F(WorldSlots, TheCameraModeAndTargetAreWrittenToTheCameraEntitysOldFields) {
    korv3::CameraControl control;
    korv3::CameraMode three;
    three.id = 3;
    korv3::CameraMode five;
    five.id = 5;
    korv3::VehicleRecord followed;
    engine.camera_mode_to_old();  // no camera entity: nothing to write to
    engine.camera_entity_address = 0x7000;
    engine.old_write32(0x7000 + 88, 0xdead);
    engine.camera_mode_to_old();
    EXPECT_EQ(engine.old_read32(0x7000 + 88), 0u) << "no camera control: no mode";
    EXPECT_EQ(engine.old_read32(0x7000 + 100), 0u);
    korv3::set_camera_control(&control);
    control.mode = &three;
    control.target = &followed;
    engine.camera_mode_to_old();
    const std::uint32_t for_three = engine.old_read32(0x7000 + 88);
    ASSERT_NE(for_three, 0u);
    EXPECT_EQ(engine.old_read32(for_three + 4), 3u);
    EXPECT_EQ(engine.old_read32(0x7000 + 100), engine.handle_for_any(&followed));
    control.mode = &five;
    engine.camera_mode_to_old();
    const std::uint32_t for_five = engine.old_read32(0x7000 + 88);
    EXPECT_NE(for_five, for_three);
    EXPECT_EQ(engine.old_read32(for_five + 4), 5u);
    control.mode = &three;
    control.target = nullptr;
    engine.camera_mode_to_old();
    EXPECT_EQ(engine.old_read32(0x7000 + 88), for_three) << "made once a mode";
    EXPECT_EQ(engine.old_read32(0x7000 + 100), 0u);
    korv3::set_camera_control(nullptr);
    EXPECT_TRUE(engine.reports.empty());
}

// KV3_NAV_CHECK: set or not, the tile module's last check goes; starting
// with 1, the references round the player's tile are made and checked.
TEST_F(WorldSlots, TheNavigationCheckIsInstalledRoundThePlayersTileOnlyForOne) {
    korv3::VehicleRecord ai_entity;
    korv3::clear_named_entities();
    korv3::register_entity(&ai_entity, nullptr, "ally");
    std::vector<std::string> calls;
    auto& nav = engine.nav_calls;
    nav.player_position = [](float* p) {
        p[0] = 300.0f;
        p[1] = 0.0f;
        p[2] = -1.0f;
        return true;
    };
    nav.uses_tiles = [](korv3::VehicleRecord*) { return true; };
    nav.remove_check = [&] { calls.push_back("remove"); };
    nav.install_check = [&](std::int32_t tx, std::int32_t tz) {
        calls.push_back("install " + std::to_string(tx) + "," + std::to_string(tz));
    };
    struct Case {
        const char* value;  // null: unset
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {nullptr, {"remove"}},
        {"0", {"remove"}},
        {"", {"remove"}},
        {"1", {"remove", "install 1,-1"}},
        {"12", {"remove", "install 1,-1"}},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) {
            unsetenv("KV3_NAV_CHECK");
        } else {
            setenv("KV3_NAV_CHECK", c.value, 1);
        }
        calls.clear();
        testing::internal::CaptureStdout();
        engine.nav_prebuild();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: nav: 9 tiles round the player promised\n");
        EXPECT_EQ(calls, c.calls) << (c.value != nullptr ? c.value : "unset");
    }
    unsetenv("KV3_NAV_CHECK");
    korv3::clear_named_entities();
}

// The game-details object is made once; asked again it keeps what it holds,
// unless the refresh flag is 1 and the current game's selection changed since
// the last ask, which writes the game values afresh at the same address.
TEST_F(WorldSlots, TheGameDetailsAreWrittenAfreshOnlyForARefreshWithANewSelection) {
    korv3::PilotFile* kept = korv3::current_pilot();
    korv3::PilotFile pilot("Details");
    pilot.changed = false;
    pilot.current = pilot.action.get();
    korv3::current_pilot() = &pilot;
    korv3::LoadSelection selection;
    engine.game_selection = [&selection](korv3::Game&) { return selection; };
    const qgame::UnportedArgs none{};
    for (std::uint8_t refresh : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int(refresh));
        // The menus' check notes the selection as it is now.
        (void)engine.selection_changed();
        korv3::GameEngine::DirectStart start;
        start.world = 1;
        start.game_type = 5;
        start.refresh = refresh;
        engine.prepare_direct_start(start);
        EXPECT_EQ(engine.refresh_flag, refresh);
        const std::uint32_t mission = engine.old_mission_address();
        const std::uint32_t details = engine.old_virtual_call(mission, 52, none);
        ASSERT_NE(details, 0u);
        EXPECT_EQ(engine.old_read32(details + 4), 5u);
        engine.old_write32(details + 4, 99);
        EXPECT_EQ(engine.old_virtual_call(mission, 52, none), details);
        EXPECT_EQ(engine.old_read32(details + 4), 99u) << "the same selection: kept";
        ++selection.value;
        EXPECT_EQ(engine.old_virtual_call(mission, 52, none), details);
        EXPECT_EQ(engine.old_read32(details + 4), refresh == 1 ? 5u : 99u);
    }
    EXPECT_TRUE(engine.reports.empty());
    korv3::current_pilot() = kept;
    korv3::set_engine_mode(0);
}

// ---- The soak's staged kill and state line.

struct SoakMech {
    SoakMech(float x, float y, float z) {
        record.root = qcls::object3d_create();
        record.transform = &qcls::object3d_matrix(record.root)->m[0][0];
        qcls::object3d_set_translate(record.root, x, y, z);
        record.alive = 1;
    }
    korv3::VehicleRecord record;
};

struct RecordingHead : korv3::Head {
    void on_hit(void* shot, void* hit, float d, const float* impulse) override {
        hits.push_back({shot, hit, impulse});
        damage = d;
    }
    std::vector<std::vector<const void*>> hits;
    float damage = 0.0f;
};

std::vector<std::uint32_t> g_targets;

// The staged kill targets the nearest remote entity within 300 (none beyond)
// and deals the player's head one hit of 1,000,000; without a live player
// mech or a head nothing happens.
TEST_F(WorldSlots, TheStagedKillTargetsTheNearestRemoteWithin300AndHitsTheHead) {
    qcls::scene_reset();
    g_targets.clear();
    korv3::mech_target_steps().set_target = [](korv3::EntityHeader*, korv3::ai::Contact* c, bool) {
        g_targets.push_back(c != nullptr ? c->entity : 0u);
        return true;
    };
    SoakMech player(0.0f, 0.0f, 0.0f);
    SoakMech near_one(200.0f, 0.0f, 0.0f);
    SoakMech nearer_leaving(50.0f, 0.0f, 0.0f);
    SoakMech far_one(0.0f, 0.0f, 310.0f);
    nearer_leaving.record.alive = 0;
    RecordingHead head;
    korv3::mech_player_refs().vehicle = &player.record;
    EXPECT_FALSE(korv3::soak_staged_kill()) << "not a mech";
    korv3::mech_set_add(&player.record);
    EXPECT_FALSE(korv3::soak_staged_kill()) << "no head";
    player.record.head = &head;
    // The contacts through which the target is set, one per remote entity.
    korv3::ai::Contact contacts[3];
    korv3::VehicleRecord* remotes[] = {&near_one.record, &nearer_leaving.record, &far_one.record};
    for (int i = 0; i < 3; ++i) {
        contacts[i].entity = engine.handle_for(remotes[i]);
        player.record.block.contacts.push_back(&contacts[i]);
    }
    korv3::remote_entity_registry().remote_entities = {&far_one.record, &nearer_leaving.record,
                                                       &near_one.record};
    ASSERT_TRUE(korv3::soak_staged_kill());
    EXPECT_EQ(head.damage, 1000000.0f);
    ASSERT_EQ(head.hits.size(), 1u);
    EXPECT_EQ(head.hits[0], (std::vector<const void*>{nullptr, nullptr, nullptr}));
    // The target is credited with the kill.
    EXPECT_EQ(player.record.killer, &near_one.record);
    // Only the far one left: no target, and the hit is still dealt, the player's own.
    korv3::remote_entity_registry().remote_entities = {&far_one.record};
    ASSERT_TRUE(korv3::soak_staged_kill());
    EXPECT_EQ(player.record.killer, nullptr);
    // The target is chosen before the head is looked for: the headless try
    // (no remote entity then) cleared it.
    EXPECT_EQ(g_targets, (std::vector<std::uint32_t>{0u, contacts[0].entity, 0u}));
    // A dead mech is not killed again.
    player.record.motion_state = 10;
    EXPECT_FALSE(korv3::soak_staged_kill());
    EXPECT_EQ(head.hits.size(), 2u);
    player.record.head = nullptr;
    player.record.block.contacts.clear();
}

std::uint32_t g_heard_at = 0;

// The state line: the local mech's figures, its gait, arms and twist, then
// every remote entity with its id, place, liveness, health, gait, arms, how
// long since it was heard and its twist.
TEST_F(WorldSlots, TheSoakStateLineTellsTheLocalMechAndEachRemoteOne) {
    qcls::scene_reset();
    korv3::mech_player_refs().vehicle = nullptr;
    EXPECT_EQ(korv3::soak_status_line(),
              "me 0 0.00 0.00 0.00 0 heat 0.00 0 anim 0 facing 0.00 0.00 health 0.000");
    SoakMech player(1.5f, 2.25f, -3.0f);
    korv3::Arm left;
    korv3::Arm right;
    korv3::Torso torso;
    left.a1 = 0.125f;
    left.a2 = -0.25f;
    right.a1 = 0.5f;
    right.a2 = 1.0f;
    torso.yaw = 0.75f;
    player.record.arms[0] = &left;
    player.record.arms[1] = &right;
    player.record.heat = 12.5f;
    player.record.block.side = 0x1f;
    player.record.motion_state = 3;
    player.record.forward[0] = 0.5f;
    player.record.forward[2] = -1.0f;
    player.record.mech_motion.gait = 2;
    player.record.no_criticals = 1;  // a whole mech: health 1
    korv3::mech_set_add(&player.record);
    korv3::mech_player_refs().vehicle = &player.record;
    SoakMech remote(100.0f, 0.0f, 50.0f);
    remote.record.torso = &torso;
    remote.record.alive = 0;
    korv3::remote_entity_registry().remote_entities = {&remote.record};
    korv3::remote_vehicle_calls().player_id_of = [](void*) { return 7u; };
    g_heard_at = korv3::clock_ms() - 250u;
    korv3::remote_vehicle_calls().heard_at_ms = [](void*) { return g_heard_at; };
    EXPECT_EQ(korv3::soak_status_line(),
              "me 0 1.50 2.25 -3.00 1 heat 12.50 1f anim 3 facing 0.50 -1.00 health 1.000"
              " gait 2 arms 0.1250 -0.2500 0.5000 1.0000 top 0.00"
              "; sees 7 100.00 0.00 50.00 0 health 0.000 gait 0 arms 0.0000 0.0000 0.0000 0.0000 heard 250 "
              "top 0.75 torso at 0.00");
    player.record.arms[0] = player.record.arms[1] = nullptr;
    remote.record.torso = nullptr;
}

}  // namespace
