// The mech build: the copy of the chassis's tree and its failure, the names,
// the centroid and target, the anti-missile record, the fire points and
// their nodes, the motions and probe, and the configuration's refusals.

#include "korv3/mech/mech_build.h"
#include "korv3/mech/mech_build_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/model.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/weapon.h"

namespace {

// Only the addresses are used, as distinct control pointers for create(); the tests never read the
// values.
int g_controls[4];

// Stands in for the build's hooks: some overrides only record, others answer from the switches
// below or fall through to the default in MechBuildHooks. A test sets the switches before it calls
// create(), since the hooks are asked during the build.
class BuildHooks : public mechtest::RecordingBuild {
public:
    bool no_box = false;
    bool fail_copy = false;
    std::vector<std::string> errors;
    std::vector<std::pair<std::int32_t, std::string>> messages;
    // Joins kind, line and message with spaces, so one string comparison checks all three.
    void report_error(std::uint32_t kind, std::int32_t line, const char* message) override {
        errors.push_back(std::to_string(kind) + " " + std::to_string(line) + " " + message);
    }
    void show_message(std::int32_t text, const char* argument) override {
        // A null argument is stored as empty text, because a std::string cannot be built from
        // null.
        messages.emplace_back(text, argument != nullptr ? argument : "");
    }
    std::int32_t node_box(qcls::Node* node, float* out) override {
        // A nonzero result means no box was found; out is left unwritten and the build falls back
        // to a height of 12.
        return no_box ? 5 : MechBuildHooks::node_box(node, out);
    }
    qcls::Node* copy_tree(qcls::Node* node) override {
        return fail_copy ? nullptr : MechBuildHooks::copy_tree(node);
    }
    // What the record held when it was registered and when its hit callback
    // was set.
    struct Seen {
        // Copies of the state at that moment. The record goes on being filled after registration,
        // so looking at it later could not show the order of the steps.
        korv3::VehicleRecord* vehicle;
        qcls::Node* root;
        bool named;
        bool has_torso;
        bool has_motions;
    };
    std::vector<Seen> registered;
    std::vector<std::pair<qcls::Node*, bool>> hit_callbacks;  // root, parts made
    // Kept from the registration because the hit callback is handed only the root, yet has to look
    // at the record.
    korv3::VehicleRecord* building = nullptr;
    void register_vehicle(korv3::VehicleRecord* v) override {
        building = v;
        // The flag compares with the literal name "m", so it is meaningful only in tests that
        // build under that name.
        registered.push_back({v, v->root, std::string(v->name_text) == "m", v->torso != nullptr,
                              v->motions[4] != nullptr});
    }
    bool joystick = false;
    bool torso_returns = false;
    std::intptr_t view = 0;
    std::intptr_t view_entry = 0;
    std::vector<std::pair<std::intptr_t, std::intptr_t>> forwarded;
    bool input_flag() override { return joystick; }
    bool option_bit4() override { return torso_returns; }
    std::intptr_t current_view() override { return view; }
    // Together with the next hook this makes a traceable value: for the current view 7 it returns
    // the entry 9, the next adds 2, and 11 reaches forward_view().
    std::intptr_t engine_call_88(std::intptr_t v, std::intptr_t, std::intptr_t) override {
        return v == view ? view_entry : -1;
    }
    std::intptr_t engine_call_4(std::intptr_t w, std::intptr_t, std::intptr_t) override { return w + 2; }
    void forward_view(std::intptr_t v, std::intptr_t value) override { forwarded.emplace_back(v, value); }
    void set_hit_callback(qcls::Node* root) override {
        // True only in the window between the two stages: the right leg exists and the walk motion
        // does not yet.
        hit_callbacks.emplace_back(root, building != nullptr && building->legs[1] != nullptr &&
                                             building->motions[4] == nullptr);
    }
    // With records given, the build's records are made here (and freed with
    // the hooks) and its steps on them told in order; each matrix rebuild
    // tells the heights of the centroid and the target node it found.
    bool give_records = false;
    // Each record is its own heap array, so the pointers handed out stay good when the vector
    // grows.
    std::vector<std::unique_ptr<std::uint32_t[]>> records;
    std::vector<std::string> record_steps;
    void* shade_object = nullptr;
    void* new_record(std::uint32_t size) override {
        if (!give_records) return RecordingBuild::new_record(size);
        // Sixteen zeroed words, 64 bytes, whatever was asked; that covers the 36 and 12 bytes the
        // build requests. The size itself is only logged.
        records.push_back(std::make_unique<std::uint32_t[]>(16));
        record_steps.push_back("new " + std::to_string(size));
        return records.back().get();
    }
    void* make_shade(void* record, void* object) override {
        record_steps.emplace_back("make");
        shade_object = object;
        // Returning the record unchanged lets the test find the very same pointer in the vehicle's
        // brain_link.
        return record;
    }
    void reset_shade(void*) override { record_steps.emplace_back("reset"); }
    void* new_part_shade(void* triple) override {
        record_steps.emplace_back("part");
        return triple;
    }
    void refresh_frame(korv3::VehicleRecord* v) override {
        float x = 0.0f, c = 0.0f, t = 0.0f, z = 0.0f;
        qcls::object3d_get_translate(v->centroid_node, &x, &c, &z);
        qcls::object3d_get_translate(v->target_node, &x, &t, &z);
        // std::to_string writes six decimals, so heights of 6 and 7.8 read "frame 6.000000
        // 7.800000". Only the two heights are kept; x and z are overwritten by the second read.
        record_steps.push_back("frame " + std::to_string(c) + " " + std::to_string(t));
    }
};

// Replaces the base fixture's library with one whose mech also has fire points, a centroid and a
// target. The hooks are a member, so they outlive the records a test builds and frees in its body.
class BuildTest : public mechtest::World {
protected:
    void SetUp() override {
        mechtest::World::SetUp();
        // The synthetic mech with fire points in both places and its
        // centroid and target nodes.
        korv3::mechlib_close();
        // The root must carry the chassis key in its name, as this is how the library entry is
        // told apart by chassis.
        const std::string root = "mech_" + std::string(korv3::mech_model_key(0)) + ".flt";
        mechtest::NodeSpec tree = mechtest::mech_tree(root);
        // The three numbers include both ends of the two-digit range, 00 and 99. No definition
        // names them, so they show whether unused fire point nodes are removed as well.
        for (const char* name : {"firepoint00", "firepoint07", "firepoint99", "centroid", "target"}) {
            mechtest::NodeSpec n;
            n.name = name;
            n.at[1] = 2.0f;
            tree.children.push_back(n);
        }
        mechtest::NodeSpec fp;
        fp.name = "firepoint42";
        // Three different values, so an exchanged axis would show when the measured offset is
        // compared.
        fp.at[0] = 0.5f;
        fp.at[1] = 0.25f;
        fp.at[2] = -1.0f;
        tree.children[0].children[0].children.push_back(fp);  // under the torso
        mechtest::write_library((dir / "qbd" / "mechlib.qbd").string(), mechtest::materials_bytes({{"anvil_skin"}}),
                                {{root, mechtest::tree_bytes(tree)}});
        // The library is closed above and opened only after the new file is written, so the builds
        // read this tree and not the one opened before.
        ASSERT_TRUE(korv3::mechlib_open());
        korv3::set_mech_build_hooks(&hooks);
        // The counter outlives a single test, and the expected names "01" and "03" hold only when
        // it starts from zero.
        korv3::mech_build_counter() = 0;
    }
    void TearDown() override {
        korv3::wreck_list_clear();
        mechtest::World::TearDown();
    }
    BuildHooks hooks;
};

TEST_F(BuildTest, MechsWithoutANameTakeTheChassisKeyAndTheBuildCount) {
    korv3::VehicleRecord* v[3];
    // All three are built before anything is freed, so the numbers must come from the running
    // count and not from a slot that became free.
    for (int i = 0; i < 3; ++i) v[i] = korv3::VehicleRecord::create(0, &g_controls[i], 0, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(v[i], nullptr);
    EXPECT_EQ(std::string(v[0]->name_text), key + "01");
    EXPECT_EQ(std::string(v[2]->name_text), key + "03");
    korv3::VehicleRecord* named = korv3::VehicleRecord::create(0, &g_controls[3], 0, "Striker");
    EXPECT_EQ(std::string(named->name_text), "Striker");
    EXPECT_EQ(std::string(named->root->name), "Striker");
    // The fourth build brought its own name and still counted, so the number in a generated name
    // is the count of builds, not of unnamed mechs.
    EXPECT_EQ(korv3::mech_build_counter(), 4u);
    for (auto* r : v) korv3::VehicleRecord::free(r);
    korv3::VehicleRecord::free(named);
}

TEST_F(BuildTest, AFailedCopyIsReportedAndTheRecordHasNoParts) {
    // The hook returns null in place of the copied tree, which drives create() into its failure
    // path.
    hooks.fail_copy = true;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "Lost");
    // Even a failed copy yields a record, so a caller cannot take a non-null result as proof that
    // the mech has a tree.
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(hooks.errors.size(), 1u);
    EXPECT_EQ(hooks.errors[0], "1024 979 Failed to copy Mech Database Tree");
    ASSERT_EQ(hooks.messages.size(), 1u);
    // The message carries the name given to create(), so the name is already known when the copy
    // fails.
    EXPECT_EQ(hooks.messages[0], std::make_pair(3877, std::string("Lost")));
    EXPECT_EQ(v->torso, nullptr);
    EXPECT_EQ(v->root, nullptr);
    // A failed build uses up no number.
    EXPECT_EQ(korv3::mech_build_counter(), 0u);
    // The record has neither root nor parts here, so this also exercises free() on an empty mech.
    korv3::VehicleRecord::free(v);
}

// The mech's shade record is set up for the mech when the record is made and
// forgotten again as the tree is copied; each part makes its shade triple;
// the node matrices are rebuilt once the centroid is placed and again once
// the target is.
TEST_F(BuildTest, TheBuildSetsUpItsShadeRecordsAndRebuildsTheMatricesAfterEachPlacement) {
    hooks.give_records = true;
    // Fixes the height at 12, which makes the logged heights exact: 12 * 0.5 = 6 for the centroid
    // and 12 * 0.65 = 7.8 for the target.
    hooks.no_box = true;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(hooks.shade_object, v);
    // The first record made is the mech's own, the one of 36 bytes; the parts' records follow it.
    EXPECT_EQ(v->brain_link, hooks.records.front().get());
    const std::vector<std::string>& s = hooks.record_steps;
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ((std::vector<std::string>{s[0], s[1], s[2]}),
              (std::vector<std::string>{"new 36", "make", "reset"}));
    std::size_t parts = 0;
    // Walks the pairs between the three opening steps and the two closing frames. With seven parts
    // there are 3 + 14 + 2 = 19 entries: i runs from 3 to 15 and stops at 17, where 17 + 2 is no
    // longer below 19.
    for (std::size_t i = 3; i + 2 < s.size(); i += 2) {
        EXPECT_EQ(s[i], "new 12") << i;
        EXPECT_EQ(s[i + 1], "part") << i;
        ++parts;
    }
    EXPECT_GE(parts, 7u);
    // Height 12: the centroid at 6 is placed before the first rebuild, the
    // target at 7.8 before the second.
    const std::string first = s[s.size() - 2];
    // A search that may only match at position 0 tests the prefix: the centroid's height must
    // already be right, while the target's is checked to be still different.
    EXPECT_EQ(first.rfind("frame 6.000000 ", 0), 0u) << first;
    EXPECT_NE(first, "frame 6.000000 7.800000");
    EXPECT_EQ(s.back(), "frame 6.000000 7.800000");
    korv3::VehicleRecord::free(v);
}

// A copy of the library's tree has never been through the scene's update:
// the build's box is widened from the copy's models and children as it is
// read, so the height is the model's and not an empty box's zero.
TEST_F(BuildTest, TheHeightIsTheBoxOfTheCopysModels) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    float low = 1e9f, high = -1e9f;
    // Measures the height independently of the build by visiting the whole tree with an explicit
    // stack. The visiting order does not matter, since only the lowest and highest values are
    // kept.
    std::vector<qcls::Node*> open{v->root};
    while (!open.empty()) {
        qcls::Node* n = open.back();
        open.pop_back();
        for (std::int32_t i = 0; i < n->child_count; ++i) open.push_back(n->children[i]);
        if (n->model == nullptr) continue;
        float box[6];
        // Called for its effect on the node's model_bbox, which the next line reads; the copy's
        // boxes cannot be taken as current before that.
        qcls::node_model_bbox(n);
        std::memcpy(box, n->model_bbox, sizeof box);
        float m[3] = {0, 0, 0};
        // The fixture's models hang under object nodes placed by translation only.
        for (qcls::Node* up = n; up != nullptr && up != v->root; up = up->parent_count == 1 ? up->parents[0] : nullptr) {
            float x = 0, y = 0, z = 0;
            // Adds the heights of the node and its ancestors below the root, whose own placement
            // must not count towards the height. The read returns 0 when it succeeded. A node
            // without exactly one parent ends the climb.
            if (qcls::object3d_get_translate(up, &x, &y, &z) == 0) m[1] += y;
        }
        // The box holds its minimum in 0 to 2 and its maximum in 3 to 5, so 1 and 4 are the lower
        // and upper y.
        low = std::min(low, box[1] + m[1]);
        high = std::max(high, box[4] + m[1]);
    }
    // Had no model been found, low would still be 1e9 and high -1e9, and the comparison below
    // would mean nothing.
    ASSERT_LT(low, high);
    EXPECT_GT(v->block.height, 0.5f);
    EXPECT_NEAR(v->block.height, high - low, 1e-3f);
    float x = 0, y = 0, z = 0;
    qcls::object3d_get_translate(v->centroid_node, &x, &y, &z);
    // The same half-height rule as in the build without a box, here with a measured height.
    EXPECT_FLOAT_EQ(y, v->block.height * 0.5f);
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, WithoutABoxTheHeightIs12AndTheCentroidAndTargetFollow) {
    hooks.no_box = true;
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->block.height, 12.0f);
    float x = 0, y = 0, z = 0;
    qcls::object3d_get_translate(v->centroid_node, &x, &y, &z);
    EXPECT_FLOAT_EQ(y, 6.0f);
    qcls::object3d_get_translate(v->target_node, &x, &y, &z);
    EXPECT_FLOAT_EQ(y, 7.8f);
    // The root is what a tree without a centroid node falls back to, so this shows that the named
    // node was really found.
    EXPECT_NE(v->centroid_node, v->root);
    // After the build the mech is aimed at through its target node.
    EXPECT_EQ(v->aim_node, v->target_node);
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, TheBodyAntiMissileMotionsBlendsAndProbeAreMade) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // The casts bring the different part types to their common base, so that one loop can check
    // them.
    for (korv3::MechPart* p : {static_cast<korv3::MechPart*>(v->torso), static_cast<korv3::MechPart*>(v->hip),
                               static_cast<korv3::MechPart*>(v->head), static_cast<korv3::MechPart*>(v->arms[0]),
                               static_cast<korv3::MechPart*>(v->arms[1]), static_cast<korv3::MechPart*>(v->legs[0]),
                               static_cast<korv3::MechPart*>(v->legs[1])})
        ASSERT_NE(p, nullptr);
    EXPECT_EQ(v->legs[0]->type, 4);
    // Foot types follow the side: 13 is the left foot and 14 the right, just as the thighs are 4
    // and 5.
    EXPECT_EQ(v->legs[1]->foot->type, 14);
    auto* ams = static_cast<korv3::AntiMissile*>(v->anti_missile);
    ASSERT_NE(ams, nullptr);
    EXPECT_EQ(ams->on, 1);
    EXPECT_FLOAT_EQ(ams->range, 150.0f);
    EXPECT_FLOAT_EQ(ams->interval, 0.6f);
    EXPECT_EQ(ams->ammunition, 100);
    for (std::size_t k = 2; k <= 6; ++k) EXPECT_NE(v->motions[k], nullptr) << k;
    for (const auto& b : v->blends) EXPECT_NE(b, nullptr);
    // The blends exist, but none is running on a mech that has not moved yet.
    EXPECT_EQ(v->blend_in_play, nullptr);
    // The cast checks the actual type behind the pointer and gives null for another kind of ground
    // object, which the assertion below catches.
    auto* probe = dynamic_cast<korv3::GroundProbe*>(v->ground);
    ASSERT_NE(probe, nullptr);
    EXPECT_FLOAT_EQ(probe->length, 12.0f);
    // Half the sideways distance between the feet, right minus left, so the result is positive
    // only when the feet are in that order along x.
    EXPECT_FLOAT_EQ(probe->half_width, (v->foot(1)->position[0] - v->foot(0)->position[0]) * 0.5f);
    korv3::VehicleRecord::free(v);
}

