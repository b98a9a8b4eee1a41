// The view installer: the facade puts the camera's calls and the mech and
// controls entries in place at its construction and takes them away at its
// destruction; a mode request the followed vehicle cannot serve keeps the
// mode and still lets the facade mirror the camera into the old globals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/view.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/wiring/view_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/options/detail_options.h"
#include "korv3/player/player_create.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon_file.h"

namespace {

struct Installed {
    bool changed, fall_start, get_up, view_index, jump_jets, player_vehicle, camera_kind;
    bool operator==(const Installed&) const = default;
};

Installed installed() {
    const korv3::ControlsCallbacks& c = korv3::controls_callbacks();
    return {korv3::camera_changed_call() != nullptr,
            korv3::mech_callback_table().fall_start == &korv3::camera_leave_centred,
            korv3::mech_callback_table().get_up_done == &korv3::camera_leave,
            c.view_index == &korv3::camera_look,
            c.jump_jets_available == &korv3::options_bit7,
            c.player_vehicle != nullptr,
            c.camera_kind == &korv3::current_camera_kind};
}

constexpr Installed kAll{true, true, true, true, true, true, true};
constexpr Installed kNone{false, false, false, false, false, false, false};

TEST(ViewHooks, TheFacadeInstallsThemForItsLifeEachTime) {
    fakeplat::Record fake;
    EXPECT_EQ(installed(), kNone);
    for (int round = 0; round < 2; ++round) {
        {
            korv3::GameEngine engine(fake.platform(), "kv3");
            EXPECT_EQ(installed(), kAll) << round;
            EXPECT_EQ(korv3::view_hooks_engine(), &engine);
        }
        EXPECT_EQ(installed(), kNone) << round;
        EXPECT_EQ(korv3::view_hooks_engine(), nullptr);
    }
}

korv3::CameraModes g_modes;

korv3::CameraMode* lookup(void*, std::int32_t id) {
    return korv3::CameraModes::find(&g_modes, id);
}

// The facade mirrors the mode into the old camera entity's word at +88 (an
// object standing for the mode) after every request, served or not.
TEST(ViewHooks, AModeTheVehicleLacksKeepsTheModeAndStillMirrorsIt) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    engine.camera_entity_address = engine.old_address_alloc(256);
    g_modes.modes.resize(2);
    g_modes.modes[0].id = korv3::kCameraTether;
    g_modes.modes[1].id = korv3::kCameraAttach;
    korv3::camera_mode_lookup() = &lookup;
    int vehicle = 0;
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    control.followed = &vehicle;
    control.own_vehicle = &vehicle;
    control.mode = &g_modes.modes[0];

    korv3::camera_set_mode(korv3::kCameraArea);  // the vehicle has no area mode
    EXPECT_EQ(control.mode, &g_modes.modes[0]);
    const std::uint32_t mirrored = engine.old_read32(engine.camera_entity_address + 88);
    ASSERT_NE(mirrored, 0u) << "the camera-changed call ran";
    EXPECT_EQ(engine.old_read32(mirrored + 4), static_cast<std::uint32_t>(korv3::kCameraTether));

    korv3::camera_set_mode(korv3::kCameraAttach);
    EXPECT_EQ(control.mode, &g_modes.modes[1]);
    const std::uint32_t now = engine.old_read32(engine.camera_entity_address + 88);
    EXPECT_EQ(engine.old_read32(now + 4), static_cast<std::uint32_t>(korv3::kCameraAttach));

    korv3::set_camera_control(nullptr);
    korv3::camera_mode_lookup() = nullptr;
}

