#include "korv3/hud/shade.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A world of mechs for the shade helpers: object i + 1 has main node 100 + i;
// the segment test is blocked for the objects in `blocked`.
class World : public korv3::ShadeHooks {
public:
    explicit World(int mechs) : records(static_cast<std::size_t>(mechs)) {
        korv3::shade_state_reset();
        korv3::set_shade_hooks(this);
    }
    ~World() override {
        korv3::set_shade_hooks(nullptr);
        korv3::shade_state_reset();
    }

    std::uint32_t current_shade(std::int32_t, std::int32_t, std::int32_t) override { return source; }
    float shade_level(std::uint32_t) override { return level; }
    void light_direction(std::uint32_t, float* out) override {
        out[0] = 0.0f;
        out[1] = -1.0f;
        out[2] = 0.0f;
    }
    std::uint32_t main_node(std::uint32_t object) override { return 99 + object; }
    std::uint32_t position_node(std::uint32_t object) override { return 199 + object; }
    void node_position(std::uint32_t node, float* out) override {
        out[0] = static_cast<float>(node);
        out[1] = 2.0f;
        out[2] = 0.0f;
    }
    void set_node_active(std::uint32_t node, bool on) override {
        log.push_back("active " + std::to_string(node) + (on ? " on" : " off"));
    }
    void set_test_option(bool on) override { log.push_back(on ? "option on" : "option off"); }
    void set_test_mask(std::uint32_t mask) override { log.push_back("mask " + std::to_string(mask)); }
    std::int32_t segment_test(const float* from, const float* to, std::uint8_t* hit) override {
        tested.push_back(static_cast<std::uint32_t>(from[0]) - 200);
        last_to_y = to[1];
        const bool block = blocked.count(static_cast<std::uint32_t>(from[0]) - 199) != 0;
        *hit = block ? 1 : 0;
        log.push_back("test");
        return 0;
    }
    void mark_shaded(std::uint32_t node, bool on) override { marks[node] = on; }
    std::uint32_t frame_number() override { return frame; }
    void set_shading(bool on) override { shading = on ? 1 : 0; }
    korv3::ShadeRecord* mech_shade_record(std::uint32_t object) override {
        return object >= 1 && object <= records.size() ? &records[object - 1] : nullptr;
    }
    korv3::PartShade* part_shade_record(std::uint32_t object) override {
        return object == 77 ? &part : nullptr;
    }
    void set_render_shade(std::uint32_t, float value) override { rendered.push_back(value); }
    void set_render_state_a(std::int32_t value) override { states.push_back("a" + std::to_string(value)); }
    void set_render_state_b(std::int32_t value) override { states.push_back("b" + std::to_string(value)); }
    std::int32_t entity_count() override { return static_cast<std::int32_t>(records.size()); }
    korv3::ShadeRecord* entity_shade_record(std::int32_t index) override {
        return &records[static_cast<std::size_t>(index)];
    }
    float sun_level() override { return sun; }

    std::vector<korv3::ShadeRecord> records;
    std::set<std::uint32_t> blocked;
    std::vector<std::uint32_t> tested;
    std::vector<std::string> log;
    std::map<std::uint32_t, bool> marks;
    std::vector<float> rendered;
    std::vector<std::string> states;
    korv3::PartShade part;
    std::uint32_t source = 5;
    float level = 1.0f;
    float sun = 1.0f;
    float last_to_y = 0.0f;
    std::uint32_t frame = 0;
    int shading = -1;
};

void start(World& w) {
    for (std::size_t i = 0; i < w.records.size(); ++i) {
        korv3::shade_record_init(&w.records[i], static_cast<std::uint32_t>(i + 1), 0);
    }
    korv3::shade_enable(true);
}

void step_all(World& w, float dt) {
    for (korv3::ShadeRecord& r : w.records) r.update(dt);
}

