/*
 * Checks how the scene's raw hits become surfaces, wall answers and obstacle boxes, and which
 * scene objects are watched for movement. The engine calls go through scene_seams(), where SetUp
 * puts fakes; a test loads hits into fake(), calls scene_world(), then compares the result and
 * what the fakes were asked. The last test gives three seams back to the engine and works on real
 * nodes. Seams and world node are global, so the fixture saves and restores them around each test.
 */
#include "korv3/ai/nav_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/view.h"
#include "korv3/ai/nav_tiles.h"

namespace {

using namespace korv3::ai::nav;

// What the fake intersection database answers and what it was asked.
struct FakeHit {
    float y;
    bool water;
    float normal_y = 1.0f;
    qcls::Node* node = nullptr;
};
struct Fake {
    std::vector<FakeHit> hits;
    std::vector<float> asked;
    float ceiling = 0;
    std::int32_t count = 0;
    // Starts at -1, which is neither off nor on, so a test that expects 0 also proves that a query
    // ran.
    std::int32_t zone_tests_during = -1;
    qmod::Material water_material{};
    qmod::Material ground_material{};
};
Fake& fake() {
    static Fake f;
    return f;
}

void fill(qcls::DiResults* results) {
    results->count = static_cast<std::uint8_t>(fake().hits.size());
    for (std::size_t i = 0; i < fake().hits.size(); ++i) {
        const FakeHit& h = fake().hits[i];
        qcls::DiHit& out = results->hits[i];
        out.point[1] = h.y;
        out.normal[1] = h.normal_y;
        // Completes a normal of length 1 in the x-y plane: a normal_y of 0.6 gives 0.8 here.
        out.normal[0] = std::sqrt(1 - h.normal_y * h.normal_y);
        out.node = h.node;
        // Every other ground hit has no material record.
        out.material = h.water ? &fake().water_material : (i % 2 == 0 ? &fake().ground_material : nullptr);
    }
}

// Points are x, y, z triples, so count points take 3 * count floats. The zone test state has to be
// noted during the call, since the caller has put it back by the time a test can look.
int fake_points(qcls::Node*, float* points, std::int32_t count, float ceiling, qcls::DiResults* results) {
    fake().asked.assign(points, points + 3 * count);
    fake().count = count;
    fake().ceiling = ceiling;
    fake().zone_tests_during = qmod::zone_test_state().tests_on;
    fill(results);
    return 0;
}

void fake_list(qcls::Node*, float* points, std::int32_t count, qcls::DiResults* results) {
    fake().asked.assign(points, points + 3 * count);
    fake().count = count;
    fake().zone_tests_during = qmod::zone_test_state().tests_on;
    fill(results);
}

// A made-up address that serves as identity only: it can be compared or divided by 0x100 to get
// the number back, but not read through.
qcls::Node* node(int n) {
    return reinterpret_cast<qcls::Node*>(static_cast<std::uintptr_t>(0x100 * n));
}

// Entities: node 1 a mech (entity 11), node 2 a live entity (12), node 3 a
// dead entity (13), other nodes none.
std::uint32_t entity_of(qcls::Node* n) {
    for (int i = 1; i <= 3; ++i) {
        if (n == node(i)) return 10u + static_cast<std::uint32_t>(i);
    }
    return 0;
}

struct NavWorldTest : ::testing::Test {
    SceneSeams saved;
    qcls::Node* saved_world = nullptr;
    void SetUp() override {
        saved = scene_seams();
        saved_world = qmod::world_env().world;
        // The fake is a static that outlives each test, so hits and records left by the one before
        // are dropped here.
        fake() = Fake{};
        fake().water_material.soil = static_cast<std::int32_t>(kWaterMaterial);
        fake().ground_material.soil = 3;
        SceneSeams& s = scene_seams();
        s.di_test_points = fake_points;
        s.di_test_point_list = fake_list;
        s.entity_model_node = entity_of;
        s.is_mech = [](std::uint32_t e) { return e == 11; };
        s.is_live_entity = [](std::uint32_t e) { return e == 12; };
        qmod::world_env().world = node(9);
    }
    void TearDown() override {
        scene_seams() = saved;
        qmod::world_env().world = saved_world;
    }
};

TEST_F(NavWorldTest, SurfacesMergedSortedWithTheirWater) {
    struct Case {
        const char* name;
        std::vector<FakeHit> hits;
        std::int32_t max;
        std::vector<Surface> expected;  // water NaN when none
    };
    const float none = NAN;
    // Surfaces 0.6 apart merge into the upper one, while 1.0 apart they stay two. A water level
    // goes to the highest surface below it: 5 passes under the deck at 20 and lands on the ground
    // at 0, and 50 lands on the top surface. Of two levels over the same surface the higher stays.
    // When max cuts the list, the lowest surfaces go, and water with no surface under it gives no
    // entry.
    const std::vector<Case> cases = {
        {"0.6 apart: the upper only", {{10.0f, false}, {10.6f, false}}, 3, {{10.6f, none}}},
        {"1.0 apart: both", {{10.0f, false}, {11.0f, false}}, 3, {{11.0f, none}, {10.0f, none}}},
        {"deck, ground and water 5", {{0, false}, {5, true}, {20, false}}, 3, {{20, none}, {0, 5}}},
        {"water over everything goes on top",
         {{50, true}, {0, false}, {20, false}},
         3,
         {{20, 50}, {0, none}}},
        {"a lower second water is dropped", {{5, true}, {3, true}, {0, false}}, 3, {{0, 5}}},
        {"at most max",
         {{0, false}, {15, false}, {30, false}, {45, false}},
         3,
         {{45, none}, {30, none}, {15, none}}},
        {"max 0", {{0, false}}, 0, {}},
        {"water alone", {{4, true}}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().hits = c.hits;
        Surface out[4];
        const std::int32_t n = scene_world().surfaces_at(8, -6, out, c.max);
        ASSERT_EQ(n, static_cast<std::int32_t>(c.expected.size()));
        for (std::int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].height, c.expected[i].height) << i;
            // NaN is not equal even to itself, so a surface without water needs its own check.
            if (std::isnan(c.expected[i].water)) {
                EXPECT_TRUE(std::isnan(out[i].water)) << i;
            } else {
                EXPECT_EQ(out[i].water, c.expected[i].water) << i;
            }
        }
    }
}

