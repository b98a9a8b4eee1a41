/*
 * Builds small scenes of coloured flat polygons and checks how they limit a vehicle's move, how
 * events switch them on and off, and how they are drawn. The polygons hang below a tree named
 * inout; load_inout_sets turns that tree into sets and deletes it, select_inout_set picks the set
 * of the current mission, and inout_limit answers from the one picked. Loading therefore has to
 * come before selecting, and selecting before asking. Mission, campaign and game kind come from
 * game(), which the callbacks installed by wire() read when they are called, so a test can change
 * them between two steps.
 */
#include "korv3/ai/inout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"

namespace {

using namespace korv3::ai;

// What the error handler keeps of a report: the line and text passed to it. Its other two
// arguments are dropped.
struct Report {
    std::int32_t line;
    std::string message;
};
// A function-local static, because the handler set in SetUp captures nothing and must reach the
// list without the fixture. It outlives a test, so SetUp clears it.
std::vector<Report>& reports() {
    static std::vector<Report> r;
    return r;
}

// What the engine tells the sets: a campaign game (or the kind given) of
// campaign `campaign`, mission `mission`.
struct Game {
    // With false, loading collects no sets and inout_key gives campaign index 0.
    bool wired = true;
    std::int32_t campaign = 3;
    // 1 is a campaign game, 2 instant action and 4 training; with 3 no sets are made.
    std::int32_t kind = 1;
    // Counted from 1, so mission 3 selects inout_sets()[2].
    std::int32_t mission = 3;
    // Height that ground_below writes into a point; it has no effect unless wire(true) installed
    // that callback.
    float ground = 0;
};
Game& game() {
    static Game g;
    return g;
}

// Starts from a blank InoutCallbacks, so that nothing installed by an earlier test or by an engine
// stays behind.
void wire(bool with_ground = false) {
    InoutCallbacks& h = inout_callbacks();
    h = InoutCallbacks{};
    h.engine_wired = [] { return game().wired; };
    h.world_number = [] { return game().campaign; };
    h.engine_mode = [] { return game().kind; };
    h.mission_number = [] { return game().mission; };
    if (with_ground) h.ground_below = [](float* p) { p[1] = game().ground; };
}

// A flat polygon model of one colour, owned by the test.
struct Shape {
    // The model points into these vectors and at the polygon and material beside it, so a Shape
    // must neither move nor grow once a node uses its model.
    std::vector<float> points;
    std::vector<std::uint32_t> indices;
    qmod::Polygon polygon{};
    qmod::Material material{};
    qmod::Model model{};
};

// Red and blue polygons load active, yellow and cyan ones inactive. Red keeps vehicles out, as
// does yellow once switched on; blue keeps them in.
constexpr float kRed[3] = {255, 0, 0};
constexpr float kYellow[3] = {255, 255, 0};
constexpr float kBlue[3] = {0, 0, 255};
constexpr float kCyan[3] = {0, 255, 255};

class InoutTest : public ::testing::Test {
protected:
    // Resets the global state that the module works on. The tests can share one process, so
    // leftovers would show up in another test's node lists, set counts or reports.
    void SetUp() override {
        korv3::switches() = korv3::Switches{};
        qcls::scene_reset();
        qmod::models_reset();
        qmath::matrix_stack_reset();
        reports().clear();
        qerr::set_handler([](std::uint32_t, const char*, std::int32_t line, const char* message) {
            reports().push_back({line, message ? message : ""});
        });
        game() = Game{};
        wire();
        drop_inout_sets();
    }
    // Runs while shapes_ still exists, so the scene is reset before the models its nodes point to
    // are destroyed.
    void TearDown() override {
        drop_inout_sets();
        qcls::scene_reset();
        inout_callbacks() = InoutCallbacks{};
        qerr::set_handler(nullptr);
    }

