#pragma once
// Windows and the cursor. A window is a layer that once a frame reads the
// mouse from the 2D host, tells each object what the pointer and the buttons
// did to it, ticks the objects and draws an optional cursor on top. The cursor
// saves the part of the screen it covers, so that it is erased each frame
// without redrawing the screen.
//
// Button states: 0 up, 1 went down this frame, 2 held, 4 went up this frame.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/image.h"

namespace qtwod {

class Control;
class Cursor;

class Window : public Layer {
public:
    // press_mask: the left-button states that press an object under the
    // pointer; release_mask: those that cancel the press of an object that is
    // not. Dialogs use (1, 1), the AI network view (4, 4). Inactive at first.
    Window(std::uint32_t press_mask, std::uint32_t release_mask);
    ~Window() override;

    // Reads the mouse, dispatches it to every object, erases the cursor, ticks
    // the objects while still active, and draws the cursor at the pointer.
    void update(float dt) override;
    // Off, the window's pointer is no longer the one on the screen.
    void set_active(std::int32_t value) override;

    // The keyboard's focus, one control of the window at a time: Tab moves it
    // on (Shift+Tab back) through the controls that take it, and the control
    // it reaches looks as it does under the pointer (its rollover look) until
    // the focus moves on, wherever the pointer goes; Return presses it.
    // Differs from the old game: its screens took neither key, so a player
    // without a pointer could use none of their buttons.
    //
    // The control that has the focus, while it still takes it; else null.
    Control* focused_control();
    // Gives the focus to `control` (null: to none), lighting it and putting
    // out the one that had it, unless the pointer is over that one.
    void set_focus(Control* control);
    // Moves the focus to the next (backwards: the previous) control that takes
    // it, from the first (the last) when none has it; false when none takes it.
    bool move_focus(bool backwards);
    // Clicks the control that has the focus, as the pointer's click would;
    // false when none has it.
    bool press_focused();

    Cursor* cursor = nullptr;  // not owned
    qin::MouseRecord mouse;
    std::uint32_t press_mask = 0;
    std::uint32_t release_mask = 0;

protected:
    // The controls the focus goes through, in its order: by default those of
    // the window that take it (Control::takes_focus), in the window's order.
    virtual void focus_order(std::vector<Control*>& out);

private:
    void dispatch(Object2D& object, bool inside);
};

// The pointer a window's cursor last drew on the screen: the picture of what
// it covers there (its save-under) and the screen rectangle that lies under
// it. False when no pointer is on the screen. A picture taken of the screen
// puts that back (the box or dialog laid over the picture draws a pointer of
// its own: a backdrop read with the pointer in it showed a second one where
// the pointer had stood).
bool pointer_on_screen(const qimg::Image** covered, Rect* where);

class Cursor : public Image {
public:
    // An image that is not centred; with a name, loads the picture,
    // invalidates and makes the save-under (when capture is on).
    Cursor(const char* name, bool capture);
    // Frees the save-under, then the image goes.
    ~Cursor() override;

    // The picture at the place, cut at the screen's left and top edges.
    void draw(float dt) override;
    // The saved screen back where it was taken.
    void draw_backdrop() override;
    // Places the cursor, then saves the screen under its new place.
    void move_to(std::int32_t x, std::int32_t y) override;
    // 33: a null name does nothing; otherwise loads the picture (owned).
    virtual void set_picture_name(const char* name);
    // 34: shows a picture it does not own.
    virtual void set_picture(qimg::Image* picture);

    // Turning capture on makes the save-under when there is none; turning it
    // off frees it and clears the backdrop.
    void set_capture(bool flag);

    qimg::Image* save_under = nullptr;  // owned: the screen under the cursor
    std::int32_t capture = 0;
    std::int32_t screen_id = 1;

private:
    void make_save_under();
    void grab_under();
    void free_save_under();
};

}  // namespace qtwod
