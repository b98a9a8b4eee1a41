// The effects script: reading its list, the effects' indexes by name, and
// triggering them through the effect hooks.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"

namespace {

// Runs the effect code against a fake renderer, with the script text held in memory. tree_of
// writes that text to a temporary file and parses it, and FakeHooks hands the resulting tree to
// effects_read in place of a file on disk. Most hooks write a line into `calls`, and the tests
// compare those lines and the counters of the effect table. The table, the installed hooks and the
// error callback are process-wide, so the fixture unloads and resets them before and after each
// test. The last test uses a second hooks class that overrides only `unported`, to see what the
// default hook bodies report.
qrdr::Node* tree_of(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fputs(text.c_str(), f);
    std::rewind(f);
    qrdr::Node* root = qrdr::read_text_file(f);
    std::fclose(f);
    return root;
}

// A renderer of the test: nodes by name, their children and effect objects,
// and every call written down.
class FakeHooks : public qeff::EffectHooks {
public:
    std::string script;
    // False makes read_file answer null, the case effects_read answers with -1 and the error
    // callback.
    bool readable = true;
    std::vector<std::string> calls;
    // Node 20 has its own effect object, 220. Node 10 has none, so the lookup has to go on to its
    // child 11, which gives 111. Node 30 has neither an object nor children and ends in
    // no_effect_object.
    std::map<std::uint32_t, std::uint32_t> objects = {{11, 111}, {20, 220}};
    std::map<std::uint32_t, std::vector<std::uint32_t>> children = {{10, {11}}};
    // Copies are numbered from 500, above the fixed nodes, so effect_object can tell them apart,
    // and `next_copy - 1` is the latest copy made.
    std::uint32_t next_copy = 500;
    float camera[3] = {0, 0, 0};

    qrdr::Node* read_file(const char*) override { return readable ? tree_of(script) : nullptr; }
    std::uint32_t find_node(const char* name) override {
        const std::map<std::string, std::uint32_t> nodes = {
            {"fire_node", 10}, {"smoke_node", 20}, {"dust_node", 30}};
        auto it = nodes.find(name);
        return it == nodes.end() ? 0 : it->second;
    }
    std::uint32_t effect_object(std::uint32_t node) override {
        // A copy's object is computed from its number: copy 500 has object 5000.
        if (node >= 500) return node * 10;
        auto it = objects.find(node);
        return it == objects.end() ? 0 : it->second;
    }
    std::int32_t child_count(std::uint32_t node) override {
        auto it = children.find(node);
        return it == children.end() ? 0 : static_cast<std::int32_t>(it->second.size());
    }
    std::uint32_t child_at(std::uint32_t node, std::int32_t i) override {
        // Both `at` calls throw, so asking for a child past child_count fails the test instead of
        // reading a stray value.
        return children.at(node).at(static_cast<std::size_t>(i));
    }
    void print(const char* format, const char* a, const char* b) override {
        char line[256];
        std::snprintf(line, sizeof line, format, a, b);
        calls.push_back(std::string("print ") + line);
    }
    void no_effect_object(std::uint32_t node) override {
        calls.push_back("no_effect_object " + std::to_string(node));
    }
    void set_map_count(std::uint32_t o, std::int32_t n) override {
        calls.push_back("set_map_count " + std::to_string(o) + " " + std::to_string(n));
    }
    void set_speed(std::uint32_t o, float s) override {
        calls.push_back("set_speed " + std::to_string(o) + " " + std::to_string(s));
    }
    void set_looping(std::uint32_t o, std::int32_t l) override {
        calls.push_back("set_looping " + std::to_string(o) + " " + std::to_string(l));
    }
    // Looks at the second character alone: "m1" gives 71 and "m2" gives 72.
    std::uint32_t find_map(const char* name) override { return name[1] == '1' ? 71 : 72; }
    void add_map(std::uint32_t o, std::uint32_t m) override {
        calls.push_back("add_map " + std::to_string(o) + " " + std::to_string(m));
    }
    std::uint32_t copy_node(std::uint32_t, std::int32_t, std::int32_t) override {
        calls.push_back("copy_node");
        return next_copy++;
    }
    void set_size(std::uint32_t n, float s) override {
        calls.push_back("set_size " + std::to_string(n) + " " + std::to_string(s));
    }
    void set_position(std::uint32_t n, float, float, float) override {
        // The coordinates are left out of the line, so the tests see that a position was set but
        // not where.
        calls.push_back("set_position " + std::to_string(n));
    }
    void camera_position(std::uint32_t, float* out) override {
        // The camera stays at the origin unless a test moves it, so a trigger at {x, 0, 0} is x
        // units away.
        for (int i = 0; i < 3; ++i) out[i] = camera[i];
    }
    void node_visible(std::uint32_t n, std::int32_t on) override {
        calls.push_back("node_visible " + std::to_string(n) + " " + std::to_string(on));
    }
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
};

// One case per entry: fire has all members and its object in a child, smoke spells "on" in lower
// case, dust has a node without an effect object, and ghost names a node that find_node does not
// know.
const char kScript[] =
    "EFFECTS (\n"
    "  (\"fire_node\" NAME \"fire\" MAPS (\"m1\" \"m2\") SPEED 2.5 LOOPING \"ON\")\n"
    "  (\"smoke_node\" NAME \"smoke\" LOOPING \"on\")\n"
    "  (\"dust_node\" NAME \"dust\")\n"
    "  (\"missing_node\" NAME \"ghost\")\n"
    ")\n";

std::vector<std::string> g_errors;

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        qeff::anim_table().save_sections = 0;
        // Needed before a read: while effects are loaded, effects_read answers 0 without reading
        // the script.
        qeff::effects_unload();
        hooks_.script = kScript;
        qeff::set_effect_hooks(&hooks_);
        g_errors.clear();
        qeff::effect_callbacks().error = [](const char* path) { g_errors.push_back(path); };
    }
    void TearDown() override {
        // Unloading comes first, while hooks_ is still installed. The pointer is cleared next
        // because hooks_ ends with the fixture.
        qeff::effects_unload();
        qeff::set_effect_hooks(nullptr);
        qeff::effect_callbacks() = qeff::EffectCallbacks{};
    }
    bool called(const std::string& call) const {
        // Compares whole lines, so a check has to spell the numbers just as std::to_string prints
        // them, 2.5 as "2.500000".
        for (const std::string& c : hooks_.calls)
            if (c == call) return true;
        return false;
    }
    FakeHooks hooks_;
};