    static qcls::Node* object(const char* name, qcls::Node* parent) {
        qcls::Node* n = qcls::object3d_create();
        qcls::node_set_name(n, name);
        if (parent != nullptr) qcls::node_add_child(parent, n);
        return n;
    }
    // A node holding one polygon with corners (x, z) at height y, in order.
    qcls::Node* polygon(const char* name, qcls::Node* parent, const float colour[3],
                        std::vector<std::pair<float, float>> corners, float y = 0) {
        Shape& s = shapes_.emplace_back();
        for (auto [x, z] : corners) {
            // A point is three floats, so before the insert size / 3 is the new corner's index: 0
            // with nothing stored, 1 with three floats stored.
            s.indices.push_back(static_cast<std::uint32_t>(s.points.size() / 3));
            s.points.insert(s.points.end(), {x, y, z});
        }
        for (int k = 0; k < 3; ++k) s.material.rgb[k] = colour[k];
        // The flags word carries the corner count, 4 for a square.
        s.polygon.flags = static_cast<std::uint32_t>(corners.size());
        // The data() pointers are taken only now that both vectors are full; growing inside the
        // loop could have moved their storage.
        s.polygon.vertex_indices = s.indices.data();
        s.polygon.material = &s.material;
        s.model.vertex_count = static_cast<std::int32_t>(corners.size());
        s.model.points = s.points.data();
        s.model.polygon_count = 1;
        s.model.polygons = &s.polygon;
        qcls::Node* n = object(name, parent);
        qcls::node_set_model(n, &s.model);
        return n;
    }
    // The square from (x0, z0) to (x0 + 10, z0 + 10), wound so that its ring lies outside.
    qcls::Node* square(const char* name, qcls::Node* parent, const float colour[3], float x0 = 10,
                       float z0 = 10) {
        return polygon(name, parent, colour, {{x0, z0}, {x0, z0 + 10}, {x0 + 10, z0 + 10}, {x0 + 10, z0}});
    }
    // Loads the sets from the scene and selects the key's.
    static void load() {
        load_inout_sets();
        select_inout_set();
    }
    // Lists the sizes in set order. An empty result means there are no sets, while {0, 0, 0, 1}
    // means four sets of which three are empty.
    static std::vector<std::size_t> polygon_counts() {
        std::vector<std::size_t> counts;
        for (const auto& set : inout_sets()) counts.push_back(set->polygons.size());
        return counts;
    }

    // A deque, because emplace_back leaves the earlier elements where they are; a growing vector
    // would move them away from under the nodes' model pointers.
    std::deque<Shape> shapes_;
};

// The detour point 3 units off a square's corner.
const float kOff = 3.0f / std::sqrt(2.0f);

struct Limit {
    bool limited;
    float x, y, z;
};
// The start is at height 1 and the goal at height by, so a test can tell which of them the result
// takes. The output begins at -1, which no expected point contains, so a coordinate left unwritten
// fails the comparison.
Limit limit(float ax, float az, float bx, float bz, float by = 4) {
    const float from[3] = {ax, 1, az};
    const float to[3] = {bx, by, bz};
    float out[3] = {-1, -1, -1};
    const bool limited = inout_limit(from, to, out);
    return {limited, out[0], out[1], out[2]};
}

TEST_F(InoutTest, RedSquareStopsDetoursAndEscapes) {
    qcls::Node* root = object("inout", nullptr);
    // The number may be hexadecimal: 0x3 puts the polygon in set 3, which is index 2.
    square("inoutm0x3", root, kRed);
    load();
    ASSERT_NE(current_inout_set(), nullptr);
    EXPECT_EQ(current_inout_set(), inout_sets()[2].get());
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "inout"), nullptr);  // the tree is gone

    // Entering once and ending inside: 3 units short of the entry, at the goal's height.
    Limit l = limit(15, 0, 15, 15);
    EXPECT_TRUE(l.limited);
    EXPECT_NEAR(l.x, 15, 1e-4);
    // The move enters at z = 10, and 10 - 3 = 7.
    EXPECT_NEAR(l.z, 7, 1e-4);
    EXPECT_EQ(l.y, 4);

    // Crossing: the corner of the ring reachable from the start on the shorter side.
    l = limit(12, 0, 12, 30);
    EXPECT_TRUE(l.limited);
    // A ring corner lies 3 units out along the diagonal, which is 3 / sqrt(2) = 2.12 on either
    // axis: here (7.88, 7.88). The other near corner is (22.12, 7.88), a longer way round from x =
    // 12.
    EXPECT_NEAR(l.x, 10 - kOff, 1e-4);
    EXPECT_NEAR(l.z, 10 - kOff, 1e-4);
    l = limit(18, 0, 18, 30);
    EXPECT_NEAR(l.x, 20 + kOff, 1e-4);
    EXPECT_NEAR(l.z, 10 - kOff, 1e-4);
    // Standing inside: the nearest point of the ring.
    l = limit(13, 16, 13, 40);
    EXPECT_TRUE(l.limited);
    // The ring's sides run 2.12 outside the square. From (13, 16) the left one is 5.12 away, the
    // others 6.12, 8.12 and 9.12, so x becomes 7.88 while z stays 16.
    EXPECT_NEAR(l.x, 10 - kOff, 1e-4);
    EXPECT_NEAR(l.z, 16, 1e-4);

    // Passing by, or ending short of it: not limited.
    EXPECT_FALSE(limit(0, 0, 0, 30).limited);
    // This move stops at z = 5, before it reaches the side at z = 10.
    EXPECT_FALSE(limit(15, 0, 15, 5).limited);
}

