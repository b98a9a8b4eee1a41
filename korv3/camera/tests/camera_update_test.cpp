// The camera modes' defaults and the controller's step over a stub world
// that answers the camera's view hooks: a tether behind a standing mech
// settles at its distance, a mode of distance 0 sits at the followed point
// plus its desired position, a camera under the ground rises just above it in
// every mode but the cockpit, water switches the fog, walls push the chase
// cameras, the sky hears of cover, and the modes' enter, look and cockpit
// steps tell the followed mech what they change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/camera/camera_control.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/camera/view_hooks.h"

namespace {

constexpr float kDegree = 0.01745329251994f;

int g_vehicle = 0;
korv3::CameraTargetPose g_pose;
qcls::Node g_vehicle_node{};

bool pose_of(void* vehicle, korv3::CameraTargetPose* out) {
    if (vehicle != &g_vehicle) return false;
    *out = g_pose;
    return true;
}

// The stub world: ground at `ground` (off the world's grid with `off_world`),
// a water surface at `water` (-200: none), a wall across z at `wall_z` (for x
// from `wall_x0` on), a wall along z at `wall_x` (when set) and a roof at
// `roof_y`. Every call that changes the followed mech, the camera's parent
// or the world's fog and sky goes into `trace`.
struct World {
    float ground = -1000.0f;
    bool off_world = false;
    float water = -200.0f;
    float wall_z = 1000.0f;
    float wall_x0 = -1000.0f;
    float wall_x = 1000.0f;
    float roof_y = 1000.0f;
    bool sky = true;
    bool sky_hidden = false;
    float aim[2] = {0.0f, 0.0f};
    std::int32_t controls_flags = 0;
    std::int32_t controls_mode = 2;
    bool dead = false;
    bool hud = false;
    qcls::Node* parent = nullptr;
    std::vector<std::string> trace;
};
World g_world;

void trace(const std::string& line) {
    g_world.trace.push_back(line);
}

// The segment's first crossing with a wall or the roof (as a share of it).
bool crossing(const float* from, const float* to, float* hit) {
    float best = 2.0f;
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    if (d[2] != 0.0f) {
        const float t = (g_world.wall_z - from[2]) / d[2];
        if (t >= 0.0f && t <= 1.0f && from[0] + t * d[0] >= g_world.wall_x0) best = t;
    }
    if (d[0] != 0.0f) {
        const float t = (g_world.wall_x - from[0]) / d[0];
        if (t >= 0.0f && t <= 1.0f && t < best) best = t;
    }
    if (d[1] != 0.0f) {
        const float t = (g_world.roof_y - from[1]) / d[1];
        if (t >= 0.0f && t <= 1.0f && t < best) best = t;
    }
    if (best > 1.0f) return false;
    for (int k = 0; k < 3; ++k) hit[k] = from[k] + best * d[k];
    return true;
}

class WorldHooks final : public korv3::ViewHooks {
public:
    // ---- The ground, the fog and the zones.
    bool ground_query(float, float, float) override { return g_world.off_world; }
    float pick_ground(float, float, std::int32_t* index, std::int32_t flag, std::int32_t*,
                      float* value) override {
        *index = 7;
        *value = g_world.water;
        EXPECT_EQ(flag, 1) << "the water surface is no ground for the camera";
        return g_world.ground;
    }
    bool ground_pick_flag() override { return true; }
    void apply_ground_zones(qcls::Node*, std::int32_t index, void* object) override {
        trace("zones " + std::to_string(index) + (object == &g_vehicle ? " of the vehicle" : " of ?"));
    }
    float* mission_fog(std::int32_t underwater) override {
        static float fog[2][7] = {{100, 900, 0, 50, 0.5f, 0.6f, 0.7f}, {5, 60, -10, 10, 0, 0.2f, 0.4f}};
        return fog[underwater != 0 ? 1 : 0];
    }
    void set_fog_range(float near_range, float far_range) override {
        trace("fog range " + std::to_string(int(near_range)) + " " + std::to_string(int(far_range)));
    }
    void set_fog_altitude(float, float) override {}
    void set_fog_color(float, float, float) override {}

