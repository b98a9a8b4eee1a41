// The stealth hooks' node, overlay lines and mouse pick, the editor's camera
// operations with and without a camera, and the developer report of a vehicle.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/world.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/model.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/ai/sensors.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/hud/dev_overlays.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/wired_unit.h"

namespace {

using korv3::BasicVehicle;

// The wired vehicle hooks with the camera hand-over and the developer lines
// recorded.
class RecordingVehicles : public korv3::WiredVehicles {
public:
    void give_camera_mode(BasicVehicle* vehicle, korv3::CameraMode* mode) override {
        given.push_back({vehicle, mode != nullptr ? mode->id : -1});
    }
    std::int32_t camera_mode_id() override { return 1; }
    void developer_line(std::int32_t line, const char* text) override {
        if (text != nullptr && text[0] != '\0') lines.push_back(std::to_string(line) + " " + text);
    }
    struct Given {
        BasicVehicle* vehicle;
        std::int32_t mode;
    };
    std::vector<Given> given;
    std::vector<std::string> lines;
};

class StealthEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        qmath::matrix_stack_reset();
        korv3::ai::sensor_entities().clear();
        korv3::reset_vehicles();
        (void)korv3::install_vehicle_hooks(&link_);
        korv3::set_veh_basic_hooks(&vehicles_);
    }
    void TearDown() override {
        korv3::set_camera_control(nullptr);
        if (stealth_.layer != nullptr) delete static_cast<korv3::StealthLayer*>(stealth_.layer);
        stealth_.layer = nullptr;
        korv3::current_stealth_vehicle() = nullptr;
        (void)korv3::install_vehicle_hooks(nullptr);
        korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
        korv3::ai::edit_net_hooks() = korv3::ai::EditNetHooks{};
        korv3::vehicle_entity_release() = korv3::VehicleEntityRelease{};
        korv3::reset_vehicles();
        korv3::ai::sensor_entities().clear();
        qcls::current_camera()->current = nullptr;
        qcls::scene_reset();
    }
    // The stealth vehicle with its overlay, its aim point at a mark.
    korv3::StealthLayer* make_stealth() {
        auto* overlay = new korv3::StealthLayer(&stealth_);
        stealth_.layer = overlay;
        korv3::current_stealth_vehicle() = &stealth_;
        overlay->aim_point[0] = overlay->aim_point[1] = overlay->aim_point[2] = -7.0f;
        return overlay;
    }
    // An active camera control over a camera at (10, 20, 30) seeing 1 to 500.
    qcls::Node* make_camera() {
        qcls::Node* camera = qcls::camera_create();
        (void)qcls::camera_set_clip(camera, 1.0f, 500.0f);
        (void)qcls::camera_set_translate(camera, 10.0f, 20.0f, 30.0f);
        control_.camera = camera;
        korv3::set_camera_control(&control_);
        return camera;
    }

    korv3::EngineLink link_;
    RecordingVehicles vehicles_;
    BasicVehicle stealth_;
    korv3::CameraControl control_;
};

TEST_F(StealthEditorTest, StealthNodeIsANewObject3d) {
    qcls::Node* node = korv3::stealth_hooks()->create_node();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->class_type, qcls::kClassObject3d);
    EXPECT_NE(node->class_data, nullptr);
    EXPECT_NE(korv3::stealth_hooks()->create_node(), node);
}

// Slot 20 clears the developer lines of kind 0: the statistics go off.
TEST_F(StealthEditorTest, OverlayTextsTurnTheStatisticsOff) {
    korv3::dev_text_update(1);
    ASSERT_TRUE(korv3::dev_statistics_on());
    korv3::stealth_hooks()->overlay_texts();
    EXPECT_FALSE(korv3::dev_statistics_on());
}

// Without the stealth vehicle, its overlay, a camera control, a camera node
// or positive clip distances the pick leaves the aim point alone.
TEST_F(StealthEditorTest, PickWithoutItsPartsChangesNothing) {
    korv3::Reticle reticle;
    korv3::stealth_hooks()->reticle_ray(&reticle);  // no stealth vehicle
    korv3::StealthLayer* overlay = make_stealth();
    korv3::stealth_hooks()->reticle_ray(&reticle);  // no camera control
    korv3::set_camera_control(&control_);
    korv3::stealth_hooks()->reticle_ray(&reticle);  // a control without a camera
    control_.camera = qcls::object3d_create();
    korv3::stealth_hooks()->reticle_ray(&reticle);  // a node that is no camera
    qcls::Node* camera = make_camera();
    (void)qcls::camera_set_clip(camera, 0.0f, 500.0f);
    korv3::stealth_hooks()->reticle_ray(&reticle);  // no near plane
    korv3::stealth_hooks()->reticle_ray(nullptr);
    EXPECT_EQ(overlay->aim_point[0], -7.0f);
    EXPECT_EQ(overlay->aim_point[1], -7.0f);
    EXPECT_EQ(overlay->aim_point[2], -7.0f);
}