// Each part is bound to the node of its own body part name, and that node is
// tagged with the part, which is how a hit on it finds the part. The build
// read the definition's part records (kept in the slots of their part ids)
// one place too low: the left arm took the torso's node, the hip the right
// foot's, a hit on the torso's node reached the arm or, once the arm was
// gone, no part at all, and the left foot stood on the right calf, whose box
// gave it a sole three units deep.
TEST_F(BuildTest, EachPartIsBoundToTheNodeOfItsOwnNameAndTagsIt) {
    const korv3::MechDefinition* def = korv3::mech_definition(0);
    ASSERT_NE(def, nullptr);
    // Guards the premise of the test: a part's record lies at the index equal to its part id, and
    // the left foot's id is 13.
    ASSERT_STREQ(def->parts[13].key, "lfoot");
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // One row per body part, with its pointer in the record, its node's name and its type. The
    // type is also the number that v->part() takes, so a shift by one place shows up in several
    // columns at once.
    struct Case {
        korv3::MechPart* part;
        const char* name;
        std::int32_t type;
    };
    const Case cases[] = {
        {v->torso, "torso", 1},
        {v->arms[0], "larm", 2},
        {v->arms[1], "rarm", 3},
        {v->legs[0], "lthigh", 4},
        {v->legs[1], "rthigh", 5},
        {v->head, "head", 6},
        {v->arms[0]->hand, "lhand", 9},
        {v->arms[1]->hand, "rhand", 10},
        {v->legs[0]->calf, "lcalf", 11},
        {v->legs[1]->calf, "rcalf", 12},
        {v->legs[0]->foot, "lfoot", 13},
        {v->legs[1]->foot, "rfoot", 14},
        {v->hip, "hip", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.part, nullptr);
        ASSERT_NE(c.part->detailed_node, nullptr);
        EXPECT_STREQ(c.part->detailed_node->name, c.name);
        ASSERT_NE(c.part->node, nullptr);
        EXPECT_STREQ(c.part->node->name, c.name);
        EXPECT_EQ(c.part->type, c.type);
        // Checks the way back, from number to part, which a correct pointer in the record alone
        // would not prove.
        EXPECT_EQ(v->part(c.type), c.part);
    }
    // Both feet of the fixture have their model's bottom 0.4 below the node.
    EXPECT_FLOAT_EQ(v->foot(0)->sole_height, 0.4f);
    EXPECT_FLOAT_EQ(v->foot(1)->sole_height, 0.4f);
    // The tag of a part's node is the part's own; the torso's node is the
    // mech's damage node.
    EXPECT_EQ(v->damage_node(), v->torso->node);
    // Goes over the nodes rather than the parts: the type stands in owner_bits and the part in
    // owner. A hit delivers only the node, so both have to lead back to the right part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qcls::Node* n = c.part->detailed_node;
        EXPECT_EQ(n->owner_bits, static_cast<std::uint32_t>(c.type));
        EXPECT_EQ(n->owner, static_cast<void*>(c.part));
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, FirePointsAreMeasuredAndEveryFirepointNodeIsGone) {
    korv3::MechDefinition* def = korv3::mech_definition(0);
    ASSERT_NE(def, nullptr);
    korv3::Firepoint fp;
    fp.node = "firepoint42";
    fp.part = 1;
    // Replaces the chassis's list before the build reads it, leaving a single fire point on part
    // 1, the torso.
    def->firepoints = {fp};
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    const korv3::FirepointList* list = korv3::vehicle_firepoints(v);
    ASSERT_EQ(list->count, 1);
    EXPECT_STREQ(list->entries[0].name, "firepoint42");
    EXPECT_EQ(list->entries[0].location, 1);
    // Equal to the location here, as the fire point hangs directly below the torso.
    EXPECT_EQ(list->entries[0].node_index, 1) << "the part its weapons' shots leave from";
    // These are the translations SetUp gave the node, so the offset is measured from the part and
    // not from the mech's root.
    EXPECT_FLOAT_EQ(list->entries[0].offset[0], 0.5f);
    EXPECT_FLOAT_EQ(list->entries[0].offset[1], 0.25f);
    EXPECT_FLOAT_EQ(list->entries[0].offset[2], -1.0f);
    // Tries all hundred two-digit names, although the definition lists only 42: nodes that no fire
    // point uses have to go too. The longest name needs 12 characters with its terminator, well
    // within the buffer.
    for (int i = 0; i < 100; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "firepoint%02d", i);
        EXPECT_EQ(qcls::node_find_in_tree(v->root, name), nullptr) << name;
    }
    // Named helper nodes other than fire points stay in the tree.
    EXPECT_NE(qcls::node_find_in_tree(v->root, "centroid"), nullptr);
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, ApplyConfigRefusesWhatItCannotUseAndSetsTheTopSpeed) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->apply_config(nullptr));
    // Made for chassis 1, while the mech is built on chassis 0; a configuration does not carry
    // over between chassis.
    korv3::MechConfig other(1, "other");
    EXPECT_FALSE(v->apply_config(&other));
    // The speed figures follow from the engine, so they are compared only when the mech's own
    // configuration is valid.
    if (v->config->is_valid(false)) {
        const float top = korv3::top_speed(v->config->engine_index, korv3::mech_mass(0));
        EXPECT_FLOAT_EQ(v->speed_scale, top);
        // Kept as a second, derived value; it has to change whenever speed_scale does.
        EXPECT_FLOAT_EQ(v->speed_scale_06, 0.6f * top);
        EXPECT_FLOAT_EQ(v->max_speed, top);
        // Applying the configuration the mech already has is accepted, so the call can be
        // repeated.
        EXPECT_TRUE(v->apply_config(v->config));
    }
    korv3::VehicleRecord::free(v);
}