TEST_F(NavWorldTest, SurfaceQueryTurnsZoneTestsOffAndBack) {
    fake().hits = {{0, false}};
    // An unusual value, so the test can tell that the old state is put back and not just switched
    // to 1.
    qmod::zone_test_state().tests_on = 7;
    Surface out[3];
    EXPECT_EQ(scene_world().surfaces_at(8, -6, out, 3), 1);
    EXPECT_EQ(fake().zone_tests_during, 0);
    EXPECT_EQ(qmod::zone_test_state().tests_on, 7);
    // One point at height 2000, with the ceiling at the same height, so surfaces are looked for
    // from there down.
    EXPECT_EQ(fake().asked, (std::vector<float>{8, 2000, -6}));
    EXPECT_EQ(fake().count, 1);
    EXPECT_EQ(fake().ceiling, 2000.0f);
    // The fixture does not save the zone test state, so the test sets it itself.
    qmod::zone_test_state().tests_on = 1;
    // No world node: nothing is asked.
    qmod::world_env().world = nullptr;
    fake().asked.clear();
    EXPECT_EQ(scene_world().surfaces_at(8, -6, out, 3), 0);
    EXPECT_TRUE(fake().asked.empty());
    const float a[3] = {0, 0, 0};
    EXPECT_FALSE(scene_world().blocked(a, a));
}