    // ---- Walls and cover.
    float camera_clearance(float* camera, const float* target, const float* reference) override {
        return korv3::camera_avoid_scenery(&g_vehicle, camera, target, reference);
    }
    std::int32_t set_node_intersects(qcls::Node* node, std::int32_t on) override {
        trace(std::string(node == &g_vehicle_node ? "vehicle" : "?") + " intersects " + std::to_string(on));
        return 0;
    }
    void test_points(float* points, std::int32_t count, qcls::DiResults* results) override {
        for (std::int32_t k = 0; k < count / 2; ++k) {
            results[k].count = 0;
            if (crossing(points + 6 * k, points + 6 * k + 3, results[k].hits[0].point)) results[k].count = 1;
        }
    }
    std::int32_t segment_test(const float* from, const float* to, std::uint8_t* count) override {
        float hit[3];
        *count = crossing(from, to, hit) ? 1 : 0;
        return *count != 0 ? 0 : 1;
    }
    bool has_weather() override { return g_world.sky; }
    std::int32_t weather_flags() override { return g_world.sky_hidden ? 0x10 : 0; }
    void* hide_weather(std::uint32_t, std::uint32_t, std::uint32_t) override {
        g_world.sky_hidden = true;
        trace("sky covered");
        return nullptr;
    }
    void* show_weather(std::uint32_t, std::uint32_t, std::uint32_t) override {
        g_world.sky_hidden = false;
        trace("sky open");
        return nullptr;
    }

    // ---- The followed mech.
    void* torso_aim(void*) override { return g_world.aim; }
    bool mech_dead(void*) override { return g_world.dead; }
    void set_view_word(void*, std::int32_t value) override { trace("look aside " + std::to_string(value)); }
    std::int32_t set_mech_flag(void*, std::int32_t flag) override {
        trace("view bit " + std::to_string(flag));
        return flag;
    }
    void center_torso(void*, std::int32_t value) override { trace("centre " + std::to_string(value)); }
    void set_torso_state(void*, std::int32_t value) override { trace("torso " + std::to_string(value)); }
    std::int32_t controls_flags(void*) override { return g_world.controls_flags; }
    std::int32_t controls_mode(void*) override { return g_world.controls_mode; }
    void set_controls_mode(void*, std::int32_t mode) override {
        g_world.controls_mode = mode;
        trace("controls " + std::to_string(mode));
    }
    std::uint32_t option_word() override { return 3; }
    void* set_animation_view(std::int32_t value) override {
        trace("view " + std::to_string(value));
        return nullptr;
    }
    bool has_hud(void*) override { return g_world.hud; }
    void refresh_hud_weapons(std::int32_t) override { trace("weapons"); }

    // ---- The camera's parent.
    qcls::Node* first_parent(qcls::Node*) override { return g_world.parent; }
    void remove_child(qcls::Node* parent, qcls::Node*) override {
        trace(std::string("unlinked from ") + (parent == nullptr ? "none" : parent->name));
    }
    void add_child(qcls::Node* parent, qcls::Node*) override {
        g_world.parent = parent;
        trace(std::string("under ") + parent->name);
    }
    qcls::Node* camera_world() override { return &world_node; }
    void node_world_position(qcls::Node*, float* point) override {
        point[0] = 10.0f, point[1] = 6.0f, point[2] = 20.5f;
    }
    qcls::Node world_node{};