// An inactive polygon does not limit a move itself, yet it still blocks the way to a detour
// corner. Both lines from (15, 0) to the near ring corners cross the wall between z = 5 and 5.5,
// so the answer falls back to the point 3 units before the entry, z = 10 - 3 = 7.
TEST_F(InoutTest, CornersBehindAnyPolygonAreNotReachable) {
    qcls::Node* root = object("inout", nullptr);
    qcls::Node* set = square("inoutm3", root, kRed);
    // An inactive wall between the start and both near corners.
    polygon("wall", set, kYellow, {{0, 5}, {0, 5.5f}, {30, 5.5f}, {30, 5}});
    load();
    // The node that names the set carries a polygon of its own, which counts along with its
    // child's.
    ASSERT_EQ(current_inout_set()->polygons.size(), 2u);
    const Limit l = limit(15, 0, 15, 30);
    EXPECT_TRUE(l.limited);
    EXPECT_NEAR(l.x, 15, 1e-4);
    EXPECT_NEAR(l.z, 7, 1e-4);
    // Past the wall the near corner is reachable again.
    const Limit m = limit(12, 6, 12, 30);
    EXPECT_NEAR(m.x, 10 - kOff, 1e-4);
    EXPECT_NEAR(m.z, 10 - kOff, 1e-4);
}

TEST_F(InoutTest, BlueAreasKeepVehiclesInside) {
    qcls::Node* root = object("inout", nullptr);
    // Wound as the red squares; keep-in polygons take their corners in
    // reverse, which puts their ring inside.
    polygon("inoutm3", root, kBlue, {{0, 0}, {0, 40}, {40, 40}, {40, 0}});
    load();
    EXPECT_FALSE(limit(10, 10, 30, 20).limited);
    const Limit l = limit(20, 20, 20, 60);
    EXPECT_TRUE(l.limited);
    EXPECT_NEAR(l.x, 20, 1e-4);
    // The move would leave the area at z = 40, and it is stopped 3 units earlier.
    EXPECT_NEAR(l.z, 37, 1e-4);
    const InoutPolygon& p = *current_inout_set()->polygons[0];
    EXPECT_EQ(p.stay_in, 1);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.perimeter, 160.0f);
    // Its ring lies inside the area.
    EXPECT_EQ(p.vertices[0].x, 40.0f);
    // Reversing the corners makes the last one given, (40, 0), vertex 0. Its ring point moves 2.12
    // inward on both axes, to (37.88, 2.12).
    EXPECT_NEAR(p.vertices[0].ring_x, 40 - kOff, 1e-4);
    EXPECT_NEAR(p.vertices[0].ring_z, kOff, 1e-4);
}

