// Windows and the cursor: the mouse dispatch with both mask pairs, objects
// that refuse the mouse, hide or leave the window from a handler, the frame's
// order, and the cursor's save-under at the screen's edges.

#include "draxel/qtwod/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/tests/fake_host.h"

namespace {

using qtwod_test::FakeHost;

// Writes every mouse event into a shared log as "name:event".
class Button : public qtwod::Object2D {
public:
    Button(std::string name, std::vector<std::string>& log, qtwod::Rect box)
        : name_(std::move(name)), log_(log), box_(box) {}

    const qtwod::Rect* rect() const override { return &box_; }
    void click() override { note("click"); }
    void right_click() override { note("right_click"); }
    void over() override { note("over"); }
    void enter() override { note("enter"); }
    void leave() override { note("leave"); }
    void press() override { note("press"); }
    void release() override { note("release"); }
    void drag(std::int32_t x, std::int32_t y) override {
        note("drag(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    void press_released() override { note("press_released"); }
    bool accepts_mouse(qtwod::Window&, bool) override { return accepting; }
    void mouse_done(qtwod::Window&, bool inside) override { note(inside ? "done in" : "done out"); }
    void draw(float) override { ++draws; }

    bool accepting = true;
    int draws = 0;

protected:
    void note(const std::string& event) { log_.push_back(name_ + ":" + event); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    qtwod::Rect box_;
};

struct Frame {
    std::int32_t x, y;
    std::int32_t left, right;
    std::vector<std::string> events;  // without the "done" lines
};

std::vector<std::string> without_done(const std::vector<std::string>& log) {
    std::vector<std::string> kept;
    for (const std::string& e : log) {
        if (e.find(":done") == std::string::npos) kept.push_back(e);
    }
    return kept;
}

void play(FakeHost& host, qtwod::Window& window, std::vector<std::string>& log,
          const std::vector<Frame>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        host.pointer = qin::MouseRecord{};
        host.pointer.x = f.x;
        host.pointer.y = f.y;
        host.pointer.left = f.left;
        host.pointer.right = f.right;
        log.clear();
        window.update(1.0f / 30);
        EXPECT_EQ(without_done(log), f.events) << "frame " << i;
    }
}

TEST(WindowTest, DialogMasksPressOnButtonDownAndCancelOnButtonDownElsewhere) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Button a("a", log, {10, 10, 20, 20});
    window.add(&a);
    window.set_active(1);
    play(host, window, log,
         {
             {15, 15, 1, 0, {"a:enter", "a:press", "a:drag(15,15)"}},
             {15, 15, 4, 0, {"a:over", "a:click", "a:press_released"}},
             {15, 15, 0, 0, {"a:over"}},  // still pressed: no new press
             {15, 15, 4, 0, {"a:over", "a:click", "a:press_released"}},
             {50, 50, 0, 0, {"a:leave"}},
             {50, 50, 0, 0, {}},
             {50, 50, 1, 0, {"a:release"}},  // the left button down elsewhere cancels
             {50, 50, 1, 0, {}},
         });
    EXPECT_EQ(a.mouse_state, 0);
}

TEST(WindowTest, DraggingOffAHeldControlLeavesOnceAndDragsUntilTheMaskMatches) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Button a("a", log, {10, 10, 20, 20});
    window.add(&a);
    window.set_active(1);
    play(host, window, log,
         {
             {12, 12, 1, 0, {"a:enter", "a:press", "a:drag(12,12)"}},
             {40, 12, 2, 0, {"a:drag(40,12)", "a:leave"}},
             {60, 30, 2, 0, {"a:drag(60,30)"}},
             {60, 30, 4, 0, {}},  // going up elsewhere does not cancel with mask 1
             {60, 30, 0, 0, {}},
             {60, 30, 0, 4, {"a:release"}},  // the right button going up does
         });
}

TEST(WindowTest, NetworkViewMasksPressOnButtonUpAndCancelOnButtonUpElsewhere) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(4, 4);
    Button a("a", log, {10, 10, 20, 20});
    window.add(&a);
    window.set_active(1);
    play(host, window, log,
         {
             {15, 15, 1, 0, {"a:enter", "a:drag(15,15)"}},
             {15, 15, 2, 0, {"a:over", "a:drag(15,15)"}},
             {15, 15, 4, 0, {"a:over", "a:press", "a:click", "a:press_released"}},
             {30, 30, 1, 0, {"a:drag(30,30)", "a:leave"}},  // still pressed: the held button drags
             {30, 30, 4, 0, {"a:release"}},
         });
}