// The play_sound callback captures nothing, so it writes to this function-local list. The list
// lasts for the whole program run and must be cleared before use.
std::vector<std::int32_t>& started_sounds() {
    static std::vector<std::int32_t> sounds;
    return sounds;
}

// Its address serves as a recognisable sound handle; the number itself is never read.
int g_loop_handle;

TEST_F(BuildTest, ABuiltMechWalks300StepsAtFullThrottleAtItsTopSpeed) {
    korv3::mech_callback_table().play_sound = [](korv3::VehicleRecord*, std::int32_t sound, float, float) -> void* {
        started_sounds().push_back(sound);
        return &g_loop_handle;
    };
    started_sounds().clear();
    // Motions of a second's length.
    motion_frames = 30;
    write_motions({});
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "walker");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->root, nullptr);
    ASSERT_TRUE(v->config != nullptr && v->config->is_valid(false));
    const float top = korv3::top_speed(v->config->engine_index, korv3::mech_mass(0));
    ASSERT_GT(top, 0.0f);
    ASSERT_FLOAT_EQ(v->max_speed, top);
    for (int i = 0; i < 100; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "firepoint%02d", i);
        EXPECT_EQ(qcls::node_find_in_tree(v->root, name), nullptr) << name;
    }
    float start[3];
    qcls::object3d_get_translate(v->root, &start[0], &start[1], &start[2]);
    // Set directly in the motion state, so the walk is tested without any control source.
    v->mech_motion.held_throttle = 1.0f;
    bool airborne = false;
    for (int i = 0; i < 300; ++i) {
        korv3::mech_update(v, 1.0f / 30.0f);
        // Collects over all steps, because a short loss of ground contact in between would be
        // invisible at the end.
        airborne = airborne || v->airborne != 0;
    }
    float end[3];
    qcls::object3d_get_translate(v->root, &end[0], &end[1], &end[2]);
    // Distance over the ground only; the height is left out, so bobbing does not count as
    // progress.
    const float covered = std::hypot(end[0] - start[0], end[2] - start[2]);
    // 300 steps of 1/30 second are 10 seconds, so top * 10 is expected. The tenth of tolerance
    // leaves room for speeding up from a stand.
    EXPECT_NEAR(covered, top * 10.0f, top * 10.0f * 0.1f);
    EXPECT_LT(end[2], start[2]);  // forward
    EXPECT_FALSE(airborne);
    EXPECT_EQ(v->motion_state, korv3::kMotionRun);
    ASSERT_FALSE(started_sounds().empty());
    EXPECT_EQ(started_sounds()[0], 0);  // the engine loop
    // The handle returned by the callback has to be kept in slot 0, or the mech could not address
    // its running engine sound later.
    EXPECT_EQ(v->sounds[0], &g_loop_handle);
    // The table is shared by all mechs, so it is set back to its defaults before the record is
    // freed and other tests run.
    korv3::mech_callback_table() = korv3::MechCallbackTable{};
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, TheGaitSpeedsAreTheBandEdgesAndFollowTheSpeedScale) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->config != nullptr && v->config->is_valid(false));
    // The configuration's turn rate is the body's turning speed.
    EXPECT_FLOAT_EQ(v->turning_speed, v->config->motion[0]);
    // The data's walk band is (0.2, 0.6) with its min forced to 0.02; the
    // build's configuration is the chassis's first loadout, so the bands are
    // the data's own fractions.
    const korv3::ChassisMotion& c = v->mech_motion.chassis;
    // Taken before the speed scale is lowered below, so that both the first and the second set of
    // edges are measured against the same full speed.
    const float top = v->max_speed;
    const struct {
        const char* name;
        float got;
        float band;
    } edges[] = {{"stand", c.stand, 0.01f},   {"step", c.step, 0.02f},         {"walk", c.walk, 0.05f},
                 {"walk-trot", c.walk_trot, 0.41f}, {"trot", c.trot, 0.6f}, {"trot-run", c.trot_run, 0.75f},
                 {"run", c.run, 0.85f}};
    // At full speed scale the edges are throttle fractions equal to the bands themselves: a
    // throttle of 0.6 is where the trot band stands.
    for (const auto& e : edges) EXPECT_FLOAT_EQ(e.got, e.band) << e.name;
    EXPECT_FLOAT_EQ(c.top_speed, top);
    EXPECT_FLOAT_EQ(v->mech_motion.top_speed, top);
    // A slower speed scale (a torso's critical hit) needs more throttle for
    // each gait and matches the motions to the slower speed.
    v->set_speed_scale(0.85f * top);
    // Each edge is its band divided by the remaining share of speed: the run edge becomes 0.85 /
    // 0.85 = 1, reached only at full throttle, and the walk-trot edge rises from 0.41 to about
    // 0.482.
    EXPECT_FLOAT_EQ(c.run, 0.85f / 0.85f);
    EXPECT_FLOAT_EQ(c.walk_trot, 0.41f / 0.85f);
    EXPECT_FLOAT_EQ(v->motions[6]->reference_speed, 0.85f * top);
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, TheVehicleIsRegisteredOnceNamedAndItsHitCallbackSetOnceItHasItsParts) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // Has to stop on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(hooks.registered.size(), 1u);
    EXPECT_EQ(hooks.registered[0].vehicle, v);
    // The root is already in the record at registration and is not replaced later in the build.
    EXPECT_EQ(hooks.registered[0].root, v->root);
    EXPECT_TRUE(hooks.registered[0].named);
    EXPECT_FALSE(hooks.registered[0].has_torso);  // before the parts
    EXPECT_FALSE(hooks.registered[0].has_motions);
    ASSERT_EQ(hooks.hit_callbacks.size(), 1u);
    EXPECT_EQ(hooks.hit_callbacks[0].first, v->root);
    EXPECT_TRUE(hooks.hit_callbacks[0].second);  // after the parts, before the motions
    korv3::VehicleRecord::free(v);
    // A failed copy registers nothing.
    hooks.fail_copy = true;
    korv3::VehicleRecord* lost = korv3::VehicleRecord::create(0, &g_controls[1], 0, "m");
    EXPECT_EQ(hooks.registered.size(), 1u);
    EXPECT_EQ(hooks.hit_callbacks.size(), 1u);
    korv3::VehicleRecord::free(lost);
}

