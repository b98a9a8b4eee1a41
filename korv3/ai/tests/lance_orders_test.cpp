/*
 * Checks the single line that lance_order or lance_order_unheard prints to standard output for an
 * order given to a lancemate: who was addressed, which order it was, and whether it was taken or
 * why not. The fixture turns target pointers into entity handles and supplies their records
 * through fake brain hooks, and the reason for a refusal is worked out from those answers. The
 * hooks have to be installed before a Brain is made and stay until it is destroyed. A separate
 * test covers find_target_nodes, which needs a scene but no brain.
 */
#include "korv3/ai/lance_orders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace {

using korv3::ai::Brain;
using korv3::ai::EntityHandle;

constexpr EntityHandle kSelf = 0x100001;
constexpr EntityHandle kAlly = 0x100002;
constexpr EntityHandle kFoe = 0x100003;
// The hooks resolve a pointer to this handle, but SetUp gives it no record, so it stands for a
// target about which nothing is known.
constexpr EntityHandle kNoRecord = 0x100004;

class Hooks : public kv3test::RecordingBrainHooks {
public:
    const char* vehicle_name = "light_scout_mk2";
    const char* base_text = nullptr;
    // Stays null in these tests, which is what makes order 1 fail with no formation to take.
    korv3::ai::FormationNet* formation = nullptr;

    void describe(EntityHandle, korv3::ai::EntityDescription* d) override { d->name = vehicle_name; }
    const char* field_base_refusal(EntityHandle) override { return base_text; }
    korv3::ai::FormationNet* formation_net() override { return formation; }
};

class LanceOrders : public testing::Test {
protected:
    Hooks hooks;
    kv3test::FakeBrainControls controls;
    std::unique_ptr<Brain> brain;
    // Only the addresses of these ints matter: SetUp maps them to handles, and their values are
    // not used.
    int ally = 0, foe = 0, stranger = 0;

