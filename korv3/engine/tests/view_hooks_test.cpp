// The view installer: the facade puts the camera's calls and the mech and
// controls entries in place at its construction and takes them away at its
// destruction; a mode request the followed vehicle cannot serve keeps the
// mode and still lets the facade mirror the camera into the old globals.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/view.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/tests/fake_platform.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/engine/view_hooks.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/veh_basic.h"

namespace {

struct Installed {
    bool changed, fall_start, view_index, jump_jets, player_vehicle, camera_kind;
    bool operator==(const Installed&) const = default;
};

Installed installed() {
    const korv3::ControlsCallbacks& c = korv3::controls_callbacks();
    return {korv3::camera_changed_call() != nullptr,
            korv3::mech_callback_table().fall_start == &korv3::camera_leave_centred,
            c.view_index == &korv3::camera_look,
            c.jump_jets_available == &korv3::options_bit7,
            c.player_vehicle != nullptr,
            c.camera_kind == &korv3::current_camera_kind};
}

constexpr Installed kAll{true, true, true, true, true, true};
constexpr Installed kNone{false, false, false, false, false, false};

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
                      LookCase{"a mech mode looking up", true, true, 4, korv3::CameraKind::kMech, 4, 1},
                      LookCase{"a cockpit mode looking ahead", true, true, 2, korv3::CameraKind::kCockpit, 2,
                               2}));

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