// Among the polygons of one name, event 57 leaves only the yellow one on, 58 the red, 59 the cyan
// and 60 none. Code 12 is none of these and gives {0, 1, 0}, the state after loading.
TEST_F(InoutTest, EventsSwitchNamedPolygons) {
    qcls::Node* root = object("inout", nullptr);
    qcls::Node* set = object("inoutm3", root);
    square("inoutm3gate", set, kYellow);
    square("gate", set, kRed, 40, 10);
    square("gate", set, kCyan, 100, 100);
    load();
    const std::vector<std::unique_ptr<InoutPolygon>>& polygons = current_inout_set()->polygons;
    ASSERT_EQ(polygons.size(), 3u);
    // The leading inoutm3 is cut off, so this polygon shares its name with the two plain gate
    // nodes and one event reaches all three.
    EXPECT_EQ(polygons[0]->name, "gate");
    const auto actives = [&] {
        std::vector<int> a;
        for (const auto& p : polygons) a.push_back(p->active);
        return a;
    };
    EXPECT_EQ(actives(), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(limit(15, 0, 15, 15).limited);  // yellow is not active yet

    const std::uint32_t before = inout_change_count();
    const struct {
        std::int32_t code;
        std::vector<int> active;
    } events[] = {{57, {1, 0, 0}}, {58, {0, 1, 0}}, {59, {0, 0, 1}}, {60, {0, 0, 0}}, {12, {0, 1, 0}}};
    // The rows act on the same polygons one after another, so each expected state replaces the one
    // before it.
    for (const auto& e : events) {
        switch_inout_polygons("gate", e.code);
        EXPECT_EQ(actives(), e.active) << e.code;
    }
    EXPECT_EQ(inout_change_count(), before + 5);
    switch_inout_polygons("GATE", 57);
    switch_inout_polygons(nullptr, 57);
    EXPECT_EQ(actives(), (std::vector<int>{0, 1, 0}));
    // These two calls raise the count by one and switch nothing. A match on GATE would have given
    // {1, 0, 0}, so names are compared with regard to case.
    EXPECT_EQ(inout_change_count(), before + 6);
    switch_inout_polygons("gate", 57);
    EXPECT_TRUE(limit(15, 0, 15, 15).limited);
    drop_inout_sets();
    // The last switch and the drop add one each: 6 + 2 = 8.
    EXPECT_EQ(inout_change_count(), before + 8);
    EXPECT_FALSE(limit(15, 0, 15, 15).limited);
}

// An animation's events 57 to 60, reaching the program's animation-owner hooks
// while the entity module is wired, switch the polygons named after the
// animation.
TEST_F(InoutTest, AnAnimationsEventsSwitchThePolygonsOfItsName) {
    // Installed before the engine is built and removed after the inner block has destroyed it, so
    // the engine's whole life falls within the wiring.
    korv3::set_entity_module_wiring(&korv3::wire_entity_module);
    {
        korv3::GameEngine engine(korv3::Platform{}, "kv3");
        // The sets' key comes from the test's game, not the engine's wiring.
        wire();
        qcls::Node* root = object("inout", nullptr);
        qcls::Node* set = object("inoutm3", root);
        square("inoutm3gate", set, kYellow);
        square("gate", set, kRed, 40, 10);
        square("gate", set, kCyan, 100, 100);
        load();
        ASSERT_NE(current_inout_set(), nullptr);
        const std::vector<std::unique_ptr<InoutPolygon>>& polygons = current_inout_set()->polygons;
        ASSERT_EQ(polygons.size(), 3u);
        const auto actives = [&] {
            std::vector<int> a;
            for (const auto& p : polygons) a.push_back(p->active);
            return a;
        };
        qeff::AnimEntry gate;
        std::snprintf(gate.name, sizeof gate.name, "%s", "gate");
        qeff::AnimEntry other;
        std::snprintf(other.name, sizeof other.name, "%s", "door");
        // The hooks name an animation by its handle, so both entries need one from the engine
        // before any event can be sent.
        const std::uint32_t g = engine.handle_for(&gate);
        const std::uint32_t o = engine.handle_for(&other);
        AnimOwnerHooks* hooks = anim_owner_hooks();
        // The state carries over from row to row. The row for the animation named door and the row
        // with handle 0 match no polygon, so they expect exactly what the row before them left.
        const struct {
            std::uint32_t animation;
            std::int32_t event;
            std::vector<int> active;
        } cases[] = {
            {g, 57, {1, 0, 0}}, {g, 59, {0, 0, 1}}, {o, 57, {0, 0, 1}}, {g, 58, {0, 1, 0}},
            {g, 60, {0, 0, 0}}, {0, 57, {0, 0, 0}}, {g, 12, {0, 1, 0}},
        };
        for (const auto& c : cases) {
            hooks->object_signal(c.animation, c.event);
            EXPECT_EQ(actives(), c.active) << c.animation << " " << c.event;
        }
    }
    korv3::set_entity_module_wiring(nullptr);
}

TEST_F(InoutTest, ChildrenFillTheSetsOfTheKey) {
    // Campaign 3 has six sets. INOUTM2 joins inoutm2 because case does not matter here, inoutm0x3
    // joins inoutm3, and names without a number or with one outside 1 to 6 are dropped; inoutm012
    // is outside whether read as 12 or as octal 10. Instant action and training have a single set
    // and need the whole name to match, so inoutia2 is left out.
    const struct {
        const char* what;
        std::int32_t kind;
        std::int32_t campaign;
        std::vector<const char*> children;
        std::vector<std::size_t> counts;
    } cases[] = {
        {"campaign 3",
         1,
         3,
         {"inoutm1", "inoutm2", "inoutm3", "inoutm4", "inoutm5", "inoutm6", "inoutm7", "inoutm0", "inoutmx",
          "INOUTM2", "inoutm0x3", "inoutm", "inoutm-1", "inoutm012"},
         {1, 2, 2, 1, 1, 1}},
        {"campaign 1", 1, 1, {"inoutm4", "inoutm5", "inoutia"}, {0, 0, 0, 1}},
        {"campaign 9", 1, 9, {"inoutm1"}, {}},
        {"instant action", 2, 1, {"inoutt", "InoutIA", "inoutia2", "inoutia"}, {2}},
        {"training", 4, 1, {"inoutia", "inoutT"}, {1}},
        {"another game", 3, 1, {"inoutm1"}, {}},
    };
    // The tree is built anew for each case because loading deletes it. A load also replaces the
    // sets of the case before, which is why campaign 9 ends with none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game().kind = c.kind;
        game().campaign = c.campaign;
        qcls::Node* root = object("inout", nullptr);
        for (const char* name : c.children) square(name, root, kRed);
        load_inout_sets();
        EXPECT_EQ(polygon_counts(), c.counts);
        EXPECT_EQ(qcls::list_find(qcls::kListAll, "inout"), nullptr);
        EXPECT_EQ(qcls::list_find(qcls::kListAll, c.children[0]), nullptr);
    }
    // Outside a mission nothing is collected, but the tree is deleted all the same.
    game() = Game{};
    game().wired = false;
    qcls::Node* root = object("inout", nullptr);
    qcls::Node* parent = object("holder", nullptr);
    qcls::node_add_child(parent, root);
    square("inoutm1", root, kRed);
    load();
    EXPECT_TRUE(inout_sets().empty());
    EXPECT_EQ(current_inout_set(), nullptr);
    EXPECT_EQ(qcls::list_find(qcls::kListAll, "inout"), nullptr);
    // Deleting the tree also takes it out of its parent, which would otherwise keep a pointer to a
    // deleted child.
    EXPECT_EQ(parent->child_count, 0);
}

