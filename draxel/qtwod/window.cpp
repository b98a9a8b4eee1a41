#include "draxel/qtwod/window.h"

#include <algorithm>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/control.h"

namespace qtwod {

namespace {

// The cursor whose picture is on the screen now.
constinit Cursor* g_pointer_drawn = nullptr;

}  // namespace

bool pointer_on_screen(const qimg::Image** covered, Rect* where) {
    const Cursor* const drawn = g_pointer_drawn;
    if (drawn == nullptr || drawn->backdrop == nullptr) return false;
    const std::int32_t left = std::max(drawn->x_, 0);
    const std::int32_t top = std::max(drawn->y_, 0);
    if (covered != nullptr) *covered = drawn->backdrop;
    if (where != nullptr)
        *where = Rect{left, top, left + drawn->backdrop_rect.right - drawn->backdrop_rect.left,
                      top + drawn->backdrop_rect.bottom - drawn->backdrop_rect.top};
    return true;
}

// ---- Window.

Window::Window(std::uint32_t press, std::uint32_t release) : press_mask(press), release_mask(release) {}

Window::~Window() {
    if (cursor != nullptr && g_pointer_drawn == cursor) g_pointer_drawn = nullptr;
}

void Window::set_active(std::int32_t value) {
    Layer::set_active(value);
    if (value == 0 && cursor != nullptr && g_pointer_drawn == cursor) g_pointer_drawn = nullptr;
}

void Window::dispatch(Object2D& object, bool inside) {
    const std::uint32_t left = mouse.left;
    const std::uint32_t right = mouse.right;
    const auto pressed = [&] { return (object.mouse_state & kMousePressed) != 0; };
    if ((right & 4) && pressed()) {
        object.mouse_state &= static_cast<std::uint16_t>(~kMousePressed);
        object.release();
    }
    if (inside) {
        if (!(object.mouse_state & kMouseOver)) {
            object.mouse_state |= kMouseOver;
            object.enter();
        } else {
            object.over();
        }
        if ((left & press_mask) && !pressed()) {
            object.mouse_state |= kMousePressed;
            object.press();
        }
        if (left & 4) object.click();
        if (right & 4) object.right_click();
        if (left & 3) object.drag(mouse.x, mouse.y);
        if ((left & 4) && pressed()) object.press_released();
    } else {
        if ((left & release_mask) && pressed()) {
            object.mouse_state &= static_cast<std::uint16_t>(~kMousePressed);
            object.release();
        }
        if ((left & 3) && pressed()) object.drag(mouse.x, mouse.y);
        if (object.mouse_state & kMouseOver) {
            object.mouse_state &= static_cast<std::uint16_t>(~kMouseOver);
            // The focus keeps its look when the pointer leaves it.
            if (&object != focus_) object.leave();
        }
    }
}

void Window::update(float dt) {
    if (active == 0) return;
    begin_deferred_deletes();
    current_host()->mouse(&mouse);
    for (Object2D* object = first; object != nullptr;) {
        const bool inside = object->hit_test(mouse.x, mouse.y) == 1;
        dispatching_ = object;
        dispatch_cut_ = false;
        if (object->accepts_mouse(*this, inside)) dispatch(*object, inside);
        object->mouse_done(*this, inside);
        dispatching_ = nullptr;
        // An object that removed itself in a handler ends the dispatch for this frame.
        // Differs from the old game: a flag set by remove says so, where the old loop read the
        // object's next after its handlers, and a handler may have deleted the object by then.
        if (dispatch_cut_) break;
        object = object->next;
    }
    dispatch_cut_ = false;
    if (cursor != nullptr) {
        cursor->draw_backdrop();
        if (g_pointer_drawn == cursor) g_pointer_drawn = nullptr;
    }
    if (active != 0) Layer::update(dt);
    if (cursor != nullptr) {
        cursor->move_to(mouse.x, mouse.y);
        cursor->tick(dt);
        if ((cursor->flags & kHidden) == 0 && cursor->picture != nullptr) g_pointer_drawn = cursor;
    }
    // What handlers handed to delete_later goes now, this window perhaps among it.
    end_deferred_deletes();
}

// ---- The keyboard's focus.

void Window::focus_order(std::vector<Control*>& out) {
    for (Object2D* object = first; object != nullptr; object = object->next) {
        auto* control = dynamic_cast<Control*>(object);
        if (control != nullptr && control->takes_focus()) out.push_back(control);
    }
}

Control* Window::focused_control() {
    if (focus_ == nullptr) return nullptr;
    std::vector<Control*> order;
    focus_order(order);
    for (Control* c : order)
        if (c == focus_) return c;
    return nullptr;
}

void Window::set_focus(Control* control) {
    Control* const had = focused_control();
    if (had == control) {
        focus_ = control;
        return;
    }
    // The old focus is put out first, so that a look both share ends lit.
    focus_ = control;
    if (had != nullptr && (had->mouse_state & kMouseOver) == 0) had->leave();
    if (control != nullptr && (control->mouse_state & kMouseOver) == 0) control->enter();
}

bool Window::move_focus(bool backwards) {
    std::vector<Control*> order;
    focus_order(order);
    if (order.empty()) return false;
    const auto count = static_cast<std::int32_t>(order.size());
    std::int32_t at = -1;
    for (std::int32_t i = 0; i < count; ++i)
        if (order[static_cast<std::size_t>(i)] == focus_) at = i;
    std::int32_t next = 0;
    if (at < 0)
        next = backwards ? count - 1 : 0;
    else
        next = (at + (backwards ? count - 1 : 1)) % count;
    set_focus(order[static_cast<std::size_t>(next)]);
    return true;
}

bool Window::press_focused() {
    Control* const control = focused_control();
    if (control == nullptr) return false;
    control->click();
    return true;
}

// ---- Cursor.

Cursor::Cursor(const char* name, bool capture_on) : Image(false), capture(capture_on ? 1 : 0) {
    if (name == nullptr) return;
    picture = current_host()->load_image(name);
    owns_picture = picture != nullptr ? 1 : 0;
    invalidate();
    make_save_under();
}

Cursor::~Cursor() {
    if (g_pointer_drawn == this) g_pointer_drawn = nullptr;
    free_save_under();
}

void Cursor::free_save_under() {
    if (save_under == nullptr) return;
    if (backdrop == save_under) {
        backdrop = nullptr;
        backdrop_rect = Rect{};
    }
    current_host()->free_surface(save_under);
    save_under = nullptr;
}

void Cursor::draw(float) {
    if (picture == nullptr) return;
    if (save_under == nullptr) {
        // Without a save-under there is no clamped rectangle: the whole picture, cut by the screen.
        current_host()->draw_picture(picture, x_, y_, 0, nullptr);
        return;
    }
    current_host()->draw_picture(picture, std::max(x_, 0), std::max(y_, 0), 0, &backdrop_rect);
}

void Cursor::draw_backdrop() {
    if (backdrop == nullptr) return;
    // Differs from the old game: the grab wrote the screen from the save-under's top-left corner,
    // so it is put back from there; the old cursor read it from the clamped offset, which restored
    // the wrong pixels next to the screen's left and top edges.
    const Rect saved{0, 0, backdrop_rect.right - backdrop_rect.left,
                     backdrop_rect.bottom - backdrop_rect.top};
    current_host()->draw_picture(backdrop, std::max(x_, 0), std::max(y_, 0), 0, &saved);
}

void Cursor::grab_under() {
    if (save_under == nullptr) return;
    Rect area{x_, y_, x_ + picture_width(), y_ + picture_height()};
    qimg::Image* got = current_host()->grab_screen(screen_id, &area, save_under);
    if (got == nullptr) {
        backdrop = nullptr;
        backdrop_rect = Rect{};
        return;
    }
    if (got != save_under) {
        // The host made a surface of its own: the cursor keeps that one instead.
        current_host()->free_surface(save_under);
        save_under = got;
    }
    backdrop = save_under;
    backdrop_rect = Rect{area.left - x_, area.top - y_, area.right - x_, area.bottom - y_};
}

void Cursor::make_save_under() {
    if (capture == 0 || picture == nullptr) return;
    free_save_under();
    save_under = current_host()->new_surface(picture_width(), picture_height());
    grab_under();
}

void Cursor::move_to(std::int32_t x, std::int32_t y) {
    Image::move_to(x, y);
    grab_under();
}

void Cursor::set_picture_name(const char* name) {
    if (name == nullptr) return;
    drop_picture();
    picture = current_host()->load_image(name);
    owns_picture = picture != nullptr ? 1 : 0;
    invalidate();
    if (picture != nullptr) make_save_under();
}

void Cursor::set_picture(qimg::Image* shown) {
    // Differs from the old game: a picture the cursor loaded itself is released, not leaked.
    if (shown != picture) {
        drop_picture();
        picture = shown;
        owns_picture = 0;
    }
    invalidate();
    if (shown != nullptr) make_save_under();
}

void Cursor::set_capture(bool flag) {
    capture = flag ? 1 : 0;
    if (flag) {
        if (save_under == nullptr) make_save_under();
        return;
    }
    free_save_under();
    backdrop = nullptr;
    backdrop_rect = Rect{};
}

}  // namespace qtwod
