#pragma once
// The 2D objects and the layers that hold them: the retained drawing model
// under every menu, dialog and HUD panel.
//
// An object has a place on the screen, may carry a backdrop (the picture under
// it, used to erase it), keeps a few redraw flags and an optional show timer,
// and hears the mouse from the window that holds it. Invalidation marks an
// object dirty once for each screen buffer (qtwod::dirty_mask), so that on a
// page-flipped screen it is drawn into both buffers on two successive frames;
// a hidden retained object erases itself the same way. Objects draw only
// through the current 2D host.
//
// A layer is an ordered, singly linked list of objects that it ticks once a
// frame while active; it neither owns nor deletes them. An object leaves its
// layer when it is deleted, and a layer that goes first lets its objects go
// free. Objects (and windows) that must go
// while the mouse is being dispatched are handed to delete_later.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/host.h"

namespace qimg {
struct Image;
}

namespace qrdr {
struct Node;
}

namespace qtwod {

class Layer;
class Window;
class Dialog;

// Bits of Object2D::flags.
inline constexpr std::uint32_t kTimed = 0x01;         // the show timer runs
inline constexpr std::uint32_t kRetained = 0x02;      // drawn only when dirty
inline constexpr std::uint32_t kDirtyCurrent = 0x04;  // dirty for the current buffer
inline constexpr std::uint32_t kDirtyOther = 0x08;    // dirty for the other buffer
inline constexpr std::uint32_t kHidden = 0x10;

// Bits of Object2D::mouse_state, kept by the window.
inline constexpr std::uint16_t kMouseOver = 0x01;
inline constexpr std::uint16_t kMousePressed = 0x02;

// The bits that invalidate sets: 0x0C with two screen buffers, 0x04 with one.
std::uint32_t dirty_mask();
void set_double_buffered(bool flag);
// Whether the screen keeps what was drawn on it from one frame to the next
// (the default). A screen that starts every frame cleared keeps nothing, so a
// retained object is drawn every frame as well, dirty or not.
void set_screen_keeps_drawing(bool flag);

class Object2D {
public:
    Object2D(std::int32_t x = 0, std::int32_t y = 0);
    // Copies take every field but the links: a copy starts in no layer.
    Object2D(const Object2D& other);
    Object2D& operator=(const Object2D& other);
    virtual ~Object2D();

    // 1: draws the object; the default only draws the backdrop.
    virtual void draw(float dt);
    // 2: the backdrop picture's `backdrop_rect` at (x, y), colour key 0.
    virtual void draw_backdrop();
    // 3-5: set the place, then invalidate.
    virtual void move_to(std::int32_t x, std::int32_t y);
    virtual void set_x(std::int32_t x);
    virtual void set_y(std::int32_t y);
    // 6: stores the picture (not owned), then set_backdrop_rect(rect).
    virtual void set_backdrop(const qimg::Image* picture, const Rect* rect);
    // 7: copies the rectangle; null keeps the old one.
    virtual void set_backdrop_rect(const Rect* rect);
    // 8: ORs dirty_mask() into the flags.
    virtual void invalidate();
    // 9: the per-frame step: erase, draw, run the timer.
    virtual void tick(float dt);
    // 10: the HUD's second drawing pass.
    virtual void draw_overlay(float dt);
    // 11: the hit rectangle (left, top, right, bottom, edges included), or null.
    virtual const Rect* rect() const;
    // 12-20: what the mouse did to the object (the window's dispatch).
    virtual void click();
    virtual void right_click();
    virtual void over();
    virtual void enter();
    virtual void leave();
    virtual void press();
    virtual void release();
    virtual void drag(std::int32_t x, std::int32_t y);
    virtual void press_released();
    // 21: whether the window dispatches 12-20 to the object this frame.
    virtual bool accepts_mouse(Window& window, bool inside);
    // 22: after the object's dispatch.
    virtual void mouse_done(Window& window, bool inside);
    // 23: 1 when visible with a rectangle that holds (x, y), else 0.
    virtual std::int32_t hit_test(std::int32_t x, std::int32_t y);
    // 24: shows the object (a timed show for time >= 0); the new flags.
    virtual std::uint32_t show(float time);
    // 25
    virtual void hide();
    // 26, 27: the anchor.
    virtual std::int32_t x() const;
    virtual std::int32_t y() const;
    // 28: the box in which a text is laid out.
    virtual void set_layout_box(const Rect* rect);
    // 29: the bounding rectangle; by default the place as a point.
    virtual void bounds(Rect* out) const;
    // 30: reads POSITION (plus the dialog's origin); false only for no node.
    virtual bool read_primitive(const qrdr::Node* node, const Dialog* dialog);
    // 31: the MOUSETRAP rectangle of a primitive.
    virtual void set_mousetrap(const Rect* rect);

    // Stores the time; time >= 0 starts the timer, below 0 stops it and hides.
    void set_show_time(float time);

    Object2D* next = nullptr;
    Layer* owner = nullptr;
    std::uint32_t flags = 0;
    float show_time = 0.0f;
    std::int32_t x_ = 0;  // the stored place (x() and y() give the anchor)
    std::int32_t y_ = 0;
    const qimg::Image* backdrop = nullptr;
    Rect backdrop_rect;  // in the backdrop's own coordinates
    std::uint16_t mouse_state = 0;
};

class Layer {
public:
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    virtual ~Layer();

    // 1: while active, ticks every object from first to last.
    virtual void update(float dt);
    // 2
    virtual void set_active(std::int32_t value);

    // Appends the object; its next becomes null and its owner this layer.
    bool add(Object2D* object);
    // Unlinks the object; false (and no change) when it is not in the list.
    bool remove(Object2D* object);
    // Every child's flags become bits plus its own hidden bit.
    void set_children_flags(std::uint32_t bits);
    void invalidate_all();

    std::int32_t active = 0;
    Object2D* first = nullptr;
    Object2D* last = nullptr;

protected:
    // The object whose mouse handlers run, and whether it left the list meanwhile.
    Object2D* dispatching_ = nullptr;
    bool dispatch_cut_ = false;
    // The object the keyboard's focus is on (a window's), forgotten when it leaves the list.
    Object2D* focus_ = nullptr;
};

// Deletes the object or layer once the outermost window update has finished
// (at once when no window update runs): for handlers that end their own
// object, window or dialog. Null does nothing; one pointer is taken once.
void delete_later(Object2D* object);
void delete_later(Layer* layer);

// Opens and closes the span in which delete_later waits; the window update
// opens one around itself. Closing the outermost deletes what waited.
void begin_deferred_deletes();
void end_deferred_deletes();

}  // namespace qtwod