TEST_F(BuildTest, TheControlModeSetsTheTorsoReturnAndTheDevicesAndForwardsTheView) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->torso, nullptr);
    // The axis bindings are shared state, so they are saved here and put back at the end.
    const korv3::AxisBindings kept = korv3::axis_bindings();
    korv3::MechControls controls;
    v->controls = &controls;
    // Most rows start the pitch return from the opposite of the expected value, so that only an
    // actual write passes. The rows with 4 and 5 show that asking for the joystick without one
    // open gives devices 3 in either case.
    const struct {
        std::uint32_t flags;
        bool joystick;
        bool torso_returns;
        std::uint8_t pitch_return_before;
        std::uint8_t pitch_return;
        std::uint32_t devices;
    } cases[] = {
        {4, true, true, 0, 1, 4},   // joystick, the torso returns: the pitch springs back
        {4, true, false, 1, 0, 4},  // joystick, no return
        {4, false, true, 1, 0, 3},  // no joystick open: mouse and keyboard
        {5, false, false, 1, 0, 3},
        {1, true, true, 1, 0, 1},   // mouse
        {2, true, true, 1, 1, 2},   // neither: the torso keeps its return
    };
    for (const auto& c : cases) {
        hooks.joystick = c.joystick;
        hooks.torso_returns = c.torso_returns;
        v->torso->pitch_return = c.pitch_return_before;
        // Reads both switches through the hooks at the time of the call, so they have to be set
        // before it.
        v->set_control_mode(c.flags);
        EXPECT_EQ(v->torso->pitch_return, c.pitch_return) << c.flags << " " << c.joystick;
        EXPECT_EQ(controls.device_flags, c.devices) << c.flags << " " << c.joystick;
    }
    EXPECT_TRUE(hooks.forwarded.empty());  // no view entry
    hooks.view = 7;
    hooks.view_entry = 9;
    v->set_control_mode(1);
    ASSERT_EQ(hooks.forwarded.size(), 1u);
    // View 7 has entry 9, and the second hook adds 2, so 11 is forwarded. With the entry still 0
    // in the table's runs, nothing was.
    EXPECT_EQ(hooks.forwarded[0], std::make_pair(std::intptr_t{7}, std::intptr_t{11}));
    korv3::axis_bindings() = kept;
    // The controls live on this test's stack and are not the record's to free, so they are
    // detached before free().
    v->controls = nullptr;
    korv3::VehicleRecord::free(v);
}

}  // namespace

