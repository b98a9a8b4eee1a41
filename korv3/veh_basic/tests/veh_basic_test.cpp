// Basic vehicles over a synthetic scene: the vehicle definition block's keys,
// support and collision points, weapon slots, pitch limits, placing, hits,
// death and the shared engine sounds.

#include "korv3/veh_basic/veh_basic.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qreader/entry_edits.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/veh_basic/vehicle_controls.h"
#include "testing/testing.h"

namespace {

using korv3::BasicVehicle;
using korv3::VehicleControls;

qrdr::Node T(const char* t) {
    return qrdr::make_text_node(t);
}
qrdr::Node I(std::int32_t v) {
    return qrdr::make_int_node(v);
}
qrdr::Node F(float v) {
    return qrdr::make_float_node(v);
}
// Keys and values sit side by side in one flat list, a text node followed by the node with its
// value, so a block is written as T("mass"), L({F(4)}). Lists nest for points and weapon entries.
qrdr::Node L(std::initializer_list<qrdr::Node> items) {
    std::vector<qrdr::Node> v(items);
    return qrdr::make_list_node(v);
}

// A block of the vehicle definition file, freed with the test.
struct Block {
    qrdr::Node node;
    explicit Block(std::vector<qrdr::Node> items) : node(qrdr::make_list_node(items)) {}
    // The top node is a member of this struct, so only what hangs below it is freed here. Anything
    // read from the block must be copied out before the Block leaves its scope.
    ~Block() { qrdr::free_children(&node); }
    const qrdr::Node* get() const { return &node; }
};

// Stands in for an engine scene node and holds just what the hooks answer from. The tree is kept
// by parent links only, so a node is attached by giving it a parent and searches have to climb
// upwards.
struct FakeNode {
    std::string name;
    FakeNode* parent = nullptr;
    bool active = true;
    float t[3] = {0, 0, 0};
};
// The cast only makes a handle. The result has none of the layout of a real node, so it may be
// passed around and compared but is read only after fake() has turned it back.
qcls::Node* as_node(FakeNode* n) {
    return reinterpret_cast<qcls::Node*>(n);
}
FakeNode* fake(qcls::Node* n) {
    return reinterpret_cast<FakeNode*>(n);
}

// Scene nodes, weapons (addresses of names), animations and reports.
class Scene : public korv3::VehControlsHooks {
public:
    // A deque keeps its elements in place when more are pushed at the end, so the pointers that
    // add() returns, and the parent links made from them, stay good while a model is built up.
    std::deque<FakeNode> nodes;
    std::vector<std::string> reports;
    // The addresses of these strings serve as weapon handles, so the vector must not grow once
    // weapon_by_name has handed one out. The same holds for the animation names below.
    std::vector<std::string> weapons{"laser", "rocket"};
    std::vector<std::string> anims{"tank", "boom"};
    std::vector<std::pair<std::string, std::string>> beams;