// Nothing under the cursor (no world to hit): the aim point is the segment's
// far end, the far clip distance away from the camera; the editor's slot 23
// then reads it, and the camera is the one being drawn.
TEST_F(StealthEditorTest, PickHittingNothingGivesTheFarEnd) {
    korv3::StealthLayer* overlay = make_stealth();
    make_camera();
    korv3::Reticle reticle{true};
    reticle.move_to(320, 240);
    korv3::stealth_hooks()->reticle_ray(&reticle);
    const float dx = overlay->aim_point[0] - 10.0f;
    const float dy = overlay->aim_point[1] - 20.0f;
    const float dz = overlay->aim_point[2] - 30.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 500.0f, 0.01f);
    EXPECT_EQ(qcls::current_camera()->current, qcls::camera_data(control_.camera));

    float picked[3] = {0, 0, 0};
    EXPECT_TRUE(korv3::editor_hooks()->view_pick(picked));
    EXPECT_EQ(picked[0], overlay->aim_point[0]);
    EXPECT_EQ(picked[2], overlay->aim_point[2]);
}

// A wall across the view: the first hit's point becomes the aim point, and
// the editor's slot 24 finds the same wall through the camera's world.
TEST_F(StealthEditorTest, PickHittingAWallGivesTheHitPoint) {
    korv3::StealthLayer* overlay = make_stealth();
    qcls::Node* camera = make_camera();
    qcls::Node* world = qcls::world_create();
    (void)qcls::world_set_origin(world, 0.0f, 40.0f);
    (void)qcls::world_set_extents(world, 40.0f, -40.0f);
    (void)qcls::world_set_partition(world, 10.0f, -10.0f);
    qcls::camera_data(camera)->world = world;
    // A square wall at z 2 facing +z, around the camera's line of sight.
    float points[12] = {0, 10, 2, 20, 10, 2, 20, 30, 2, 0, 30, 2};
    std::uint32_t indices[4] = {0, 1, 2, 3};
    qmod::Polygon polygon{};
    polygon.flags = 4;
    polygon.vertex_indices = indices;
    polygon.zone = 1;
    qmod::Model model{};
    model.polygons = &polygon;
    model.polygon_count = 1;
    model.points = points;
    model.vertex_count = 4;
    qcls::Node* wall = qcls::object3d_create();
    wall->model = &model;
    const float box[6] = {0, 10, 2, 20, 30, 2};
    std::copy(box, box + 6, wall->node_bbox);
    wall->flags |= qcls::kBboxNode;
    (void)qcls::world_file_node(world, wall, -1, -1);

    korv3::Reticle reticle;
    korv3::stealth_hooks()->reticle_ray(&reticle);
    EXPECT_NEAR(overlay->aim_point[0], 10.0f, 0.001f);
    EXPECT_NEAR(overlay->aim_point[1], 20.0f, 0.001f);
    EXPECT_NEAR(overlay->aim_point[2], 2.0f, 0.001f);
    EXPECT_EQ(korv3::editor_hooks()->camera_world(), world);
    const float from[3] = {10, 20, 30}, through[3] = {10, 20, -30}, beside[3] = {50, 20, -30};
    EXPECT_TRUE(korv3::editor_hooks()->segment_blocked(from, through));
    EXPECT_FALSE(korv3::editor_hooks()->segment_blocked(beside, through));
    wall->model = nullptr;
}

// Every camera slot gives its empty value without a control, with a control
// without a camera, and with a node that is not a camera.
TEST_F(StealthEditorTest, CameraSlotsEmptyValues) {
    korv3::EditorHooks* h = korv3::editor_hooks();
    qcls::Node* not_a_camera = qcls::object3d_create();
    korv3::CameraControl without_camera;
    korv3::CameraControl wrong_node;
    wrong_node.camera = not_a_camera;
    for (korv3::CameraControl* control :
         {static_cast<korv3::CameraControl*>(nullptr), &without_camera, &wrong_node}) {
        korv3::set_camera_control(control);
        float near_clip = -1.0f, far_clip = -1.0f;
        h->camera_clip(&near_clip, &far_clip);
        EXPECT_EQ(near_clip, 1.0f);
        EXPECT_EQ(far_clip, 0.0f);
        h->set_camera_clip(5.0f, 6.0f);
        h->camera_prepare();
        EXPECT_EQ(h->camera_position(), nullptr);
        EXPECT_EQ(h->camera_pitch(), 0.0f);
        const float a[3] = {0, 0, 0}, b[3] = {0, -10, 0};
        EXPECT_FALSE(h->segment_blocked(a, b));
        EXPECT_EQ(h->camera_world(), nullptr);
        float point[3] = {1, 2, 3};
        EXPECT_FALSE(h->view_pick(point));  // no stealth vehicle either
        EXPECT_EQ(point[0], 1.0f);
        EXPECT_EQ(qcls::current_camera()->current, nullptr);
    }
}

