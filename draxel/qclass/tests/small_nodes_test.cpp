/*
 * Checks how sequences, animates, switches, windows, displays and lods step, change and refuse bad
 * input. Time is driven by hand: SetUp installs a frame step source that returns g_step, and a
 * test sets g_step before it calls a step function or scene_update. Most checks then read the
 * node's class record directly. Calls that succeed return 0, while refused ones return another
 * code, and several tests also look at the report left in reports().
 */
#include <cstring>

#include <gtest/gtest.h>

#include "draxel/qclass/list.h"
#include "draxel/qclass/small_nodes.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qvideo/surface16.h"

namespace {

using namespace qcls;
using scene_test::reports;

// Keeps its value from one test to the next, so a test that steps must assign it first.
float g_step = 0.0f;

class SmallNodes : public scene_test::Scene {
protected:
    void SetUp() override {
        // The base SetUp sets the step source to null, so it has to run before the source is
        // installed.
        Scene::SetUp();
        set_frame_step_source([] { return g_step; });
    }
    static SequenceData* seq_data(Node* n) { return static_cast<SequenceData*>(n->class_data); }
};

TEST_F(SmallNodes, SequencesStepThroughTheirEntries) {
    struct Case {
        const char* what;
        int loop, repeat, step, current;
        float advance;
        int want_current, want_step, want_running;
        float want_time;
    };
    // Each sequence has three entries of one second. In the first case 3.5 seconds use up entries
    // 0, 1 and 2 and leave 0.5, so entry 2 is current again with the direction turned. Without
    // repeat the direction still turns, but running drops to 0. Going backwards with loop, 1.25
    // seconds use up entry 0 and leave 0.25 in entry 2.
    const Case cases[] = {
        {"bounces at the end", 0, 1, 1, 0, 3.5f, 2, -1, 1, 0.5f},
        {"stops at the end without repeat", 0, 0, 1, 0, 3.5f, 2, -1, 0, 0.5f},
        {"wraps with loop", 1, 1, 1, 0, 3.5f, 0, 1, 1, 0.5f},
        {"wraps backwards", 1, 1, -1, 0, 1.25f, 2, -1, 1, 0.25f},
        {"bounces at the start", 0, 1, -1, 1, 2.5f, 0, 1, 1, 0.5f},
        {"stays within the entry", 0, 1, 1, 1, 0.75f, 1, 1, 1, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new sequence for each case starts with time 0, so nothing carries over from the case
        // before.
        Node* seq = make_sequence({1.0f, 1.0f, 1.0f});
        SequenceData* s = seq_data(seq);
        s->loop = c.loop;
        s->repeat = c.repeat;
        s->step = c.step;
        s->current = c.current;
        g_step = c.advance;
        EXPECT_EQ(sequence_step(seq), 0);
        EXPECT_EQ(s->current, c.want_current);
        EXPECT_EQ(s->step, c.want_step);
        EXPECT_EQ(s->running, c.want_running);
        EXPECT_FLOAT_EQ(s->time, c.want_time);
    }
}

TEST_F(SmallNodes, PausedOrStoppedSequencesKeepTheirPlace) {
    Node* seq = make_sequence({1.0f, 1.0f});
    seq_data(seq)->paused = 1;
    // Longer than both entries together, so a sequence that moved at all would show it.
    g_step = 5;
    sequence_step(seq);
    EXPECT_EQ(seq_data(seq)->time, 0.0f);
    seq_data(seq)->paused = 0;
    seq_data(seq)->running = 0;
    sequence_step(seq);
    EXPECT_EQ(seq_data(seq)->current, 0);
    EXPECT_EQ(sequence_step(nullptr), 5);
    EXPECT_EQ(reports().back().source, "qClass\\Seq");
}

// Passing an entry of zero or negative length uses up no time, so a loop that only subtracts
// durations would never finish. In the last case a full lap of -1 and 0.5 would add half a second
// to the time left.
TEST_F(SmallNodes, SequencesOfNoLengthEndTheStep) {
    struct Case {
        const char* what;
        float a, b;
        int loop;
    };
    const Case cases[] = {
        {"zero, looping", 0.0f, 0.0f, 1}, {"zero, bouncing", 0.0f, 0.0f, 0}, {"negative", -1.0f, 0.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* seq = make_sequence({c.a, c.b});
        seq_data(seq)->loop = c.loop;
        g_step = 0.1f;
        EXPECT_EQ(sequence_step(seq), 0);  // returns at all
        EXPECT_GE(seq_data(seq)->time, 0.1f);
    }
}

TEST_F(SmallNodes, RemovingTheCurrentLastChildMakesTheFirstCurrent) {
    Node* seq = make_sequence({1.0f, 1.0f, 1.0f});
    SequenceData* s = seq_data(seq);
    s->current = 2;
    // Fetched before the removal, because index 2 lies past the end once count is 2.
    Node* last = s->entries[2].node;
    EXPECT_EQ(node_remove_child(seq, last), 0);
    EXPECT_EQ(s->count, 2);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(seq->child_count, 2);
    EXPECT_EQ(sequence_remove_child(seq, last), 1);  // no longer a child
}

AnimateData* anim(Node* n) {
    return static_cast<AnimateData*>(n->class_data);
}

TEST_F(SmallNodes, AnimatesInterpolateTheirKeys) {
    Node* n = make_animate({0.0f, 10.0f, 30.0f}, 2.0f, 0);
    // Doubles the sampled translation x only: both channels sample 10 + 0.5 x 20 = 20, and
    // translation then becomes 40 while rotation stays at 20.
    anim(n)->factors[3] = 2.0f;
    g_step = 1.5f;  // p = 2 x 1.5 / 2 = 1.5: halfway from key 1 to key 2
    EXPECT_EQ(animate_step(n), 0);
    EXPECT_EQ(anim(n)->rotation[0], 20.0f);
    EXPECT_EQ(anim(n)->translation[0], 40.0f);
    EXPECT_NE(anim(n)->change & kAnimRebuild, 0u);
    EXPECT_NE(n->flags & kNeedsUpdate, 0u);
}

// A loop value of -1 plays once, and finishing takes two steps. The step that passes the end sets
// time back to 0 and state to 2 but leaves the playing flag set; the next step clears that flag.
TEST_F(SmallNodes, APlayOnceAnimateFinishes) {
    Node* n = make_animate({0.0f, 1.0f}, 1.0f, -1);
    anim(n)->rotation[0] = 0.5f;
    g_step = 1.5f;
    animate_step(n);
    EXPECT_EQ(anim(n)->time, 0.0f);
    EXPECT_EQ(anim(n)->state, 2);
    EXPECT_EQ(anim(n)->rotation[0], 0.5f);  // not sampled on the finishing step
    EXPECT_NE(anim(n)->flags & kAnimPlaying, 0u);
    animate_step(n);
    EXPECT_EQ(anim(n)->flags & kAnimPlaying, 0u);
}

// One key leaves no pair to interpolate between, no keys leave nothing to read, and a zero
// duration can't be divided by.
TEST_F(SmallNodes, AnimatesThatCannotBeSampledKeepTheirValues) {
    struct Case {
        const char* what;
        std::initializer_list<float> keys;
        float duration;
    };
    const Case cases[] = {
        {"one key", {5.0f}, 1.0f}, {"no keys", {}, 1.0f}, {"no duration", {1.0f, 2.0f}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* n = make_animate(c.keys, c.duration, 0);
        // No case has a key of 7, so the value can survive only if nothing was sampled.
        anim(n)->rotation[1] = 7.0f;
        g_step = 0.5f;
        EXPECT_EQ(animate_step(n), 0);
        EXPECT_EQ(anim(n)->rotation[1], 7.0f);
    }
}

TEST_F(SmallNodes, TimeAtTheDurationTakesTheLastKey) {
    Node* n = make_animate({1.0f, 2.0f, 3.0f}, 1.0f, 0);
    // Moves the loop end past the duration, so that reaching the duration doesn't also end the
    // loop. The key position is then 2 x 1 / 1 = 2, the last key, with no key after it to blend
    // towards.
    anim(n)->loop_end = 5.0f;
    g_step = 1.0f;  // time = duration exactly
    animate_step(n);
    EXPECT_EQ(anim(n)->time, 1.0f);
    EXPECT_EQ(anim(n)->scale[2], 3.0f);
}

TEST_F(SmallNodes, TheSceneUpdateStepsSequencesAndActiveAnimates) {
    Node* seq = make_sequence({1.0f, 1.0f});
    Node* on = make_animate({0.0f, 4.0f}, 4.0f, 0);
    Node* off = make_animate({0.0f, 4.0f}, 4.0f, 0);
    // The two animates are otherwise alike, so the cleared flag alone accounts for the time that
    // stays at 0.
    off->flags &= ~kActive;
    g_step = 1.5f;
    scene_update();
    EXPECT_EQ(seq_data(seq)->current, 1);
    EXPECT_EQ(anim(on)->time, 1.5f);
    EXPECT_EQ(anim(off)->time, 0.0f);
    EXPECT_EQ(list_head(kListUpdate), nullptr);  // the update pass ran after them
    // The sample is 4 x 1.5 / 4 = 1.5.
    EXPECT_EQ(anim(on)->matrix.m[3][0], 1.5f);   // rebuilt with the sampled translation
}

TEST_F(SmallNodes, SwitchesLinkTheirChildrenOnlyWithTheirData) {
    Node* sw = make_switch(3, {0x5, 0x2});
    auto* w = static_cast<SwitchData*>(sw->class_data);
    EXPECT_EQ(w->current_row, 0);
    ASSERT_EQ(w->row_count, 2);
    EXPECT_EQ(w->masks[1], 0x2);
    EXPECT_EQ(sw->child_count, 3);
    Node* extra = node_alloc();
    EXPECT_EQ(node_add_child(sw, extra), 0);
    EXPECT_EQ(sw->child_count, 4);
    EXPECT_EQ(node_remove_child(sw, extra), 0);
    EXPECT_EQ(extra->parent_count, 0);

    // Without its data a switch refuses both and links nothing.
    sw->class_data = nullptr;
    EXPECT_EQ(node_add_child(sw, extra), 5);
    EXPECT_EQ(reports().back().source, "qClass\\Switch");
    EXPECT_EQ(reports().back().message, "Null class data pointer");
    EXPECT_EQ(reports().back().kind, 1024u);
    EXPECT_EQ(node_remove_child(sw, sw->children[0]), 5);
    EXPECT_EQ(sw->child_count, 3);
    // The refused add must not leave a half-made link on the child's side either.
    EXPECT_EQ(extra->parent_count, 0);
    // Gives the record back to its node before TearDown resets the scene, since w is the only
    // other pointer to it.
    sw->class_data = w;
}

// Each leaves its class list (a switch has none to leave) and takes its
// records with it (the address sanitizer watches the switch's masks).
TEST_F(SmallNodes, SequencesAnimatesAndSwitchesAreDeletedWithTheirData) {
    Node* seq = make_sequence({1.0f, 1.0f});
    Node* anim = make_animate({0.0f, 1.0f}, 1.0f, 0);
    Node* sw = make_switch(2, {1, 2, 3});
    EXPECT_EQ(list_count(kListSequence), 1);
    EXPECT_EQ(list_count(kListAnimate), 1);
    // Three nodes for the sequence and its two children, one for the animate, three for the switch
    // and its two children.
    EXPECT_EQ(node_used(), 7);
    reports().clear();
    EXPECT_EQ(node_delete_tree(seq), 0);
    EXPECT_EQ(node_delete_tree(anim), 0);
    EXPECT_EQ(node_delete_tree(sw), 0);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(reports().empty()) << reports().front().message;
    // The list counts are read only after this flush; the test promises nothing about them before
    // it.
    lists_flush();
    EXPECT_EQ(list_count(kListSequence), 0);
    EXPECT_EQ(list_count(kListAnimate), 0);
    EXPECT_EQ(node_used(), 0);
}

TEST_F(SmallNodes, WindowsDisplaysAndLods) {
    Node* w = window_create();
    auto* wd = static_cast<WindowData*>(w->class_data);
    EXPECT_EQ(wd->origin_x, 1);
    EXPECT_EQ(wd->origin_y, 1);
    EXPECT_EQ(wd->last, -1);
    EXPECT_EQ(list_head(kListWindow)->node, w);
    window_set_resolution(w, 640, 480);
    std::int32_t width = 0, height = 0;
    EXPECT_EQ(window_get_resolution(w, &width, &height), 0);
    EXPECT_EQ(width, 640);
    window_set_origin(w, 3, 4);
    // Reuses the two variables, so height now holds the origin's y.
    window_get_origin(w, &width, &height);
    EXPECT_EQ(height, 4);
    // A display call on a window is refused with code 3, and the message names both class numbers.
    EXPECT_EQ(display_set_origin(w, 1, 1), 3);
    EXPECT_EQ(reports().back().source, "qClass\\Display");
    EXPECT_EQ(reports().back().message, "Bad Class Found.\n Wanted (4)\n Found (3)");

    Node* d = node_of<DisplayData>(kClassDisplay);
    EXPECT_EQ(display_set_clear_color(d, 127.5f, 0, 0), 0);
    EXPECT_EQ(qvid::display_colour(), 0x8000u);
    // The record keeps the unrounded component, while qvid holds the packed 16-bit colour.
    EXPECT_EQ(static_cast<DisplayData*>(d->class_data)->clear[0], 127.5f);
    display_set_resolution(d, 800, 600);
    EXPECT_EQ(static_cast<DisplayData*>(d->class_data)->width, 800);
    // The display colour is global and the fixture doesn't set it itself, so it is put back to 0
    // for later tests.
    qvid::set_display_colour(0);

    Node* lod = lod_create();
    auto* ld = static_cast<LodData*>(lod->class_data);
    EXPECT_EQ(ld->own_distance, 1);
    EXPECT_EQ(ld->fade_end, 1000.0f);
    EXPECT_EQ(ld->far_bound, 1000000.0f);
    EXPECT_EQ(ld->factor, 1);
    // The window, the display and the lod: the display is counted too, though it came from node_of
    // and not from a create function.
    EXPECT_EQ(list_count(kListAll), 3);
    lod_set_fog_fade(lod, 1, 30.0f);
    // The width is stored squared: 30 x 30 = 900.
    EXPECT_EQ(ld->fog_fade_width, 900.0f);
    lod_set_fog_fade(lod, 0, 5.0f);
    EXPECT_EQ(ld->fog_fade_switch, 0);
    // Switching the fade off ignores the new width, which would otherwise have given 25.
    EXPECT_EQ(ld->fog_fade_width, 900.0f);
    lod_set_mode(lod, 0);
    EXPECT_EQ(ld->own_distance, 0);
}

}  // namespace