TEST_F(NavWorldTest, SteepFacesBlockUnlessTheyAreMechsOrLiveEntities) {
    struct Case {
        const char* name;
        FakeHit hit;
        bool blocked;
    };
    const float wall70 = std::cos(70.0f * 3.14159265f / 180.0f);
    const float ramp45 = std::cos(45.0f * 3.14159265f / 180.0f);
    // What counts is the size of the normal's y part: 0.49 and cos 70 = 0.34 block, cos 45 = 0.71
    // does not, and -0.9 counts as 0.9, so an underside is no wall. Mechs and live entities are
    // let through even with an upright face. Node 4 maps to entity 0, which is neither, so its
    // face blocks like scenery.
    const Case cases[] = {
        {"a 70 degree wall", {0, false, wall70}, true},
        {"a 45 degree ramp", {0, false, ramp45}, false},
        {"an overhang's underside", {0, false, -0.9f}, false},
        {"a face at 0.49", {0, false, 0.49f}, true},
        {"a mech", {0, false, 0.0f, node(1)}, false},
        {"a live entity", {0, false, 0.0f, node(2)}, false},
        {"a dead entity", {0, false, 0.0f, node(3)}, true},
        {"a node of no entity", {0, false, 0.0f, node(4)}, true},
    };
    const float from[3] = {1, 2, 3};
    const float to[3] = {5, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().hits = {c.hit};
        EXPECT_EQ(scene_world().blocked(from, to), c.blocked);
        EXPECT_EQ(fake().asked, (std::vector<float>{1, 2, 3, 5, 2, 3}));
        EXPECT_EQ(fake().count, 2);
        EXPECT_EQ(fake().zone_tests_during, 0);
    }
    // A mech passed over, a wall behind it still blocks.
    fake().hits = {{0, false, 0.0f, node(1)}, {0, false, wall70}};
    EXPECT_TRUE(scene_world().blocked(from, to));
}

TEST_F(NavWorldTest, StandingVehiclesOnlyAreObstacles) {
    struct Vehicle {
        std::uint32_t id;
        bool active;
        float vx, vz;
        bool has_node;
        bool bounds;
    };
    static std::vector<Vehicle> vehicles;
    // Ids count from 1 and serve as index + 1 in the fakes below. Vehicle 1 moves at the root of
    // 0.09 + 0.16, which is 0.5, and still stands; 0.6 is too fast. Vehicles 3 to 5 each fail one
    // other condition, so only 1 and 6 come out.
    vehicles = {
        {1, true, 0.3f, 0.4f, true, true},  // 0.5: stands
        {2, true, 0.0f, 0.6f, true, true},  // 0.6: moves
        {3, false, 0, 0, true, true},       // not active
        {4, true, 0, 0, false, true},       // no scene node
        {5, true, 0, 0, true, false},       // no bounds
        {6, true, 0, 0, true, true},
    };
    SceneSeams& s = scene_seams();
    s.vehicle_list = [](std::vector<std::uint32_t>& out) {
        for (const Vehicle& v : vehicles) out.push_back(v.id);
    };
    s.vehicle_active = [](std::uint32_t id) { return vehicles[id - 1].active; };
    s.vehicle_velocity = [](std::uint32_t id, float* v) {
        v[0] = vehicles[id - 1].vx;
        // A vertical speed this large would rule out every vehicle if it counted, so the test also
        // shows that only x and z do.
        v[1] = 50;
        v[2] = vehicles[id - 1].vz;
    };
    s.entity_node = [](std::uint32_t id) {
        return vehicles[id - 1].has_node ? node(static_cast<int>(id)) : nullptr;
    };
    s.node_bounds_transformed = [](qcls::Node* n, float* box) {
        const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(n) / 0x100);
        // Nonzero means failure, and the box is left unwritten.
        if (!vehicles[static_cast<std::size_t>(id - 1)].bounds) return 1;
        // The least x, y, z come first, then the greatest. Vehicle 1 gets x 10 to 14 and z 11 to
        // 15, which end up in the obstacle.
        const float b[6] = {id * 10.0f, 0, id * 10.0f + 1, id * 10.0f + 4, 9, id * 10.0f + 5};
        std::copy(b, b + 6, box);
        return 0;
    };
    s.node_world_position = [](qcls::Node* n, float* out) {
        out[0] = 0;
        // Half a unit above the id, a height that is not in the box, so the obstacle's y of 1.5
        // can only come from the node's position.
        out[1] = static_cast<float>(reinterpret_cast<std::uintptr_t>(n) / 0x100) + 0.5f;
        out[2] = 0;
        return 0;
    };
    std::vector<Obstacle> out;
    scene_world().obstacles(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].min_x, 10);
    EXPECT_EQ(out[0].min_z, 11);
    EXPECT_EQ(out[0].max_x, 14);
    EXPECT_EQ(out[0].max_z, 15);
    EXPECT_EQ(out[0].y, 1.5f);
    EXPECT_EQ(out[1].min_x, 60);
}