// The controls' entry 13 reaches the zoom of a vehicle's own mode of the id
// it asks for, through the vehicle's mode list; with the set-mode of the
// controls the cockpit's zoom goes to 8 in free look and back to 6 after it.
TEST(ViewHooks, TheControlsZoomTheVehiclesOwnCockpitMode) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    g_modes.modes.assign(2, korv3::CameraMode{});
    g_modes.modes[0].id = korv3::kCameraTether;
    g_modes.modes[1].id = korv3::kCameraAttach;
    g_modes.modes[1].kind = korv3::CameraKind::kCockpit;
    korv3::camera_mode_lookup() = &lookup;
    korv3::VehicleRecord vehicle;
    korv3::ControlsCallbacks& calls = korv3::controls_callbacks();
    ASSERT_NE(calls.cockpit_zoom, nullptr);
    struct Case {
        korv3::VehicleRecord* vehicle;
        std::int32_t id;
        float* zoom;
    };
    const Case cases[] = {{&vehicle, korv3::kCameraAttach, &g_modes.modes[1].zoom},
                          {&vehicle, korv3::kCameraTether, &g_modes.modes[0].zoom},
                          {&vehicle, korv3::kCameraArea, nullptr},
                          {nullptr, korv3::kCameraAttach, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(calls.cockpit_zoom(c.vehicle, c.id), c.zoom) << c.id;
    EXPECT_FLOAT_EQ(g_modes.modes[1].zoom, korv3::kPlainCockpitZoom);

    // Free look in the cockpit camera: the player's controls keep mode 1.
    korv3::CameraControl control;
    control.followed = &vehicle;
    control.own_vehicle = &vehicle;
    control.mode = &g_modes.modes[1];
    korv3::set_camera_control(&control);
    korv3::MechControls controls;
    controls.vehicle = &vehicle;
    controls.device_flags = 1;
    vehicle.controls = &controls;
    controls.set_mode(1);
    EXPECT_EQ(controls.mode, 1u);
    EXPECT_FLOAT_EQ(g_modes.modes[1].zoom, 8.0f);
    controls.set_mode(0);
    EXPECT_FLOAT_EQ(g_modes.modes[1].zoom, 6.0f);
    vehicle.controls = nullptr;
    korv3::set_camera_control(nullptr);
    korv3::camera_mode_lookup() = nullptr;
}

struct LookCase {
    const char* what;
    bool control, mode;
    std::int32_t look;
    korv3::CameraKind kind;
    std::int32_t expected_look, expected_kind;
};

class CameraAnswers : public ::testing::TestWithParam<LookCase> {};

TEST_P(CameraAnswers, TheControlsEntriesAskTheCurrentMode) {
    const LookCase& c = GetParam();
    korv3::CameraMode mode;
    mode.look = c.look;
    mode.kind = c.kind;
    korv3::CameraControl control;
    control.mode = c.mode ? &mode : nullptr;
    korv3::set_camera_control(c.control ? &control : nullptr);
    EXPECT_EQ(korv3::camera_look(), c.expected_look) << c.what;
    EXPECT_EQ(korv3::current_camera_kind(), c.expected_kind) << c.what;
    korv3::set_camera_control(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    View, CameraAnswers,
    ::testing::Values(LookCase{"no camera", false, false, 4, korv3::CameraKind::kMech, 0, -1},
                      LookCase{"no mode", true, false, 4, korv3::CameraKind::kMech, 0, -1},
                      LookCase{"a mech mode looking up", true, true, 4, korv3::CameraKind::kMech, 4, 0},
                      LookCase{"an area mode", true, true, 2, korv3::CameraKind::kArea, 2, 0},
                      LookCase{"a cockpit mode looking ahead", true, true, 2, korv3::CameraKind::kCockpit, 2,
                               1}));

TEST(ViewHooks, JumpJetsFollowTheOption) {
    const std::int32_t saved = korv3::kv2_jump_jets();
    korv3::set_kv2_jump_jets(1);
    EXPECT_TRUE(korv3::options_bit7());
    korv3::set_kv2_jump_jets(0);
    EXPECT_FALSE(korv3::options_bit7());
    korv3::set_kv2_jump_jets(saved);
}

}  // namespace

// ---- The program's view hooks, current while a facade is alive.

namespace {

constexpr float kUntouched = 7.0f;

struct FovCase {
    const char* what;
    bool control, camera, camera_class;
    bool expected;
    float expected_fov;
};

class CameraFov : public ::testing::TestWithParam<FovCase> {};

// The field of view comes from the camera's class data; a camera node without
// it still answers, with 60 degrees; without a camera nothing is written.
TEST_P(CameraFov, AnswersFromTheCameraOr60Degrees) {
    const FovCase& c = GetParam();
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    qcls::Node* camera = c.camera_class ? qcls::camera_create() : qcls::object3d_create();
    if (c.camera_class) (void)qcls::camera_set_fov(camera, 0.75f, 0.5f);
    korv3::CameraControl control;
    control.camera = c.camera ? camera : nullptr;
    korv3::set_camera_control(c.control ? &control : nullptr);
    float fov = kUntouched;
    EXPECT_EQ(korv3::view_hooks()->camera_fov(&fov), c.expected) << c.what;
    EXPECT_FLOAT_EQ(fov, c.expected_fov) << c.what;
    korv3::set_camera_control(nullptr);
    qcls::scene_reset();
}

INSTANTIATE_TEST_SUITE_P(
    View, CameraFov,
    ::testing::Values(FovCase{"no camera control", false, true, true, false, kUntouched},
                      FovCase{"a control without a camera node", true, false, true, false, kUntouched},
                      FovCase{"a camera node without camera data", true, true, false, true, 1.0471976f},
                      FovCase{"a camera with its field of view", true, true, true, true, 0.75f}));

// Without a world the ground query empties the record and answers true; the
// zone step then changes nothing for any index.
TEST(ProgramViewHooks, TheGroundQueryWithoutAWorldLeavesNoSurfaces) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    qcls::Node* camera = qcls::camera_create();
    korv3::CameraControl control;
    control.camera = camera;
    korv3::set_camera_control(&control);
    korv3::LocateResults& record = korv3::view_ground_record();
    record.count = 3;

    EXPECT_TRUE(hooks->ground_query(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(record.count, 0);
    const qmod::ZoneList before = qmod::zone_test_state().current;
    for (std::int32_t index : {-1, 0, 1, 5}) {
        hooks->apply_ground_zones(camera, index, nullptr);
        EXPECT_EQ(qcls::camera_data(camera)->zones_given, 0) << index;
        EXPECT_EQ(std::memcmp(&qmod::zone_test_state().current, &before, 4), 0) << index;
    }
    korv3::set_camera_control(nullptr);
    qcls::scene_reset();
}

struct ZoneCase {
    const char* what;
    std::uint8_t camera_zones[4];  // what the camera holds before
    std::uint8_t entry_zones[4];   // the ground entry's list
    std::uint8_t expected[4];      // the camera's, the state's and the mech's after
    bool animations_told;
};

class GroundZones : public ::testing::TestWithParam<ZoneCase> {};

// The camera takes the entry's zone list, the zone test state and the object
// take the camera's, and the effect animations are told only a list without
// a 255 among its counted ids.
TEST_P(GroundZones, TheCameraTheStateAndTheObjectTakeTheZones) {
    const ZoneCase& c = GetParam();
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    qcls::Node* camera = qcls::camera_create();
    std::memcpy(qcls::camera_data(camera)->zones, c.camera_zones, 4);
    korv3::LocateResults& record = korv3::view_ground_record();
    record = korv3::LocateResults{};
    record.count = 1;
    std::memcpy(record.zones[0], c.entry_zones, 4);
    korv3::VehicleRecord mech;
    mech.root = qcls::object3d_create();
    korv3::mech_set_add(&mech);
    qeff::AnimTable& anim = qeff::anim_table();
    anim.visible_zones = 0xA1B2C3D4u;
    anim.zones_known = 0;

    korv3::view_hooks()->apply_ground_zones(camera, 0, &mech);

    EXPECT_EQ(std::memcmp(qcls::camera_data(camera)->zones, c.expected, 4), 0) << c.what;
    EXPECT_EQ(std::memcmp(&qmod::zone_test_state().current, c.expected, 4), 0) << c.what;
    EXPECT_EQ(std::memcmp(&mech.zones, c.expected, 4), 0) << c.what;
    EXPECT_EQ(mech.root->zone_id, c.expected[1]) << c.what;
    std::uint8_t anim_zones[4];
    std::memcpy(anim_zones, &anim.visible_zones, 4);
    if (c.animations_told) {
        EXPECT_EQ(std::memcmp(anim_zones, c.expected, 4), 0) << c.what;
        EXPECT_EQ(anim.zones_known, 1) << c.what;
    } else {
        EXPECT_EQ(anim.visible_zones, 0xA1B2C3D4u) << c.what;
        EXPECT_EQ(anim.zones_known, 0) << c.what;
    }
    korv3::mech_set_remove(&mech);
    qcls::scene_reset();
}

INSTANTIATE_TEST_SUITE_P(
    View, GroundZones,
    ::testing::Values(ZoneCase{"one zone", {0, 255, 255, 255}, {1, 7, 255, 255}, {1, 7, 255, 255}, true},
                      ZoneCase{"two zones", {0, 255, 255, 255}, {2, 4, 9, 255}, {2, 4, 9, 255}, true},
                      ZoneCase{"a counted 255", {2, 5, 255, 255}, {2, 5, 255, 255}, {2, 5, 255, 255}, false}));

korv3::CameraModes g_own;
std::vector<std::int32_t> g_own_asked;

korv3::CameraMode* own_list(void*, std::int32_t id) {
    g_own_asked.push_back(id);
    return korv3::CameraModes::find(&g_own, id);
}

// The camera's own vehicle is served from its own list only, any other
// vehicle from the shared vehicle modes only.
TEST(ProgramViewHooks, TheCameraModeSearchesOneList) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::make_vehicle_camera_modes();
    korv3::CameraModes& shared = korv3::vehicle_camera_modes();
    ASSERT_NE(korv3::CameraModes::find(&shared, korv3::kCameraGodseye), nullptr);
    ASSERT_EQ(korv3::CameraModes::find(&shared, korv3::kCameraArea), nullptr);
    g_own.modes.assign(1, korv3::CameraMode{});
    g_own.modes[0].id = korv3::kCameraArea;
    g_own_asked.clear();
    korv3::camera_mode_lookup() = &own_list;
    int own = 0;
    int other = 0;
    korv3::CameraControl control;
    control.followed = &own;
    control.own_vehicle = &own;
    korv3::set_camera_control(&control);
    korv3::ViewHooks* hooks = korv3::view_hooks();

    EXPECT_EQ(hooks->camera_mode(&own, korv3::kCameraArea), &g_own.modes[0]);
    EXPECT_EQ(hooks->camera_mode(&own, korv3::kCameraGodseye), nullptr) << "the shared list is not searched";
    EXPECT_EQ(hooks->camera_mode(&other, korv3::kCameraArea), nullptr) << "the own list is not searched";
    EXPECT_EQ(hooks->camera_mode(&other, korv3::kCameraGodseye),
              korv3::CameraModes::find(&shared, korv3::kCameraGodseye));
    EXPECT_EQ(g_own_asked, (std::vector<std::int32_t>{korv3::kCameraArea, korv3::kCameraGodseye}));

    korv3::set_camera_control(nullptr);
    korv3::camera_mode_lookup() = nullptr;
}

// The program's hooks are current only while a facade is alive; the option
// word is the view mode the mech's view commands keep.
TEST(ProgramViewHooks, CurrentWhileTheFacadeLivesAndTheOptionWordIsTheKeptViewMode) {
    korv3::ViewHooks* fallback = korv3::view_hooks();
    {
        fakeplat::Record fake;
        korv3::GameEngine engine(fake.platform(), "kv3");
        korv3::ViewHooks* hooks = korv3::view_hooks();
        EXPECT_NE(hooks, fallback);
        const std::uint32_t kept = korv3::options_block().view_mode;
        ASSERT_NE(korv3::mech_sim_callbacks().mode_notice, nullptr);
        korv3::mech_sim_callbacks().mode_notice(3);
        EXPECT_EQ(hooks->option_word(), 3u);
        korv3::options_block().view_mode = kept;
        int object = 0;
        EXPECT_EQ(hooks->same_object(&object), &object);
        EXPECT_TRUE(hooks->ground_pick_flag());
        EXPECT_TRUE(hooks->view_offset_enabled(nullptr, nullptr));
        EXPECT_FLOAT_EQ(hooks->view_offset_factor(), 0.15f);
        EXPECT_EQ(hooks->camera_lock(nullptr, 0, 0), 0);
        EXPECT_FALSE(hooks->camera_lock_test(1));
        // A mech is dead in motion state 10; an object that is no mech never is.
        korv3::VehicleRecord mech;
        mech.motion_state = 10;
        EXPECT_FALSE(hooks->mech_dead(&mech)) << "not a registered mech";
        korv3::mech_set_add(&mech);
        EXPECT_TRUE(hooks->mech_dead(&mech));
        mech.motion_state = 9;
        EXPECT_FALSE(hooks->mech_dead(&mech));
        korv3::mech_set_remove(&mech);
    }
    EXPECT_EQ(korv3::view_hooks(), fallback);
}

}  // namespace

// ---- The slots over the scene nodes, the mechs, the mission and the HUD.

namespace {

// The camera's horizon is its follow node, kept at its place as it draws; a
// null node changes nothing. A node's flags are its class data's first
// byte; only an object3d has a cached place, any other node answers zeros.
TEST(ProgramViewHooks, TheHorizonTheFlagsAndTheCachedPlaceOfNodes) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    qcls::Node* camera = qcls::camera_create();
    qcls::Node* horizon = qcls::object3d_create();
    hooks->camera_set_horizon(camera, horizon);
    EXPECT_EQ(qcls::camera_data(camera)->follow, horizon);
    hooks->camera_set_horizon(camera, nullptr);
    EXPECT_EQ(qcls::camera_data(camera)->follow, horizon);

    qcls::Object3dData* data = qcls::object3d_data(horizon);
    data->flags = qcls::kObjCacheStale | qcls::kObjChanged;
    data->cached.m[3][0] = 4.0f, data->cached.m[3][1] = 5.0f, data->cached.m[3][2] = 6.0f;
    EXPECT_EQ(hooks->node_flags(horizon), qcls::kObjCacheStale | qcls::kObjChanged);
    EXPECT_EQ(hooks->node_flags(nullptr), 0);
    const float* place = hooks->node_position_pointer(horizon);
    EXPECT_EQ(place, data->cached.m[3]);
    for (qcls::Node* other : {camera, static_cast<qcls::Node*>(nullptr)}) {
        const float* zero = hooks->node_position_pointer(other);
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(zero[0] + zero[1] + zero[2], 0.0f);
    }
    // The matrix build leaves the matrix stack as it found it.
    const std::int32_t depth = qmath::matrix_stack().top;
    hooks->node_virirod_matrix(horizon);
    hooks->node_virirod_matrix(nullptr);
    EXPECT_EQ(qmath::matrix_stack().top, depth);
    qcls::scene_reset();
}

// Without a camera world the segment test hits nothing and counts nothing,
// and the point test leaves its results alone.
TEST(ProgramViewHooks, WithoutACameraWorldTheSegmentAndPointTestsFindNothing) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    const float from[3] = {0.0f, 10.0f, 0.0f}, to[3] = {0.0f, -10.0f, 0.0f};
    std::uint8_t count = 9;
    EXPECT_EQ(hooks->segment_test(from, to, &count), 1);
    EXPECT_EQ(count, 0);
    float points[3] = {0.0f, 0.0f, 0.0f};
    qcls::DiResults results;
    results.count = 7;
    hooks->test_points(points, 1, &results);
    EXPECT_EQ(results.count, 7);
}

