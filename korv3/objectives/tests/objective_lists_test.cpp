/*
 * Exercises objectives as lists and as sets: loading training sets, stepping through them,
 * clearing by game kind, building the destroy-all list and judging whether met lists are visible.
 * RecordingObjectiveHooks stands in for the game: a test fills its fields first, then calls the
 * code and reads the record, the sets or the hooks' log. With sets loaded, the record shares the
 * current set's list pointer instead of holding a list of its own, so it is cleared before the
 * sets are.
 */
#include <gtest/gtest.h>

#include "korv3/objectives/objectives.h"
#include "korv3/objectives/tests/reader_tree.h"
#include "korv3/objectives/tests/recording_objective_hooks.h"

namespace korv3 {
namespace {

using testing::reader_tree;
using testing::RecordingObjectiveHooks;

// In descs, nullopt stands for a set that was made without a desc; an empty vector means that no
// set was made, whatever result says.
struct SetsCase {
    const char* text;
    bool result;
    std::vector<std::optional<std::string>> descs;  // of each set made
};

TEST(ObjectiveSetsTest, BlockThenSetListThenNumberedBlocks) {
    const SetsCase cases[] = {
        // The block itself has objectives: no sets.
        {"(t1 (primary (time_limit (1))) t1_set ((primary (time_limit (2)))) t11 (primary (time_limit (3))))",
         true,
         {}},
        // Three lists, the second without objectives: two sets; descriptions are handed on.
        {"(t1_set ((desc (\"A\") primary (time_limit (1))) (desc (\"B\")) (primary (time_limit (3)))))",
         true,
         {"A", "B"}},
        // Numbered blocks stop at the gap.
        {"(t11 (primary (time_limit (1))) t12 (primary (time_limit (2))) t14 (primary (time_limit (4))))",
         true,
         {std::nullopt, std::nullopt}},
        {"(t2 (primary (time_limit (1))))", false, {}},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        hooks.kind = 4;
        auto tree = reader_tree(c.text);
        hooks.files["objectives.qrd"] = tree.get();
        Objectives record;
        ObjectiveSets sets;
        EXPECT_EQ(load_objective_sets("objectives.qrd", "t1", record, hooks, sets), c.result) << c.text;
        // The sizes must agree before the next line indexes sets.sets by the expected count.
        ASSERT_EQ(sets.sets.size(), c.descs.size()) << c.text;
        for (std::size_t i = 0; i < c.descs.size(); ++i) EXPECT_EQ(sets.sets[i]->desc, c.descs[i]) << c.text;
        // The tree is freed once on success and on failure alike: the last case has only a t2
        // block, returns false and still frees it.
        EXPECT_EQ(hooks.frees.size(), 1u) << c.text;
        // With sets, the record points at set 0's own list. Without them, limit 1 proves that the
        // list came from block t1 itself, not from t1_set (2) or t11 (3).
        if (!sets.sets.empty()) {
            EXPECT_EQ(sets.current, 0);
            EXPECT_EQ(record.primary, sets.sets[0]->primary);
        } else if (c.result) {
            ASSERT_NE(record.primary, nullptr);
            EXPECT_FLOAT_EQ(static_cast<const TimeLimitObjective&>(*record.primary->children[0]).limit, 1);
        }
        clear_mission_objectives(record, hooks);
        clear_objective_sets(sets);
    }
}

TEST(ObjectiveSetsTest, NextSetStepsAndEmptiesAtTheEnd) {
    RecordingObjectiveHooks hooks;
    hooks.kind = 4;
    auto tree = reader_tree("(t11 (primary (time_limit (1))) t12 (primary (time_limit (2))))");
    hooks.files["o.qrd"] = tree.get();
    Objectives record;
    ObjectiveSets sets;
    ASSERT_TRUE(load_objective_sets("o.qrd", "t1", record, hooks, sets));
    // The return value is the new index, so the step from set 0 gives 1. Past the last set it is
    // -1 and the record's list pointer becomes null; calling again at the end changes nothing.
    EXPECT_EQ(next_objective_set(sets, record), 1);
    EXPECT_EQ(record.primary, sets.sets[1]->primary);
    EXPECT_EQ(next_objective_set(sets, record), -1);
    EXPECT_EQ(record.primary, nullptr);
    EXPECT_EQ(next_objective_set(sets, record), -1);
    EXPECT_EQ(sets.sets.size(), 2u);  // the sets stay until cleared
}

TEST(ObjectiveListsTest, ClearingByGameKind) {
    for (std::int32_t kind : {-1, 0, 1, 2, 3, 4}) {
        RecordingObjectiveHooks hooks;
        hooks.kind = kind;
        Objectives record;
        record.desc = "d";
        record.primary = new ObjectiveGroup();
        ObjectiveSets sets;
        if (kind == 4) {
            // In training the sets own the groups; the record only points at them.
            auto set = std::make_unique<Objectives>();
            // The set and the record now hold the same raw pointer, so just one of them may own
            // it; that is why owns_lists is turned off below.
            set->primary = record.primary;
            sets.sets.push_back(std::move(set));
            record.owns_lists = false;
        }
        clear_mission_objectives(record, hooks);
        EXPECT_EQ(record.primary, nullptr);
        EXPECT_FALSE(record.desc.has_value());
        // Only kind 4 asks the hooks to clear the sets; for the other kinds the record is emptied
        // without a logged call.
        EXPECT_EQ(hooks.log,
                  kind == 4 ? std::vector<std::string>{"clear_objective_sets"} : std::vector<std::string>{});
    }
}

TEST(ObjectiveListsTest, DestroyAllByInstantActionMode) {
    struct Case {
        std::int32_t mode;
        const char* desc;
        bool to_secondary;
        bool added;
    };
    // Modes 1 and 2 put the wave number, 4, into the text; mode 3 puts the list under secondary;
    // mode 5 adds nothing.
    const Case cases[] = {
        {0, "msg610", false, true}, {1, "msg609(4)", false, true}, {2, "msg3505(4)", false, true},
        {3, "msg610", true, true},  {4, "msg3513", false, true},   {5, "msg610", false, false},
    };
    for (const auto& c : cases) {
        RecordingObjectiveHooks hooks;
        hooks.mode = c.mode;
        hooks.wave = 4;
        // Entities 2, 3 and 4 each fail a single test: 2 is no enemy, 3 is already a registered
        // target, 4 is not active. Entity 1 passes all three and is the one child expected below.
        hooks.live = {1, 2, 3, 4};
        hooks.ai_active = {{1, true}, {2, true}, {3, true}, {4, false}};
        hooks.enemies = {{1, true}, {2, false}, {3, true}, {4, true}};
        hooks.targets_registered = {{3, true}};
        hooks.display_names[1] = "Raider";
        Objectives record;
        add_destroy_all(record, hooks);
        ObjectiveGroup* list = c.to_secondary ? record.secondary : record.primary;
        if (!c.added) {
            EXPECT_EQ(record.primary, nullptr);
            EXPECT_EQ(record.secondary, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr) << c.mode;
        ASSERT_EQ(list->children.size(), 1u);
        const auto& g = static_cast<const ObjectiveGroup&>(*list->children[0]);
        EXPECT_EQ(g.desc, c.desc);
        ASSERT_EQ(g.children.size(), 1u);  // only entity 1 is active, hostile and no mission target
        EXPECT_EQ(g.children[0]->desc, "msg3552(Raider)");
    }
    RecordingObjectiveHooks hooks;
    Objectives record;
    add_destroy_all(record, hooks);  // no hostile live unit
    EXPECT_EQ(record.primary, nullptr);
}

TEST(ObjectiveListsTest, MetListsVisible) {
    ObjectiveGroup primary, final, fail;
    EXPECT_TRUE(met_lists_visible(&primary, &final, &fail));
    EXPECT_TRUE(met_lists_visible(nullptr, nullptr, nullptr));
    // An invisible list counts against the result only once it is met. Here fail is hidden but
    // unmet, so the answer stays true; setting met turns it false. A null list is skipped, as the
    // last check shows.
    fail.visible = false;
    EXPECT_TRUE(met_lists_visible(&primary, &final, &fail));  // not met yet
    fail.met = true;
    EXPECT_FALSE(met_lists_visible(&primary, &final, &fail));
    primary.met = true;
    EXPECT_TRUE(met_lists_visible(&primary, &final, nullptr));
}

}  // namespace
}  // namespace korv3