namespace {

// The motion states a mech passes through, one entry per change.
std::vector<std::uint32_t> run_states(korv3::VehicleRecord* v, int steps) {
    // Entry 0 is the state before the first step, so the first change is found at index 1. A state
    // that lasts many steps still makes one entry: stand, stand, falling, falling becomes stand,
    // falling.
    std::vector<std::uint32_t> states{v->motion_state};
    for (int i = 0; i < steps; ++i) {
        korv3::mech_update(v, 1.0f / 30.0f);
        if (states.back() != v->motion_state) states.push_back(v->motion_state);
    }
    return states;
}

TEST_F(BuildTest, TheTrotTakesOverAtTheSameFractionOfItsLoopAsTheWalk) {
    motion_frames = 30;
    write_motions({});
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // Borrowed pointers: the record owns the motions, so these end with it. The test moves the
    // gaits through their clips but reads the result from these animations.
    korv3::MechAnim* walk = v->motions[4].get();
    korv3::MechAnim* trot = v->motions[5].get();
    ASSERT_TRUE(walk != nullptr && trot != nullptr);
    ASSERT_GT(walk->loop_time, 0.0f);
    ASSERT_GT(trot->loop_time, 0.0f);
    korv3::MotionClip* from = v->mech_motion.gaits[korv3::kGaitWalk];
    korv3::MotionClip* to = v->mech_motion.gaits[korv3::kGaitTrot];
    from->set_speed(1.0f);
    // Brings the walk to 30 percent of its loop. The position is speed times time, so the time is
    // divided by the speed: a loop of 1 at speed 2 needs a step of 0.15. The speed is read only
    // after set_speed().
    from->step(0.3f * walk->loop_time / walk->speed);
    const auto fraction = [](const korv3::MechAnim* a) {
        // Wraps the position into one loop, so animations with different loop lengths can be
        // compared as fractions between 0 and 1.
        const float s = std::fmod(a->speed * a->time, a->loop_time);
        return s / a->loop_time;
    };
    const float before = fraction(walk);
    // Near zero a trot that had simply started from the beginning would pass as well.
    ASSERT_GT(before, 0.05f);
    // The speed is set first, because the fraction depends on speed times time and a later change
    // would shift it.
    to->set_speed(1.0f);
    to->take_phase(*from);
    EXPECT_NEAR(fraction(trot), before, 1e-4f);
    korv3::VehicleRecord::free(v);
}

}  // namespace