// The shade switch, the effect animations' view word, the camera-mode option
// bits and an index no definition has.
TEST(ProgramViewHooks, TheShadeTheAnimationViewTheCameraOptionAndNoDefinition) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    const korv3::ShadeRequest kept_shade = korv3::shade_request();
    hooks->set_shade_active(1);
    EXPECT_EQ(korv3::shade_request().first_hit, 1);
    hooks->set_shade_active(0);
    EXPECT_EQ(korv3::shade_request().first_hit, 0);
    korv3::shade_request() = kept_shade;

    qeff::AnimTable& table = qeff::anim_table();
    const std::int32_t kept_view = table.view_word;
    EXPECT_EQ(hooks->set_animation_view(0), &table);
    EXPECT_EQ(table.view_word, 0);
    (void)hooks->set_animation_view(1);
    EXPECT_EQ(table.view_word, 1);
    table.view_word = kept_view;

    const std::uint32_t kept_options = korv3::options_block().game_options;
    struct Bits {
        std::int32_t mode;
        bool attach, tether_z;
    };
    for (const Bits& b : {Bits{1, true, false}, Bits{2, false, true}, Bits{0, false, false}}) {
        hooks->set_camera_mode_option(b.mode);
        const std::uint32_t word = korv3::options_block().game_options;
        EXPECT_EQ((word & korv3::kOptCameraAttach) != 0, b.attach) << b.mode;
        EXPECT_EQ((word & korv3::kOptCameraTetherZ) != 0, b.tether_z) << b.mode;
    }
    korv3::options_block().game_options = kept_options;

    EXPECT_EQ(hooks->mech_definition_root(19), nullptr);
    EXPECT_EQ(hooks->mech_definition_root(-1), nullptr);
}

