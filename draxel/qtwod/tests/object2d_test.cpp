// The 2D objects and layers: the redraw flags and the dirty mask, the tick
// order, showing and hiding, hit tests, the list operations, copies, and the
// deferred deletes.

#include "draxel/qtwod/object2d.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/tests/fake_host.h"

namespace {

using qtwod::Object2D;
using qtwod_test::FakeHost;

// An object that counts its drawing and erasing.
class Probe : public Object2D {
public:
    using Object2D::Object2D;
    // Counts the call in place of drawing, so a test can tell which of the two paths tick() took:
    // draw() for a visible object, draw_backdrop() to erase a hidden one.
    void draw(float) override { ++draws; }
    void draw_backdrop() override { ++erases; }
    // Null means the object has no area to hit. The box is left, top, right, bottom.
    const qtwod::Rect* rect() const override { return has_rect ? &box : nullptr; }

    int draws = 0;
    int erases = 0;
    bool has_rect = true;
    qtwod::Rect box{10, 20, 30, 40};
};

class Object2DTest : public ::testing::Test {
protected:
    // Buffering is a global setting and some tests end with it switched to single, so it is put
    // back here for the next one.
    void TearDown() override { qtwod::set_double_buffered(true); }
};

TEST_F(Object2DTest, StartsBareAndTheMaskStartsWithBothBuffers) {
    const Object2D o(3, 4);
    EXPECT_EQ(o.x(), 3);
    EXPECT_EQ(o.y(), 4);
    EXPECT_EQ(o.flags, 0u);
    EXPECT_EQ(o.next, nullptr);
    EXPECT_EQ(o.owner, nullptr);
    EXPECT_EQ(o.backdrop, nullptr);
    EXPECT_EQ(o.mouse_state, 0);
    // One bit for each buffer: 0x0C is 0x04 and 0x08 together, and single buffering leaves just
    // 0x04. Invalidating an object sets the bits of this mask.
    EXPECT_EQ(qtwod::dirty_mask(), 0x0Cu);
    qtwod::set_double_buffered(false);
    EXPECT_EQ(qtwod::dirty_mask(), 0x04u);
    qtwod::set_double_buffered(true);
    EXPECT_EQ(qtwod::dirty_mask(), 0x0Cu);
}

// Draws on each of four ticks after one invalidate.
TEST_F(Object2DTest, AnInvalidatedObjectIsDrawnOncePerBuffer) {
    struct Case {
        bool two_buffers;
        std::uint32_t flags;
        std::vector<int> draws;  // the draw count after each tick
        bool screen_kept = true;
    };
    // With two buffers, invalidating sets two dirty bits and each tick uses up one, so a retained
    // object is drawn on ticks 1 and 2 and then rests: 1, 2, 2, 2. With one buffer it rests after
    // the first tick.
    const Case cases[] = {
        {true, qtwod::kRetained, {1, 2, 2, 2}},
        {false, qtwod::kRetained, {1, 1, 1, 1}},
        {true, 0, {1, 2, 3, 4}},  // not retained: every tick
        {false, 0, {1, 2, 3, 4}},
        // A screen cleared every frame keeps nothing: retained or not, every
        // tick draws, and the dirty bits still run out as they would.
        {true, qtwod::kRetained, {1, 2, 3, 4}, false},
        {false, qtwod::kRetained, {1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        qtwod::set_double_buffered(c.two_buffers);
        qtwod::set_screen_keeps_drawing(c.screen_kept);
        Probe p;
        // The flags must be assigned before invalidate(), since a plain assignment afterwards
        // would wipe the dirty bits.
        p.flags = c.flags;
        p.invalidate();
        for (std::size_t i = 0; i < c.draws.size(); ++i) {
            p.tick(0.1f);
            EXPECT_EQ(p.draws, c.draws[i]) << c.two_buffers << " " << c.flags << " tick " << i;
        }
        if (c.flags & qtwod::kRetained) {
            EXPECT_EQ(p.flags & (qtwod::kDirtyCurrent | qtwod::kDirtyOther), 0u);
        }
        EXPECT_EQ(p.erases, 0);
        // Also a global setting, and one that TearDown does not restore, so each round puts it
        // back itself.
        qtwod::set_screen_keeps_drawing(true);
    }
}

TEST_F(Object2DTest, HidingARetainedObjectErasesItOnlyWhileDirty) {
    struct Case {
        bool two_buffers;
        bool dirty;
        std::vector<int> erases;
    };
    // Hiding does not mark the object dirty, as the first row shows. Bits that were already
    // pending decide how many ticks erase: two with two buffers, one with a single buffer, and
    // none after that.
    const Case cases[] = {
        {true, false, {0, 0, 0}},  // clean: nothing to erase
        {true, true, {1, 2, 2}},
        {false, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        qtwod::set_double_buffered(c.two_buffers);
        Probe p;
        p.flags = qtwod::kRetained;
        if (c.dirty) p.invalidate();
        p.hide();
        for (std::size_t i = 0; i < c.erases.size(); ++i) {
            p.tick(0.1f);
            EXPECT_EQ(p.erases, c.erases[i]) << c.two_buffers << " " << c.dirty << " tick " << i;
        }
        EXPECT_EQ(p.draws, 0);
    }
    // A hidden object that is not retained neither draws nor erases.
    Probe loose;
    loose.invalidate();
    loose.hide();
    loose.tick(0.1f);
    EXPECT_EQ(loose.draws + loose.erases, 0);
}

TEST_F(Object2DTest, ShowZeroDrawsOnceAndHidesInTheSameTick) {
    Probe p;
    p.flags = qtwod::kRetained | qtwod::kHidden;
    // The return value is the flags after the call: kHidden is gone, kTimed is set even for a time
    // of zero, and the dirty bits are added because the object was hidden before.
    const std::uint32_t flags = p.show(0.0f);
    EXPECT_EQ(flags, qtwod::kRetained | qtwod::kTimed | 0x0Cu);  // showing a hidden object invalidates it
    // The tick draws first and checks the time afterwards. That order lets a zero time give one
    // visible frame; checked the other way round, the object would never appear.
    p.tick(0.016f);
    EXPECT_EQ(p.draws, 1);
    EXPECT_TRUE(p.flags & qtwod::kHidden);
    p.tick(0.016f);  // still dirty for the other buffer: erased there
    EXPECT_EQ(p.erases, 1);
    EXPECT_EQ(p.draws, 1);
}

TEST_F(Object2DTest, ShowWithoutATimeKeepsARunningTimer) {
    Probe p;
    p.show(0.5f);
    p.tick(0.2f);
    EXPECT_FLOAT_EQ(p.show_time, 0.3f);
    // A negative time means no new limit. It leaves both the timed flag and the remaining 0.3
    // seconds alone, so the object still hides on schedule: 0.1 is left after the next tick, and
    // the one after that takes it below zero.
    p.show(-1.0f);
    EXPECT_TRUE(p.flags & qtwod::kTimed);
    EXPECT_FLOAT_EQ(p.show_time, 0.3f);
    p.tick(0.2f);
    EXPECT_FALSE(p.flags & qtwod::kHidden);
    p.tick(0.2f);
    EXPECT_TRUE(p.flags & qtwod::kHidden);
    // A hidden object's timer does not run.
    const float left = p.show_time;
    p.tick(5.0f);
    EXPECT_EQ(p.show_time, left);
    // Showing without a limit on an untimed object starts no timer.
    Probe q;
    q.hide();
    EXPECT_EQ(q.show(-1.0f) & (qtwod::kTimed | qtwod::kHidden), 0u);
}

TEST_F(Object2DTest, SetShowTimeStartsTheTimerOrHides) {
    Probe p;
    p.set_show_time(2.0f);
    // The object was already visible, so starting the timer does not dirty it; kTimed is the only
    // flag.
    EXPECT_EQ(p.flags, qtwod::kTimed);
    EXPECT_EQ(p.show_time, 2.0f);
    // Unlike show(-1), which keeps a running timer, a negative time here ends the timer and hides
    // the object at once. The negative value itself is stored.
    p.set_show_time(-1.0f);
    EXPECT_EQ(p.flags, qtwod::kHidden);
    EXPECT_EQ(p.show_time, -1.0f);
}

TEST_F(Object2DTest, HitTestIncludesEveryEdgeAndNeverHitsHidden) {
    struct Case {
        std::int32_t x, y;
        std::int32_t hit;
    };
    // Both edges count on each axis, so x from 10 to 30 and y from 20 to 40 hit. A box 20 wide
    // therefore takes 21 columns, which differs from rectangles used for drawing, where right is
    // left plus width.
    const Case cases[] = {
        {10, 20, 1}, {30, 40, 1}, {30, 20, 1}, {10, 40, 1}, {20, 30, 1},
        {9, 30, 0},  {31, 30, 0}, {20, 19, 0}, {20, 41, 0},
    };
    Probe p;
    for (const Case& c : cases) EXPECT_EQ(p.hit_test(c.x, c.y), c.hit) << c.x << "," << c.y;
    p.hide();
    EXPECT_EQ(p.hit_test(20, 30), 0);
    Probe none;
    none.has_rect = false;
    EXPECT_EQ(none.hit_test(20, 30), 0);
}

TEST_F(Object2DTest, MovesInvalidateAndTheBackdropIsDrawnFromItsRectangle) {
    FakeHost host;
    qimg::Image* under = host.add_picture("under", 64, 64);
    Object2D o(1, 2);
    o.move_to(5, 6);
    EXPECT_EQ(o.flags, 0x0Cu);
    // Cleared between the moves so that each setter has to set the dirty bits by itself.
    o.flags = 0;
    o.set_x(7);
    EXPECT_EQ(o.flags, 0x0Cu);
    o.flags = 0;
    o.set_y(8);
    EXPECT_EQ(o.flags, 0x0Cu);
    o.draw(0.0f);  // no backdrop: nothing
    EXPECT_EQ(host.take(), "");
    const qtwod::Rect part{7, 8, 17, 12};
    o.set_backdrop(under, &part);
    o.set_backdrop_rect(nullptr);  // keeps the rectangle
    o.draw(0.0f);
    EXPECT_EQ(host.take(), "draw under 7 8 0 7,8,17,12; ");
    qtwod::Rect b;
    o.bounds(&b);
    // The base object has a place but no size, so its bounds are an empty rectangle at (7, 8).
    EXPECT_EQ(qtwod_test::rect_text(&b), "7,8,7,8");
}

TEST_F(Object2DTest, CopiesStartInNoLayer) {
    qtwod::Layer layer;
    Probe a(4, 5);
    Probe b(0, 0);
    layer.add(&a);
    layer.add(&b);
    a.flags = qtwod::kRetained | qtwod::kTimed;
    a.show_time = 1.5f;
    a.mouse_state = qtwod::kMouseOver;
    // Copies just the Object2D part of the probe. State such as flags, timer and mouse state comes
    // along, but the list links must not: a copy holding them would claim a place in a layer where
    // no neighbour points to it.
    const Object2D copy(a);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.owner, nullptr);
    EXPECT_EQ(copy.flags, a.flags);
    EXPECT_EQ(copy.show_time, 1.5f);
    EXPECT_EQ(copy.x(), 4);
    EXPECT_EQ(copy.mouse_state, qtwod::kMouseOver);
    Object2D assigned(9, 9);
    assigned = a;
    EXPECT_EQ(assigned.next, nullptr);
    EXPECT_EQ(assigned.owner, nullptr);
    EXPECT_EQ(assigned.y(), 5);
    // The source keeps its own links, so copying from a member does not disturb its layer.
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(a.owner, &layer);
}

// ---- Layers.

std::vector<const Object2D*> members(const qtwod::Layer& layer) {
    std::vector<const Object2D*> list;
    for (const Object2D* o = layer.first; o != nullptr; o = o->next) list.push_back(o);
    return list;
}

TEST_F(Object2DTest, RemoveFixesTheEndsAndRefusesStrangers) {
    qtwod::Layer layer;
    Probe a, b, c, stranger;
    EXPECT_TRUE(layer.add(&a));
    EXPECT_TRUE(layer.add(&b));
    EXPECT_TRUE(layer.add(&c));
    EXPECT_EQ(b.owner, &layer);
    EXPECT_FALSE(layer.remove(&stranger));
    EXPECT_FALSE(layer.add(nullptr));  // Differs from the old game: refused
    EXPECT_EQ(members(layer), (std::vector<const Object2D*>{&a, &b, &c}));

    // Removing the tail has to move last back to b and clear b's next. With last still at c, the
    // next add would hang the new object behind one that is no longer in the list.
    EXPECT_TRUE(layer.remove(&c));  // the last: the one before becomes last
    EXPECT_EQ(layer.last, &b);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(c.owner, nullptr);
    EXPECT_FALSE(layer.remove(&c));
    EXPECT_TRUE(layer.remove(&a));  // the first
    EXPECT_EQ(layer.first, &b);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_TRUE(layer.remove(&b));  // the only one
    EXPECT_EQ(layer.first, nullptr);
    EXPECT_EQ(layer.last, nullptr);
    // Adding after the list has run empty works only if the removal reset both ends. It also shows
    // that a removed object can join again.
    EXPECT_TRUE(layer.add(&c));
    EXPECT_EQ(members(layer), (std::vector<const Object2D*>{&c}));
}

TEST_F(Object2DTest, UpdateTicksInOrderOnlyWhileActive) {
    qtwod::Layer layer;
    Probe a, b;
    layer.add(&a);
    layer.add(&b);
    // A new layer starts inactive, so this update must not reach its children.
    layer.update(0.1f);
    EXPECT_EQ(a.draws + b.draws, 0);
    layer.set_active(1);
    layer.update(0.1f);
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 1);
}

TEST_F(Object2DTest, ChildrenFlagsKeepOnlyTheHiddenBit) {
    qtwod::Layer layer;
    Probe shown, hidden;
    shown.flags = qtwod::kTimed | 0x0C;
    hidden.flags = qtwod::kHidden | qtwod::kTimed | 0x04;
    layer.add(&shown);
    layer.add(&hidden);
    // The given flags replace the old ones except for kHidden, so the hidden child goes from
    // hidden, timed and dirty to retained and hidden. Pending redraws are lost as well, which
    // invalidate_all() makes up for, hidden children included.
    layer.set_children_flags(qtwod::kRetained);
    EXPECT_EQ(shown.flags, qtwod::kRetained);
    EXPECT_EQ(hidden.flags, qtwod::kRetained | qtwod::kHidden);
    layer.invalidate_all();
    EXPECT_EQ(shown.flags, qtwod::kRetained | 0x0Cu);
    EXPECT_EQ(hidden.flags, qtwod::kRetained | qtwod::kHidden | 0x0Cu);
}

// ---- Reading a primitive.

qrdr::Node* parse(const char* text) {
    // Wraps the text in a read-only stream for the reader. The node stays valid after the stream
    // is closed, and each test frees it.
    std::FILE* f = fmemopen(const_cast<char*>(text), std::char_traits<char>::length(text), "r");
    qrdr::Node* node = qrdr::read_text_file(f);
    std::fclose(f);
    return node;
}

TEST_F(Object2DTest, ReadPrimitiveMovesByPositionPlusTheDialogsOrigin) {
    FakeHost host;
    qrdr::Node* placed = parse("(POSITION (10 20))");
    qrdr::Node* bare = parse("(OTHER 1)");
    ASSERT_NE(placed, nullptr);
    Object2D o(1, 1);
    EXPECT_FALSE(o.read_primitive(nullptr, nullptr));
    // A node without POSITION is still read successfully and leaves the object where it is; only a
    // null node gives false.
    EXPECT_TRUE(o.read_primitive(bare, nullptr));
    EXPECT_EQ(o.x(), 1);
    EXPECT_TRUE(o.read_primitive(placed, nullptr));
    EXPECT_EQ(o.x(), 10);
    EXPECT_EQ(o.y(), 20);
    qtwod::set_dialog_origin({80, 60});
    const qtwod::Dialog dialog;
    qtwod::set_dialog_origin({0, 0});
    EXPECT_EQ(dialog.press_mask, 1u);
    EXPECT_EQ(dialog.release_mask, 1u);
    // The dialog has kept the origin from its construction, though the global one is zero again:
    // 10 + 80 = 90 and 20 + 60 = 80. The position is replaced, not added to the earlier (10, 20).
    EXPECT_TRUE(o.read_primitive(placed, &dialog));
    EXPECT_EQ(o.x(), 90);
    EXPECT_EQ(o.y(), 80);
    qrdr::free_node(placed);
    qrdr::free_node(bare);
}

// ---- Deferred deletes.

class Counted : public Object2D {
public:
    explicit Counted(int& gone) : gone_(gone) {}
    // Reports the deletion through a reference, so the counter must outlive the object.
    ~Counted() override { ++gone_; }

private:
    int& gone_;
};

TEST_F(Object2DTest, DeleteLaterWaitsForTheOutermostSpanAndTakesEachPointerOnce) {
    int gone = 0;
    qtwod::delete_later(new Counted(gone));  // no span: at once
    EXPECT_EQ(gone, 1);
    qtwod::delete_later(static_cast<Object2D*>(nullptr));
    qtwod::begin_deferred_deletes();
    // Spans nest and are counted, so it takes two ends before anything queued is deleted.
    qtwod::begin_deferred_deletes();
    auto* twice = new Counted(gone);
    qtwod::delete_later(twice);
    // The same pointer queued twice must be deleted once. A second delete would touch freed
    // memory, and the count at the end would not be 2.
    qtwod::delete_later(twice);
    qtwod::delete_later(new qtwod::Layer);
    qtwod::end_deferred_deletes();
    // The inner end only closes its own span, so the count still stands at the 1 from the
    // immediate delete.
    EXPECT_EQ(gone, 1);
    qtwod::end_deferred_deletes();
    EXPECT_EQ(gone, 2);
    qtwod::end_deferred_deletes();  // one end too many changes nothing
}

}  // namespace
