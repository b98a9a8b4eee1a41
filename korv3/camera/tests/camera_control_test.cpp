#include "korv3/camera/camera_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"

namespace {

std::vector<std::int32_t> g_asked;
int g_changed = 0;
korv3::CameraModes g_list;
int g_vehicle = 0;

korv3::CameraMode* offered(void* vehicle, std::int32_t id) {
    g_asked.push_back(id);
    return vehicle == &g_vehicle ? korv3::CameraModes::find(&g_list, id) : nullptr;
}

// The camera asks its view hooks for a followed vehicle's modes.
class OfferingHooks final : public korv3::ViewHooks {
public:
    korv3::CameraMode* camera_mode(void* vehicle, std::int32_t id) override { return offered(vehicle, id); }
};
OfferingHooks g_hooks;

class CameraControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_asked.clear();
        g_changed = 0;
        g_list.modes.assign(2, korv3::CameraMode{});
        g_list.modes[1].id = 3;
        korv3::set_view_hooks(&g_hooks);
        korv3::camera_changed_call() = [] { ++g_changed; };
    }
    void TearDown() override {
        korv3::set_camera_control(nullptr);
        korv3::set_view_hooks(nullptr);
        korv3::camera_changed_call() = nullptr;
        qcls::scene_reset();
    }
};

// Without a control every answer is empty and nothing runs.
TEST_F(CameraControlTest, WithoutAControlNothingAnswersOrRuns) {
    EXPECT_EQ(korv3::camera_control(), nullptr);
    EXPECT_EQ(korv3::camera_target(), nullptr);
    EXPECT_EQ(korv3::camera_own_vehicle(), nullptr);
    EXPECT_EQ(korv3::camera_mode_id(), -1);
    EXPECT_EQ(korv3::active_camera_node(), nullptr);
    EXPECT_EQ(korv3::active_camera_view(), nullptr);
    korv3::camera_follow(&g_vehicle);
    korv3::camera_follow_with(&g_vehicle, &g_vehicle, &g_list.modes[0]);
    korv3::camera_set_mode(3);
    EXPECT_TRUE(g_asked.empty());
    EXPECT_EQ(g_changed, 0);
}

// Following sets target and own vehicle; following with a mode clears the own
// vehicle; a mode the followed vehicle offers becomes current and one it does
// not offer leaves the mode, the changed call running either way.
TEST_F(CameraControlTest, FollowAndModeChanges) {
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::camera_follow(&g_vehicle);
    EXPECT_EQ(korv3::camera_target(), &g_vehicle);
    EXPECT_EQ(korv3::camera_own_vehicle(), &g_vehicle);
    EXPECT_EQ(korv3::camera_mode_id(), -1);

    int other = 0;
    korv3::camera_follow_with(&g_vehicle, &other, &g_list.modes[0]);
    EXPECT_EQ(korv3::camera_target(), &other);
    EXPECT_EQ(korv3::camera_own_vehicle(), nullptr);
    EXPECT_EQ(control.followed, &g_vehicle);
    EXPECT_EQ(korv3::camera_mode_id(), 0);
    EXPECT_EQ(g_changed, 1);

    korv3::camera_set_mode(3);
    EXPECT_EQ(korv3::camera_mode_id(), 3);
    EXPECT_EQ(control.previous_mode_id, 0);
    korv3::camera_set_mode(7);
    EXPECT_EQ(korv3::camera_mode_id(), 3);
    EXPECT_EQ(control.previous_mode_id, 0);
    EXPECT_EQ(g_asked, (std::vector<std::int32_t>{3, 7}));
    EXPECT_EQ(g_changed, 3);

    // A control that follows nothing is not asked, but still runs the call.
    control.followed = nullptr;
    korv3::camera_set_mode(0);
    EXPECT_EQ(g_asked.size(), 2U);
    EXPECT_EQ(g_changed, 4);
}

// A view command's look becomes the current mode's look word and the changed
// call runs; without a mode only the call runs; without a control nothing.
TEST_F(CameraControlTest, ModeNotifyGivesTheLookToTheCurrentMode) {
    korv3::camera_mode_notify(4);
    EXPECT_EQ(g_changed, 0);

    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::camera_mode_notify(5);
    EXPECT_EQ(g_changed, 1);

    control.mode = &g_list.modes[1];
    EXPECT_EQ(control.mode->look, 2);  // as made
    korv3::camera_mode_notify(4);
    EXPECT_EQ(g_list.modes[1].look, 4);
    EXPECT_EQ(g_list.modes[0].look, 2);
    EXPECT_EQ(g_changed, 2);
    EXPECT_EQ(korv3::camera_mode_id(), 3);  // the mode itself stays
}