// A mech with its torso and controls, registered as a mech, as the view hooks
// reach it; nothing of it is owned by the record.
struct ViewMech {
    korv3::VehicleRecord mech;
    korv3::Torso torso;
    korv3::MechControls controls;
    ViewMech() {
        torso.vehicle = &mech;
        controls.vehicle = &mech;
        mech.torso = &torso;
        mech.controls = &controls;
        korv3::mech_set_add(&mech);
    }
    ~ViewMech() {
        korv3::mech_set_remove(&mech);
        mech.torso = nullptr;
        mech.controls = nullptr;
        mech.data = nullptr;
    }
};

struct RateCase {
    const char* what;
    float yaw, pitch;
    float twist_rate, pitch_rate;
};

class TorsoRates : public ::testing::TestWithParam<RateCase> {};

// The torso's rates are what the controls give it, none at a limit.
TEST_P(TorsoRates, NoneAtALimit) {
    const RateCase& c = GetParam();
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    ViewMech m;
    m.torso.yaw_limit = 1.5f;
    m.torso.pitch_down = -0.25f;
    m.torso.pitch_up = 0.5f;
    m.torso.yaw_input = 0.75f;
    m.torso.pitch_input = -0.375f;
    m.torso.yaw = c.yaw;
    m.torso.pitch = c.pitch;
    korv3::ViewHooks* hooks = korv3::view_hooks();
    EXPECT_FLOAT_EQ(hooks->torso_twist_rate(&m.mech), c.twist_rate) << c.what;
    EXPECT_FLOAT_EQ(hooks->torso_pitch_rate(&m.mech), c.pitch_rate) << c.what;
    const auto* aim = static_cast<const float*>(hooks->torso_aim(&m.mech));
    EXPECT_FLOAT_EQ(aim[0], c.yaw) << c.what;
    EXPECT_FLOAT_EQ(aim[1], c.pitch) << c.what;
}