    void SetUp() override {
        korv3::ai::set_brain_hooks(&hooks);
        controls.handle = kSelf;
        hooks.entity(kSelf).record.side = 2;
        // This value agrees with the ally's side, 2, and not with the foe's, 4; the attack and
        // defend refusals rest on that difference.
        hooks.entity(kSelf).record.friends = 2;
        hooks.entity(kAlly).record.side = 2;
        hooks.entity(kFoe).record.side = 4;
        hooks.handles = {{&ally, kAlly}, {&foe, kFoe}, {&stranger, kNoRecord}};
        korv3::ai::AiParams p;
        p.pilot = "Rook";
        brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
    }
    void TearDown() override {
        // The brain goes first, while the hooks it was made with are still installed.
        brain.reset();
        korv3::ai::set_brain_hooks(nullptr);
    }
    // Returns everything printed during the call, newline included, so a test that compares the
    // whole string also notices a second line.
    std::string line(std::int32_t order, void* target, bool taken) {
        testing::internal::CaptureStdout();
        korv3::ai::lance_order(brain.get(), order, target, taken);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(LanceOrders, RefusalsGiveTheirReasons) {
    // bases_up, bases_exist and base_text matter only to the repair orders; the other rows leave
    // them at zero, false and null.
    struct Case {
        std::int32_t order;
        void* target;
        std::int32_t bases_up;
        bool bases_exist;
        const char* base_text;
        const char* line;
    };
    // Several numbers share a wording: 3 and 10 attack, 4 and 11 defend, 7 and 12 repair. For
    // repair the reasons are tried in order: no bases in the mission, none up, the text the hooks
    // return, and last no base point. A target without a record counts as no target for an attack,
    // but as one not to follow for order 5. Where no particular reason applies, the line falls
    // back to the lancemate's own reasons, as it does for the unknown orders 13 and -1.
    const Case cases[] = {
        {0, nullptr, 0, false, nullptr, "Rook: follow me (0): refused: no target"},
        {5, &stranger, 0, false, nullptr,
         "Rook: go to my target (5): refused: the target is not one to follow"},
        {8, &ally, 0, false, nullptr, "Rook: follow me (8): refused: the lancemate's own reasons"},
        {1, nullptr, 0, false, nullptr, "Rook: hold position (1): refused: no formation to take"},
        {2, nullptr, 0, false, nullptr,
         "Rook: an order that does nothing (2): refused: the lancemate's own reasons"},
        {3, &ally, 0, false, nullptr, "Rook: attack my target (3): refused: the target is an ally"},
        {10, &ally, 0, false, nullptr, "Rook: attack my target (10): refused: the target is an ally"},
        {3, &foe, 0, false, nullptr, "Rook: attack my target (3): refused: the lancemate's own reasons"},
        {3, &stranger, 0, false, nullptr, "Rook: attack my target (3): refused: no target"},
        {4, &foe, 0, false, nullptr, "Rook: defend my target (4): refused: the target is not an ally"},
        {11, &foe, 0, false, nullptr, "Rook: defend my target (11): refused: the target is not an ally"},
        {4, nullptr, 0, false, nullptr, "Rook: defend my target (4): refused: no target"},
        {6, nullptr, 0, false, nullptr,
         "Rook: an order that does nothing (6): refused: the order does nothing (as in the original)"},
        {7, nullptr, 0, true, nullptr, "Rook: repair in MFB (7): refused: no field base is up"},
        {12, nullptr, 0, false, nullptr, "Rook: repair in MFB (12): refused: no field bases in this mission"},
        {7, nullptr, 1, true, "the field bases are busy",
         "Rook: repair in MFB (7): refused: the field bases are busy"},
        {7, nullptr, 1, true, nullptr, "Rook: repair in MFB (7): refused: no field base point"},
        {9, nullptr, 0, false, nullptr, "Rook: stop (9): refused: the lancemate's own reasons"},
        {13, nullptr, 0, false, nullptr,
         "Rook: an order that does nothing (13): refused: the lancemate's own reasons"},
        {-1, nullptr, 0, false, nullptr,
         "Rook: an order that does nothing (-1): refused: the lancemate's own reasons"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // All three answers are set again for every row, so a repair row cannot affect the one
        // after it.
        hooks.answers["field_bases_up"] = c.bases_up;
        hooks.answers["has_field_base_net"] = c.bases_exist ? 1 : 0;
        hooks.base_text = c.base_text;
        EXPECT_EQ(line(c.order, c.target, false), std::string("kv3: lance order: ") + c.line + "\n");
    }
    // The same order and target were refused in the table; with taken set, no reason is looked
    // for.
    EXPECT_EQ(line(3, &foe, true), "kv3: lance order: Rook: attack my target (3): taken\n");
}

TEST_F(LanceOrders, TheLancemateIsNamedByPilotElseVehicleElseLancemate) {
    struct Case {
        const char* pilot;
        const char* vehicle;
        const char* name;
    };
    // An empty pilot name counts as missing, just like an unset one, and the same holds for the
    // vehicle name. A vehicle name is made readable by turning underscores into spaces and
    // capitalising the words: big_ape becomes Big Ape.
    const Case cases[] = {{"Rook", "light_scout_mk2", "Rook"},
                          {"", "light_scout_mk2", "Light Scout Mk2"},
                          {nullptr, "big_ape", "Big Ape"},
                          {nullptr, nullptr, "Lancemate"},
                          {"", "", "Lancemate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pilot != nullptr) {
            brain->params.pilot = c.pilot;
        } else {
            brain->params.pilot.reset();
        }
        hooks.vehicle_name = c.vehicle;
        EXPECT_EQ(line(9, nullptr, true), std::string("kv3: lance order: ") + c.name + ": stop (9): taken\n");
    }
    // A brain without controls speaks for vehicle 0, which has no records.
    brain->controls = nullptr;
    brain->params.pilot = "Rook";
    // The foe has a record, but vehicle 0 does not, so the answer is no target instead of the
    // lancemate's own reasons.
    EXPECT_EQ(line(3, &foe, false), "kv3: lance order: Rook: attack my target (3): refused: no target\n");
}

// No brain is passed, so the line carries no name. A null reason becomes no lancemate, and an
// unknown number such as 40 is still reported, as an order that does nothing.
TEST_F(LanceOrders, AnUnheardOrderSaysWhy) {
    testing::internal::CaptureStdout();
    korv3::ai::lance_order_unheard(3, "no lancemate selected");
    korv3::ai::lance_order_unheard(9, nullptr);
    korv3::ai::lance_order_unheard(40, "the lancemate does not see you");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: lance order: attack my target (3): no one heard it: no lancemate selected\n"
              "kv3: lance order: stop (9): no one heard it: no lancemate\n"
              "kv3: lance order: an order that does nothing (40): no one heard it: the lancemate does not "
              "see you\n");
}

TEST(TargetNodes, MissingNodesAreMadeAsChildrenOfTheModel) {
    // Without a model there is nothing to hang new nodes on, so the result holds null.
    EXPECT_EQ(korv3::find_target_nodes(nullptr, nullptr, nullptr).centroid, nullptr);
    qcls::Node* model = qcls::object3d_create();
    qcls::node_set_name(model, "mech");
    // Null names stand for the defaults, centroid and target.
    const korv3::TargetNodes made = korv3::find_target_nodes(model, nullptr, nullptr);
    ASSERT_NE(made.centroid, nullptr);
    ASSERT_NE(made.target, nullptr);
    EXPECT_NE(made.centroid, made.target);
    EXPECT_EQ(qcls::node_find_in_tree(model, "centroid"), made.centroid);
    EXPECT_EQ(qcls::node_find_in_tree(model, "target"), made.target);
    // Asked again, the same nodes are found; other names make other nodes.
    const korv3::TargetNodes again = korv3::find_target_nodes(model, nullptr, nullptr);
    EXPECT_EQ(again.centroid, made.centroid);
    EXPECT_EQ(again.target, made.target);
    // The two names are looked up separately: aim_a is missing and gets a new node, while target
    // is found and reused.
    const korv3::TargetNodes named = korv3::find_target_nodes(model, "aim_a", "target");
    EXPECT_NE(named.centroid, made.centroid);
    EXPECT_EQ(qcls::node_find_in_tree(model, "aim_a"), named.centroid);
    EXPECT_EQ(named.target, made.target);
    // This test has no fixture to tidy up after it, so it deletes its model and resets the scene
    // itself.
    qcls::node_delete_tree(model);
    qcls::scene_reset();
}

}  // namespace
