/*
 * Carries the per-frame life of the 2D objects: flags decide what a tick draws, a layer's links
 * decide who is ticked, and a queue holds back deletes. Objects report their making and their end
 * to the draw list, and Layer::update names the object being ticked, so that drawing can be
 * assigned to it. Object and layer keep each other's links in step, which lets either be destroyed
 * first. The dirty mask, the screen setting and the delete queue are shared by all objects.
 */
#include "draxel/qtwod/object2d.h"

#include <vector>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/reader_items.h"

namespace qtwod {

namespace {

constinit std::uint32_t g_dirty_mask = kDirtyCurrent | kDirtyOther;
constinit bool g_screen_keeps = true;

// What waits for the outermost window update to end.
struct Doomed {
    Object2D* object = nullptr;
    Layer* layer = nullptr;
};

struct DeferredDeletes {
    std::int32_t depth = 0;
    std::vector<Doomed> waiting;
};

DeferredDeletes& deferred() {
    static DeferredDeletes d;
    return d;
}

// An entry holds one pointer and leaves the other null, so null fields must not count as a match;
// otherwise two different objects, both with a null layer, would be taken for the same.
bool waits(const Doomed& doomed) {
    for (const Doomed& d : deferred().waiting) {
        if ((doomed.object != nullptr && d.object == doomed.object) ||
            (doomed.layer != nullptr && d.layer == doomed.layer))
            return true;
    }
    return false;
}

void doom(Doomed doomed) {
    DeferredDeletes& d = deferred();
    if (d.depth == 0) {
        delete doomed.object;
        delete doomed.layer;
        return;
    }
    if (!waits(doomed)) d.waiting.push_back(doomed);
}

}  // namespace

std::uint32_t dirty_mask() {
    return g_dirty_mask;
}

void set_double_buffered(bool flag) {
    g_dirty_mask = flag ? (kDirtyCurrent | kDirtyOther) : kDirtyCurrent;
}

void set_screen_keeps_drawing(bool flag) {
    g_screen_keeps = flag;
}

// ---- Object2D.

Object2D::Object2D(std::int32_t x, std::int32_t y) : x_(x), y_(y) {
    draw_list::object_made(this);
}

Object2D::Object2D(const Object2D& other)
    : flags(other.flags),
      show_time(other.show_time),
      x_(other.x_),
      y_(other.y_),
      backdrop(other.backdrop),
      backdrop_rect(other.backdrop_rect),
      mouse_state(other.mouse_state) {
    draw_list::object_made(this);
}

Object2D& Object2D::operator=(const Object2D& other) {
    if (this == &other) return *this;
    flags = other.flags;
    show_time = other.show_time;
    x_ = other.x_;
    y_ = other.y_;
    backdrop = other.backdrop;
    backdrop_rect = other.backdrop_rect;
    mouse_state = other.mouse_state;
    return *this;
}

// Differs from the old game: an object leaves its layer when it goes, and a layer that goes lets its
// objects go free, so the objects of a dialog and the dialog may end in either order.
Object2D::~Object2D() {
    draw_list::object_gone(this);
    if (owner != nullptr) owner->remove(this);
}

void Object2D::draw(float) {
    draw_backdrop();
}

void Object2D::draw_backdrop() {
    if (backdrop != nullptr) current_host()->draw_picture(backdrop, x_, y_, 0, &backdrop_rect);
}

void Object2D::move_to(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
    invalidate();
}

void Object2D::set_x(std::int32_t x) {
    x_ = x;
    invalidate();
}

void Object2D::set_y(std::int32_t y) {
    y_ = y;
    invalidate();
}

void Object2D::set_backdrop(const qimg::Image* picture, const Rect* rect) {
    backdrop = picture;
    set_backdrop_rect(rect);
}

void Object2D::set_backdrop_rect(const Rect* rect) {
    if (rect != nullptr) backdrop_rect = *rect;
}

void Object2D::invalidate() {
    flags |= g_dirty_mask;
}

// With a mask of 0x0C a retained object is drawn on two ticks: the first clears 0x04, the second
// 0x08, and a third draws nothing while the screen keeps its drawing. At most one bit is cleared
// per tick, since a tick reaches only one of the two buffers.
void Object2D::tick(float dt) {
    if (flags & kHidden) {
        // A hidden retained object erases itself once for each buffer it is dirty in.
        if (!(flags & kRetained)) return;
        if (flags & kDirtyCurrent) {
            draw_backdrop();
            flags &= ~kDirtyCurrent;
        } else if (flags & kDirtyOther) {
            draw_backdrop();
            flags &= ~kDirtyOther;
        }
        return;
    }
    if (!(flags & kRetained)) {
        draw(dt);
    } else if (flags & kDirtyCurrent) {
        draw(dt);
        flags &= ~kDirtyCurrent;
    } else if (flags & kDirtyOther) {
        draw(dt);
        flags &= ~kDirtyOther;
    } else if (!g_screen_keeps) {
        draw(dt);
    }
    // Reached only by an object that was visible when the tick began, so a hidden one does not use
    // up its time. The timer runs after the drawing, so the object is still drawn in the tick in
    // which its time ends.
    if (flags & kTimed) {
        show_time -= dt;
        if (show_time <= 0.0f) hide();
    }
}

void Object2D::draw_overlay(float) {}

const Rect* Object2D::rect() const {
    return nullptr;
}

void Object2D::click() {}
void Object2D::right_click() {}
void Object2D::over() {}
void Object2D::enter() {}
void Object2D::leave() {}
void Object2D::press() {}
void Object2D::release() {}
void Object2D::drag(std::int32_t, std::int32_t) {}
void Object2D::press_released() {}

bool Object2D::accepts_mouse(Window&, bool) {
    return true;
}

void Object2D::mouse_done(Window&, bool) {}

std::int32_t Object2D::hit_test(std::int32_t x, std::int32_t y) {
    if (flags & kHidden) return 0;
    const Rect* r = rect();
    if (r == nullptr) return 0;
    return (r->left <= x && x <= r->right && r->top <= y && y <= r->bottom) ? 1 : 0;
}

// Only a hidden object is made dirty, so showing a visible one again asks for no redraw. A
// negative time leaves the timer as it was: an untimed object stays untimed, and a timed one goes
// on with the time it has left.
std::uint32_t Object2D::show(float time) {
    if (flags & kHidden) invalidate();
    flags &= ~kHidden;
    if (time >= 0.0f) {
        flags |= kTimed;
        show_time = time;
    }
    return flags;
}

void Object2D::hide() {
    flags |= kHidden;
}

std::int32_t Object2D::x() const {
    return x_;
}

std::int32_t Object2D::y() const {
    return y_;
}

void Object2D::set_layout_box(const Rect*) {}

void Object2D::bounds(Rect* out) const {
    if (out != nullptr) *out = Rect{x_, y_, x_, y_};
}

bool Object2D::read_primitive(const qrdr::Node* node, const Dialog* dialog) {
    if (node == nullptr) return false;
    std::int32_t place[2] = {0, 0};
    // Without a POSITION the place stays unchanged and the answer is still true. With the dialog's
    // origin at (100, 50), a POSITION of 20, 10 puts the object at (120, 60).
    if (qrdr::get_int2(node, "POSITION", place)) {
        const Point origin = dialog != nullptr ? dialog->origin : Point{};
        move_to(detail::placed(origin.x, place[0]), detail::placed(origin.y, place[1]));
    }
    return true;
}

void Object2D::set_mousetrap(const Rect*) {}

// Unlike show, this does not bring a hidden object back; its timer then waits until it is shown.
void Object2D::set_show_time(float time) {
    show_time = time;
    if (time >= 0.0f) {
        flags |= kTimed;
    } else {
        flags &= ~kTimed;
        flags |= kHidden;
    }
}

// ---- Layer.

Layer::~Layer() {
    // The next link is read before it is cleared. A null owner keeps the destructor of a surviving
    // object from calling remove on a layer that is gone.
    for (Object2D* object = first; object != nullptr;) {
        Object2D* following = object->next;
        object->owner = nullptr;
        object->next = nullptr;
        object = following;
    }
}

void Layer::update(float dt) {
    if (active == 0) return;
    // A layer ticked inside an object's tick gives the drawing back to it.
    const Object2D* outer = draw_list::set_drawing(nullptr);
    // The next link is read after the tick, so the object must still exist, and still be linked,
    // when its tick returns for the pass to go on.
    for (Object2D* object = first; object != nullptr; object = object->next) {
        draw_list::set_drawing(object);
        object->tick(dt);
    }
    draw_list::set_drawing(outer);
}

void Layer::set_active(std::int32_t value) {
    active = value;
}

bool Layer::add(Object2D* object) {
    // Differs from the old game: a null object is refused instead of being written through.
    if (object == nullptr) return false;
    object->next = nullptr;
    object->owner = this;
    if (last != nullptr) {
        last->next = object;
    } else {
        first = object;
    }
    last = object;
    return true;
}

bool Layer::remove(Object2D* object) {
    Object2D* before = nullptr;
    for (Object2D* at = first; at != nullptr; before = at, at = at->next) {
        if (at != object) continue;
        if (before != nullptr) {
            before->next = at->next;
        } else {
            first = at->next;
        }
        // Taking out the last object moves the end back to the one before it, or to null when the
        // list becomes empty; add relies on that to choose between appending and starting afresh.
        if (last == at) last = before;
        at->next = nullptr;
        at->owner = nullptr;
        if (at == dispatching_) dispatch_cut_ = true;
        if (at == focus_) focus_ = nullptr;
        return true;
    }
    return false;
}

// Timer and dirty bits are replaced too: flags of 0x16 with bits of 0x02 become 0x12.
void Layer::set_children_flags(std::uint32_t bits) {
    for (Object2D* object = first; object != nullptr; object = object->next)
        object->flags = bits | (object->flags & kHidden);
}

void Layer::invalidate_all() {
    for (Object2D* object = first; object != nullptr; object = object->next) object->invalidate();
}

// ---- Deletes that wait for the window update.

void delete_later(Object2D* object) {
    if (object != nullptr) doom(Doomed{object, nullptr});
}

void delete_later(Layer* layer) {
    if (layer != nullptr) doom(Doomed{nullptr, layer});
}

void begin_deferred_deletes() {
    ++deferred().depth;
}

void end_deferred_deletes() {
    DeferredDeletes& d = deferred();
    if (d.depth > 0) --d.depth;
    if (d.depth > 0) return;
    // A destructor may hand on more deletes; they are taken in the same loop.
    while (!d.waiting.empty()) {
        // The entry is copied out and erased before the deletes, because a destructor may reach
        // this queue and a reference into the vector would not survive a change to it.
        const Doomed doomed = d.waiting.front();
        d.waiting.erase(d.waiting.begin());
        delete doomed.object;
        delete doomed.layer;
    }
}

}  // namespace qtwod