    // Parents have to be added before their children, since the child stores the parent's pointer.
    // The order of adding also decides which of two nodes with the same name a search finds.
    FakeNode* add(const char* name, FakeNode* parent, float x = 0, float y = 0, float z = 0) {
        nodes.push_back(FakeNode{name, parent, true, {x, y, z}});
        return &nodes.back();
    }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    void node_rotation(qcls::Node*, float* x, float* y, float* z) override { *x = *y = *z = 0; }
    void sync_vehicle(BasicVehicle*) override {}
    // For each node the search climbs its chain of parents until it meets the root: "gun" is found
    // below a tank through gun, turret, tank. The climb begins at the parent, so the root never
    // matches itself, and several models can share this one scene without their parts being mixed
    // up.
    qcls::Node* find_in_tree(qcls::Node* root, const char* name) override {
        for (FakeNode& n : nodes) {
            for (FakeNode* p = n.parent; p != nullptr; p = p->parent) {
                if (p == fake(root) && n.name == name) return as_node(&n);
            }
        }
        return nullptr;
    }
    qcls::Node* find_sub_node(qcls::Node* root, const char* name) override {
        return find_in_tree(root, name);
    }
    // Gives the node's own offset without adding up those of its parents. The firepoint at (0, 0,
    // -2) below a gun at (0, 1, 0) is reported as (0, 0, -2).
    void matrix_translation(qcls::Node* n, float* out) override {
        std::memcpy(out, fake(n)->t, sizeof fake(n)->t);
    }
    void node_translation(qcls::Node* n, float* x, float* y, float* z) override {
        *x = fake(n)->t[0];
        *y = fake(n)->t[1];
        *z = fake(n)->t[2];
    }
    void* node_model(qcls::Node*) override { return nullptr; }
    void set_node_model(qcls::Node*, void*) override {}
    void free_model(void*) override {}
    // Cutting the parent link is enough to hide the node from find_in_tree. The node itself stays
    // in the deque, so pointers to it remain valid.
    void remove_child(qcls::Node*, qcls::Node* child) override { fake(child)->parent = nullptr; }
    void delete_tree(qcls::Node*) override {}
    // Reports are flattened to "kind:line text", for example "2048:727 Cannot find ...", so that a
    // test can compare them whole. The second argument is dropped.
    void report(std::uint32_t kind, const char*, std::int32_t line, const char* text) override {
        reports.push_back(std::to_string(kind) + ":" + std::to_string(line) + " " + text);
    }
    korv3::WeaponDefinition* weapon_by_name(const char* name) override {
        for (std::string& w : weapons) {
            if (name != nullptr && w == name) return reinterpret_cast<korv3::WeaponDefinition*>(&w);
        }
        return nullptr;
    }
    const char* weapon_name(korv3::WeaponDefinition* w) override {
        return reinterpret_cast<std::string*>(w)->c_str();
    }
    // Only the laser carries flag 2. The start test below has a rocket and a laser and expects a
    // beam for the laser alone.
    std::uint32_t weapon_flags(korv3::WeaponDefinition* w) override {
        return *reinterpret_cast<std::string*>(w) == "laser" ? 2u : 0u;
    }
    qeff::AnimEntry* anim_by_name(const char* name) override {
        for (std::string& a : anims) {
            if (name != nullptr && a == name) return reinterpret_cast<qeff::AnimEntry*>(&a);
        }
        return nullptr;
    }
    void anim_play_dir(qeff::AnimEntry*, qcls::Node*) override {}
    void vehicle_weapons(BasicVehicle*, const qrdr::Node*) override {}
    void set_node_active(qcls::Node* n, std::int32_t flag) override { fake(n)->active = flag != 0; }
    // Notes the weapon and the part the beam was asked for, then returns the part itself as the
    // beam, so the caller gets a non-null result whenever there is a part.
    void* create_beam(korv3::WeaponDefinition* w, qcls::Node*, qcls::Node* part, const float*, const float*,
                      std::int32_t) override {
        beams.emplace_back(weapon_name(w), part != nullptr ? fake(part)->name : "");
        return part;
    }
};

// The basic vehicle's world: a template, the ground, sounds and the record of
// hits and deaths.
class World : public korv3::VehBasicHooks {
public:
    FakeNode* named = nullptr;  // found by name
    // Asked for by the type's name and looked at after the named node. When a vehicle's own name
    // is not found, this is what sends creation down the copying path.
    FakeNode* tmpl = nullptr;
    // The single node that copy_tree returns, whatever it is asked to copy. It has no children in
    // the scene, and a second copy made in the same test would be this same node under a new name.
    FakeNode copy{"copy"};
    std::string copy_name;
    float ground = 0;
    bool has_ground = true;
    std::vector<std::string> sounds{"growl"};
    std::vector<std::string> reports;
    std::vector<float> health_reports;
    std::int32_t deaths = 0, anims_played = 0, destroyed_reports = 0, sources_started = 0;
    float segment_from[3] = {0, 0, 0}, segment_to[3] = {0, 0, 1};
    std::deque<int> sources;

    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    void attach_node(BasicVehicle* v, qcls::Node* node) override { v->node = node; }
    void report(std::uint32_t kind, const char*, std::int32_t line, const char* text) override {
        reports.push_back(std::to_string(kind) + ":" + std::to_string(line) + " " + text);
    }
    // Nonzero means that no ground was found, and the results are then left untouched. Otherwise
    // there is one hit, with the ground's height and its four zone bytes.
    std::int32_t locate_point(float, float, float, korv3::LocateResults* r) override {
        if (!has_ground) return 1;
        r->count = 1;
        r->heights[0] = ground;
        std::memcpy(r->zones[0], ground_zones, 4);
        return 0;
    }
    void set_position(BasicVehicle*, const float*) override {}
    qcls::Node* find_named(const char* name) override {
        if (named != nullptr && named->name == name) return as_node(named);
        if (tmpl != nullptr && tmpl->name == name) return as_node(tmpl);
        return nullptr;
    }
    // The source tree is ignored, so a test that needs the parts of the copy has to point the
    // vehicle at a real model afterwards.
    qcls::Node* copy_tree(qcls::Node*) override { return as_node(&copy); }
    void name_node(qcls::Node* n, const char* name) override {
        copy_name = name;
        fake(n)->name = name;
    }
    bool add_to_world(qcls::Node*) override { return world_accepts; }
    void delete_tree(qcls::Node* n) override { deleted_trees.push_back(n); }
    bool world_accepts = true;
    std::vector<qcls::Node*> deleted_trees;
    void* find_sound(const char* name) override {
        for (std::string& s : sounds) {
            if (s == name) return &s;
        }
        return nullptr;
    }
    const char* sound_name(void* s) override { return static_cast<std::string*>(s)->c_str(); }
    // Each call adds an element and returns its address, so sources are non-null and distinct, and
    // the deque keeps the earlier addresses valid.
    void* play_at(void*, const float*, float, const float*) override {
        sources.push_back(0);
        return &sources.back();
    }
    bool start_source(void*) override {
        ++sources_started;
        return true;
    }
    // The fake sources are no sound module's instances.
    bool clear_request(void*) override { return true; }
    // The 0 returned here is how the tests recognise an update of a running source, as against the
    // -1 that engine_sound_play gives otherwise.
    std::int32_t update_source(void*, const float*, const float*, std::int32_t) override { return 0; }
    // Here a weapon handle is the address of a 32-bit flag word, whereas Scene uses the address of
    // a name. A weapon made for one of the two fakes must not be passed to the other.
    std::uint32_t weapon_flags(korv3::WeaponDefinition* w) override {
        return w != nullptr ? *reinterpret_cast<std::uint32_t*>(w) : 0;
    }
    void report_destroyed() override { ++destroyed_reports; }
    // The "GameIntensity" option: 0 doubles zone damage, 2 halves it.
    std::int32_t intensity = 0;
    std::int32_t game_intensity() override { return intensity; }
    void report_health(float f) override { health_reports.push_back(f); }
    // The first output receives segment_to and the second segment_from, so by default the caller
    // gets (0, 0, 1) and then (0, 0, 0). The sign of the push in the hit test is checked against
    // this order.
    void shot_segment(float* first, float* second) override {
        std::memcpy(first, segment_to, sizeof segment_to);
        std::memcpy(second, segment_from, sizeof segment_from);
    }
    // Rows side, up, back, position.
    const float node_rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float* node_matrix(qcls::Node*) override { return node_rows; }
    void death_notice(BasicVehicle*) override { ++deaths; }
    void anim_play(qeff::AnimEntry*, qcls::Node*) override { ++anims_played; }
    void thermal_glow_release(korv3::ThermalGlow*, qcls::Node*) override {}
    // The ground's zone list and the camera's (null: no camera).
    std::uint8_t ground_zones[4] = {2, 5, 9, 0};
    const std::uint8_t* camera = nullptr;
    // The -1 means that set_zone was not called, which lets a test tell a skipped update from one
    // that set a zone.
    std::int32_t zone_set = -1;
    float tint = -1;
    const std::uint8_t* camera_zones() override { return camera; }
    void set_zone(qcls::Node*, std::int32_t zone) override { zone_set = zone; }
    std::int32_t altitude_flag(qcls::Node*) override { return 1; }
    void set_altitude_flag(qcls::Node*, std::int32_t) override {}
    void set_tint(qcls::Node*, float strength) override { tint = strength; }
    void set_tint_on(qcls::Node*, std::int32_t) override {}
    // Creation steps in the order they were asked for; the AI controls test compares the whole
    // list.
    std::vector<std::string> steps;
    void prepare_type(const char* type, const char*) override {
        steps.push_back(std::string("prepare ") + type);
    }
    // Comes from new because the vehicle takes the object over; the caller of the hook is
    // responsible for its end.
    VehicleControls* make_ai_controls(BasicVehicle*) override {
        steps.emplace_back("controls");
        return new VehicleControls;
    }
    void register_vehicle(BasicVehicle*) override { steps.emplace_back("register"); }
    std::vector<std::string> lines;
    const char* node_name(qcls::Node*) override { return "jeep_2"; }
    std::int32_t current_camera = -1;
    std::vector<std::pair<BasicVehicle*, korv3::CameraMode*>> camera_handovers;
    std::int32_t camera_mode_id() override { return current_camera; }
    void give_camera_mode(BasicVehicle* v, korv3::CameraMode* mode) override {
        camera_handovers.emplace_back(v, mode);
    }
    void developer_line(std::int32_t line, const char* text) override {
        lines.push_back(std::to_string(line) + " " + text);
    }
};

// Controls with a dynamics layer, in the air.
class LayerControls : public VehicleControls {
public:
    bool is_dead() override { return false; }
    std::int32_t has_dynamics_layer() override { return 1; }
};

// A controls object whose vehicle is alive.
class LiveControls : public VehicleControls {
public:
    bool is_dead() override { return false; }
};

// Puts both fakes in place for each test and takes them out again. The hooks, the switches and the
// engine sound list are reached without any context object, so whatever a test changes there would
// leak into the next one if TearDown did not undo it.
class Vehicles : public ::testing::Test {
protected:
    Scene scene;
    World world;
    // Copied when the fixture is constructed, before a test body can change a switch, and written
    // back in TearDown.
    korv3::Switches saved = korv3::switches();
    void SetUp() override {
        korv3::set_veh_controls_hooks(&scene);
        korv3::set_veh_basic_hooks(&world);
    }
    void TearDown() override {
        // Has to come before the hooks are cleared, while the fake sources can still be handled.
        // The sound list outlives a test, and the test that fills it with 64 names counts on
        // finding it empty.
        korv3::engine_sounds_stop_all();
        korv3::set_veh_controls_hooks(nullptr);
        korv3::set_veh_basic_hooks(nullptr);
        korv3::switches() = saved;
    }
    // A tank model: body, turret, gun with firepoints and weapon nodes.
    FakeNode* tank(const char* name) {
        // Each call adds a fresh tree, also under a name already used. Searches look only below
        // the given root, so two tanks do not find each other's turrets.
        FakeNode* root = scene.add(name, nullptr);
        scene.add("body", root);
        FakeNode* turret = scene.add("turret", root);
        FakeNode* gun = scene.add("gun", turret, 0, 1, 0);
        scene.add("fpnt_c", gun, 0, 0, -2);
        // A paired weapon is looked up by its name with _L and _R added, a single one by its bare
        // name, as with the laser below. That is why the rocket has two nodes here.
        scene.add("rocket_L", gun);
        scene.add("rocket_R", gun);
        scene.add("laser", gun);
        return root;
    }
};

TEST_F(Vehicles, MotionKeysByTable) {
    LiveControls c;
    FakeNode* root = scene.add("hull", nullptr);
    {
        // The block ends with this scope, ahead of the checks, so all values must have been copied
        // into the controls. Keys of several kinds are mixed on purpose: plain numbers, raw lists,
        // a mode name, angles and a mass.
        Block b({T("friction"), L({F(5), F(10)}), T("mode"), L({T("hovercraft")}), T("hover_wave"),
                 L({F(1), F(1), F(1), F(1), F(1), F(1), F(1)}), T("sub_wave"),
                 L({F(2), F(2), F(2), F(2), F(2), F(2), F(2)}), T("gun_pitch"), L({F(-0.2f), F(0.3f)}),
                 T("rates"), L({I(3)}), T("mode_alt"), L({I(4)}), T("chas_roll"), L({F(1), F(2), F(-3)}),
                 T("mass"), L({F(4)})});
        std::int32_t count = 0;
        korv3::read_motion(&c, as_node(root), b.get(), "hull", "other", &count);
    }
    EXPECT_FLOAT_EQ(c.friction[0], 5.0f);
    // The second friction value is not kept as written: the block says 10 and the controls hold
    // 4.5.
    EXPECT_FLOAT_EQ(c.friction[1], 4.5f);
    EXPECT_EQ(c.mode, korv3::kModeHover);
    // Both wave keys are present and write to the same place; sub_wave's 2 is what remains, not
    // hover_wave's 1.
    EXPECT_FLOAT_EQ(c.wave[0], 2.0f);
    // The angles are stored as sine and cosine, so that a direction can be tested without
    // trigonometry later. Here -0.2 becomes about -0.199 and 0.3 gives a cosine of about 0.955.
    EXPECT_EQ(c.limits.sin_min, std::sin(-0.2f));
    EXPECT_EQ(c.limits.cos_max, std::cos(0.3f));
    // A whole number in a raw list gives its bit pattern; the second item is 0.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.rates[0]), 3u);
    EXPECT_EQ(c.rates[1], 0.0f);
    // Unlike rates, this key converts a whole number, so 4 arrives as 4.0 and not as a bit
    // pattern.
    EXPECT_FLOAT_EQ(c.mode_alt, 4.0f);
    // The sign of the third roll value is dropped: -3 in the block, 3 in the controls.
    EXPECT_FLOAT_EQ(c.chas_roll[2], 3.0f);
    // The inverse of the mass is worked out while reading, 1 / 4 = 0.25. Code that changes the
    // mass later must set both, as the hit test does.
    EXPECT_FLOAT_EQ(c.inverse_mass, 0.25f);
    // The block has no key for this value, so 0.6 is what the controls hold without one.
    EXPECT_FLOAT_EQ(c.turns[0], 0.6f);

    struct ModeCase {
        const char* text;  // null: no key
        std::int32_t want;
    };
    // A missing key and an unknown word are different cases: without "mode" the vehicle is
    // tracked, while the unknown "x" makes it basic.
    for (const ModeCase m : {ModeCase{"x", korv3::kModeBasic}, ModeCase{nullptr, korv3::kModeTrack},
                             ModeCase{"amphibian", korv3::kModeAmphib}, ModeCase{"fly", korv3::kModeFly}}) {
        LiveControls d;
        std::vector<qrdr::Node> items;
        if (m.text != nullptr) {
            items.push_back(T("mode"));
            items.push_back(L({T(m.text)}));
        }
        Block b(items);
        std::int32_t count = 0;
        korv3::read_motion(&d, as_node(root), b.get(), "hull", "other", &count);
        EXPECT_EQ(d.mode, m.want) << (m.text != nullptr ? m.text : "none");
    }
}

TEST_F(Vehicles, MissingChassisRollWipesPitchOnlyWithoutSmallFixes) {
    FakeNode* root = scene.add("hull", nullptr);
    for (const std::uint8_t small : {1, 0}) {
        // This changes the global switches, which the fixture puts back after the test.
        korv3::switches().small_fixes = small;
        LiveControls c;
        // A marker that shows whether the roll was written at all. With the switch on, the missing
        // key zeroes the roll and the pitch stays at 1; with it off, the pitch is zeroed instead
        // and the 9 survives.
        c.chas_roll[0] = 9;
        Block b({T("chas_pitch"), L({F(1), F(2), F(3)})});
        std::int32_t count = 0;
        korv3::read_motion(&c, as_node(root), b.get(), "hull", "other", &count);
        EXPECT_EQ(c.chas_pitch[0], small != 0 ? 1.0f : 0.0f) << int(small);
        EXPECT_EQ(c.chas_roll[0], small != 0 ? 0.0f : 9.0f) << int(small);
    }
}

TEST_F(Vehicles, SupportAndCollisionPoints) {
    FakeNode* root = scene.add("hull", nullptr);
    // Three nodes where the model needs four. They all sit at 7, so a first support point with x =
    // 0 can only have come from the list.
    for (int i = 0; i < 3; ++i) scene.add(("support0" + std::to_string(i)).c_str(), root, 7, 7, 7);
    std::vector<qrdr::Node> platform, collision;
    // One point more than fits: nine where eight are kept, and thirteen below where twelve are.
    // Each point carries its own index as a coordinate, so the checks show which entry ended up
    // where.
    for (int i = 0; i < 9; ++i) platform.push_back(L({F(float(i)), F(0), F(0)}));
    for (int i = 0; i < 13; ++i) collision.push_back(L({F(0), F(float(i)), F(0)}));
    Block b({T("platform"), qrdr::make_list_node(platform), T("collision"), qrdr::make_list_node(collision)});
    LiveControls c;
    std::int32_t count = 0;
    korv3::read_motion(&c, as_node(root), b.get(), "hull", "other", &count);
    // Three nodes were kept, then the list replaced them from the first; a
    // ninth support point and a thirteenth collision point never reach the drive.
    EXPECT_EQ(c.support_count, 8);
    EXPECT_EQ(c.support_points[0][0], 0.0f);
    EXPECT_EQ(c.support_points[7][0], 7.0f);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(c.collision_points[11][1], 11.0f);
    // Three support nodes of four is a broken model; no collide node and a
    // list is a vehicle that keeps its points in its block.
    ASSERT_EQ(scene.reports.size(), 2u);
    EXPECT_EQ(scene.reports[0], "2048:727 Cannot find support points for hull!");
    EXPECT_EQ(scene.reports[1], "512:974 No destroy animation for (hull) or (other)");
    // The root is element 0 of the deque, which makes element 1 the first support node.
    EXPECT_FALSE(scene.nodes[1].active);  // support00 switched off

    // All twelve collide nodes: stored 0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11.
    FakeNode* full = scene.add("full", nullptr);
    // Node names use two digits, collide00 to collide11, and each node's x is its number, so the
    // stored order can be read off the coordinates.
    for (int i = 0; i < 12; ++i) {
        const std::string name = (i < 10 ? "collide0" : "collide") + std::to_string(i);
        scene.add(name.c_str(), full, float(i), 0, 0);
    }
    LiveControls d;
    Block empty({});
    // The type name is "tank" this time because an animation of that name exists. The empty block
    // leaves the nodes as the only source of points.
    korv3::read_motion(&d, as_node(full), empty.get(), "tank", "other", &count);
    EXPECT_EQ(count, 12);
    const float want[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.collision_points[i][0], want[i]) << i;
    EXPECT_EQ(d.support_count, 0);
}

// Which points a model without its nodes reports: a model with none of one
// kind's nodes is told only when its block has no list of that kind, one with
// some of them always (the points it has are then replaced by the list).
TEST_F(Vehicles, MissingPointNodesAreReportedUnlessTheBlockListsThem) {
    struct Case {
        int support_nodes, collide_nodes;
        bool platform, collision;
        std::vector<std::string> reports;
    };
    const std::string support = "2048:727 Cannot find support points for hull!";
    const std::string collide = "2048:742 Cannot find collision points for hull!";
    // The columns are support nodes found, collide nodes found, whether the block has each list,
    // and the reports expected. In the row with 2 and 5 nodes both kinds are incomplete, so both
    // are reported although both lists are there.
    const Case cases[] = {
        {0, 0, true, true, {}},
        {0, 0, false, false, {support, collide}},
        {0, 0, true, false, {collide}},
        {0, 0, false, true, {support}},
        {2, 5, true, true, {support, collide}},
        {4, 12, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.support_nodes << " support nodes, " << c.collide_nodes
                                        << " collide nodes, platform " << c.platform << ", collision "
                                        << c.collision);
        scene.reports.clear();
        // Roots of the earlier rows stay in the scene under the same name. That does no harm,
        // because parts are searched only below this row's own root.
        FakeNode* root = scene.add("hull", nullptr);
        for (int i = 0; i < c.support_nodes; ++i)
            scene.add(("support0" + std::to_string(i)).c_str(), root, 1, 0, 1);
        for (int i = 0; i < c.collide_nodes; ++i)
            scene.add(((i < 10 ? "collide0" : "collide") + std::to_string(i)).c_str(), root, 0, 1, 0);
        std::vector<qrdr::Node> items;
        if (c.platform)
            items.insert(items.end(), {T("platform"), L({L({F(1), F(0), F(1)}), L({F(-1), F(0), F(1)}),
                                                         L({F(0), F(0), F(-1)})})});
        if (c.collision) items.insert(items.end(), {T("collision"), L({L({F(0), F(2), F(0)})})});
        Block b(items);
        LiveControls controls;
        std::int32_t count = 0;
        korv3::read_motion(&controls, as_node(root), b.get(), "hull", "other", &count);
        std::vector<std::string> reports;
        // Neither "hull" nor "other" names an animation, so a missing destroy animation is
        // reported as well. Those reports start with 512 and are left out, as only the point
        // reports matter here.
        for (const std::string& r : scene.reports)
            if (r.rfind("512:", 0) != 0) reports.push_back(r);
        EXPECT_EQ(reports, c.reports);
        // The list replaces an incomplete set and is not added to it: 2 nodes and a list of 3 give
        // 3, not 5. A full set of 4 gives 4, and neither source gives 0. The collision count below
        // follows the same pattern with 12 nodes and a list of 1.
        EXPECT_EQ(controls.support_count, c.platform && c.support_nodes < 4 ? 3 : c.support_nodes == 4 ? 4 : 0);
        EXPECT_EQ(count, c.collision && c.collide_nodes < 12 ? 1 : c.collide_nodes == 12 ? 12 : 0);
    }
}

// A vehicle nothing destroys (the stealth vehicle) looks up no destroy
// animation: none is returned and none is reported missing, even where one
// of its name exists.
TEST_F(Vehicles, WithoutADestroyAnimationNoneIsLookedUp) {
    FakeNode* root = scene.add("hull", nullptr);
    Block b({T("platform"), L({L({F(1), F(0), F(1)})}), T("collision"), L({L({F(0), F(1), F(0)})})});
    // "hull" has no animation and would normally be reported, while "tank" has one and would
    // normally be returned. With the lookup switched off both must give null and stay silent.
    for (const char* name : {"hull", "tank"}) {
        SCOPED_TRACE(name);
        scene.reports.clear();
        LiveControls c;
        std::int32_t count = 0;
        EXPECT_EQ(korv3::read_motion(&c, as_node(root), b.get(), name, name, &count,
                                     korv3::DestroyAnimation::none),
                  nullptr);
        // Calling front() on an empty list would be invalid, but the streamed text is evaluated
        // only when the check fails, and then there is at least one report.
        EXPECT_TRUE(scene.reports.empty()) << scene.reports.front();
        EXPECT_EQ(c.support_count, 1);
    }
    scene.reports.clear();
    LiveControls c;
    std::int32_t count = 0;
    // The same calls without the last argument do look the animation up, which shows that the
    // silence above comes from the argument and not from the model or the block.
    EXPECT_NE(korv3::read_motion(&c, as_node(root), b.get(), "tank", "tank", &count), nullptr);
    EXPECT_EQ(korv3::read_motion(&c, as_node(root), b.get(), "hull", "hull", &count), nullptr);
    EXPECT_EQ(scene.reports, (std::vector<std::string>{"512:974 No destroy animation for (hull) or (hull)"}));
}

// Vehicle blocks in their text form, read the way the game reads a loose file,
// started and their motion read on a tank model; they are also the seed corpus
// of the definition readers' fuzz target.
TEST_F(Vehicles, TextBlocksStartReadAndSeedTheFuzzTarget) {
    struct Case {
        const char* name;
        std::string text;
        std::int32_t support, collision;
        bool first_weapon;
        std::int32_t mode;
    };
    const Case cases[] = {
        {"tracked-tank",
         "weapons ((rocket 1))\nplatform ((0.0 0.0 0.0) (1.0 0.0 0.0) (2.0 0.0 1.0))\n"
         "collision ((0.0 1.0 0.0) (0.0 2.0 0.0))\nfriction (5.0 10.0) mass (4.0) gun_pitch (-0.2 0.3)\n",
         3, 2, true, korv3::kModeTrack},
        {"hovercraft", "; no weapons\nmode (hovercraft) rates (3) chas_roll (1.0 2.0 -3.0)\n", 0, 0, false,
         korv3::kModeHover},
        {"too-many-points",
         "platform ((0 0 0) (1 0 0) (2 0 0) (3 0 0) (4 0 0) (5 0 0) (6 0 0) (7 0 0) (8 0 0))\n"
         "collision ((0 0 0) (0 1 0) (0 2 0) (0 3 0) (0 4 0) (0 5 0) (0 6 0) (0 7 0) (0 8 0) (0 9 0) (0 10 "
         "0) "
         "(0 11 0) (0 12 0))\n",
         8, 12, false, korv3::kModeTrack},
        {"empty", "", 0, 0, false, korv3::kModeTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        // The text was written through the same handle, so the position has to go back to the
        // start before reading.
        std::rewind(f);
        // The nesting depth is kept outside the reader call, so it is set to 0 before each text;
        // otherwise a depth left from an earlier read would carry over.
        qrdr::text_directive_nesting() = 0;
        qrdr::Node* block = qrdr::read_text_file(f);
        // The file is closed before the block is used, so the parsed nodes must not depend on it.
        std::fclose(f);
        ASSERT_NE(block, nullptr);
        FakeNode* root = tank("tank");
        LiveControls controls;
        BasicVehicle v;
        v.node = as_node(root);
        controls.vehicle = &v;
        controls.type_name = "tank";
        // Start comes first and reads the weapons of the block; read_motion then takes the points,
        // the mode and the other motion keys from the same block. Both need the vehicle's node,
        // which is why it is set above.
        controls.start(block);
        std::int32_t count = 0;
        korv3::read_motion(&controls, v.node, block, "tank", "other", &count);
        EXPECT_EQ(controls.support_count, c.support);
        EXPECT_EQ(count, c.collision);
        EXPECT_EQ(controls.weapon_slots[0].weapon != nullptr, c.first_weapon);
        EXPECT_EQ(controls.mode, c.mode);
        // This block was allocated by the text reader, so the node itself goes too, unlike the
        // Block helper, which frees only the children.
        qrdr::free_node(block);
        kv3test::save_seed("fuzz_turret_vehicle_defs", std::string("vehicle-") + c.name, c.text);
    }
}

TEST_F(Vehicles, PitchLimitsClamp) {
    korv3::TurretLimits l;
    l.sin_min = std::sin(-0.2f), l.cos_min = std::cos(-0.2f);
    l.sin_max = std::sin(0.3f), l.cos_max = std::cos(0.3f);
    // The y of 0.1 lies between sin(-0.2), about -0.199, and sin(0.3), about 0.296, so clamp
    // returns 1 and leaves the height as it is.
    const float inside[3] = {0, 0.1f, -1};
    float out[3];
    EXPECT_EQ(l.clamp(inside, out), 1);
    EXPECT_EQ(out[1], 0.1f);
    const float above[3] = {3, 4, 0};  // y well above sin(0.3)
    EXPECT_EQ(l.clamp(above, out), 0);
    EXPECT_EQ(out[1], l.sin_max);
    // The horizontal part (3, 0) is scaled to unit length and then to the cosine of the limit, so
    // x becomes about 0.955. With y at about 0.296 the result is again a unit vector.
    EXPECT_FLOAT_EQ(out[0], l.cos_max);
    EXPECT_TRUE(l.accepts(inside));
    EXPECT_FALSE(l.accepts(above));
    // Straight up has no horizontal part to scale, so the clamped direction falls back to forward,
    // which is -z: about (0, 0.296, -0.955).
    const float straight_up[3] = {0, 1, 0};
    EXPECT_EQ(l.clamp(straight_up, out), 0);
    EXPECT_FLOAT_EQ(out[2], -l.cos_max);
}

TEST_F(Vehicles, EulerMatrixOfAQuarterTurn) {
    const float angles[3] = {0, 1.5707964f, 0};
    float m[9];
    EXPECT_FLOAT_EQ(korv3::euler_matrix(angles, m), 1.0f);
    // The float closest to a quarter turn does not have a cosine of exactly zero, hence the
    // tolerance on these three elements.
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[2], -1.0f, 1e-6f);
    EXPECT_NEAR(m[6], 1.0f, 1e-6f);
    float v[3] = {3, 0, 4};
    // Returns the length from before scaling, here the root of 9 + 16. A zero vector gives 0, so
    // callers can test the result instead of dividing by it.
    EXPECT_FLOAT_EQ(korv3::normalize3(v), 5.0f);
    float zero[3] = {0, 0, 0};
    EXPECT_EQ(korv3::normalize3(zero), 0.0f);
}

// Made from a template copy, started from its block, placed on the ground,
// hit and killed once.
TEST_F(Vehicles, MadeStartedPlacedHitAndKilledOnce) {
    world.tmpl = tank("tank");
    world.copy = FakeNode{"copy"};
    // The copy is the template's tree for the controls' lookups.
    auto* controls = new LiveControls;
    // No node is called "tank_7", so creation copies the "tank" template and gives the copy that
    // name.
    BasicVehicle* v = korv3::veh_basic_create(controls, "tank", "tank_7", nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(world.copy_name, "tank_7");
    EXPECT_EQ(controls->vehicle, v);
    // The fake copy has no children, so without this line the weapon, support and firepoint
    // lookups would find nothing.
    v->node = as_node(world.tmpl);
    // Three kinds of weapon entry: a paired rocket with all its values, of which 12 ends up in
    // value and 7 in values[2], a single laser with a short entry, and a name no weapon has. The
    // last one leaves its slot without a weapon and not armed.
    Block b({T("health"), L({F(80)}), T("weapons"),
             L({L({T("rocket"), I(1), I(1), I(12), I(5), I(6), I(7), I(1)}),
                L({T("laser"), I(1), I(0), I(3)}), L({T("nothing"), I(1), I(0), I(3)})}),
             T("platform"), L({L({F(1), F(0), F(1)}), L({F(-1), F(0), F(1)}), L({F(0), F(0), F(-1)})}),
             T("collision"), L({L({F(0), F(1), F(0)}), L({F(0), F(1), F(2)})})});
    // Serial 0 keeps no previous collision points when placed; take serial 3.
    korv3::vehicle_counter() = 3;
    controls->start(b.get());
    // The collision count is written straight into the controls, because placing the vehicle below
    // works on that many points.
    controls->destroy_anim =
        korv3::read_motion(controls, v->node, b.get(), "tank", "boom", &controls->collision_count);
    EXPECT_FLOAT_EQ(controls->health, 80.0f);
    EXPECT_EQ(controls->serial, 3);
    // Taking serial 3 moved the shared counter on to 4 for the next vehicle.
    EXPECT_EQ(korv3::vehicle_counter(), 4);
    const korv3::WeaponSlot& rocket = controls->weapon_slots[0];
    EXPECT_EQ(rocket.flags, korv3::kSlotArmed | korv3::kSlotPaired | korv3::kSlotFlag);
    EXPECT_EQ(rocket.value, 12.0f);
    EXPECT_EQ(rocket.values[2], 7u);
    ASSERT_NE(rocket.node, nullptr);
    EXPECT_EQ(fake(rocket.node)->name, "rocket_L");
    EXPECT_EQ(fake(rocket.right_node)->name, "rocket_R");
    EXPECT_TRUE(fake(rocket.node)->active);  // the current slot's nodes are on again
    EXPECT_EQ(controls->current_slot, &rocket);
    // The laser's slot is not the current one, so its node stays switched off.
    EXPECT_FALSE(fake(controls->weapon_slots[1].node)->active);
    EXPECT_EQ(scene.beams, (std::vector<std::pair<std::string, std::string>>{{"laser", "laser"}}));
    EXPECT_EQ(controls->weapon_slots[2].weapon, nullptr);
    EXPECT_EQ(controls->weapon_slots[2].flags & korv3::kSlotArmed, 0u);
    EXPECT_EQ(controls->support_count, 3);
    EXPECT_EQ(controls->collision_count, 2);
    EXPECT_FLOAT_EQ(controls->firepoint_centre[2], -2.0f);
    EXPECT_NE(controls->destroy_anim, nullptr);

    world.ground = 7.0f;
    const float at[3] = {10, 50, -4};
    korv3::veh_basic_place(v, at, 1.25f);
    // The height asked for is replaced by the ground's: 7 plus a clearance of 0.1, not 50.
    EXPECT_FLOAT_EQ(v->position[1], 7.1f);
    EXPECT_EQ(controls->angles[1], 1.25f);
    // The previous points are set to the vehicle's own place and not to their offsets around it.
    // This point has y = 1 in the block, yet 7.1 is stored and not 8.1.
    EXPECT_FLOAT_EQ(controls->collision_points_previous[1][1], 7.1f);
    world.has_ground = false;
    korv3::veh_basic_place(v, at, 0.0f);
    // Without ground below, the height asked for is kept.
    EXPECT_EQ(v->position[1], 50.0f);

    // Hits with a plain weapon: 5 or less never pushes; 20 does.
    std::uint32_t plain = 0;
    auto* gun = reinterpret_cast<korv3::WeaponDefinition*>(&plain);
    // Both are set together because they are stored separately and the push uses the inverse.
    controls->mass = 2, controls->inverse_mass = 0.5f;
    EXPECT_EQ(korv3::veh_basic_take_hit(v, gun, 5.0f), 0);
    EXPECT_EQ(controls->speed, 0.0f);
    EXPECT_EQ(korv3::veh_basic_take_hit(v, gun, 20.0f), 0);
    // The first hit took 5 from 80 and the second 20, which leaves 55.
    EXPECT_FLOAT_EQ(controls->health, 55.0f);
    // The push grows with damage over mass: 20 * 0.5 = 10, times 1.667, directed backwards. The
    // earlier hit of 5 lowered the health but left the speed at 0.
    EXPECT_FLOAT_EQ(controls->speed, -1.667f * 10.0f);
    // Health is reported as a share of the starting value, 55 / 80 = 0.6875, not in points.
    EXPECT_FLOAT_EQ(world.health_reports.back(), 55.0f / 80.0f);

    // Zone damage: intensity 2 halves, 0 doubles (the fake's intensity is 0).
    korv3::veh_basic_hit_zone_damage(v, gun, 3, 10.0f);
    // The 10 is doubled to 20, which takes the health from 55 to 35.
    EXPECT_FLOAT_EQ(controls->health, 35.0f);

    // 50 is more than the 35 left, so this hit kills. Death is carried out within the call, and
    // the checks below find its effects at once.
    EXPECT_EQ(korv3::veh_basic_take_hit(v, gun, 50.0f), 0);
    EXPECT_EQ(v->alive, 0);
    EXPECT_EQ(world.deaths, 1);
    EXPECT_EQ(world.anims_played, 1);
    EXPECT_EQ(controls->drive_state, 4);
    // A second death must do nothing: no further notice and no second run of the animation.
    korv3::veh_basic_die(v, 0, 0);
    EXPECT_EQ(world.deaths, 1);
    EXPECT_EQ(world.anims_played, 1);
    korv3::veh_basic_free(v);
}

// The body's parts are found by name; the turret the AI aims and slews is
// the model's "turret" (none without one: its aim test then takes any direction).
TEST_F(Vehicles, TheBodySetUpFindsTheTurretTheAiTurns) {
    for (const bool with_turret : {true, false}) {
        SCOPED_TRACE(with_turret ? "tank" : "hull");
        FakeNode* root = with_turret ? tank("tank") : scene.add("hull", nullptr);
        LiveControls c;
        BasicVehicle v;
        v.node = as_node(root);
        c.vehicle = &v;
        c.setup_body();
        EXPECT_EQ(c.turret != nullptr, with_turret);
        // The same node is kept in two members of different pointer type, and both must agree,
        // also when there is no turret and both are null.
        EXPECT_EQ(c.turret_node, static_cast<void*>(c.turret));
    }
}

TEST_F(Vehicles, AnEleventhWeaponIsRefusedOnce) {
    FakeNode* root = tank("tank");
    LiveControls c;
    BasicVehicle v;
    v.node = as_node(root);
    c.vehicle = &v;
    c.type_name = "tank";
    std::vector<qrdr::Node> entries;
    // Twelve entries for ten slots. The eleventh triggers the report and the twelfth adds no
    // further one.
    for (int i = 0; i < 12; ++i) entries.push_back(L({T("rocket"), I(1)}));
    Block b({T("weapons"), qrdr::make_list_node(entries)});
    c.start(b.get());
    for (const korv3::WeaponSlot& s : c.weapon_slots) EXPECT_NE(s.weapon, nullptr);
    ASSERT_EQ(scene.reports.size(), 1u);
    EXPECT_EQ(scene.reports[0],
              "512:0 Too many weapons for tank: only 10 are kept, \"rocket\" and later ones are left out");
}

// Two owner slots of one sound-list entry: the first to play takes it; the
// second gets −1 until the first lets go.
TEST_F(Vehicles, OneOwnerOfAnEngineSoundAtATime) {
    korv3::EngineSound* first = korv3::engine_sound_find("growl");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(korv3::engine_sound_find("growl"), first);
    // Ownership goes by the address of the pointer variable, not by its value. Two variables
    // holding the same entry therefore act as two vehicles would.
    korv3::EngineSound* a = first;
    korv3::EngineSound* b = first;
    const float at[3] = {0, 0, 0};
    // The first play starts the source and still returns -1. Only a later call by the same owner
    // updates the source and returns 0, so -1 alone does not mean that the sound was refused; the
    // owner field tells.
    EXPECT_EQ(korv3::engine_sound_play(&a, at, nullptr, 0), -1);
    EXPECT_EQ(world.sources_started, 1);
    EXPECT_EQ(first->owner, &a);
    EXPECT_EQ(korv3::engine_sound_play(&b, at, nullptr, 0), -1);
    EXPECT_EQ(first->owner, &a);
    EXPECT_EQ(world.sources_started, 1);
    // The owner updates its started source.
    EXPECT_EQ(korv3::engine_sound_play(&a, at, nullptr, 0), 0);
    korv3::engine_sound_release(&a);
    // The source was started under the first owner and keeps going, so the new owner's first call
    // is already an update and returns 0.
    EXPECT_EQ(korv3::engine_sound_play(&b, at, nullptr, 0), 0);
    EXPECT_EQ(first->owner, &b);
    korv3::EngineSound* none = nullptr;
    EXPECT_EQ(korv3::engine_sound_play(&none, at, nullptr, 0), -1);
    EXPECT_EQ(korv3::engine_sound_find("silence"), nullptr);
    EXPECT_EQ(korv3::engine_sound_find(nullptr), nullptr);
}

// Two jeeps made from the vehicle file, one found in the world by its name
// and one copied from the template, both read the "engine" sound of the
// file's "jeep" block: they share its entry, and only the first to play gets
// the sound; the second plays it once the first is gone.
TEST_F(Vehicles, TwoVehiclesFromTheFileShareTheirEngineSound) {
    Block file({T("jeep"), L({T("sounds"), L({T("engine"), T("growl")}), T("health"), L({F(40)})}), T("tank"),
                L({T("sounds"), L({T("engine"), T("rumble")})})});
    const qrdr::Node* block = qrdr::find_value(file.get(), "jeep");
    ASSERT_NE(block, nullptr);
    // "jeep_1" exists in the world and is used as it stands. "jeep_2" does not, so the second
    // vehicle gets a copy of the "jeep" template.
    world.named = tank("jeep_1");
    world.tmpl = tank("jeep");
    BasicVehicle* first = korv3::veh_basic_create(new LiveControls, "jeep", "jeep_1", nullptr);
    BasicVehicle* second = korv3::veh_basic_create(new LiveControls, "jeep", "jeep_2", nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->node, as_node(world.named));
    EXPECT_EQ(second->node, as_node(&world.copy));
    // Both vehicles read the same block, so both look up "growl" and must be given the same list
    // entry. The tank's "rumble" in the same file is not touched.
    korv3::veh_basic_read_sounds(first, block, "jeep", 0);
    korv3::veh_basic_read_sounds(second, block, "jeep", 0);
    ASSERT_NE(first->engine_sound, nullptr);
    EXPECT_EQ(second->engine_sound, first->engine_sound);
    EXPECT_FLOAT_EQ(second->controls->health, 40.0f);
    korv3::EngineSound* shared = first->engine_sound;

    const float at[3] = {1, 0, 2};
    EXPECT_EQ(korv3::engine_sound_play(&first->engine_sound, at, nullptr, 0), -1);
    EXPECT_EQ(world.sources_started, 1);
    EXPECT_EQ(korv3::engine_sound_play(&second->engine_sound, at, nullptr, 0), -1);
    EXPECT_EQ(world.sources_started, 1);
    EXPECT_EQ(shared->owner, &first->engine_sound);
    EXPECT_EQ(korv3::engine_sound_play(&first->engine_sound, at, nullptr, 0), 0);

    // Freeing the vehicle must clear the entry's owner. It points into the vehicle's own record,
    // so it would otherwise refer to freed memory and block the sound for the others.
    korv3::veh_basic_free(first);
    EXPECT_EQ(shared->owner, nullptr);
    EXPECT_EQ(korv3::engine_sound_play(&second->engine_sound, at, nullptr, 0), 0);
    EXPECT_EQ(shared->owner, &second->engine_sound);
    // Still one start: the second vehicle took over the running source and did not begin a new
    // one.
    EXPECT_EQ(world.sources_started, 1);
    korv3::veh_basic_free(second);
}

TEST_F(Vehicles, TheSixtyFifthEngineSoundIsRefused) {
    world.sounds.clear();
    // All names are added before the first lookup, because the list entries refer to the addresses
    // of these strings and a growing vector would move them.
    for (int i = 0; i < 66; ++i) world.sounds.push_back("s" + std::to_string(i));
    for (int i = 0; i < 64; ++i) ASSERT_NE(korv3::engine_sound_find(world.sounds[i].c_str()), nullptr) << i;
    EXPECT_TRUE(world.reports.empty());
    // "s64" is a sound the world knows, so the null here comes from the full list and not from an
    // unknown name.
    EXPECT_EQ(korv3::engine_sound_find("s64"), nullptr);
    ASSERT_EQ(world.reports.size(), 1u);
    EXPECT_EQ(world.reports[0], "512:856 CQEngineSoundList is too small");
    // A name already in the list is found again without a report.
    EXPECT_NE(korv3::engine_sound_find("s3"), nullptr);
    EXPECT_EQ(world.reports.size(), 1u);
    EXPECT_EQ(korv3::engine_sound_count(), 64u);
}

TEST_F(Vehicles, ReadSoundsTakesTheEngineSoundAndStartsTheControls) {
    FakeNode* root = tank("tank");
    auto* controls = new LiveControls;
    world.named = root;
    BasicVehicle* v = korv3::veh_basic_create(controls, "tank", "tank", nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->node, as_node(root));
    Block b({T("sounds"), L({T("engine"), T("growl")}), T("health"), L({F(40)})});
    // Reading the sounds also starts the controls from the same block, which is why the health of
    // 40 has arrived without a separate call to start.
    korv3::veh_basic_read_sounds(v, b.get(), "tank", 0);
    ASSERT_NE(v->engine_sound, nullptr);
    EXPECT_FLOAT_EQ(controls->health, 40.0f);
    korv3::veh_basic_free(v);
}

// Without given controls the vehicle gets AI controls made as an object of
// their class (never a raw block), owned by the record.
TEST_F(Vehicles, WithoutControlsTheAiControlsAreMadeAsAnObject) {
    FakeNode* root = tank("scout");
    world.named = root;
    BasicVehicle* v = korv3::veh_basic_create(nullptr, "scout", "scout", nullptr);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->controls, nullptr);
    EXPECT_EQ(v->controls->vehicle, v);
    // The order matters to this check: the type is prepared first, then the controls are made, and
    // the vehicle is registered last.
    EXPECT_EQ(world.steps, (std::vector<std::string>{"prepare scout", "controls", "register"}));
    world.named = nullptr;
    // With neither a node of that name nor a template there is nothing to build on, and creation
    // gives null.
    EXPECT_EQ(korv3::veh_basic_create(nullptr, "nothing", "nothing_1", nullptr), nullptr);
    korv3::veh_basic_free(v);
}

// A copy the world refuses is deleted again, so a failed creation leaves no
// orphan tree behind.
TEST_F(Vehicles, ACopyTheWorldRefusesIsDeleted) {
    FakeNode* t = tank("jeep");
    world.tmpl = t;
    world.world_accepts = false;
    EXPECT_EQ(korv3::veh_basic_create(nullptr, "jeep", "jeep_1", nullptr), nullptr);
    // Exactly one tree is deleted and it is the copy; the template has to survive for later
    // vehicles.
    EXPECT_EQ(world.deleted_trees, (std::vector<qcls::Node*>{as_node(&world.copy)}));
}

TEST_F(Vehicles, DebugReportLines) {
    LayerControls c;
    c.mode = korv3::kModeHover;
    c.airborne = 1;
    // One radian is about 57.3 degrees and is printed as 57. The position is cut towards zero as
    // well, so 12.7 becomes 12 and -3.5 becomes -3.
    c.angles[1] = 1.0f;
    BasicVehicle v;
    v.controls = &c;
    v.position[0] = 12.7f, v.position[1] = -3.5f, v.position[2] = 8;
    // The first byte is the number of zones that follow, so the report prints 2 as the count and
    // then 5 and 9.
    v.zones[0] = 2, v.zones[1] = 5, v.zones[2] = 9;
    korv3::veh_basic_debug_report(&v);
    EXPECT_EQ(world.lines,
              (std::vector<std::string>{"1 jeep_2 using HOVER dynamics - A", "2 POS 12 -3 8 YAW 57",
                                        "3 VEH ZONES(2): 5 9 ", "4 CAM ZONES(0): "}));
    world.lines.clear();
    // No mode has the number 9, so the line says UNKNOWN. With airborne cleared, the trailing "-
    // A" disappears as well.
    c.mode = 9;
    c.airborne = 0;
    korv3::veh_basic_debug_report(&v);
    EXPECT_EQ(world.lines[0], "1 jeep_2 using UNKNOWN dynamics");
    v.controls = nullptr;
}

// The node's zone id: the first of the ground's zones the camera shares, else
// the list's second byte, 255 without a camera; a failed location leaves all.
TEST_F(Vehicles, ZoneFromTheGroundAndTheCamera) {
    // The first byte is again a count. The ground has zones 5 and 9: a camera in 9 shares the
    // second of them and gives 9, while a camera in 4 shares none and falls back to the ground's
    // first zone, 5.
    const std::uint8_t shares_second[4] = {1, 9, 0, 0};
    const std::uint8_t shares_none[4] = {1, 4, 0, 0};
    struct Case {
        const std::uint8_t* camera;
        bool ground;
        std::int32_t want;
    };
    const Case cases[] = {
        {shares_second, true, 9}, {shares_none, true, 5}, {nullptr, true, 255}, {nullptr, false, -1}};
    for (const Case& c : cases) {
        BasicVehicle v;
        world.camera = c.camera;
        world.has_ground = c.ground;
        // Reset for each case, so the -1 of the last case proves that a failed location sets no
        // zone at all.
        world.zone_set = -1;
        korv3::veh_basic_update_zone(&v);
        EXPECT_EQ(world.zone_set, c.want);
        EXPECT_EQ(v.zones[0], c.ground ? 2 : 0);
    }
}

TEST_F(Vehicles, DamageTintAndGunLimits) {
    LiveControls c;
    BasicVehicle v;
    v.controls = &c;
    c.health_start = 80, c.health = 20;
    korv3::veh_basic_show_damage_tint(&v, true);
    EXPECT_FLOAT_EQ(world.tint, 0.45f);
    c.limits.sin_min = -0.5f, c.limits.sin_max = 0.5f;
    // The vehicle is pitched a quarter turn: its forward -z is the world's up.
    const float pitched[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    // With the level matrix the forward direction has no height in the vehicle's own frame, which
    // is within -0.5 to 0.5. With the pitched one it lies wholly along the vehicle's up axis, a
    // component of size 1, and falls outside.
    const float level[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float ahead[3] = {0, 0, -1};
    EXPECT_TRUE(korv3::veh_basic_in_gun_limits(&v, ahead, level));
    EXPECT_FALSE(korv3::veh_basic_in_gun_limits(&v, ahead, pitched));
    v.controls = nullptr;
}

// The three vehicle camera modes are made once, with their framing; the
// vehicle is handed the mode of the camera's current id and nothing for an id
// no vehicle mode has.
TEST_F(Vehicles, CameraModesMadeOnceAndHandedOverById) {
    korv3::make_vehicle_camera_modes();
    // The second call must change nothing; the list still has three modes afterwards.
    korv3::make_vehicle_camera_modes();
    korv3::CameraModes& list = korv3::vehicle_camera_modes();
    ASSERT_EQ(list.modes.size(), 3u);
    struct Case {
        std::int32_t id;
        // A quaternion holds half the angle, so w is its cosine and x its sine. The -0.785398 of
        // mode 3 is thus a full quarter turn about x.
        float half_turn;  // about x, radians
        float values[4];
        float distance;
        float near_values[2];
    };
    const Case cases[] = {
        {0, -0.03f, {0, 0.43f, 1, 1}, 15.0f, {0.1f, 0.1f}},
        {1, 0.0f, {0, 1, 0, 0}, 1.0f, {0.1f, 0.1f}},
        {3, -0.785398f, {0, 1, 0, 0}, 150.0f, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const korv3::CameraMode* m = korv3::CameraModes::find(&list, c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(m->rotation.w, std::cos(c.half_turn), 1e-6);
        EXPECT_NEAR(m->rotation.x, std::sin(c.half_turn), 1e-6);
        EXPECT_EQ(m->rotation.y, 0.0f);
        EXPECT_EQ(m->rotation.z, 0.0f);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m->values[i], c.values[i]) << i;
        EXPECT_FLOAT_EQ(m->distance, c.distance);
        EXPECT_FLOAT_EQ(m->near_values[0], c.near_values[0]);
        EXPECT_FLOAT_EQ(m->near_values[1], c.near_values[1]);
        EXPECT_FLOAT_EQ(m->far_values[2], 3.0f);
        EXPECT_EQ(m->look, 2);
    }
    EXPECT_EQ(korv3::CameraModes::find(&list, 2), nullptr);
    EXPECT_EQ(korv3::CameraModes::find(nullptr, 0), nullptr);

    BasicVehicle v;
    // Of the three ids tried, 3 has a mode, while 2 and -1 have none and must not lead to a
    // handover, so a single entry is expected at the end.
    world.current_camera = 3;
    korv3::veh_basic_set_camera_mode(&v);
    world.current_camera = 2;
    korv3::veh_basic_set_camera_mode(&v);
    world.current_camera = -1;
    korv3::veh_basic_set_camera_mode(&v);
    ASSERT_EQ(world.camera_handovers.size(), 1u);
    EXPECT_EQ(world.camera_handovers[0].first, &v);
    EXPECT_EQ(world.camera_handovers[0].second, korv3::CameraModes::find(&list, 3));
}

// Records the steps of a vehicle's release, in their order.
class ReleaseWorld;
// The entity callbacks set in the test are lambdas without captures, so they reach the recording
// world through this pointer.
ReleaseWorld* g_release = nullptr;
class ReleaseWorld : public World {
public:
    std::vector<std::string> log;
    // Writes the step's name and adds " null" when the pointer is null, so the log also shows
    // whether there was anything left to release.
    void note(const std::string& step, const void* p) { log.push_back(step + (p != nullptr ? "" : " null")); }
    // Stores the node as the plain world does, because the release detaches by attaching null and
    // the vehicle must really end up without one.
    void attach_node(BasicVehicle* v, qcls::Node* node) override {
        note("attach", node);
        v->node = node;
    }
    // The controls are handed over for good, so this fake deletes them after noting the step.
    void release_controls(VehicleControls* c) override {
        note("controls", c);
        delete c;
    }
    void remove_hit_callbacks(qcls::Node* n) override { note("hits", n); }
    void remove_from_world(qcls::Node* n) override { note("world", n); }
    void delete_tree(qcls::Node* n) override { note("tree", n); }
    void unregister_vehicle(BasicVehicle* v) override { note("unregister", v); }
    void stop_effect(qeff::AnimEntry* e) override { note("effect", e); }
    void free_weapon_list(void* w) override { note("weapons", w); }
    void release_bump_report(void* c) override { note("contact", c); }
    void store_node(BasicVehicle*, qcls::Node* n) override { note("store", n); }
};

// A released vehicle gives everything back in order, is left without node,
// controls, weapons or contact, and lets go of its engine sound so that
// another vehicle can take it; without a node the node steps are skipped.
TEST_F(Vehicles, ReleaseGivesEverythingBackInOrder) {
    ReleaseWorld rw;
    korv3::set_veh_basic_hooks(&rw);
    g_release = &rw;
    korv3::vehicle_entity_release() = {[](BasicVehicle* v) { g_release->note("entity", v); },
                                       [](BasicVehicle* v) { g_release->note("candidates", v); }};
    FakeNode* root = tank("tank");
    // Only the addresses of these are used, to give the release something non-null to hand back.
    int weapons = 0, contact = 0, effect = 0;
    // Comes from new, as veh_basic_free also frees the record itself; an object on the stack must
    // not be passed to it.
    auto* v = new BasicVehicle;
    v->node = as_node(root);
    v->controls = new LiveControls;
    v->weapons = &weapons;
    v->contact = &contact;
    v->motion_effect = reinterpret_cast<qeff::AnimEntry*>(&effect);
    v->engine_sound = korv3::engine_sound_find("growl");
    const float at[3] = {0, 0, 0};
    ASSERT_EQ(korv3::engine_sound_play(&v->engine_sound, at, nullptr, 0), -1);
    korv3::EngineSound* entry = v->engine_sound;
    ASSERT_EQ(entry->owner, &v->engine_sound);
    korv3::veh_basic_free(v);
    // The steps from "hits" to the first "unregister" belong to the node, and the run without a
    // node below lacks them. "candidates" comes last and only from veh_basic_free, not from
    // veh_basic_release.
    EXPECT_EQ(rw.log, (std::vector<std::string>{"controls", "hits", "world", "tree", "attach null",
                                                "unregister", "effect", "weapons", "contact", "entity",
                                                "unregister", "store null", "candidates"}));
    // The sound is free again: the next vehicle's play takes it.
    EXPECT_EQ(entry->owner, nullptr);
    korv3::EngineSound* next = entry;
    (void)korv3::engine_sound_play(&next, at, nullptr, 0);
    EXPECT_EQ(entry->owner, &next);
    korv3::engine_sound_release(&next);

    rw.log.clear();
    BasicVehicle bare;
    // This call empties the record without freeing it, so a vehicle on the stack will do here.
    korv3::veh_basic_release(&bare);
    EXPECT_EQ(rw.log, (std::vector<std::string>{"controls null", "effect null", "weapons null",
                                                "contact null", "entity", "unregister", "store null"}));
    korv3::vehicle_entity_release() = {};
    g_release = nullptr;
    // The recording world ends with this function, so the fixture's world goes back in before
    // TearDown stops the sounds through the hooks.
    korv3::set_veh_basic_hooks(&world);
}

// Resetting the motion stops the drive, sets the given gravity, puts every
// collision point (unrotated) around the vehicle's place and refreshes the zone.
TEST_F(Vehicles, ResetMotionStopsTheDriveAndPlacesTheCollisionPoints) {
    BasicVehicle v;
    auto* c = new LiveControls;
    v.controls = c;
    v.position[0] = 10, v.position[1] = 2, v.position[2] = -4;
    // All start values differ from what is expected afterwards, so a member the reset misses shows
    // up.
    c->speed = 3, c->side_speed = -1, c->vertical_speed = 7, c->airborne = 1, c->gravity = 1;
    c->collision_count = 2;
    c->collision_points[0][0] = 1;
    c->collision_points[1][2] = -2;
    c->collision_points[2][1] = 5;  // beyond the count: not placed
    world.zone_set = -1;
    korv3::veh_basic_reset_motion(&v, 9.8f);
    EXPECT_EQ(c->speed, 0.0f);
    EXPECT_EQ(c->side_speed, 0.0f);
    EXPECT_EQ(c->vertical_speed, 0.0f);
    EXPECT_EQ(c->airborne, 0);
    EXPECT_FLOAT_EQ(c->gravity, 9.8f);
    // Each point is the vehicle's place plus its offset: (1, 0, 0) gives (11, 2, -4) and (0, 0,
    // -2) gives (10, 2, -6). The third lies beyond the count of 2 and stays at zero.
    const float want[3][3] = {{11, 2, -4}, {10, 2, -6}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c->collision_points_world[i][k], want[i][k]) << i << k;
    }
    EXPECT_NE(world.zone_set, -1);
    // The vehicle is on the stack and never passes through veh_basic_free, so the controls are
    // deleted by hand.
    delete c;
}

TEST(VehBasicHooks, InverseFrameStepOfTheHooksOwnStep) {
    // Overrides only the frame step, so the inverse under test is the base class's own and must
    // ask the hook for the step.
    struct Stepped : korv3::VehBasicHooks {
        float step = 0;
        std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
        float frame_step() override { return step; }
    };
    struct Case {
        float step, want;
    };
    // Zero gives the fixed value 10000 in place of a division by zero. Other steps are simply
    // inverted, 1 / 0.05 = 20, and a negative one keeps its sign, 1 / -0.5 = -2.
    for (const Case c :
         {Case{0.0f, 10000.0f}, Case{0.05f, 20.0f}, Case{1.0f / 30.0f, 30.0f}, Case{-0.5f, -2.0f}}) {
        Stepped h;
        h.step = c.step;
        EXPECT_FLOAT_EQ(h.inverse_frame_step(), c.want) << c.step;
    }
}

}  // namespace