INSTANTIATE_TEST_SUITE_P(View, TorsoRates,
                         ::testing::Values(RateCase{"inside the limits", 0.5f, 0.125f, 0.75f, -0.375f},
                                           RateCase{"at the twist limit", 1.5f, 0.0f, 0.0f, -0.375f},
                                           RateCase{"at the negated twist limit", -1.5f, 0.0f, 0.0f, -0.375f},
                                           RateCase{"at the lower pitch limit", 0.0f, -0.25f, 0.75f, 0.0f},
                                           RateCase{"at the upper pitch limit", 0.0f, 0.5f, 0.75f, 0.0f}));

std::vector<void*> g_stopped_sounds;

struct StateCase {
    const char* what;
    bool override_on;
    std::int32_t value, expected_mode;
};

class TorsoState : public ::testing::TestWithParam<StateCase> {};

// The state word is the value, or held forward while the heat override is
// on; a motor sound the torso still holds is stopped and forgotten.
TEST_P(TorsoState, HeldForwardUnderTheOverrideAndTheMotorStops) {
    const StateCase& c = GetParam();
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    ViewMech m;
    if (c.override_on) m.mech.heat_state |= korv3::kHeatOverride;
    int sound = 0;
    m.torso.motor_sound = &sound;
    g_stopped_sounds.clear();
    korv3::TorsoSoundCalls kept = korv3::torso_sound_calls();
    korv3::torso_sound_calls().stop = [](korv3::VehicleRecord*, void* handle) { g_stopped_sounds.push_back(handle); };
    korv3::view_hooks()->set_torso_state(&m.mech, c.value);
    EXPECT_EQ(m.torso.twist_mode, c.expected_mode) << c.what;
    EXPECT_EQ(m.torso.motor_sound, nullptr) << c.what;
    EXPECT_EQ(g_stopped_sounds, std::vector<void*>{&sound}) << c.what;
    korv3::torso_sound_calls() = kept;
}

INSTANTIATE_TEST_SUITE_P(View, TorsoState,
                         ::testing::Values(StateCase{"twisted by inputs", false, 1, 1},
                                           StateCase{"aimed", false, 0, 0},
                                           StateCase{"under the override", true, 1, 2}));

// The view resets the torso (its centring, turning the mech to the torso
// with the flag) and locks it: any non-zero flag is 1; a mech without a torso
// and an object that is no mech are left alone.
TEST(ProgramViewHooks, TheTorsoResetAndLockTakeTheFlagAsATruth) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    struct Case {
        std::int32_t flag;
        std::uint8_t lock;
        std::int32_t turn;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{7, 1, 1}, Case{-1, 1, 1}}) {
        ViewMech m;
        qcls::Node node{};
        m.torso.node = &node;
        m.torso.twist_mode = 1;  // twisted by inputs: the turn is kept
        m.torso.lock = c.lock != 0 ? 0 : 1;
        m.torso.turn_to_torso = 5;
        hooks->set_torso_lock(&m.mech, c.flag);
        hooks->torso_reset(&m.mech, c.flag);
        EXPECT_EQ(m.torso.lock, c.lock) << c.flag;
        EXPECT_EQ(m.torso.turn_to_torso, c.turn) << c.flag;
        m.torso.node = nullptr;
    }
    ViewMech bare;
    bare.mech.torso = nullptr;
    hooks->set_torso_lock(&bare.mech, 1);
    hooks->torso_reset(&bare.mech, 1);
    EXPECT_EQ(bare.torso.lock, 0);
    EXPECT_EQ(bare.torso.turn_to_torso, 0);
    int not_a_mech = 0;
    hooks->set_torso_lock(&not_a_mech, 1);
    hooks->torso_reset(&not_a_mech, 1);
}