TEST_F(NavWorldTest, NoNetsNothingOutside) {
    EXPECT_FALSE(scene_world().outside(1e6f, 0, -1e6f));
}

// The scene's own watch list: object3d nodes with valid bounds and tree, with
// a parent (or a kind bit of 0xf000), standing for no mech or live entity.
TEST_F(NavWorldTest, SceneObjectsWatchedAndTheirPlacementSeen) {
    qcls::scene_reset();
    SceneSeams& s = scene_seams();
    // The real functions go back in for the watch list, while entities are still faked: a name
    // beginning with m gives entity 11, which SetUp declares a mech.
    s.moving_candidates = saved.moving_candidates;
    s.moving_state = saved.moving_state;
    s.node_bounds_transformed = saved.node_bounds_transformed;
    s.entity_model_node = [](qcls::Node* n) -> std::uint32_t { return n->name[0] == 'm' ? 11u : 0u; };
    qcls::Node* root = qcls::object3d_create();
    auto child = [&](const char* name, std::uint32_t flags) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        qcls::node_add_child(root, n);
        // Both bits are cleared first, so that each child has just the ones it was given. Without
        // 0x80000 the second child has no tree and is left out.
        n->flags = (n->flags & ~0x80100u) | flags;
        const float box[6] = {10, 0, 20, 30, 5, 40};
        std::copy(box, box + 6, n->node_bbox);
        return n;
    };
    qcls::Node* crate = child("crate", 0x80100);
    child("no tree", 0x100);
    child("mech", 0x80100);
    qcls::Node* loose = qcls::object3d_create();
    // This node has both bits but no parent, which alone keeps it off the list.
    loose->flags |= 0x80100;
    qmod::world_env().world = root;
    root->flags &= ~0x100u;
    collect_moving_objects();
    ASSERT_EQ(moving_objects().size(), 1u);
    const MovingObject& m = moving_objects()[0];
    EXPECT_EQ(m.node, crate);
    // The bounds are the scene's transformed ones, x and z only.
    float box[6] = {};
    ASSERT_EQ(qcls::node_bounds_transformed(crate, box), 0);
    EXPECT_EQ(m.min_x, box[0]);
    EXPECT_EQ(m.min_z, box[2]);
    EXPECT_EQ(m.max_x, box[3]);
    EXPECT_EQ(m.max_z, box[5]);
    // A new placement shows in the state the check compares.
    qmath::Matrix43 moved = qcls::object3d_data(crate)->local;
    // Row 3 of the matrix holds the translation, so this moves the crate 100 along x. The
    // placement bytes must differ afterwards, while class_data stays the same and shows it is
    // still the same object.
    moved.m[3][0] += 100;
    qcls::object3d_set_matrix(crate, &moved);
    MovingObject now;
    bool bounds = false;
    ASSERT_TRUE(s.moving_state(crate, now, bounds));
    EXPECT_NE(std::memcmp(now.placement, m.placement, sizeof now.placement), 0);
    EXPECT_EQ(now.class_data, m.class_data);
    // The watch list and the world pointer both refer to nodes of this scene, so they are emptied
    // before the scene is reset.
    moving_objects().clear();
    qmod::world_env().world = nullptr;
    qcls::scene_reset();
}

}  // namespace