TEST_F(Effects, TheScriptsEffectsAreReadWithTheirMapsSpeedAndLooping) {
    ASSERT_EQ(qeff::effects_read("world/effects.qrd", 7, 8), 0);
    const qeff::EffectTable& t = qeff::effect_table();
    ASSERT_EQ(t.effects.size(), 4u);
    EXPECT_EQ(qeff::effect_index("fire"), 0);
    EXPECT_EQ(qeff::effect_index("smoke"), 1);
    // An effect without a node or an effect object keeps -1 in its record
    // but is still found by name.
    EXPECT_EQ(qeff::effect_index("ghost"), 3);
    // The record's own index is -1, while effect_index answers the position in the list, 3 for
    // ghost.
    EXPECT_EQ(t.effects[3].index, -1);
    EXPECT_EQ(t.effects[2].index, -1);
    EXPECT_EQ(qeff::effect_index("nothing"), -1);
    EXPECT_EQ(t.effects[0].object, 111u);  // found among the node's children
    EXPECT_TRUE(called("set_map_count 111 2"));
    EXPECT_TRUE(called("add_map 111 71"));
    EXPECT_TRUE(called("add_map 111 72"));
    EXPECT_TRUE(called("set_speed 111 2.500000"));
    EXPECT_TRUE(called("set_looping 111 1"));
    EXPECT_TRUE(called("set_looping 220 0"));  // "on" is not "ON"
    EXPECT_TRUE(called("no_effect_object 30"));
    EXPECT_TRUE(called("print Failed to find node (missing_node) for (ghost)\n"));
    // Read once: a second read answers 0 without reading.
    hooks_.readable = false;
    EXPECT_EQ(qeff::effects_read("world/effects.qrd", 7, 8), 0);
}

