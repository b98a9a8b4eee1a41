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

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/image.h"

namespace qtwod {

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

    Cursor* cursor = nullptr;  // not owned
    qin::MouseRecord mouse;
    std::uint32_t press_mask = 0;
    std::uint32_t release_mask = 0;

private:
    void dispatch(Object2D& object, bool inside);
};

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