TEST(WindowTest, RightClicksAndRightReleasesOverAPressedObject) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Button a("a", log, {10, 10, 20, 20});
    window.add(&a);
    window.set_active(1);
    play(host, window, log,
         {
             {15, 15, 0, 4, {"a:enter", "a:right_click"}},
             {15, 15, 1, 0, {"a:over", "a:press", "a:drag(15,15)"}},
             // Held is no press with mask 1: the right button's release leaves it unpressed.
             {15, 15, 2, 4, {"a:release", "a:over", "a:right_click", "a:drag(15,15)"}},
             {15, 15, 4, 0, {"a:over", "a:click"}},
         });
}

TEST(WindowTest, RefusingAndHiddenObjectsGetOnlyWhatTheRulesGive) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Button shy("shy", log, {0, 0, 50, 50});
    Button ghost("ghost", log, {0, 0, 50, 50});
    shy.accepting = false;
    shy.mouse_state = qtwod::kMouseOver | qtwod::kMousePressed;
    window.add(&shy);
    window.add(&ghost);
    window.set_active(1);
    play(host, window, log,
         {
             {5, 5, 1, 0, {"ghost:enter", "ghost:press", "ghost:drag(5,5)"}},
         });
    ghost.hide();
    play(host, window, log,
         {
             {5, 5, 4, 0, {"ghost:leave"}},  // a hidden object is never inside
             {5, 5, 0, 4, {"ghost:release"}},
             {5, 5, 1, 0, {}},
         });
    // The refusing object kept its bits and still heard mouse_done every frame.
    EXPECT_EQ(shy.mouse_state, qtwod::kMouseOver | qtwod::kMousePressed);
    log.clear();
    window.update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"shy:done in", "ghost:done out"}));
}

// Deactivates the window from its click.
class Closer : public Button {
public:
    using Button::Button;
    void click() override {
        Button::click();
        if (window != nullptr) window->set_active(0);
    }
    qtwod::Window* window = nullptr;
};

TEST(WindowTest, DeactivatingFromAClickStillDispatchesTheRestButTicksNothing) {
    FakeHost host;
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Closer first("first", log, {0, 0, 10, 10});
    Button second("second", log, {0, 0, 10, 10});
    first.window = &window;
    window.add(&first);
    window.add(&second);
    window.set_active(1);
    play(host, window, log,
         {{5,
           5,
           1,
           0,
           {"first:enter", "first:press", "first:drag(5,5)", "second:enter", "second:press",
            "second:drag(5,5)"}}});
    EXPECT_EQ(first.draws, 1);
    play(host, window, log,
         {{5,
           5,
           4,
           0,
           {"first:over", "first:click", "first:press_released", "second:over", "second:click",
            "second:press_released"}}});
    EXPECT_EQ(first.draws, 1);
    EXPECT_EQ(second.draws, 1);
    // An inactive window reads no mouse at all.
    play(host, window, log, {{5, 5, 1, 0, {}}});
}

// ---- Leaving the window from a handler.

// A message box with an OK button that removes itself and deletes the whole
// box from its click, and a second button after it.
class Box : public qtwod::Window {
public:
    class Ok : public Button {
    public:
        Ok(Box& box, std::vector<std::string>& log) : Button("ok", log, {0, 0, 10, 10}), box_(box) {}
        void click() override {
            Button::click();
            box_.remove(this);
            qtwod::delete_later(&box_);
        }

    private:
        Box& box_;
    };

    Box(std::vector<std::string>& log, int& gone)
        : Window(1, 1), ok(*this, log), cancel("cancel", log, {0, 0, 10, 10}), gone_(gone) {
        add(&ok);
        add(&cancel);
        set_active(1);
    }
    ~Box() override {
        remove(&ok);
        remove(&cancel);
        ++gone_;
    }

    Ok ok;
    Button cancel;

private:
    int& gone_;
};

