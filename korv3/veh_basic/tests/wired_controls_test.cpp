// The game's vehicle controls hooks: the unported report goes to the engine's,
// the re-synchronisation moves the vehicle to its node's place only when the
// node has children, and the rest is the default object's work on scene nodes.

#include "korv3/veh_basic/wired_controls.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "korv3/veh_basic/veh_basic.h"

namespace {

using korv3::BasicVehicle;

std::vector<std::string> g_said;

korv3::ControlsCalls recording() {
    korv3::ControlsCalls c;
    c.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_said.emplace_back(name);
        return 7;
    };
    return c;
}

TEST(WiredControls, UnportedGoesToTheEngineAndNothingWithoutIt) {
    g_said.clear();
    korv3::WiredControls wired(recording());
    EXPECT_EQ(wired.unported("0x005a85c0", {}), 7);
    EXPECT_EQ(g_said, (std::vector<std::string>{"0x005a85c0"}));
    korv3::WiredControls bare(korv3::ControlsCalls{});
    EXPECT_EQ(bare.unported("0x005a85c0", {}), 0);
}

// A turret's world matrix is its node's, through its parent: a quarter turn
// of the body and the turret's offset on it; what is no 3D object has none.
TEST(WiredControls, WorldMatricesComeFromTheNodesChain) {
    korv3::WiredControls wired(recording());
    qcls::Node* body = qcls::object3d_create();
    // A quarter turn: the body's -z (ahead) is the world's -x.
    const qmath::Matrix43 turned{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {10, 0, -20}}};
    qcls::object3d_set_matrix(body, &turned);
    qcls::Node* turret = qcls::object3d_create();
    qcls::object3d_set_translate(turret, 0.0f, 2.0f, -3.0f);
    qcls::node_add_child(body, turret);
    BasicVehicle v;
    v.node = body;
    const float* m = wired.world_matrix(turret);
    ASSERT_NE(m, nullptr);
    float at[3];
    ASSERT_EQ(qcls::node_world_position(turret, at), 0);
    // 3 m ahead of the turned body is 3 m along -x.
    EXPECT_FLOAT_EQ(m[9], 7.0f);
    EXPECT_FLOAT_EQ(m[10], 2.0f);
    EXPECT_FLOAT_EQ(m[11], -20.0f);
    EXPECT_FLOAT_EQ(at[0], 7.0f);
    // The turret turns with the body: its axes are the body's.
    const float* b = wired.vehicle_matrix(&v);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], b[i], 1e-6f) << i;
    EXPECT_FLOAT_EQ(b[2], -1.0f) << "a quarter turn";
    EXPECT_EQ(wired.world_matrix(nullptr), nullptr);
    EXPECT_EQ(wired.vehicle_matrix(nullptr), nullptr);
    BasicVehicle bare;
    EXPECT_EQ(wired.vehicle_matrix(&bare), nullptr);
    qcls::node_delete(turret);
    qcls::node_delete(body);
}

TEST(WiredControls, SyncFollowsANodeWithChildrenOnly) {
    g_said.clear();
    korv3::WiredControls wired(recording());
    qcls::Node* body = qcls::object3d_create();
    qcls::object3d_set_translate(body, 3.0f, 4.0f, -5.0f);
    BasicVehicle v;
    v.node = body;
    v.position[0] = 99;

    // No children: the vehicle keeps its place.
    wired.sync_vehicle(&v);
    EXPECT_EQ(v.position[0], 99.0f);
    qcls::Node* turret = qcls::object3d_create();
    qcls::node_add_child(body, turret);
    wired.sync_vehicle(&v);
    EXPECT_FLOAT_EQ(v.position[0], 3.0f);
    EXPECT_FLOAT_EQ(v.position[1], 4.0f);
    EXPECT_FLOAT_EQ(v.position[2], -5.0f);
    BasicVehicle bare;
    wired.sync_vehicle(&bare);
    wired.sync_vehicle(nullptr);
    EXPECT_TRUE(g_said.empty());

    // The default object reports the old routine instead.
    struct Default : korv3::VehControlsHooks {
        std::int64_t unported(const char* name, qgame::UnportedArgs) override {
            g_said.emplace_back(name);
            return 0;
        }
    } fallback;
    fallback.sync_vehicle(&v);
    EXPECT_EQ(g_said, (std::vector<std::string>{"0x005a85c0"}));

    // The shared operations work on the nodes in both.
    float t[3] = {0, 0, 0};
    wired.matrix_translation(body, t);
    EXPECT_FLOAT_EQ(t[2], -5.0f);
    EXPECT_EQ(wired.node_model(body), nullptr);
    EXPECT_EQ(wired.find_in_tree(body, "missing"), nullptr);
    float at[3];
    wired.vehicle_position(&v, at);
    EXPECT_FLOAT_EQ(at[1], 4.0f);
    qcls::node_delete(turret);
    qcls::node_delete(body);
}

}  // namespace