    // ---- The definition's camera section.
    qrdr::Node* find_value(qrdr::Node* node, const char* key) override {
        return node != nullptr ? qrdr::find_value_silent(node, key, 0) : nullptr;
    }
    std::int32_t get_float(qrdr::Node* node, const char* key, float* out) override {
        return node != nullptr && qrdr::find_value_silent(node, key, 0) != nullptr &&
                       qrdr::get_float(node, key, out)
                   ? 1
                   : 0;
    }
    std::int32_t get_vec3(qrdr::Node* node, const char* key, float* out) override {
        return node != nullptr && qrdr::find_value_silent(node, key, 0) != nullptr &&
                       qrdr::get_vec3(node, key, out)
                   ? 1
                   : 0;
    }
};
WorldHooks g_hooks;

qrdr::Node* parse(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

class CameraUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        g_world = World{};
        g_pose = korv3::CameraTargetPose{};
        g_pose.position[0] = 10.0f;
        g_pose.position[1] = 2.0f;
        g_pose.position[2] = 20.0f;
        g_vehicle_node = qcls::Node{};
        g_vehicle_node.flags = qcls::kIntersectSurface;
        g_pose.node = &g_vehicle_node;
        korv3::camera_pose_of() = &pose_of;
        korv3::set_view_hooks(&g_hooks);
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        korv3::set_camera_control(&control);
    }
    void TearDown() override {
        korv3::set_camera_control(nullptr);
        korv3::set_view_hooks(nullptr);
        korv3::camera_pose_of() = nullptr;
    }
    void follow(std::int32_t id) {
        ASSERT_TRUE(control.set_target(&g_vehicle, korv3::CameraModes::find(&modes, id)));
    }
    korv3::CameraMode& mode(std::int32_t id) { return *korv3::CameraModes::find(&modes, id); }
    float distance_from_target() const {
        float sum = 0.0f;
        for (int k = 0; k < 3; ++k)
            sum += (control.position[k] - g_pose.position[k]) * (control.position[k] - g_pose.position[k]);
        return std::sqrt(sum);
    }
    korv3::CameraModes modes;
    korv3::CameraControl control;
};

}  // namespace