// With a camera: its clip distances, its position and pitch, its world, and
// the camera made current by slot 17.
TEST_F(StealthEditorTest, CameraSlotsWithACamera) {
    qcls::Node* camera = make_camera();
    korv3::EditorHooks* h = korv3::editor_hooks();
    h->set_camera_clip(2.0f, 800.0f);
    float near_clip = 0.0f, far_clip = 0.0f;
    h->camera_clip(&near_clip, &far_clip);
    EXPECT_EQ(near_clip, 2.0f);
    EXPECT_EQ(far_clip, 800.0f);
    const float* at = h->camera_position();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[0], 10.0f);
    EXPECT_EQ(at[1], 20.0f);
    EXPECT_EQ(at[2], 30.0f);
    (void)qcls::camera_set_rotate(camera, 0.25f, 1.0f, 0.0f);
    EXPECT_EQ(h->camera_pitch(), 0.25f);
    EXPECT_EQ(h->camera_world(), nullptr);  // a camera without a world
    const float a[3] = {0, 0, 0}, b[3] = {0, -10, 0};
    EXPECT_FALSE(h->segment_blocked(a, b));
    h->camera_prepare();
    EXPECT_EQ(qcls::current_camera()->current, qcls::camera_data(camera));
}

TEST_F(StealthEditorTest, ScreenSizeIsTheCurrentSurfaces) {
    qvid::Surface16 saved = qvid::surface16();
    qvid::surface16().width = 800;
    qvid::surface16().height = 600;
    std::int32_t width = 0, height = 0;
    korv3::editor_hooks()->screen_size(&width, &height);
    qvid::surface16() = saved;
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    korv3::EditorHooks defaults;
    defaults.screen_size(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

// Slot 10 hands the stealth vehicle the vehicle camera mode of the current
// mode's id through slot 17; without a stealth vehicle nothing happens.
// Slot 11 points the camera at the player's vehicle, when there is one.
TEST_F(StealthEditorTest, FreeCameraAndFollowPlayer) {
    korv3::EditorHooks* h = korv3::editor_hooks();
    h->free_camera();
    EXPECT_TRUE(vehicles_.given.empty());
    make_stealth();
    h->free_camera();
    ASSERT_EQ(vehicles_.given.size(), 1u);
    EXPECT_EQ(vehicles_.given[0].vehicle, &stealth_);
    EXPECT_EQ(vehicles_.given[0].mode, 1);

    korv3::set_camera_control(&control_);
    h->follow_player();  // no player's vehicle
    EXPECT_EQ(control_.target, nullptr);
    korv3::camera_follow(&stealth_);
    EXPECT_EQ(control_.target, &stealth_);
    EXPECT_EQ(control_.own_vehicle, &stealth_);
    korv3::set_camera_control(nullptr);
    korv3::camera_follow(&stealth_);  // no control: nothing
}

// The stealth vehicle's report refreshes its overlay; a registered vehicle
// gets its report lines; an unregistered one and null get nothing.
TEST_F(StealthEditorTest, VehicleReportRows) {
    korv3::vehicle_report(nullptr);
    BasicVehicle stranger;
    korv3::vehicle_report(&stranger);
    EXPECT_TRUE(vehicles_.lines.empty());

    make_stealth();
    korv3::vehicle_report(&stealth_);
    ASSERT_FALSE(vehicles_.lines.empty());
    EXPECT_EQ(vehicles_.lines[0].rfind("0 STEALTH:", 0), 0u) << vehicles_.lines[0];

    vehicles_.lines.clear();
    BasicVehicle plain;
    plain.position[0] = 12.0f;
    vehicles_.korv3::WiredVehicles::register_vehicle(&plain);
    korv3::vehicle_report(&plain);
    EXPECT_NE(std::find(vehicles_.lines.begin(), vehicles_.lines.end(), "2 POS 12 0 0 YAW 0"),
              vehicles_.lines.end());
}

}  // namespace