TEST_F(BuildTest, AFallPlaysItsLandingThenTheMechGetsUpAndWalksAgain) {
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "faller");
    ASSERT_NE(v, nullptr);
    // The slots run from 1 to 8; 0 and 9 on either side must stay empty, which catches a shift by
    // one.
    for (std::size_t k = 1; k <= 8; ++k) EXPECT_NE(v->mech_motion.actions[k], nullptr) << k;
    EXPECT_EQ(v->mech_motion.actions[0], nullptr);
    EXPECT_EQ(v->mech_motion.actions[9], nullptr);
    // Kind 3 falls to the front and kind 4 to the back, and each must pass through its own fallen
    // state.
    const struct {
        std::int32_t kind;
        std::uint32_t fallen;
    } cases[] = {{3, korv3::kMotionFallenFront}, {4, korv3::kMotionFallenBack}};
    for (const auto& c : cases) {
        // Half a second, or 15 steps of 1/30. It is set again for each fall, as the first one has
        // used it up.
        v->down_timer = 0.5f;
        ASSERT_TRUE(korv3::mech_fall_routine(v, c.kind)) << c.kind;
        // Falling, down, then up: the get-up starts once the down timer runs out.
        const std::vector<std::uint32_t> states = run_states(v, 120);
        // The shortest complete course is start, falling, fallen, stand; fewer entries would make
        // the indexing below invalid.
        ASSERT_GE(states.size(), 4u) << c.kind;
        EXPECT_EQ(states[1], korv3::kMotionFalling) << c.kind;
        EXPECT_EQ(states[2], c.fallen) << c.kind;
        EXPECT_EQ(states.back(), korv3::kMotionStand) << c.kind;
        // Nothing may be left queued or running, otherwise the second fall would not start from a
        // mech at rest.
        EXPECT_TRUE(v->mech_motion.queue.empty()) << c.kind;
        EXPECT_EQ(v->mech_motion.running, 0) << c.kind;
    }
    korv3::VehicleRecord::free(v);
}

TEST_F(BuildTest, AChassisWithoutAFallCannotQueueIt) {
    // Leaves out the front fall and its landing; it has to run before create(), which copies the
    // actions from what was written.
    write_motions({"fallf", "landf"});
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "nofall");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->mech_motion.actions[1], nullptr);
    EXPECT_FALSE(korv3::mech_queue_action(v, korv3::kActionFallFront, false));
    // The back fall is still there, so the refusal above concerns the single action and not
    // falling as such.
    EXPECT_TRUE(korv3::mech_queue_action(v, korv3::kActionFallBack, false));
    korv3::VehicleRecord::free(v);
}