TEST(WindowTest, ABoxDeletedFromItsOwnOkButtonsClickGoesAfterTheUpdate) {
    FakeHost host;
    std::vector<std::string> log;
    int gone = 0;
    auto* box = new Box(log, gone);
    host.pointer.x = 5;
    host.pointer.y = 5;
    host.pointer.left = 1;
    box->update(0.0f);
    EXPECT_EQ(gone, 0);
    host.pointer.left = 4;
    log.clear();
    box->update(0.0f);  // the sanitizer sees any use of the box after it is gone
    EXPECT_EQ(gone, 1);
    // The object that removed itself ended the dispatch: the cancel button heard nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"ok:over", "ok:click", "ok:press_released", "ok:done in"}));
}

// Runs the box's update from inside the outer window's click, as a modal loop would.
class Opener : public Button {
public:
    using Button::Button;
    void click() override {
        Button::click();
        box->update(0.0f);
        gone_during = *gone;
    }
    Box* box = nullptr;
    int* gone = nullptr;
    int gone_during = -1;
};

TEST(WindowTest, DeletesFromANestedUpdateWaitForTheOutermostOne) {
    FakeHost host;
    std::vector<std::string> log;
    int gone = 0;
    auto* box = new Box(log, gone);
    box->ok.mouse_state = qtwod::kMouseOver | qtwod::kMousePressed;
    qtwod::Window outer(1, 1);
    Opener opener("opener", log, {0, 0, 10, 10});
    opener.box = box;
    opener.gone = &gone;
    outer.add(&opener);
    outer.set_active(1);
    host.pointer.x = 5;
    host.pointer.y = 5;
    host.pointer.left = 4;
    outer.update(0.0f);
    EXPECT_EQ(opener.gone_during, 0);
    EXPECT_EQ(gone, 1);
}

TEST(WindowTest, ErasesTheCursorTicksTheObjectsThenDrawsTheCursorAtThePointer) {
    FakeHost host;
    host.add_picture("arrow", 8, 8);
    std::vector<std::string> log;
    qtwod::Cursor cursor("arrow", true);
    host.take();
    qtwod::Window window(1, 1);
    qtwod::Object2D plain(0, 0);
    qimg::Image* back = host.add_picture("back", 100, 80);
    const qtwod::Rect part{0, 0, 4, 4};
    plain.set_backdrop(back, &part);
    window.add(&plain);
    window.cursor = &cursor;
    window.set_active(1);
    host.pointer.x = 30;
    host.pointer.y = 40;
    window.update(0.0f);
    EXPECT_EQ(host.take(),
              "draw surface 0 0 0 0,0,8,8; "  // the cursor goes
              "draw back 0 0 0 0,0,4,4; "     // the objects tick
              "grab 1 30,40,38,48; "          // the screen under the new place is saved
              "draw arrow 30 40 0 0,0,8,8; ");
}

// ---- The cursor.

TEST(CursorTest, SaveUnderIsClippedAtTheScreensEdges) {
    FakeHost host;  // a 100 x 80 screen
    host.add_picture("arrow", 8, 8);
    qtwod::Cursor cursor("arrow", true);
    EXPECT_EQ(host.take(), "load arrow; new_surface 8x8; grab 1 0,0,8,8; ");
    ASSERT_NE(cursor.save_under, nullptr);
    EXPECT_EQ(cursor.backdrop, cursor.save_under);
    EXPECT_EQ(cursor.flags & qtwod::kRetained, 0u);  // drawn on every tick

    struct Case {
        std::int32_t x, y;
        std::string grab, backdrop_rect, drawn, erased;
    };
    const Case cases[] = {
        {10, 10, "10,10,18,18", "0,0,8,8", "draw arrow 10 10 0 0,0,8,8", "draw surface 10 10 0 0,0,8,8"},
        // Left and top: the picture is cut there, and the save-under put back from its own corner.
        {-3, -2, "-3,-2,5,6", "3,2,8,8", "draw arrow 0 0 0 3,2,8,8", "draw surface 0 0 0 0,0,5,6"},
        {96, 76, "96,76,104,84", "0,0,4,4", "draw arrow 96 76 0 0,0,4,4", "draw surface 96 76 0 0,0,4,4"},
    };
    for (const Case& c : cases) {
        cursor.move_to(c.x, c.y);
        EXPECT_EQ(host.take(), "grab 1 " + c.grab + "; ");
        EXPECT_EQ(qtwod_test::rect_text(&cursor.backdrop_rect), c.backdrop_rect);
        cursor.draw(0.0f);
        EXPECT_EQ(host.take(), c.drawn + "; ");
        cursor.draw_backdrop();
        EXPECT_EQ(host.take(), c.erased + "; ");
    }
    // Wholly off the screen: nothing saved, nothing to put back.
    cursor.move_to(-20, 5);
    host.take();
    EXPECT_EQ(cursor.backdrop, nullptr);
    cursor.draw_backdrop();
    EXPECT_EQ(host.take(), "");
}