TEST_F(Effects, AnEmptyListLoadsNoEffectsAndAnUnreadableScriptCallsTheErrorCallback) {
    hooks_.script = "EFFECTS ()\n";
    ASSERT_EQ(qeff::effects_read("a.qrd", 0, 0), 0);
    EXPECT_TRUE(qeff::effect_table().effects.empty());
    EXPECT_EQ(qeff::effect_index("fire"), -1);
    // Unloaded between the two reads so that the second one really goes to read_file.
    qeff::effects_unload();
    hooks_.readable = false;
    EXPECT_EQ(qeff::effects_read("b.qrd", 0, 0), -1);
    EXPECT_EQ(g_errors, (std::vector<std::string>{"b.qrd"}));
    EXPECT_EQ(qeff::effect_index("fire"), -1);
}

TEST_F(Effects, TriggersPlaceNothingWithin7f5UnitsAndScaleWithin40) {
    ASSERT_EQ(qeff::effects_read("e.qrd", 7, 8), 0);
    struct Case {
        float x;
        bool placed;
        float size;
    };
    // x is the distance to the camera: 5 is inside 7.5 and places nothing, 20 lies between 7.5 and
    // 40 and gives size 1.25, and 50 is past 40 and gives 5.
    const Case cases[] = {{5, false, 0}, {20, true, 1.25f}, {50, true, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        hooks_.calls.clear();
        const float at[3] = {c.x, 0, 0};
        qeff::effect_trigger(0, at);
        // A copy is made in each case, even the near one, because none of the earlier copies was
        // reported finished. That is why `made` ends at 3 and `placed` at 2.
        const std::uint32_t copy = hooks_.next_copy - 1;
        EXPECT_EQ(called("set_size " + std::to_string(copy) + " " + std::to_string(c.size)), c.placed);
        EXPECT_EQ(called("set_position " + std::to_string(copy)), c.placed);
        EXPECT_TRUE(called("node_visible " + std::to_string(copy) + " 1"));
    }
    EXPECT_EQ(qeff::effect_table().placed, 2);
    EXPECT_EQ(qeff::effect_table().made, 3);
}

TEST_F(Effects, AFinishedInstanceIsReusedByTheNextTriggerOfItsEffect) {
    ASSERT_EQ(qeff::effects_read("e.qrd", 7, 8), 0);
    const float at[3] = {30, 0, 0};
    qeff::effect_trigger(0, at);
    const std::uint32_t copy = hooks_.next_copy - 1;
    qeff::effect_finished(copy);
    hooks_.calls.clear();
    qeff::effect_trigger(0, at);
    EXPECT_FALSE(called("copy_node"));
    EXPECT_TRUE(called("set_position " + std::to_string(copy)));
    EXPECT_EQ(qeff::effect_table().reused, 1);
    // Another effect's trigger does not take it.
    qeff::effect_finished(copy);
    // The finished copy belongs to effect 0, so the trigger of effect 1 has to make a copy of its
    // own.
    hooks_.calls.clear();
    qeff::effect_trigger(1, at);
    EXPECT_TRUE(called("copy_node"));
    // Nothing for an unknown index.
    hooks_.calls.clear();
    // -1 is what effect_index answers for an unknown name, and 99 is past the four effects. Both
    // must return before the first hook call.
    qeff::effect_trigger(-1, at);
    qeff::effect_trigger(99, at);
    EXPECT_TRUE(hooks_.calls.empty());
}

// The default hooks report the old routines and answer 0.
class Reporting : public qeff::EffectHooks {
public:
    std::vector<std::string> labels;
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        labels.push_back(name);
        return 0;
    }
};

// camera_position is not overridden in Reporting, so its default body runs and reaches `unported`
// four times: once for the routine and once for each coordinate.
TEST(EffectHooksDefaults, TheCameraPositionReportsItsRoutineAndThreeFields) {
    Reporting r;
    float p[3] = {1, 1, 1};
    r.camera_position(5, p);
    EXPECT_EQ(r.labels, (std::vector<std::string>{"0x004ed530", "@camera", "@camera", "@camera"}));
    // p starts at 1, so a zero here shows that the default body wrote the answer of `unported`.
    EXPECT_EQ(p[0], 0);
    r.labels.clear();
    r.set_size(3, 1.5f);
    r.print("%s %s", "a", "b");
    EXPECT_EQ(r.labels, (std::vector<std::string>{"0x004fbc10", "fprintf"}));
}

}  // namespace