// The build hooks' own null-safe readers of a node's children, and the
// body nodes a model root gives a vehicle record.
TEST(MechBuildHookDefaults, TheNullSafeReadersOfANodesChildren) {
    // Uses the plain defaults instead of the recording hooks, so the real implementations are what
    // is tested.
    korv3::MechBuildHooks hooks;
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* first = qcls::object3d_create();
    qcls::Node* second = qcls::object3d_create();
    ASSERT_TRUE(root != nullptr && first != nullptr && second != nullptr);
    qcls::node_add_child(root, first);
    qcls::node_add_child(root, second);
    struct Case {
        qcls::Node* node;
        std::int32_t index;
        qcls::Node* want;
    };
    // Covers one index past the end, a negative one, a leaf without children and no node at all;
    // each of these answers null.
    const Case cases[] = {{root, 0, first},    {root, 1, second},   {root, 2, nullptr},
                          {root, -1, nullptr}, {first, 0, nullptr}, {nullptr, 0, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(hooks.child_at(c.node, c.index), c.want) << c.index;
    EXPECT_EQ(hooks.child_count(root), 2);
    EXPECT_EQ(hooks.child_count(first), 0);
    EXPECT_EQ(hooks.child_count(nullptr), 0);
    // No blend without both motions, no valid configuration and no group
    // selected without their records.
    EXPECT_EQ(hooks.blend(nullptr, nullptr), nullptr);
    EXPECT_FALSE(hooks.config_valid(nullptr, false));
    EXPECT_FALSE(hooks.select_group(nullptr, 0));
    // The children were linked under the root, so this one call releases all three nodes.
    qcls::node_delete_tree(root);
}

TEST(MechBuildHookDefaults, TheBodyNodesAreTheRootItsMatrixAndItsCentroidAndTarget) {
    korv3::MechBuildHooks hooks;
    // The second pass gives the nodes other names, so the search finds nothing and both pointers
    // have to fall back to the root.
    for (const bool named : {true, false}) {
        qcls::Node* root = qcls::object3d_create();
        qcls::Node* centroid = qcls::object3d_create();
        qcls::Node* target = qcls::object3d_create();
        ASSERT_TRUE(root != nullptr && centroid != nullptr && target != nullptr);
        qcls::node_set_name(centroid, named ? "centroid" : "hip");
        qcls::node_set_name(target, named ? "target" : "torso");
        qcls::node_add_child(root, centroid);
        // The target hangs below the centroid, so a search limited to the root's direct children
        // would not find it.
        qcls::node_add_child(centroid, target);
        korv3::VehicleRecord v;
        hooks.set_body_nodes(&v, root);
        EXPECT_EQ(v.root, root);
        // The record points at the first element inside the root's own matrix, so it is good only
        // as long as that node exists.
        EXPECT_EQ(v.transform, &qcls::object3d_matrix(root)->m[0][0]);
        EXPECT_EQ(v.centroid_node, named ? centroid : root) << named;
        EXPECT_EQ(v.target_node, named ? target : root) << named;
        // The nodes belong to this test, so the pointers are cleared before the tree is deleted;
        // the record's destruction then meets no freed node.
        v.root = nullptr;
        v.transform = nullptr;
        v.centroid_node = v.target_node = nullptr;
        qcls::node_delete_tree(root);
    }
}

// The build hooks' own null-safe readers of nodes and values: each answers
// the field of a given node and its fixed answer for none.
TEST(MechBuildHookDefaults, TheNullSafeReadersOfNodesAndValues) {
    korv3::MechBuildHooks hooks;
    // Starts from an empty model pool, so what other tests allocated does not affect this one.
    qmod::models_reset();
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* child = qcls::object3d_create();
    ASSERT_TRUE(root != nullptr && child != nullptr);
    qcls::node_add_child(root, child);
    qmod::Model* model = qmod::model_alloc();
    ASSERT_NE(model, nullptr);
    qcls::node_set_model(child, model);
    const std::int32_t pool_index = qmod::model_index_of(model);
    // Confirms a real index, which the table below has to be able to tell from the -1 that means
    // no model.
    ASSERT_GE(pool_index, 0);

    EXPECT_STREQ(hooks.text_or_empty("torso"), "torso");
    EXPECT_STREQ(hooks.text_or_empty(nullptr), "");
    const float value = 2.5f;
    EXPECT_FLOAT_EQ(hooks.read_float(&value), 2.5f);
    EXPECT_FLOAT_EQ(hooks.read_float(nullptr), 0.0f);

    // One row lists what each reader should answer for the same node; the last row, without a
    // node, gives the fixed answers.
    struct Case {
        const char* what;
        qcls::Node* node;
        std::int32_t node_class;
        bool has_data;
        qmod::Model* model;
        std::int32_t children;
        std::int32_t object_index;
    };
    const Case cases[] = {
        {"a root with one child and no model", root, static_cast<std::int32_t>(qcls::kClassObject3d), true, nullptr,
         1, -1},
        {"a leaf with a model", child, static_cast<std::int32_t>(qcls::kClassObject3d), true, model, 0, pool_index},
        {"no node", nullptr, 0, false, nullptr, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hooks.node_class(c.node), c.node_class) << c.what;
        EXPECT_EQ(hooks.node_data(c.node) != nullptr, c.has_data) << c.what;
        EXPECT_EQ(hooks.node_model(c.node), c.model) << c.what;
        EXPECT_EQ(hooks.node_children(c.node), c.children) << c.what;
        EXPECT_EQ(hooks.object_index(c.node), c.object_index) << c.what;
    }
    // Mirrors the child lookup: the root has no parent, and an index off either end gives null.
    const struct {
        qcls::Node* node;
        std::int32_t index;
        qcls::Node* want;
    } parents[] = {{child, 0, root}, {child, 1, nullptr}, {child, -1, nullptr}, {root, 0, nullptr}, {nullptr, 0, nullptr}};
    for (const auto& p : parents) EXPECT_EQ(hooks.parent_at(p.node, p.index), p.want) << p.index;

    // The build's steps take null for a record they do not have.
    EXPECT_EQ(hooks.skin_for_tree(nullptr, root), nullptr);
    EXPECT_FALSE(hooks.apply_skin(nullptr, nullptr));
    EXPECT_EQ(hooks.motion_copy(nullptr, 2), nullptr);
    EXPECT_EQ(hooks.action_copy(nullptr, 1), nullptr);
    EXPECT_FALSE(hooks.part_attach(nullptr));
    EXPECT_FALSE(hooks.part_configure(nullptr, nullptr));
    // These four return nothing, so the check is simply that they come back when given null.
    hooks.settle_body(nullptr);
    hooks.probe_reset(nullptr, 0);
    hooks.mount_weapons(nullptr, nullptr);
    hooks.controls_command(nullptr, 105);
    qcls::node_delete_tree(root);
}

namespace {

// The build's steps that go through the hooks, told in order.
class StepHooks : public BuildHooks {
public:
    // Holds the order of the calls as text. The overrides log a step and most then call the
    // default, so the build really goes on and later steps find what they need.
    std::vector<std::string> steps;
    std::vector<korv3::MechPart*> attached;
    bool part_attach(korv3::MechPart* part) override {
        attached.push_back(part);
        steps.emplace_back("attach");
        return MechBuildHooks::part_attach(part);
    }
    bool part_configure(korv3::MechPart* part, const std::int32_t* armour) override {
        steps.emplace_back("configure");
        return MechBuildHooks::part_configure(part, armour);
    }
    void settle_body(korv3::VehicleRecord* v) override {
        // The extra words appear only if the walk motion already exists, so the log shows the
        // order of settling and copying motions without a step of its own for each copy.
        steps.push_back(std::string("settle") + (v->motions[4] != nullptr ? " after the motions" : ""));
        MechBuildHooks::settle_body(v);
    }
    std::int32_t object_index(qcls::Node* node) override {
        steps.push_back(std::string("index ") + (node != nullptr ? node->name : "none"));
        // A fixed 7 that does not come from the model pool: finding it in the definition proves
        // that the hook's answer was stored.
        return node != nullptr ? 7 : -1;
    }
    korv3::MechAnim* motion_copy(const korv3::MechData* data, std::int32_t number) override {
        // Counted rather than logged, since sixteen copies would hide the order of the other
        // steps.
        ++motion_copies;
        return MechBuildHooks::motion_copy(data, number);
    }
    void mount_weapons(korv3::VehicleRecord* v, const korv3::MechConfig* c) override {
        steps.emplace_back("mount");
        MechBuildHooks::mount_weapons(v, c);
    }
    korv3::MechAction* action_copy(const korv3::MechData* data, std::int32_t number) override {
        ++action_copies;
        return MechBuildHooks::action_copy(data, number);
    }
    korv3::SkinInstance* skin_for_tree(const korv3::SkinTable* table, qcls::Node* tree) override {
        skin_trees.push_back(tree);
        return MechBuildHooks::skin_for_tree(table, tree);
    }
    int motion_copies = 0;
    int action_copies = 0;
    std::vector<qcls::Node*> skin_trees;
};

}  // namespace

// The body set-up runs through the hooks: each part attached in the build's
// order, each fire point's node index asked, the body settled once its
// motions are copied, the weapons mounted and the parts configured by the
// configuration.
TEST_F(BuildTest, TheBodySetUpRunsThroughTheBuildHooks) {
    StepHooks steps;
    // Replaces the fixture's hooks for this build only.
    korv3::set_mech_build_hooks(&steps);
    korv3::MechDefinition* def = korv3::mech_definition(0);
    ASSERT_NE(def, nullptr);
    korv3::Firepoint present;
    present.node = "firepoint42";
    present.part = 1;
    korv3::Firepoint missing;
    // The library has no node of this name, so the build looks it up in vain and hands null to
    // object_index().
    missing.node = "firepoint77";
    missing.part = 2;
    def->firepoints = {present, missing};
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // Put back right after the build, because the step hooks are a local object while the
    // installed pointer would remain.
    korv3::set_mech_build_hooks(&hooks);
    // The order itself is part of the check: torso and hip come first, then arms and legs, left
    // before right, and the head last.
    const std::vector<korv3::MechPart*> order = {v->torso, v->hip, v->arms[0], v->arms[1], v->legs[0], v->legs[1], v->head};
    EXPECT_EQ(steps.attached, order);
    EXPECT_EQ(def->firepoints[0].build_index, 7) << "the node's model index the hooks gave";
    EXPECT_EQ(def->firepoints[1].build_index, -1) << "no node";
    // Seven motions from 0 to 6 and one more make eight; each is asked for once, not once per use.
    EXPECT_EQ(steps.motion_copies, 8) << "motions 0 to 6 and 12";
    EXPECT_EQ(steps.action_copies, 8) << "falls 1 to 8";
    ASSERT_EQ(steps.skin_trees.size(), 1u);
    EXPECT_EQ(steps.skin_trees[0], v->trees[0]) << "the copy's skin";
    // Skips the seven attach entries, one for each part in the order above, whose sequence has
    // already been compared.
    std::vector<std::string> after_attach(steps.steps.begin() + 7, steps.steps.end());
    // Both fire points are asked before the body settles, and the weapons are mounted before any
    // part is configured. Only six configure calls follow, although seven parts were attached.
    const std::vector<std::string> want = {"index firepoint42", "index none",  "settle after the motions", "mount",
                                           "configure",         "configure",   "configure",                "configure",
                                           "configure",         "configure"};
    EXPECT_EQ(after_attach, want);
    korv3::VehicleRecord::free(v);
}

// A player's press reaches the player's controls through the hooks.
TEST(MechBuildHookDefaults, APressGoesToThePlayersControlsThroughTheHooks) {
    struct Hooks : korv3::MechBuildHooks {
        std::vector<std::pair<korv3::MechControls*, std::int32_t>> presses;
        void controls_command(korv3::MechControls* controls, std::int32_t code) override {
            presses.emplace_back(controls, code);
        }
    } hooks;
    korv3::PlayerControls controls;
    // Saved because the player's controls are shared state; it is put back before the local
    // controls go out of scope.
    korv3::PlayerControls* const before = korv3::player_controls_get();
    korv3::player_controls_set(&controls);
    korv3::set_mech_build_hooks(&hooks);
    korv3::player_command_press(105);
    korv3::player_controls_set(nullptr);
    // With no controls set, the press is still passed on, with null in their place; dealing with
    // that is left to the hook.
    korv3::player_command_press(106);
    // Null removes the local hooks before they are destroyed at the end of this test.
    korv3::set_mech_build_hooks(nullptr);
    korv3::player_controls_set(before);
    const std::vector<std::pair<korv3::MechControls*, std::int32_t>> want = {{&controls, 105}, {nullptr, 106}};
    EXPECT_EQ(hooks.presses, want);
}