TEST(CameraModes, TheDefaultsTableByStockIndex) {
    const korv3::CameraModes list = korv3::mech_camera_modes(0, 60.0f * kDegree);
    const std::int32_t order[6] = {0, 1, 2, 3, 5, 4};
    ASSERT_EQ(list.modes.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(list.modes[i].id, order[i]);
    const korv3::CameraMode& tether = list.modes[0];
    EXPECT_EQ(tether.distance, 12.0f);
    const float length = std::sqrt(0.7f * 0.7f + 0.93f * 0.93f);
    EXPECT_FLOAT_EQ(tether.values[1], 0.7f / length);
    EXPECT_FLOAT_EQ(tether.values[2], 0.93f / length);
    // The look limits: 89, -89, -15 and 45 degrees.
    EXPECT_FLOAT_EQ(tether.look_limits[0], 89 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[1], -89 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[2], -15 * kDegree);
    EXPECT_FLOAT_EQ(tether.look_limits[3], 45 * kDegree);
    // The area mode's height is tan(30 degrees) for a 60-degree view.
    EXPECT_NEAR(list.modes[4].values[1], std::tan(30 * kDegree), 1e-6f);
    EXPECT_EQ(list.modes[1].kind, korv3::CameraKind::kCockpit);
    struct Height {
        std::int32_t index;
        float h;
    };
    for (const Height& c :
         {Height{0, 0.7f}, Height{11, 0.42f}, Height{18, 0.63f}, Height{19, 0.5f}, Height{-1, 0.5f}})
        EXPECT_EQ(korv3::mech_camera_height(c.index), c.h) << c.index;
}

TEST_F(CameraUpdate, TheTetherOfAStandingMechSettlesAtItsDistanceAtLeast) {
    follow(korv3::kCameraTether);
    for (int i = 0; i < 60; ++i) control.update(1.0f / 30.0f);
    const float d = distance_from_target();
    EXPECT_GE(d, 0.9f * 12.0f);
    EXPECT_NEAR(d, 12.0f, 0.01f);
    // Behind and above the mech's point.
    EXPECT_GT(control.position[1], g_pose.position[1]);
}

// A mode of distance 0 sits at the followed point plus its desired position,
// whatever its rates: a chase mode at the point, the cockpit (not hung under
// its node) at the cockpit node's place with the offset turned by the
// followed rotation.
TEST_F(CameraUpdate, AModeOfDistanceZeroSitsAtThePointPlusItsDesiredPosition) {
    struct Case {
        const char* name;
        korv3::CameraKind kind;
        bool cockpit_node;
        float yaw_degrees;
        float x, y, z;
    };
    qcls::Node cockpit{};
    for (const Case& c :
         {Case{"chase", korv3::CameraKind::kMech, false, 0.0f, 10.0f, 4.0f, 20.0f},
          Case{"cockpit at the point", korv3::CameraKind::kCockpit, false, 0.0f, 10.0f, 4.0f, 20.0f},
          Case{"cockpit at its node", korv3::CameraKind::kCockpit, true, 0.0f, 10.0f, 8.0f, 20.5f},
          Case{"cockpit turned", korv3::CameraKind::kCockpit, false, 90.0f, 11.0f, 2.0f, 20.0f}}) {
        SCOPED_TRACE(c.name);
        control = korv3::CameraControl{};
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        korv3::CameraMode& attach = mode(korv3::kCameraAttach);
        attach.kind = c.kind;
        attach.near_values[1] = 0.0f;
        attach.far_values[1] = attach.far_values[2] = 0.001f;
        if (c.yaw_degrees != 0.0f) {
            // The offset (1, 0, 0) turned a quarter about y: (0, 0, -1)... the pitch
            // of the point stays; a sideways offset shows the turn.
            attach.values[0] = 0.0f, attach.values[1] = 0.0f, attach.values[2] = 1.0f;
            (void)math3d::quat_about_y(c.yaw_degrees * kDegree, &g_pose.rotation);
        } else {
            g_pose.rotation = math3d::Quat{1.0f, 0.0f, 0.0f, 0.0f};
        }
        g_pose.cockpit = c.cockpit_node ? &cockpit : nullptr;
        // The player's own viewed mech standing: the cockpit stays unhung.
        g_pose.player = true;
        control.own_vehicle = &g_vehicle;
        follow(korv3::kCameraAttach);
        control.update(1.0f / 30.0f);
        EXPECT_NEAR(control.position[0], c.x, 1e-4f);
        EXPECT_NEAR(control.position[1], c.y, 1e-4f);
        EXPECT_NEAR(control.position[2], c.z, 1e-4f);
        EXPECT_EQ(attach.attached, 0);
    }
}

// The ground under the camera: a camera below it rises to 0.5 above it in
// every mode but the cockpit; off the world's grid nothing changes; the
// camera takes the zones of the surface picked under it.
TEST_F(CameraUpdate, ACameraBelowTheGroundRisesAboveItButInTheCockpit) {
    struct Case {
        std::int32_t id;
        bool off_world;
        bool raised;
    };
    for (const Case& c :
         {Case{korv3::kCameraTether, false, true}, Case{korv3::kCameraMorvane, false, true},
          Case{korv3::kCameraMcbTether, false, true}, Case{korv3::kCameraArea, false, true},
          Case{korv3::kCameraAttach, false, false}, Case{korv3::kCameraTether, true, false}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.id << (c.off_world ? " off the world" : ""));
        control = korv3::CameraControl{};
        g_world.ground = 50.0f;
        g_world.off_world = c.off_world;
        g_world.trace.clear();
        follow(c.id);
        control.update(1.0f / 30.0f);
        if (c.raised) {
            EXPECT_FLOAT_EQ(control.position[1], 50.5f);
        } else {
            EXPECT_LT(control.position[1], 50.0f);
        }
        const bool zoned = std::find(g_world.trace.begin(), g_world.trace.end(), "zones 7 of the vehicle") !=
                           g_world.trace.end();
        EXPECT_EQ(zoned, !c.off_world);
    }
}

// Under water the mission's under-water fog is applied, once; out of it
// the normal fog again.
TEST_F(CameraUpdate, WaterAboveTheCameraSwitchesTheFogOnlyWhenItChanges) {
    follow(korv3::kCameraTether);
    g_world.ground = 0.0f;
    g_world.water = 60.0f;
    g_world.trace.clear();
    control.update(1.0f / 30.0f);
    control.update(1.0f / 30.0f);
    g_world.water = -200.0f;
    control.update(1.0f / 30.0f);
    control.update(1.0f / 30.0f);
    std::vector<std::string> fog;
    for (const std::string& line : g_world.trace)
        if (line.rfind("fog", 0) == 0) fog.push_back(line);
    EXPECT_EQ(fog, (std::vector<std::string>{"fog range 5 60", "fog range 100 900"}));
}

TEST_F(CameraUpdate, NoPoseOrNoModeLeavesTheCamera) {
    control.update(1.0f / 30.0f);
    EXPECT_EQ(control.position[1], 0.0f);
    follow(korv3::kCameraTether);
    const float y = control.position[1];
    korv3::camera_pose_of() = nullptr;
    control.position[1] = -5.0f;
    korv3::camera_update(1.0f / 30.0f);
    EXPECT_EQ(control.position[1], -5.0f) << "without a pose no mode runs and no ground check";
    EXPECT_GT(y, 0.0f);
}

// A switch to an id the vehicle's list lacks keeps the current mode; with
// no target nothing answers a target.
TEST_F(CameraUpdate, AnUnknownIdKeepsTheModeAndNoTargetAnswersNone) {
    follow(korv3::kCameraTether);
    korv3::camera_set_mode(42);
    EXPECT_EQ(korv3::camera_mode_id(), korv3::kCameraTether);
    korv3::CameraControl empty;
    korv3::set_camera_control(&empty);
    EXPECT_EQ(korv3::camera_target(), nullptr);
    EXPECT_EQ(korv3::camera_own_vehicle(), nullptr);
    korv3::camera_set_mode(korv3::kCameraTether);
    EXPECT_EQ(korv3::camera_mode_id(), -1) << "no mode enters without a target";
}

// Entering a mode tells the followed mech what the view is: the chase modes
// the outside view and the controls' default view mode (or, for controls of
// kind 4, the torso following the view); the cockpit its view bit and the
// controls' mode; the views from above look ahead.
TEST_F(CameraUpdate, EnteringAModeSetsTheMechsViewAndControls) {
    struct Case {
        std::int32_t id;
        std::int32_t controls_flags;
        std::vector<std::string> told;
        bool follows_torso;
    };
    const Case cases[] = {
        {korv3::kCameraTether, 0, {"view 0", "controls 3"}, false},
        {korv3::kCameraMorvane, 4, {"view 0", "torso 1"}, true},
        {korv3::kCameraAttach, 0, {"view 1", "view bit 0", "controls 3"}, true},
        {korv3::kCameraGodseye, 0, {"view 0", "centre 1", "weapons"}, false},
        {korv3::kCameraMcbTether, 0, {"view 0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        control = korv3::CameraControl{};
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        g_world.controls_flags = c.controls_flags;
        g_world.hud = true;
        g_pose.player = true;
        control.own_vehicle = &g_vehicle;
        g_world.trace.clear();
        follow(c.id);
        std::vector<std::string> told;
        for (const std::string& line : g_world.trace)
            if (line.rfind("zones", 0) != 0 && line.rfind("vehicle intersects", 0) != 0 &&
                line.rfind("sky", 0) != 0)
                told.push_back(line);
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(mode(c.id).torso_follow != 0, c.follows_torso);
    }
}

// A chase mode that follows the torso turns with the torso's twist.
TEST_F(CameraUpdate, AChaseThatFollowsTheTorsoTurnsWithItsTwist) {
    g_world.controls_flags = 4;
    g_world.aim[0] = 90.0f * kDegree;
    follow(korv3::kCameraTether);
    control.snap();
    // The tether's desired position points to +z; a quarter twist about y to +x.
    EXPECT_NEAR(control.position[0] - g_pose.position[0], 12.0f * mode(korv3::kCameraTether).values[2],
                1e-3f);
    EXPECT_NEAR(control.position[2], g_pose.position[2], 1e-3f);
}

// The mech modes' looks turn the viewed player's living mech's view by the
// look limits; straight ahead re-centres the torso; any other vehicle or a
// dead mech keeps its view but still takes the direction. The area view
// turns by quarter turns and marks the look aside.
TEST_F(CameraUpdate, LooksTurnByTheLimitsOnlyForTheViewedPlayersLivingMech) {
    struct Case {
        std::int32_t direction;
        bool player;
        bool dead;
        float yaw_degrees;
        float pitch_degrees;
        bool centred;
    };
    const Case cases[] = {
        {0, true, false, 89.0f, 0.0f, false}, {1, true, false, -89.0f, 0.0f, false},
        {4, true, false, 0.0f, 45.0f, false}, {5, true, false, 0.0f, -15.0f, false},
        {2, true, false, 0.0f, 0.0f, true},   {0, false, false, 0.0f, 0.0f, false},
        {0, true, true, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << c.direction << (c.player ? "" : " not the player")
                                        << (c.dead ? " dead" : ""));
        control = korv3::CameraControl{};
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        g_pose.player = c.player;
        control.own_vehicle = &g_vehicle;
        follow(korv3::kCameraTether);
        g_world.dead = c.dead;
        g_world.trace.clear();
        korv3::camera_mode_notify(c.direction);
        const korv3::CameraMode& tether = mode(korv3::kCameraTether);
        EXPECT_EQ(tether.look, c.direction);
        math3d::Quat yaw, pitch, expected;
        (void)math3d::quat_about_y(c.yaw_degrees * kDegree, &yaw);
        (void)math3d::quat_about_x(c.pitch_degrees * kDegree, &pitch);
        math3d::quat_mul(yaw, pitch, &expected);
        EXPECT_NEAR(tether.look_rotation.w, expected.w, 1e-5f);
        EXPECT_NEAR(tether.look_rotation.x, expected.x, 1e-5f);
        EXPECT_NEAR(tether.look_rotation.y, expected.y, 1e-5f);
        const bool centred =
            std::find(g_world.trace.begin(), g_world.trace.end(), "centre 1") != g_world.trace.end();
        EXPECT_EQ(centred, c.centred);
        g_world.dead = false;
    }
    // The area view: a quarter turn left marks the look aside; ahead clears it.
    control = korv3::CameraControl{};
    modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
    follow(korv3::kCameraArea);
    g_world.trace.clear();
    korv3::camera_mode_notify(0);
    EXPECT_NEAR(mode(korv3::kCameraArea).look_rotation.y, std::sin(45.0f * kDegree), 1e-5f);
    EXPECT_EQ(mode(korv3::kCameraArea).look, 2) << "the area view keeps its stored direction";
    korv3::camera_mode_notify(2);
    EXPECT_EQ(g_world.trace, (std::vector<std::string>{"look aside 1", "centre 1", "look aside 0"}));
}

// The cockpit camera hangs under the cockpit node when the followed mech falls
// and under the world again once it is up; entering the cockpit for another
// vehicle than the viewed player's hangs it at once.
TEST_F(CameraUpdate, TheCockpitCameraHangsUnderTheCockpitNodeAndBack) {
    qcls::Node camera{};
    qcls::Node cockpit{};
    std::snprintf(cockpit.name, sizeof cockpit.name, "cockpit");
    std::snprintf(g_hooks.world_node.name, sizeof g_hooks.world_node.name, "world");
    g_world.parent = &g_hooks.world_node;
    control.camera = &camera;
    g_pose.cockpit = &cockpit;
    g_pose.player = true;
    control.own_vehicle = &g_vehicle;
    follow(korv3::kCameraAttach);
    EXPECT_EQ(g_world.parent, &g_hooks.world_node) << "the viewed player's standing mech keeps the world";
    g_world.controls_mode = 1;
    g_world.trace.clear();
    korv3::camera_on_centre(&g_vehicle);
    EXPECT_EQ(g_world.parent, &cockpit);
    EXPECT_EQ(mode(korv3::kCameraAttach).attached, 1);
    EXPECT_EQ(g_world.trace,
              (std::vector<std::string>{"centre 1", "unlinked from world", "under cockpit", "controls 0"}));
    // In the cockpit node's frame the camera sits at the desired position.
    control.update(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(control.position[1], 2.0f);
    korv3::camera_on_centre(&g_vehicle);
    EXPECT_EQ(g_world.parent, &cockpit) << "already hung: nothing";
    korv3::camera_on_detach(&g_vehicle);
    EXPECT_EQ(g_world.parent, &g_hooks.world_node);
    EXPECT_EQ(mode(korv3::kCameraAttach).attached, 0);
    // Another vehicle: hung under its cockpit node as the mode enters.
    control = korv3::CameraControl{};
    control.camera = &camera;
    modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
    g_pose.player = false;
    follow(korv3::kCameraAttach);
    EXPECT_EQ(g_world.parent, &cockpit);
    // Leaving the cockpit for the tether lets the camera go.
    (void)control.set_target(&g_vehicle, &mode(korv3::kCameraTether));
    EXPECT_EQ(g_world.parent, &g_hooks.world_node);
    EXPECT_EQ(control.previous_mode_id, korv3::kCameraAttach);
}

// A wall between the mech and its chase camera brings the camera in front of
// it, by the desired position's unit step, in the modes that probe; the
// cockpit and the view from above stay where their mode puts them. The
// followed vehicle's node is out of the tests while they run.
TEST_F(CameraUpdate, AWallBehindTheMechBringsTheChaseCamerasInFrontOfIt) {
    const auto settle = [&](std::int32_t id) {
        control = korv3::CameraControl{};
        follow(id);
        control.snap();
        for (int i = 0; i < 90; ++i) control.update(1.0f / 30.0f);
    };
    settle(korv3::kCameraTether);
    ASSERT_GT(control.position[2], 28.0f) << "with no wall the tether sits 12 units behind (+z)";
    const struct {
        std::int32_t id;
        bool pushed;
    } cases[] = {{korv3::kCameraTether, true},
                 {korv3::kCameraMorvane, true},
                 {korv3::kCameraGodseye, false},
                 {korv3::kCameraAttach, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        g_world.wall_z = 1000.0f;
        settle(c.id);
        const float unwalled = control.position[2];
        g_world.wall_z = 25.0f;
        g_world.trace.clear();
        for (int i = 0; i < 3; ++i) control.update(1.0f / 30.0f);
        if (c.pushed) {
            EXPECT_LT(control.position[2], 25.0f);
            EXPECT_GT(control.position[2], 23.0f) << "one unit step short of the wall";
            ASSERT_GE(g_world.trace.size(), 2u);
            EXPECT_EQ(g_world.trace[0], "vehicle intersects 0");
            EXPECT_EQ(g_world.trace[1], "vehicle intersects 1");
        } else {
            EXPECT_FLOAT_EQ(control.position[2], unwalled);
        }
    }
}

// A wall beside the camera (along its line of sight) keeps it 2 units away.
TEST_F(CameraUpdate, AWallAtTheSideKeepsTheCameraTwoUnitsOff) {
    follow(korv3::kCameraTether);
    control.snap();
    for (int i = 0; i < 90; ++i) control.update(1.0f / 30.0f);
    ASSERT_NEAR(control.position[0], 10.0f, 1e-3f);
    g_world.wall_x = 11.0f;
    control.update(1.0f / 30.0f);
    EXPECT_NEAR(control.position[0], 9.0f, 1e-3f) << "2 units off the wall at x = 11";
}

// The sky hears of cover only when it changes: a roof above the camera, then
// none, then none again; a world without a sky effect is told nothing.
TEST_F(CameraUpdate, TheSkyIsToldOfCoverOnlyWhenItChanges) {
    g_world.roof_y = 50.0f;
    follow(korv3::kCameraTether);
    control.update(1.0f / 30.0f);
    g_world.roof_y = 1000.0f;
    control.update(1.0f / 30.0f);
    control.update(1.0f / 30.0f);
    g_world.sky = false;
    g_world.roof_y = 50.0f;
    control.update(1.0f / 30.0f);
    std::vector<std::string> sky;
    for (const std::string& line : g_world.trace)
        if (line.rfind("sky", 0) == 0) sky.push_back(line);
    EXPECT_EQ(sky, (std::vector<std::string>{"sky covered", "sky open"}));
}

// The definition's camera section: each mode reads the node of its key; a
// missing key or node keeps the default, a missing look_limits node the
// limits 89, -89, -15 and 45 degrees.
TEST_F(CameraUpdate, TheCameraSectionSetsEachModesSettingsAndMissingKeysKeepTheDefaults) {
    qrdr::Node* root = parse(
        "camera (\n"
        "  tether ( dist ( 20 ) dist_vary ( 0.25 ) desired_pos ( 0 1 0 ) delta_rot ( 10 0 0 ) )\n"
        "  godseye ( look_limits ( left ( 60 ) up ( 30 ) ) )\n"
        ")\n");
    ASSERT_NE(root, nullptr);
    qrdr::Node* section = qrdr::find_value_silent(root, "camera", 0);
    ASSERT_NE(section, nullptr);
    const korv3::CameraModes read = korv3::mech_camera_modes(0, 60.0f * kDegree, section);
    const korv3::CameraModes plain = korv3::mech_camera_modes(0, 60.0f * kDegree);
    ASSERT_EQ(read.modes.size(), 6u);
    const korv3::CameraMode& tether = read.modes[0];
    EXPECT_EQ(tether.distance, 20.0f);
    EXPECT_EQ(tether.near_values[1], 0.25f);
    EXPECT_EQ(tether.values[3], plain.modes[0].values[3]) << "dist_vary_factor kept";
    EXPECT_EQ(tether.values[1], 1.0f);
    EXPECT_EQ(tether.values[2], 0.0f);
    // A pitch of 10 degrees about x.
    EXPECT_NEAR(tether.rotation.w, std::cos(5.0f * kDegree), 1e-5f);
    EXPECT_NEAR(tether.rotation.x, std::sin(5.0f * kDegree), 1e-5f);
    EXPECT_NEAR(tether.rotation.y, 0.0f, 1e-6f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(tether.look_limits[k], plain.modes[0].look_limits[k]) << k;
    const korv3::CameraMode& godseye = read.modes[3];
    EXPECT_NEAR(godseye.look_limits[0], 60.0f * kDegree, 1e-6f);
    EXPECT_EQ(godseye.look_limits[1], plain.modes[3].look_limits[1]);
    EXPECT_EQ(godseye.look_limits[2], plain.modes[3].look_limits[2]);
    EXPECT_NEAR(godseye.look_limits[3], 30.0f * kDegree, 1e-6f);
    EXPECT_EQ(godseye.distance, 150.0f);
    // Modes without a node keep every default.
    for (std::size_t i : {1u, 2u, 4u, 5u}) {
        EXPECT_EQ(read.modes[i].distance, plain.modes[i].distance) << i;
        EXPECT_EQ(read.modes[i].values[1], plain.modes[i].values[1]) << i;
    }
    korv3::CameraMode untouched;
    EXPECT_FALSE(korv3::read_camera_settings(untouched, nullptr)) << "no node";
    qrdr::free_node(root);
}

// The cockpit magnifies the camera's own zoom by its mode's zoom against the
// plain 6: the free look's 8 narrows the view, the plain value and every
// other mode give the camera's own zoom back.
TEST_F(CameraUpdate, TheCockpitZoomMagnifiesTheCamerasOwnZoomWhileItIsCurrent) {
    struct Case {
        float own_zoom;
        float cockpit_zoom;
        float cockpit_view, tether_view;
    };
    const Case cases[] = {{1.0f, 6.0f, 1.0f, 1.0f},
                          {1.0f, 8.0f, 8.0f / 6.0f, 1.0f},
                          {2.0f, 8.0f, 2.0f * 8.0f / 6.0f, 2.0f},
                          {1.0f, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        qcls::Node camera{};
        camera.class_type = qcls::kClassCamera;
        qcls::CameraData data{};
        data.zoom[0] = data.zoom[1] = c.own_zoom;
        camera.class_data = &data;
        ASSERT_EQ(qcls::camera_set_fov(&camera, 1.0f, 1.0f), 0);
        qcls::Node cockpit{};
        std::snprintf(cockpit.name, sizeof cockpit.name, "cockpit");
        g_world.parent = &g_hooks.world_node;
        g_pose.cockpit = &cockpit;
        control = korv3::CameraControl{};
        control.camera = &camera;
        modes = korv3::mech_camera_modes(0, 60.0f * kDegree);
        mode(korv3::kCameraAttach).zoom = c.cockpit_zoom;
        follow(korv3::kCameraAttach);
        control.update(1.0f / 30.0f);
        EXPECT_FLOAT_EQ(data.zoom[0], c.cockpit_view) << c.own_zoom << " " << c.cockpit_zoom;
        EXPECT_FLOAT_EQ(data.zoom[1], c.cockpit_view) << c.own_zoom << " " << c.cockpit_zoom;
        EXPECT_FLOAT_EQ(data.effective_fov[0], std::min(1.0f / c.cockpit_view, qcls::kCameraFovLimit));
        ASSERT_TRUE(control.set_target(&g_vehicle, &mode(korv3::kCameraTether)));
        EXPECT_FLOAT_EQ(data.zoom[0], c.tether_view) << c.own_zoom << " " << c.cockpit_zoom;
        control.update(1.0f / 30.0f);
        EXPECT_FLOAT_EQ(data.zoom[1], c.tether_view) << c.own_zoom << " " << c.cockpit_zoom;
        camera.class_data = nullptr;
    }
}