TEST(Shade, OneRecordTestedPerFrameRoundRobin) {
    World w(8);
    start(w);
    EXPECT_EQ(w.shading, 1);
    EXPECT_EQ(korv3::shade_state().records, 8);
    for (std::uint32_t f = 1; f <= 16; ++f) {
        w.frame = f;
        step_all(w, 0.01f);
    }
    // Each mech once every 8 frames, in turn.
    const std::vector<std::uint32_t> want = {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(w.tested, want);
    // A frame number that does not change keeps the cursor still: the same mech again.
    w.tested.clear();
    step_all(w, 0.01f);
    step_all(w, 0.01f);
    EXPECT_EQ(w.tested, (std::vector<std::uint32_t>{0, 0}));
}

TEST(Shade, TheTestRunsTowardsTheLightWithTheMechSwitchedOff) {
    World w(1);
    start(w);
    w.frame = 1;
    w.log.clear();
    w.records[0].update(0.0f);
    const std::vector<std::string> want = {"active 100 off", "option on",  "mask 262144",
                                           "test",           "option off", "active 100 on"};
    EXPECT_EQ(w.log, want);
    EXPECT_FLOAT_EQ(w.last_to_y, 2.0f + 150.0f);  // from - 150 x direction
}

TEST(Shade, BlockedMechFadesToShadeInOneSecond) {
    World w(1);
    start(w);
    w.blocked.insert(1);
    EXPECT_FLOAT_EQ(w.records[0].shown, 1.0f);
    for (int i = 1; i <= 10; ++i) {
        w.frame = static_cast<std::uint32_t>(i);
        w.records[0].update(0.1f);
    }
    EXPECT_FLOAT_EQ(w.records[0].target, 0.0f);
    EXPECT_NEAR(w.records[0].shown, 0.0f, 1e-5f);
    w.records[0].update(0.5f);
    EXPECT_FLOAT_EQ(w.records[0].shown, 0.0f);  // never past the target
    EXPECT_TRUE(w.marks[100]);                  // the level 1.0 differs from what is shown
    w.blocked.clear();
    w.frame = 50;
    w.records[0].update(0.25f);
    EXPECT_FLOAT_EQ(w.records[0].target, 1.0f);
    EXPECT_FLOAT_EQ(w.records[0].shown, 0.25f);
}

TEST(Shade, SwitchRules) {
    World w(2);
    for (std::size_t i = 0; i < 2; ++i)
        korv3::shade_record_init(&w.records[i], static_cast<std::uint32_t>(i + 1), 0);
    w.records[0].shown = 0.3f;
    // Switch off: shading goes off whatever the engine passes.
    korv3::shade_select(1, 2, 3);
    EXPECT_EQ(w.shading, 0);
    EXPECT_EQ(korv3::shade_state().source, 0u);
    EXPECT_FLOAT_EQ(w.records[0].shown, 1.0f);  // reset to "no source" = 1.0
    // No sun: enabling stores the switch only.
    w.sun = 0.0f;
    w.shading = -1;
    korv3::shade_enable(true);
    EXPECT_TRUE(korv3::shade_state().shading_switch);
    EXPECT_EQ(w.shading, -1);
    // With the sun and a source: on, and every record at the source's level.
    w.sun = 1.0f;
    w.level = 0.5f;
    korv3::shade_enable(true);
    EXPECT_EQ(w.shading, 1);
    EXPECT_TRUE(korv3::shade_state().found_source);
    EXPECT_EQ(korv3::shade_state().last_frame, 0u);
    EXPECT_FLOAT_EQ(w.records[1].shown, 0.5f);
    // A source that vanishes switches it off.
    w.source = 0;
    korv3::shade_select(0, 0, 0);
    EXPECT_EQ(w.shading, 0);
    EXPECT_EQ(korv3::shade_state().last_frame, static_cast<std::uint32_t>(INT_MAX));
    // Without a source no record updates.
    w.tested.clear();
    w.frame = 9;
    step_all(w, 1.0f);
    EXPECT_TRUE(w.tested.empty());
    // Mission end.
    w.source = 5;
    korv3::shade_enable(true);
    korv3::shade_off();
    EXPECT_EQ(w.shading, 0);
    EXPECT_FALSE(korv3::shade_state().active);
}

TEST(Shade, DrawCallbackAndParts) {
    World w(1);
    start(w);
    w.records[0].shown = 0.4f;
    korv3::shade_for_draw(1);
    korv3::shade_apply(&w.part, 0);
    w.part.factor[1] = 0.7f;
    korv3::shade_for_draw(77);
    korv3::shade_for_draw(55);  // no record: only the render states
    EXPECT_EQ(w.rendered, (std::vector<float>{0.4f, 0.7f}));
    EXPECT_FLOAT_EQ(w.part.value, 1.0f);
}

// The end of an object's drawing gives the source back the level that its draw replaced (the
// mech's and the part's own), then sets the render states the other way round. Without a source,
// or for an object without a record, only the render states change.
TEST(Shade, EndGivesTheSourceBackTheLevelTheDrawReplaced) {
    World w(1);
    start(w);
    w.level = 0.8f;
    w.records[0].shown = 0.4f;
    korv3::shade_for_draw(1);
    w.level = 0.4f;  // the source now holds the mech's shade
    korv3::shade_end(1);
    w.part.factor[1] = 0.7f;
    korv3::shade_for_draw(77);
    w.level = 0.7f;
    korv3::shade_end(77);
    korv3::shade_end(55);
    EXPECT_EQ(w.rendered, (std::vector<float>{0.4f, 0.8f, 0.7f, 0.4f}));
    EXPECT_EQ(w.states,
              (std::vector<std::string>{"a0", "b1", "a1", "b0", "a0", "b1", "a1", "b0", "a1", "b0"}));
    korv3::shade_off();
    w.rendered.clear();
    w.states.clear();
    korv3::shade_end(1);
    EXPECT_TRUE(w.rendered.empty());
    EXPECT_EQ(w.states, (std::vector<std::string>{"a1", "b0"}));
}

// A part's shade is made at the source's level (1.0 without a source) and freed by its partner.
TEST(Shade, PartShadeMadeAtTheSourcesLevelAndFreedByItsPartner) {
    World w(0);
    start(w);
    w.level = 0.6f;
    korv3::PartShade* part = korv3::part_shade_new();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->factor[0], 0.6f);
    EXPECT_EQ(part->factor[1], 0.6f);
    korv3::part_shade_free(part);
    korv3::shade_off();
    part = korv3::part_shade_new();
    EXPECT_EQ(part->factor[0], 1.0f);
    korv3::part_shade_free(part);
    korv3::part_shade_free(nullptr);
}

}  // namespace