TEST_F(InoutTest, KeysFromTheEngine) {
    game().mission = 4;
    InoutKey k = inout_key();
    EXPECT_STREQ(k.text, "inoutm");
    EXPECT_EQ(k.valid, 1);
    EXPECT_EQ(k.numbered, 1);
    // Missions count from 1 and sets from 0, so mission 4 gives 3.
    EXPECT_EQ(k.set_number, 3);
    EXPECT_EQ(k.set_count, 6);
    EXPECT_EQ(k.key_length, 6);
    EXPECT_EQ(k.campaign_index, 3);
    game().kind = 2;
    k = inout_key();
    EXPECT_STREQ(k.text, "inoutia");
    EXPECT_EQ(k.set_count, 1);
    EXPECT_EQ(k.set_number, 0);
    inout_callbacks().mission_number = nullptr;
    game().kind = 1;
    // Without a mission number the result is -1, which cannot be mistaken for 0, the first set.
    EXPECT_EQ(inout_key().set_number, -1);
    inout_callbacks().engine_mode = nullptr;
    k = inout_key();
    // With no game kind the key is invalid, although the campaign index is still filled in.
    EXPECT_EQ(k.game_kind, -1);
    EXPECT_EQ(k.campaign_index, 3);
    EXPECT_EQ(k.valid, 0);
    game().wired = false;
    EXPECT_EQ(inout_key().campaign_index, 0);
}