// The view's mark is bit 0 of the hook bits, the others kept; the controls'
// flags and mode words are read and the mode changed; the view word is the
// value for the player's mech and 1 for any other; an object that is no mech
// answers nothing and is not touched.
TEST(ProgramViewHooks, TheMarkTheControlsAndTheViewWordOfAMech) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    ViewMech m;
    m.mech.hook_bits = 0x6;
    EXPECT_EQ(hooks->set_mech_flag(&m.mech, 5), 0x7);
    EXPECT_EQ(hooks->set_mech_flag(&m.mech, 0), 0x6);
    m.controls.device_flags = 0x41;
    m.controls.mode = 3;
    EXPECT_EQ(hooks->controls_flags(&m.mech), 0x41);
    EXPECT_EQ(hooks->controls_mode(&m.mech), 3);
    hooks->set_controls_mode(&m.mech, 2);
    EXPECT_EQ(m.controls.mode, 2u);

    const korv3::MechPlayerRefs kept = korv3::mech_player_refs();
    korv3::mech_player_refs().mech = &m.mech;
    hooks->set_view_word(&m.mech, 0);
    EXPECT_EQ(m.mech.not_player, 0u);
    korv3::mech_player_refs().mech = nullptr;
    hooks->set_view_word(&m.mech, 0);
    EXPECT_EQ(m.mech.not_player, 1u);
    korv3::mech_player_refs() = kept;

    korv3::VehicleRecord stranger;
    stranger.hook_bits = 0x6;
    EXPECT_EQ(hooks->set_mech_flag(&stranger, 1), 0);
    EXPECT_EQ(stranger.hook_bits, 0x6u);
    EXPECT_EQ(hooks->controls_flags(&stranger), 0);
    EXPECT_FLOAT_EQ(hooks->torso_twist_rate(&stranger), 0.0f);
    hooks->set_torso_state(nullptr, 1);
}

std::vector<std::string> g_view_calls;
int g_hud_token = 0;

korv3::Hud* token_hud() {
    return reinterpret_cast<korv3::Hud*>(&g_hud_token);
}

void record_hud_entries(korv3::GameEngine& engine) {
    engine.hud_entries.hud_of = [](korv3::VehicleRecord*) { return token_hud(); };
    engine.hud_entries.show = [](korv3::Hud* hud, std::int32_t flag) {
        g_view_calls.push_back(std::string(hud == token_hud() ? "hud" : "?") + " show " + std::to_string(flag));
    };
    engine.hud_entries.refresh_weapons = [](korv3::Hud* hud) {
        g_view_calls.push_back(std::string(hud == token_hud() ? "hud" : "?") + " weapons");
    };
    korv3::view_calls().stealth_overlay = [](void*, std::int32_t value, std::int32_t second) -> void* {
        g_view_calls.push_back("stealth " + std::to_string(value) + " " + std::to_string(second));
        return nullptr;
    };
}

// The camera takes up its own vehicle, the player's mech: it leaves its
// unviewed state and shows its HUD; leaving it puts the mech in that state
// and the HUD away while the camera still follows it. Leaving any other
// vehicle only switches the stealth overlay.
TEST(ProgramViewHooks, EnteringAndLeavingTheViewOfThePlayersMech) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    record_hud_entries(engine);
    g_view_calls.clear();
    korv3::ViewHooks* hooks = korv3::view_hooks();
    ViewMech m;
    korv3::MechData data;
    m.mech.data = &data;
    m.mech.shown = 0;
    m.mech.motion_state = 14;
    m.mech.motion_state_before = 3;
    const korv3::MechPlayerRefs kept = korv3::mech_player_refs();
    korv3::mech_player_refs().mech = &m.mech;
    korv3::CameraControl control;
    control.followed = &m.mech;
    control.own_vehicle = &m.mech;
    korv3::set_camera_control(&control);

    hooks->enter_view(&m.mech);
    EXPECT_EQ(m.mech.motion_state, 3u);
    EXPECT_EQ(m.mech.motion_state_before, 14u);
    EXPECT_EQ(m.mech.shown, 1);
    hooks->leave_view(&m.mech, 0, 0);
    EXPECT_EQ(m.mech.motion_state, 14u);
    EXPECT_EQ(m.mech.motion_state_before, 3u);
    // Forgotten: leaving it again is leaving another vehicle.
    hooks->leave_view(&m.mech, 1, 2);
    EXPECT_EQ(m.mech.motion_state, 14u);
    EXPECT_EQ(g_view_calls, (std::vector<std::string>{"hud show 1", "hud show 0", "stealth 1 2"}));

    // A vehicle that is not the camera's own is not remembered; one the camera
    // no longer follows keeps its HUD.
    g_view_calls.clear();
    korv3::VehicleRecord other;
    hooks->enter_view(&other);
    hooks->leave_view(&other, 3, 4);
    hooks->enter_view(&m.mech);
    control.followed = &other;
    hooks->leave_view(&m.mech, 0, 0);
    EXPECT_EQ(g_view_calls, (std::vector<std::string>{"stealth 3 4", "hud show 1"}));

    korv3::set_camera_control(nullptr);
    korv3::mech_player_refs() = kept;
    korv3::view_calls() = korv3::ViewCalls{};
}

struct HudCase {
    const char* what;
    bool control, followed, own;
    std::int32_t flag;
    bool refreshed;
};

class HudWeapons : public ::testing::TestWithParam<HudCase> {};