// Only a camera-class node with view data is the active camera.
TEST_F(CameraControlTest, TheActiveCameraMustBeACameraWithViewData) {
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    qcls::Node not_a_camera{};
    control.camera = &not_a_camera;
    EXPECT_EQ(korv3::active_camera_node(), nullptr);
    qcls::Node* camera = qcls::camera_create();
    control.camera = camera;
    EXPECT_EQ(korv3::active_camera_node(), camera);
    EXPECT_NE(korv3::active_camera_view(), nullptr);
}

}  // namespace

namespace {

// What the camera tells its view hooks of the vehicles it follows, with the
// followed vehicle as the control held it at each call.
std::vector<std::string> g_told;

std::string who(void* vehicle);

class TellingHooks final : public korv3::ViewHooks {
public:
    void enter_view(void* vehicle) override { g_told.push_back("enter " + who(vehicle) + followed()); }
    void leave_view(void* vehicle, std::uint32_t first, std::uint32_t second) override {
        g_told.push_back("leave " + who(vehicle) + followed() + " " + std::to_string(first) + " " +
                         std::to_string(second));
    }
    void* set_animation_view(std::int32_t value) override {
        g_told.push_back("view " + std::to_string(value));
        return nullptr;
    }
    bool has_hud(void* vehicle) override { return vehicle == hud_vehicle; }
    void refresh_hud_weapons(std::int32_t flag) override {
        g_told.push_back("weapons " + std::to_string(flag));
    }
    void* hud_vehicle = nullptr;

private:
    static std::string followed() {
        const korv3::CameraControl* control = korv3::camera_control();
        return " (following " + who(control != nullptr ? control->followed : nullptr) + ")";
    }
};

int g_a = 0, g_b = 0, g_c = 0;

std::string who(void* vehicle) {
    return vehicle == &g_a      ? "a"
           : vehicle == &g_b    ? "b"
           : vehicle == &g_c    ? "c"
           : vehicle == nullptr ? "none"
                                : "?";
}

// Following another vehicle leaves the old one while it is still followed and
// enters the new one once it is; following the same one again tells nothing.
// A mode taking over sets the effects' view word: 1 only for the cockpit.
TEST(CameraViewTold, LeavingAndEnteringTheFollowedVehicles) {
    TellingHooks hooks;
    korv3::set_view_hooks(&hooks);
    g_told.clear();
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    korv3::CameraMode cockpit, tether;
    cockpit.kind = korv3::CameraKind::kCockpit;
    tether.kind = korv3::CameraKind::kMech;

    korv3::camera_follow(&g_a);
    korv3::camera_follow(&g_a);
    korv3::camera_follow(&g_b);
    (void)control.set_target(&g_b, &cockpit);
    korv3::camera_follow_with(&g_c, &g_a, &tether);
    korv3::camera_follow_with(&g_b, &g_a, nullptr);  // no mode: nothing changes
    korv3::camera_follow(nullptr);
    EXPECT_EQ(g_told,
              (std::vector<std::string>{"enter a (following a)", "leave a (following a) 0 0",
                                        "enter b (following b)", "view 1", "leave b (following b) 0 0",
                                        "view 0", "enter c (following c)", "leave c (following c) 0 0"}));
    korv3::set_camera_control(nullptr);
    korv3::set_view_hooks(nullptr);
}

// A new look refreshes the weapon panel of a followed vehicle with a HUD only.
TEST(CameraViewTold, ANewLookRefreshesTheFollowedHudsWeapons) {
    TellingHooks hooks;
    korv3::set_view_hooks(&hooks);
    korv3::CameraControl control;
    korv3::set_camera_control(&control);
    control.followed = &g_a;
    g_told.clear();
    korv3::camera_mode_notify(4);
    EXPECT_TRUE(g_told.empty());
    hooks.hud_vehicle = &g_a;
    korv3::camera_mode_notify(0);
    EXPECT_EQ(g_told, std::vector<std::string>{"weapons 1"});
    korv3::set_camera_control(nullptr);
    korv3::set_view_hooks(nullptr);
}

}  // namespace