TEST(CursorTest, WithoutCaptureTheWholePictureIsDrawnAndNothingSaved) {
    FakeHost host;
    host.add_picture("arrow", 8, 8);
    qtwod::Cursor cursor("arrow", true);
    host.take();
    cursor.set_capture(false);
    EXPECT_EQ(host.take(), "free_surface; ");
    EXPECT_EQ(cursor.save_under, nullptr);
    EXPECT_EQ(cursor.backdrop, nullptr);
    cursor.move_to(-3, 4);
    cursor.draw_backdrop();
    cursor.draw(0.0f);
    EXPECT_EQ(host.take(), "draw arrow -3 4 0 whole; ");
    cursor.set_capture(true);
    EXPECT_EQ(host.take(), "new_surface 8x8; grab 1 -3,4,5,12; ");
    cursor.set_capture(true);  // one save-under is enough
    EXPECT_EQ(host.take(), "");
}

TEST(CursorTest, ACentredCursorIsPlacedByItsCentre) {
    FakeHost host;
    host.add_picture("ring", 9, 7);
    qtwod::Cursor cursor(nullptr, true);
    EXPECT_EQ(host.take(), "");
    cursor.centred = 1;
    cursor.set_picture_name("ring");
    EXPECT_EQ(host.take(), "load ring; new_surface 9x7; grab 1 0,0,9,7; ");
    cursor.move_to(50, 40);
    EXPECT_EQ(host.take(), "grab 1 46,37,55,44; ");
    EXPECT_EQ(cursor.x(), 50);
    EXPECT_EQ(cursor.y(), 40);
}

TEST(CursorTest, PicturesAreReleasedAndTheSaveUnderFreedExactlyOnce) {
    FakeHost host;
    qimg::Image* arrow = host.add_picture("arrow", 8, 8);
    qimg::Image* hand = host.add_picture("hand", 6, 6);
    {
        qtwod::Cursor cursor("arrow", true);
        cursor.set_picture_name(nullptr);  // nothing
        EXPECT_EQ(cursor.picture, arrow);
        cursor.set_picture(hand);  // shown, not owned: the loaded arrow goes back
        EXPECT_EQ(host.refs[arrow], 0);
        EXPECT_EQ(cursor.owns_picture, 0);
        cursor.set_picture_name("arrow");
        EXPECT_EQ(host.refs[arrow], 1);
        cursor.set_picture_name("missing");  // the old one goes, nothing comes
        EXPECT_EQ(cursor.picture, nullptr);
        EXPECT_EQ(host.refs[arrow], 0);
        cursor.set_picture_name("arrow");
    }
    EXPECT_EQ(host.refs[arrow], 0);
    EXPECT_EQ(host.refs[hand], 0);
    EXPECT_TRUE(host.surfaces.empty());
    for (const std::string& call : host.calls) EXPECT_NE(call, "free_surface of an unknown surface");
}

}  // namespace

// ---- The keyboard's focus.

// A button with its normal and rollover pictures, as a dialog lays one out,
// counting its clicks.
class FocusButton : public qtwod::Control {
public:
    FocusButton(FakeHost& host, std::int32_t x, const char* name) {
        normal_picture = load_picture(name);
        rollover_picture = host.load_image("lit");
        move_to(x, 0);
    }
    void click() override {
        ++clicks;
        qtwod::Control::click();
    }
    bool lit() const { return picture == rollover_picture; }
    int clicks = 0;
};