// The own vehicle's weapon panel is refreshed only for a set flag while the
// camera follows a vehicle and has its own.
TEST_P(HudWeapons, RefreshedOnlyForTheCamerasOwnVehicle) {
    const HudCase& c = GetParam();
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    record_hud_entries(engine);
    g_view_calls.clear();
    ViewMech m;
    korv3::MechData data;
    m.mech.data = &data;
    korv3::CameraControl control;
    control.followed = c.followed ? &m.mech : nullptr;
    control.own_vehicle = c.own ? &m.mech : nullptr;
    korv3::set_camera_control(c.control ? &control : nullptr);
    korv3::view_hooks()->refresh_hud_weapons(c.flag);
    EXPECT_EQ(g_view_calls, c.refreshed ? std::vector<std::string>{"hud weapons"} : std::vector<std::string>{})
        << c.what;
    korv3::set_camera_control(nullptr);
    korv3::view_calls() = korv3::ViewCalls{};
}

INSTANTIATE_TEST_SUITE_P(View, HudWeapons,
                         ::testing::Values(HudCase{"the own vehicle", true, true, true, 1, true},
                                           HudCase{"a clear flag", true, true, true, 0, false},
                                           HudCase{"no camera", false, true, true, 1, false},
                                           HudCase{"following nothing", true, false, true, 1, false},
                                           HudCase{"no own vehicle", true, true, false, 1, false}));

// A mech with mech data has a HUD when the HUD module makes one; without its
// data, without the HUD module or for an object that is no mech, none.
TEST(ProgramViewHooks, AHudForAMechWithItsData) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    ViewMech m;
    korv3::MechData data;
    EXPECT_FALSE(hooks->has_hud(&m.mech)) << "no HUD module";
    record_hud_entries(engine);
    EXPECT_FALSE(hooks->has_hud(&m.mech)) << "no mech data";
    m.mech.data = &data;
    EXPECT_TRUE(hooks->has_hud(&m.mech));
    int object = 0;
    EXPECT_FALSE(hooks->has_hud(&object));
    korv3::view_calls() = korv3::ViewCalls{};
}

// The pose the camera takes of a mech gives the model's "cockpit" node, in
// the head, as the node the cockpit camera hangs under; a model without one
// gives none, and the cockpit view stays at the mech's point.
TEST(ProgramViewHooks, TheMechsPoseGivesItsModelsCockpitNode) {
    korv3::fill_player_calls(true);
    ViewMech m;
    m.mech.root = qcls::object3d_create();
    ASSERT_EQ(qcls::object3d_set_translate(m.mech.root, 10.0f, 5.0f, 20.0f), 0);
    qcls::Node* head = qcls::object3d_create();
    (void)qcls::node_set_name(head, "head");
    (void)qcls::node_add_child(m.mech.root, head);
    korv3::CameraTargetPose pose;
    ASSERT_NE(korv3::camera_pose_of(), nullptr);
    ASSERT_TRUE(korv3::camera_pose_of()(&m.mech, &pose));
    EXPECT_EQ(pose.cockpit, nullptr);
    EXPECT_EQ(pose.node, m.mech.root);
    qcls::Node* cockpit = qcls::object3d_create();
    (void)qcls::node_set_name(cockpit, "cockpit");
    (void)qcls::node_add_child(head, cockpit);
    ASSERT_TRUE(korv3::camera_pose_of()(&m.mech, &pose));
    EXPECT_EQ(pose.cockpit, cockpit);
    EXPECT_FLOAT_EQ(pose.position[0], 10.0f);
    korv3::fill_player_calls(false);
    qcls::node_delete_tree(m.mech.root);
    m.mech.root = nullptr;
    qcls::scene_reset();
}

// The followed mech's chase camera is kept out of a real world's wall: the
// point-list tests of the camera's world find the wall between the mech and
// the camera, which comes to one step short of it; with the camera in front
// of the wall nothing moves. The mech's own node is out of the tests while
// they run and back in afterwards.
TEST(ProgramViewHooks, TheClearanceKeepsTheFollowedCameraOutOfTheWorldsWall) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    std::vector<float> points = {0, 0, 25, 40, 0, 25, 40, 20, 25, 0, 20, 25};
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon wall{};
    wall.flags = 4 | 0x100;  // both faces hit
    wall.vertex_indices = indices;
    qmod::Model model{};
    model.polygons = &wall;
    model.polygon_count = 1;
    model.points = points.data();
    model.vertex_count = 4;
    qcls::Node* world = qcls::world_create();
    qcls::world_set_origin(world, 0.0f, 40.0f);
    qcls::world_set_extents(world, 40.0f, -40.0f);
    qcls::world_set_partition(world, 10.0f, -10.0f);
    qcls::Node* node = qcls::object3d_create();
    node->model = &model;
    const float box[6] = {0, 0, 25, 40, 20, 25};
    std::copy(box, box + 6, node->node_bbox);
    node->flags |= qcls::kBboxNode;
    qcls::world_file_node(world, node, -1, -1);

    korv3::fill_player_calls(true);
    qcls::Node* camera = qcls::camera_create();
    ASSERT_EQ(qcls::camera_set_world(camera, world), 0);
    korv3::bind_camera_control(camera);
    ViewMech m;
    m.mech.root = qcls::object3d_create();
    (void)qcls::node_set_intersect(m.mech.root, 1);
    ASSERT_EQ(qcls::object3d_set_translate(m.mech.root, 10.0f, 5.0f, 20.0f), 0);
    korv3::camera_control()->followed = &m.mech;
    const float target[3] = {10.0f, 5.0f, 20.0f};
    const float toward[3] = {0.0f, 0.0f, -1.0f};
    float behind[3] = {10.0f, 5.0f, 32.0f};
    EXPECT_EQ(hooks->camera_clearance(behind, target, toward), 1.0f);
    EXPECT_NEAR(behind[2], 24.0f, 1e-3f);
    EXPECT_NEAR(behind[0], 10.0f, 1e-3f);
    float in_front[3] = {10.0f, 5.0f, 23.0f};
    EXPECT_EQ(hooks->camera_clearance(in_front, target, toward), 0.0f);
    EXPECT_EQ(in_front[2], 23.0f);
    EXPECT_NE(m.mech.root->flags & qcls::kIntersectSurface, 0u);

    korv3::release_camera_control();
    korv3::fill_player_calls(false);
    m.mech.root = nullptr;
    node->model = nullptr;
    qcls::node_delete_tree(world);
    qcls::scene_reset();
}

