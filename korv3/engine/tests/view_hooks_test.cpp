// The view installer: the facade puts the camera's calls and the mech and
// controls entries in place at its construction and takes them away at its
// destruction; a mode request the followed vehicle cannot serve keeps the
// mode and still lets the facade mirror the camera into the old globals.

#include <gtest/gtest.h>

#include <cstdint>

#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/tests/fake_platform.h"
#include "korv3/engine/view_hooks.h"
#include "korv3/options/detail_options.h"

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