// Tab's steps through a window of five controls, of which only the first and
// the last take the focus: a disabled one, a hidden one and a check box stand
// between them. Each step names the control that then has the focus (-1 none)
// and the ones lit.
struct FocusStep {
    const char* key;  // "tab", "back", "press", "remove first"
    std::int32_t focus;
    const char* lit;  // the lit controls by index, as digits
};

TEST(WindowTest, TabLightsTheControlsThatTakeTheFocusInTurnAndReturnPressesIt) {
    const std::vector<std::vector<FocusStep>> cases = {
        {{"tab", 0, "0"}, {"tab", 4, "4"}, {"tab", 0, "0"}, {"back", 4, "4"}, {"press", 4, "4"}},
        {{"back", 4, "4"}, {"back", 0, "0"}, {"press", 0, "0"}},
        // A control that leaves the window takes the focus with it.
        {{"tab", 0, "0"}, {"remove first", -1, "0"}, {"press", -1, "0"}, {"tab", 4, "04"}},
        {{"press", -1, ""}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        FakeHost host;
        for (const char* name : {"a", "b", "c", "d", "e", "lit"}) host.add_picture(name, 10, 10);
        qtwod::Window window(1, 1);
        FocusButton a(host, 0, "a");
        FocusButton disabled(host, 20, "b");
        disabled.enabled = 0;
        FocusButton hidden(host, 40, "c");
        hidden.hide();
        qtwod::CheckButton box;
        box.normal_picture = box.load_picture("d");
        box.move_to(60, 0);
        FocusButton e(host, 80, "e");
        FocusButton* const controls[5] = {&a, &disabled, &hidden, nullptr, &e};
        window.add(&a);
        window.add(&disabled);
        window.add(&hidden);
        window.add(&box);
        window.add(&e);
        window.set_active(1);
        int presses = 0;
        for (const FocusStep& step : cases[n]) {
            const std::string key = step.key;
            if (key == "tab" || key == "back") {
                EXPECT_TRUE(window.move_focus(key == "back"));
            }
            if (key == "press") {
                const bool pressed = window.press_focused();
                EXPECT_EQ(pressed, step.focus >= 0);
                if (pressed) ++presses;
            }
            if (key == "remove first") window.remove(&a);
            EXPECT_EQ(window.focused_control(), step.focus < 0 ? nullptr : controls[step.focus]) << key;
            std::string lit;
            for (int i = 0; i < 5; ++i)
                if (controls[i] != nullptr && controls[i]->lit()) lit += std::to_string(i);
            EXPECT_EQ(lit, step.lit) << key;
        }
        EXPECT_EQ(a.clicks + e.clicks, presses);
        EXPECT_EQ(disabled.clicks + hidden.clicks, 0);
        EXPECT_FALSE(box.picture == host.pictures["lit"]);
    }
}

// The pointer and the focus each light a control: the pointer's look goes
// when the pointer leaves a control the focus is not on, and the focus's
// when the focus moves on from a control the pointer is not over.
TEST(WindowTest, ThePointerAndTheFocusLightTheirControlsEachAsLongAsTheyStay) {
    FakeHost host;
    for (const char* name : {"a", "e", "lit"}) host.add_picture(name, 10, 10);
    qtwod::Window window(1, 1);
    FocusButton a(host, 0, "a");
    FocusButton e(host, 80, "e");
    window.add(&a);
    window.add(&e);
    window.set_active(1);
    const auto frame = [&](std::int32_t x) {
        host.pointer = qin::MouseRecord{};
        host.pointer.x = x;
        host.pointer.y = 5;
        window.update(1.0f / 30);
    };
    frame(85);  // the pointer over e
    EXPECT_TRUE(e.lit());
    ASSERT_TRUE(window.move_focus(false));  // the focus on a
    EXPECT_TRUE(a.lit() && e.lit());
    ASSERT_TRUE(window.move_focus(false));  // the focus on e, under the pointer
    EXPECT_TRUE(!a.lit() && e.lit());
    frame(200);  // the pointer leaves e, which keeps the focus's look
    EXPECT_TRUE(e.lit());
    frame(5);  // the pointer over a
    ASSERT_TRUE(window.move_focus(false));  // the focus back on a, which the pointer lights already
    EXPECT_TRUE(a.lit() && !e.lit());
    frame(200);  // the pointer leaves a: the focus keeps it lit
    EXPECT_TRUE(a.lit());
}