TEST_F(InoutTest, NamesTransformsGroundAndReports) {
    wire(true);
    game().ground = 7;
    qcls::Node* root = object("inout", nullptr);
    qcls::Node* set = object("inoutm3", root);
    qcls::object3d_set_translate(set, 100, 0, 0);
    square("inoutm1east_gate", set, kRed);
    square("inoutm1", set, kRed);
    qcls::Node* off = square("off", set, kRed);
    // An inactive node is skipped, which leaves three polygons: east_gate, inoutm1 and dup.
    gwNodeSetActive(off, 0);
    // The repeated first corner makes a side of length zero. It is reported, but the polygon is
    // still kept.
    polygon("dup", set, kRed, {{0, 0}, {0, 0}, {5, 5}});
    qcls::Node* window = qcls::node_alloc();
    // The class is set by hand on a bare node, to one that the loader does not accept below a set.
    // It reports the node by name and carries on.
    window->class_type = qcls::kClassWindow;
    qcls::node_set_name(window, "panel");
    qcls::node_link_child(set, window);
    load();
    const auto& polygons = current_inout_set()->polygons;
    ASSERT_EQ(polygons.size(), 3u);
    // The key and number are cut off even though the number, 1, differs from that of the set the
    // node hangs under; the parent decides the set.
    EXPECT_EQ(polygons[0]->name, "east_gate");
    // Nothing follows the key and number here, so the name stays whole instead of becoming empty.
    EXPECT_EQ(polygons[1]->name, "inoutm1");
    // The parent's translation is applied: 10 + 100 = 110.
    EXPECT_EQ(polygons[0]->vertices[0].x, 110.0f);
    // The corner's height comes from ground_below, while the ring point keeps the height of the
    // model.
    EXPECT_EQ(polygons[0]->vertices[0].y, 7.0f);
    EXPECT_EQ(polygons[0]->vertices[0].ring_y, 0.0f);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].line, 444);
    EXPECT_EQ(reports()[0].message, "zero length segment in an inside/outside net");
    EXPECT_EQ(reports()[1].line, 2117);
    EXPECT_EQ(reports()[1].message, "Unknown class type 3 for node panel");
}

// At namespace scope so that the overlay root lambda can return it without a capture.
qcls::Node* g_overlay = nullptr;