// The entity's place is its node's world position, in one record that the
// next call overwrites; an object that is no mech leaves it alone.
TEST(ProgramViewHooks, TheEntitysPlaceIsItsNodesWorldPosition) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    ViewMech a, b;
    a.mech.root = qcls::object3d_create();
    b.mech.root = qcls::object3d_create();
    ASSERT_EQ(qcls::object3d_set_translate(a.mech.root, 1.0f, 2.0f, 3.0f), 0);
    ASSERT_EQ(qcls::object3d_set_translate(b.mech.root, -4.0f, 5.0f, 6.0f), 0);
    float* first = hooks->entity_world_position(&a.mech);
    EXPECT_FLOAT_EQ(first[0], 1.0f);
    EXPECT_FLOAT_EQ(first[2], 3.0f);
    float* second = hooks->entity_world_position(&b.mech);
    EXPECT_EQ(second, first);
    EXPECT_FLOAT_EQ(second[0], -4.0f);
    int object = 0;
    EXPECT_FLOAT_EQ(hooks->entity_world_position(&object)[0], -4.0f);
    a.mech.root = b.mech.root = nullptr;
    qcls::scene_reset();
}

}  // namespace

namespace {

qrdr::Node* world_file(const char* entry) {
    if (std::string(entry) != "world.qrd") return nullptr;
    std::string text =
        "arena (fog (range (10 200) color (0.5 0.25 0.125) altitude (5 50)) underwater (range (3 40) "
        "color (20 30 40) altitude (1 2)) weather (type SNOW particles 16))\n";
    std::FILE* file = fmemopen(text.data(), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(file);
    std::fclose(file);
    return root;
}

std::vector<float> fog(korv3::ViewHooks* hooks, std::int32_t underwater) {
    const float* record = hooks->mission_fog(underwater);
    return std::vector<float>(record, record + 7);
}

// The running mission's fog and underwater fog come from its environment, the
// weather slots from its weather record's overlay; before the read and after
// the release there is neither.
TEST(ProgramViewHooks, TheMissionsFogAndWeatherFromItsEnvironment) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    korv3::ViewHooks* hooks = korv3::view_hooks();
    const std::vector<float> zeros(7, 0.0f);
    EXPECT_EQ(fog(hooks, 0), zeros);
    EXPECT_FALSE(hooks->has_weather());
    EXPECT_EQ(hooks->weather_flags(), 0);
    EXPECT_EQ(hooks->hide_weather(0, 0, 0), nullptr);
    EXPECT_EQ(hooks->show_weather(0, 0, 0), nullptr);

    qrdr::set_entry_missing_hook(&world_file);
    korv3::fill_world_env_game(&engine);
    korv3::WorldParams& params = korv3::mission_state().world_params;
    korv3::mission_world_params_read(params, "world.qrd", "arena");
    EXPECT_EQ(fog(hooks, 0), (std::vector<float>{10, 200, 5, 50, 0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(fog(hooks, 1), (std::vector<float>{3, 40, 1, 2, 20, 30, 40}));
    EXPECT_EQ(hooks->mission_fog(0), hooks->mission_fog(1)) << "one record";

    ASSERT_TRUE(hooks->has_weather());
    EXPECT_EQ(hooks->weather_flags() & qtwod::kHidden, 0u);
    void* overlay = hooks->hide_weather(0, 0, 0);
    EXPECT_NE(overlay, nullptr);
    EXPECT_NE(hooks->weather_flags() & qtwod::kHidden, 0u);
    EXPECT_EQ(hooks->show_weather(0, 0, 0), overlay);
    EXPECT_EQ(hooks->weather_flags() & (qtwod::kHidden | qtwod::kTimed), 0u) << "shown with no time limit";

    params.release(params);
    EXPECT_FALSE(hooks->has_weather());
    EXPECT_EQ(fog(hooks, 1), zeros);
    qrdr::set_entry_missing_hook(nullptr);
    qmod::world_env() = qmod::WorldEnv{};
}

}  // namespace

namespace {

// Binding the mission's camera gives it the world's "horizon" node, when
// there is one, to keep at its place.
TEST(ProgramViewHooks, TheBoundCameraKeepsTheHorizonAtItsPlace) {
    fakeplat::Record fake;
    korv3::GameEngine engine(fake.platform(), "kv3");
    qcls::Node* bare = qcls::camera_create();
    korv3::bind_camera_control(bare);
    EXPECT_EQ(qcls::camera_data(bare)->follow, nullptr) << "no horizon";
    qcls::Node* horizon = qcls::object3d_create();
    qcls::node_set_name(horizon, "horizon");
    qcls::Node* camera = qcls::camera_create();
    korv3::bind_camera_control(camera);
    EXPECT_EQ(qcls::camera_data(camera)->follow, horizon);
    korv3::release_camera_control();
    qcls::scene_reset();
}

}  // namespace