TEST_F(InoutTest, TheDisplayDrawsActivePolygonsAsFences) {
    qcls::Node* root = object("inout", nullptr);
    qcls::Node* set = object("inoutm3", root);
    // Rings of 200 corners cost 600 counted points: one a model.
    const auto ring = [](float cx, std::int32_t corners) {
        std::vector<std::pair<float, float>> out;
        for (std::int32_t i = 0; i < corners; ++i) {
            // The negative angle runs the corners round in the same sense as square() does, so the
            // ring lies outside.
            const double a = -2.0 * M_PI * i / corners;
            out.emplace_back(cx + static_cast<float>(20 * std::cos(a)), static_cast<float>(20 * std::sin(a)));
        }
        return out;
    };
    polygon("big_a", set, kRed, ring(100, 200));
    polygon("big_b", set, kYellow, ring(200, 200));
    square("small", set, kRed);
    square("small_b", set, kBlue, 400, 400);
    load();
    switch_inout_polygons("big_b", 57);  // yellow on, and the red ones of that name off
    set_inout_overlay_root(nullptr);
    show_inout("net");
    EXPECT_TRUE(inout_display_absent());

    g_overlay = object("overlay", nullptr);
    set_inout_overlay_root([] { return g_overlay; });
    show_inout("net");
    ASSERT_FALSE(inout_display_absent());
    qcls::Node* display = inout_display();
    ASSERT_EQ(g_overlay->child_count, 1);
    EXPECT_EQ(g_overlay->children[0], display);
    EXPECT_EQ(display->flags & qcls::kIntersectSurface, 0u);
    // big_a alone; big_b with the two squares (600 + 12 + 12).
    ASSERT_EQ(display->child_count, 2);
    const qmod::Model* first = display->children[0]->model;
    const qmod::Model* second = display->children[1]->model;
    // A fence takes two vertices and four polygons for each corner: 2 x 200 = 400 and 4 x 200 =
    // 800. The second model has 2 x (200 + 4 + 4) = 416 vertices.
    EXPECT_EQ(first->vertex_count, 400);
    EXPECT_EQ(first->polygon_count, 800);
    EXPECT_EQ(second->vertex_count, 416);
    EXPECT_EQ(second->polygons[0].material->rgb[2], 0.0f);      // yellow
    EXPECT_EQ(second->polygons[800].material->rgb[2], 255.0f);  // blue
    EXPECT_EQ(second->points[3 * 401 + 1], 10.0f);              // the top of a corner
    show_inout("again");
    // Showing it under another name while it is up keeps the same node.
    EXPECT_EQ(inout_display(), display);

    show_inout(nullptr);
    EXPECT_TRUE(inout_display_absent());
    EXPECT_EQ(g_overlay->child_count, 0);
    show_inout("net");
    ASSERT_FALSE(inout_display_absent());
    drop_inout_sets();  // forgets the display, which stays where it hangs
    EXPECT_TRUE(inout_display_absent());
    EXPECT_EQ(g_overlay->child_count, 1);
    // Otherwise the hook would go on returning a node of a scene that TearDown resets.
    set_inout_overlay_root(nullptr);
}

// Loading fills the sets but selects none, and without a selected set no move is limited.
TEST_F(InoutTest, NothingLimitsBeforeASetIsSelected) {
    qcls::Node* root = object("inout", nullptr);
    square("inoutm3", root, kRed);
    load_inout_sets();
    EXPECT_EQ(current_inout_set(), nullptr);
    EXPECT_FALSE(limit(15, 0, 15, 15).limited);
    // Mission 9 gives set number 8, past the six sets of campaign 3.
    game().mission = 9;  // outside the sets
    select_inout_set();
    EXPECT_EQ(current_inout_set(), nullptr);
    game().mission = 3;
    // The sets outlive the deleted tree, so selecting again needs no new load.
    select_inout_set();
    EXPECT_TRUE(limit(15, 0, 15, 15).limited);
}

}  // namespace
