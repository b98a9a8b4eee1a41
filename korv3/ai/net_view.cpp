/*
 * Draws a net as a graph of circles and arrowed lines and lets the mouse select its nodes and
 * links. The constructor copies the net's table into points and links once; update then recomputes
 * their screen geometry from the current matrix, and draw calls update before it paints. The mouse
 * handlers of marks and arrows change the view's selection lists, and each selected node gets a
 * rubber link to the cursor point. Geometry is cached per point in its state, which update resets,
 * so the matrix and clip box must be set before update or draw.
 */
#include "korv3/ai/net_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qvideo/surface16.h"

namespace qnet {

std::uint16_t View::red = 0;
std::uint16_t View::green = 0;
std::uint16_t View::yellow = 0;
std::uint16_t View::blue = 0;
float View::display_height = 0.0f;

namespace {

constexpr std::int32_t kLeftShift = 42;
constexpr float kFrameTime = 0.1f;

// Truncation toward zero that gives 0 for NaN and saturates out of range.
std::int32_t whole(float v) {
    if (std::isnan(v)) return 0;
    // As a float this limit is 2147483648, the first value too large for the result. Converting it
    // or anything beyond is undefined in C++, so the limits are tested before the cast.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Adds one half and truncates, so 2.5 becomes 3. Marks are placed and hit-tested with this same
// rounding, which keeps the clickable circle centred on the drawn one.
std::int32_t rounded(float v) {
    return whole(v + 0.5f);
}

qtwod::Point3 p3(const float v[3]) {
    return qtwod::Point3{v[0], v[1], v[2]};
}

qtwod::Rect clip_rect() {
    const qtwod::Point3 lo = qtwod::clip_box_min();
    const qtwod::Point3 hi = qtwod::clip_box_max();
    return qtwod::Rect{whole(lo.x), whole(lo.y), whole(hi.x), whole(hi.y)};
}

// A projected copy of a view-space point.
qtwod::Point3 projected(const qtwod::Point3& v) {
    float in[3] = {v.x, v.y, v.z};
    float out[3];
    qmath::project_points(in, out, 1);
    return qtwod::Point3{out[0], out[1], out[2]};
}

// The three points of an arrowhead at P with size s and offset a.
void arrowhead(float px, float py, float s, float a, float ux, float uy, float nx, float ny,
               qtwod::Point out[3]) {
    // The first and last points are the ends of the base, the middle one is the tip. With P at
    // (100, 50), s 10, a 1, u (1, 0) and n (0, 1) they are (115, 55), (120, 50) and (115, 45). A
    // negative s turns the head to point against u.
    out[0] = {rounded(px + s * ((a + 0.5f) * ux + 0.5f * nx)),
              rounded(py + s * ((a + 0.5f) * uy + 0.5f * ny))};
    out[1] = {rounded(px + s * (a + 1.0f) * ux), rounded(py + s * (a + 1.0f) * uy)};
    out[2] = {rounded(px + s * ((a + 0.5f) * ux - 0.5f * nx)),
              rounded(py + s * ((a + 0.5f) * uy - 0.5f * ny))};
}

template <class T>
void remove_all(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T>
void add_once(std::vector<T*>& list, T* item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

bool pressed(const qtwod::Object2D& o) {
    return (o.mouse_state & qtwod::kMousePressed) != 0;
}

bool hovered_now(const qtwod::Object2D& o) {
    return (o.mouse_state & qtwod::kMouseOver) != 0;
}

bool hidden(const qtwod::Object2D& o) {
    return (o.flags & qtwod::kHidden) != 0;
}

}  // namespace

// ---- The view.

View::View(Object* n, ViewHooks* h) : qtwod::Object2D(0, 0), net(n), hooks(h) {
    cursor_point.kind = 1;
    cursor_point.owner = this;
    cursor_point.mark.hide();
    red = qvid::pack_rgb16(255, 0, 0);
    green = qvid::pack_rgb16(0, 255, 0);
    yellow = qvid::pack_rgb16(255, 255, 0);
    blue = qvid::pack_rgb16(0, 0, 255);
    cursor_point.mark.colour = red;
    // A null net gives an empty view. The node pointers copied here are handed to the hooks on
    // later updates, so the nodes must live as long as the view is updated or drawn.
    std::vector<Element*> table;
    if (net != nullptr) table = net->table;
    const auto place_of = [&](Element* e) -> std::int32_t {
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i] == e) return static_cast<std::int32_t>(i);
        }
        return -1;
    };
    // All points exist before the first link is made, because a link may lead to a later place.
    // Point k stands for table place k, and the unique_ptr keeps its address fixed for the links
    // and marks.
    for (std::size_t i = 0; i < table.size(); ++i) points.push_back(std::make_unique<ViewPoint>());
    // The links, each two-way pair once from its lower place; never one that
    // leaves the net.
    struct Kept {
        std::size_t from;
        std::int32_t to;
        std::int32_t kind;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::int32_t n_links = hooks->link_count(table[i]);
        for (std::int32_t j = 0; j < n_links; ++j) {
            Element* t = hooks->link_target(table[i], j);
            const std::int32_t f = place_of(t);
            const std::int32_t back = hooks->link_back(t, table[i]);
            // If nodes 0 and 3 link to each other, the pair is kept at i = 0 (3 > 0) and skipped
            // at i = 3, where a link back exists. A one-way link from 3 to 0 is kept at i = 3,
            // since back is negative. The hook link_back is called before the place is tested, so
            // it must accept a target outside the net.
            if (f > static_cast<std::int32_t>(i) || (f >= 0 && back < 0))
                kept.push_back({i, f, back >= 0 ? kLinkTwoWay : kLinkOneWay});
        }
    }
    layer.set_active(1);
    layer.add(&cursor_point.mark);
    cursor_point.mark.hide();
    for (std::size_t k = 0; k < points.size(); ++k) {
        ViewPoint& p = *points[k];
        p.node = table[k];
        p.state = 0;
        p.owner = this;
        p.mark.colour = red;
        // A node that is not shown still keeps its point, so that places and points go on
        // matching.
        if (hooks->node_shown(p.node)) layer.add(&p.mark);
        for (const Kept& e : kept) {
            if (e.from != k) continue;
            auto link = std::make_unique<ViewLink>();
            link->from = &p;
            link->to = points[static_cast<std::size_t>(e.to)].get();
            link->owner = this;
            link->kind = e.kind;
            link->forward.colour = red;
            link->backward.colour = red;
            layer.add(&link->forward);
            if (e.kind == kLinkTwoWay) layer.add(&link->backward);
            links.push_back(std::move(link));
        }
    }
}

// The layer holds plain pointers to the marks and arrows, so they leave it before they are
// destroyed. This also names arrows that were never added, such as those of rubber links, so
// remove has to accept them.
View::~View() {
    for (auto& l : rubber_links) {
        layer.remove(&l->forward);
        layer.remove(&l->backward);
    }
    for (auto& l : links) {
        layer.remove(&l->forward);
        layer.remove(&l->backward);
    }
    for (auto& p : points) layer.remove(&p->mark);
    layer.remove(&cursor_point.mark);
}

bool View::shift_held() {
    return (hooks->key_state(kLeftShift) & 3u) != 0;
}

void View::world_position(ViewPoint& p) {
    // The position is computed once per reset of the state; later calls in the same update reuse
    // it.
    if (p.state != 0) return;
    float source[3] = {0.0f, 0.0f, 0.0f};
    if (p.kind == 1) {
        if (cursor_position) std::copy_n(cursor_position->data(), 3, source);
    } else {
        hooks->node_position(p.node, source);
    }
    qmath::MatrixStack& stack = qmath::matrix_stack();
    if (stack.identity[stack.top] != 0) {
        std::copy_n(source, 3, p.world);
    } else {
        const qmath::Matrix43& m = *qmath::matrix_current();
        // The point is a row vector: rows 0 to 2 of the matrix turn and scale it, row 3 moves it.
        for (int c = 0; c < 3; ++c)
            p.world[c] = source[0] * m.m[0][c] + source[1] * m.m[1][c] + source[2] * m.m[2][c] + m.m[3][c];
    }
    // Until project has run its projection step, screen holds the unprojected position, so it is
    // no screen coordinate in states 1, 2 and 5.
    std::copy_n(p.world, 3, p.screen);
    p.state = 1;
}

// Moves the point up a ladder of states: 1 transformed, 2 within the clip depth, 3 projected, 4
// inside the clip box. State 5 means outside the depth range and 6 projected but outside the box.
// Each step tests the state first, so repeated calls do not project twice; without full the climb
// stops at 3.
void View::project(ViewPoint& p, bool full) {
    world_position(p);
    if (p.state < 2) p.state = qtwod::in_clip_depth(p3(p.screen)) ? 2 : 5;
    if (p.state == 2) {
        qmath::project_points(p.screen, p.screen, 1);
        p.size = p.screen[2] * display_height;
        const float most = display_height / 8.0f;
        // With a display height of 480 the limits are 8 and 60: a size of 4.8 becomes 8 and one of
        // 96 becomes 60. The unclamped size is kept for the tests against zero.
        p.clamped_size = p.size < 8.0f ? 8.0f : (most < p.size ? most : p.size);
        p.state = 3;
    }
    if (full && p.state == 3) p.state = qtwod::in_clip_box(p3(p.screen)) ? 4 : 6;
}

void View::place_mark(ViewPoint& p) {
    project(p, true);
    // In state 5 the size is left over from an earlier update, so testing the size alone would not
    // do.
    if (p.state == 5 || p.size <= 0.0f) {
        p.mark.hide();
        return;
    }
    const std::int32_t r = whole(p.clamped_size * p.scale);
    const qtwod::Rect box = clip_rect();
    const float x = p.screen[0];
    const float y = p.screen[1];
    const auto fr = static_cast<float>(r);
    // The whole circle has to fit: with radius 8 and a left edge of 0, a centre at x = 8 is shown
    // and one at x = 7 is hidden.
    if (static_cast<float>(box.left) <= x - fr && static_cast<float>(box.top) <= y - fr &&
        x + fr <= static_cast<float>(box.right) && y + fr <= static_cast<float>(box.bottom)) {
        p.mark.show(-1.0f);
        p.mark.move_to(rounded(x), rounded(y));
        p.mark.invalidate();
    } else {
        p.mark.hide();
    }
}

void View::link_geometry(ViewLink& link) {
    ViewPoint& from = *link.from;
    ViewPoint& to = *link.to;
    link.visible = 1;
    project(from, true);
    project(to, true);
    const std::int32_t sf = from.state;
    const std::int32_t st = to.state;
    qtwod::Point3 a = p3(from.screen);
    qtwod::Point3 b = p3(to.screen);
    // Keeps the ends as they were before clipping; the direction is taken from them when both ends
    // are projected but the line needs clipping to the box.
    qtwod::Point3 da = a;
    qtwod::Point3 db = b;
    const bool f_on = sf == 4 || sf == 6;
    const bool t_on = st == 4 || st == 6;
    bool direction_after_clip = true;
    if (sf == 4 && st == 4) {
        // The projected positions as they are.
    } else if (f_on && t_on) {
        direction_after_clip = false;
        link.visible = qtwod::clip_line(&a, &b) ? 1 : 0;
    } else if (f_on && st == 5) {
        // An end outside the depth range has no valid projection. The line is therefore cut to the
        // depth range first, and only the new end is projected; the other keeps its screen
        // position.
        qtwod::Point3 wa = p3(from.world);
        qtwod::Point3 wb = p3(to.world);
        link.visible = 0;
        if (qtwod::clip_line_depth(&wa, &wb)) {
            b = projected(wb);
            link.visible = qtwod::clip_line(&a, &b) ? 1 : 0;
        }
    } else if (sf == 5 && t_on) {
        qtwod::Point3 wa = p3(from.world);
        qtwod::Point3 wb = p3(to.world);
        link.visible = 0;
        if (qtwod::clip_line_depth(&wa, &wb)) {
            a = projected(wa);
            link.visible = qtwod::clip_line(&a, &b) ? 1 : 0;
        }
    } else {
        qtwod::Point3 wa = p3(from.world);
        qtwod::Point3 wb = p3(to.world);
        link.visible = 0;
        if (qtwod::clip_line_depth(&wa, &wb)) {
            a = projected(wa);
            b = projected(wb);
            link.visible = qtwod::clip_line(&a, &b) ? 1 : 0;
        }
    }
    const float dx = direction_after_clip ? b.x - a.x : db.x - da.x;
    const float dy = direction_after_clip ? b.y - a.y : db.y - da.y;
    float length = std::sqrt(dx * dx + dy * dy);
    // Two ends on the same spot have no direction; a fixed one avoids dividing by zero, and the
    // length of 0 hides the link below.
    if (dx * dx + dy * dy <= 0.0f) {
        link.ux = 1.0f;
        link.uy = 0.0f;
        length = 0.0f;
    } else {
        link.ux = dx / length;
        link.uy = dy / length;
    }
    link.length = length;
    link.nx = -link.uy;
    link.ny = link.ux;
    link.x0 = rounded(a.x);
    link.y0 = rounded(a.y);
    link.x1 = rounded(b.x);
    link.y1 = rounded(b.y);
    // The cursor point has no node, so the hook is asked only about points of kind 0.
    const auto unshown = [&](const ViewPoint& p) { return p.kind == 0 && !hooks->node_shown(p.node); };
    if (length < 2.0f || unshown(from) || unshown(to)) link.visible = 0;
    // The arrowheads.
    ArrowObject* arrows[2] = {&link.forward, &link.backward};
    if (link.visible == 0) {
        for (ArrowObject* arrow : arrows) {
            arrow->hide();
            arrow->head_visible[0] = arrow->head_visible[1] = false;
        }
        return;
    }
    const auto usable = [](const ViewPoint& p) { return p.size > 0.0f && p.state != 5; };
    link.forward.show(-1.0f);
    link.backward.show(-1.0f);
    // With scale 0.5, size 20 and ends at x = 100 and 200, the forward tips lie at 130 and 190,
    // the second on the rim of the target's circle. The backward arrow uses negated sizes, which
    // puts its tips at 170 and 110. At each end both arrows share one base, at 120 and 180.
    arrowhead(from.screen[0], from.screen[1], from.clamped_size, from.scale, link.ux, link.uy, link.nx,
              link.ny, link.forward.heads[0]);
    arrowhead(to.screen[0], to.screen[1], to.clamped_size, -(to.scale + 1.0f), link.ux, link.uy, link.nx,
              link.ny, link.forward.heads[1]);
    link.forward.head_visible[0] = usable(from);
    link.forward.head_visible[1] = usable(to);
    arrowhead(to.screen[0], to.screen[1], -to.clamped_size, to.scale, link.ux, link.uy, link.nx, link.ny,
              link.backward.heads[0]);
    arrowhead(from.screen[0], from.screen[1], -from.clamped_size, -(from.scale + 1.0f), link.ux, link.uy,
              link.nx, link.ny, link.backward.heads[1]);
    link.backward.head_visible[0] = usable(to);
    link.backward.head_visible[1] = usable(from);
}

void View::update(const float* cursor) {
    const qtwod::Rect box = clip_rect();
    // Must come before the points are placed, since project scales their sizes by it. It is shared
    // by all views, so it is set again on each update.
    display_height = static_cast<float>(box.bottom - box.top + 1);
    for (auto& p : points) {
        p->state = 0;
        place_mark(*p);
    }
    for (auto& l : links) link_geometry(*l);
    if (cursor != nullptr) {
        cursor_position = std::vector<float>(cursor, cursor + 3);
        cursor_point.mark.show(-1.0f);
        cursor_point.state = 0;
        place_mark(cursor_point);
    } else {
        cursor_position.reset();
        cursor_point.mark.hide();
    }
    // Cleared before the layer runs, so that during this pass it names only a mark pressed in this
    // pass.
    last_pressed = nullptr;
    layer.update(kFrameTime);
    if (cursor_position) {
        // Done after the layer update because a press or release there can add or remove rubber
        // links, and a new one needs its geometry before it is drawn.
        for (auto& l : rubber_links) link_geometry(*l);
    }
}

void View::draw(const float* cursor) {
    update(cursor);
    for (auto& p : points) {
        if (!hidden(p->mark)) draw_mark(p->mark);
    }
    for (auto& l : links) draw_link(*l);
    if (cursor_position && !rubber_links.empty()) {
        if (!hidden(cursor_point.mark)) draw_mark(cursor_point.mark);
        for (auto& l : rubber_links) draw_link(*l);
    }
}

void View::draw_mark(MarkObject& mark) {
    mark.draw_backdrop();
    project(*mark.point, false);
    qtwod::current_host()->circle(mark.x_, mark.y_, whole(mark.point->clamped_size * mark.point->scale),
                                  mark.colour, nullptr);
}

void View::draw_link(ViewLink& link) {
    if (link.visible == 0) return;
    qtwod::Host* host = qtwod::current_host();
    const qtwod::Rect box = clip_rect();
    const auto heads = [&](ArrowObject& arrow) {
        if (hidden(arrow)) return;
        for (int h = 0; h < 2; ++h) {
            if (arrow.head_visible[h]) host->polyline(arrow.heads[h], 2, &box, arrow.colour);
        }
    };
    // Bit 0 of the kind stands for the forward arrow and bit 1 for the backward one.
    if ((link.kind & 1) != 0) heads(link.forward);
    if ((link.kind & 2) != 0) heads(link.backward);
    std::uint16_t colour = red;
    if (pressed(link.forward) || pressed(link.backward)) {
        colour = yellow;
    } else if (link.from->kind == 0 && hooks->link_highlighted(link.from->node, link.to->node)) {
        colour = blue;
    }
    host->line(link.x0, link.y0, link.x1, link.y1, colour);
    // Set after the line is drawn, so hovering turns only the arrow bases green and leaves the
    // line's colour alone.
    if (hovered_now(link.forward) || hovered_now(link.backward)) colour = green;
    // Either arrow gives the same bases, so one is enough. The backward arrow's heads are stored
    // from the other end, hence the swapped index.
    ArrowObject& arrow = (link.kind & 1) != 0 ? link.forward : link.backward;
    const int at_from = (link.kind & 1) != 0 ? 0 : 1;
    const auto base = [&](const ViewPoint& p, int head) {
        if (p.state == 5 || !(p.size > 0.0f)) return;
        const qtwod::Point segment[2] = {arrow.heads[head][0], arrow.heads[head][2]};
        host->polyline(segment, 1, &box, colour);
    };
    base(*link.from, at_from);
    base(*link.to, 1 - at_from);
}

void View::click() {
    // An empty selection leaves the earlier choice standing.
    if (!shift_held() && !selected.empty()) chosen = selected;
}

// Callers make sure that the mark was not selected before: the selected list refuses duplicates,
// but the rubber links do not. Those links are never added to the layer, so they take no mouse
// input.
void View::select(ViewPoint& p) {
    last_pressed = &p.mark;
    p.mark.colour = yellow;
    add_once(selected, &p);
    auto link = std::make_unique<ViewLink>();
    link->owner = this;
    link->from = &cursor_point;
    link->to = &p;
    link->kind = kLinkRubber;
    link->forward.colour = red;
    link->backward.colour = red;
    rubber_links.push_front(std::move(link));
}

void View::deselect(ViewPoint& p) {
    p.mark.colour = red;
    remove_all(selected, &p);
    for (auto it = rubber_links.begin(); it != rubber_links.end(); ++it) {
        if ((*it)->to == &p) {
            rubber_links.erase(it);
            // The erase has made the iterator invalid, so the loop must end here.
            break;
        }
    }
}

bool View::select_node(Element* element) {
    for (auto& p : points) {
        if (p->node != element) continue;
        if (!pressed(p->mark)) {
            // No mouse press set this bit, so it is set by hand; the handlers read it as the sign
            // of a selected mark. An already selected node also returns true, without a second
            // rubber link.
            p->mark.mouse_state |= qtwod::kMousePressed;
            select(*p);
        }
        return true;
    }
    return false;
}

// ---- Marks.

MarkObject::~MarkObject() = default;

// The view draws the marks itself (draw_mark).
void MarkObject::draw(float) {}

void MarkObject::click() {
    if (point->kind == 1) {
        if (point->owner != nullptr) point->owner->click();
        return;
    }
    point->flags |= kPointClicked;
}

void MarkObject::right_click() {
    if (point->kind != 0) return;
    point->flags |= kPointClickedAgain;
}

void MarkObject::enter() {
    if (point->kind != 0) return;
    point->flags |= kPointHovered;
    colour = View::green;
    add_once(point->owner->hovered, point);
}

void MarkObject::leave() {
    if (point->kind != 0) return;
    point->flags &= ~kPointHovered;
    // A selected mark goes back to yellow, not red.
    colour = pressed(*this) ? View::yellow : View::red;
    remove_all(point->owner->hovered, point);
}

void MarkObject::press() {
    if (point->kind != 0) return;
    point->owner->select(*point);
}

void MarkObject::release() {
    if (point->kind != 0) return;
    if (point->owner->shift_held()) {
        // With shift held, the bit is put back and the mark stays selected, so several nodes can
        // be selected together.
        mouse_state |= qtwod::kMousePressed;
    } else {
        point->owner->deselect(*point);
    }
}

void MarkObject::press_released() {
    if (point->kind != 0) return;
    View& view = *point->owner;
    point->flags |= kPointClicked;
    // A mark that select has just recorded as last_pressed is kept; another selected mark is
    // dropped from the selection when shift is held. The pressed bit is cleared first so that it
    // agrees with the lists.
    if (view.last_pressed != this && view.shift_held()) {
        mouse_state &= static_cast<std::uint16_t>(~qtwod::kMousePressed);
        view.deselect(*point);
    }
    view.last_pressed = this;
}

std::int32_t MarkObject::hit_test(std::int32_t x, std::int32_t y) {
    if (hidden(*this)) return 0;
    const std::int64_t r = whole(point->clamped_size * point->scale);
    const std::int64_t dx = x - rounded(point->screen[0]);
    const std::int64_t dy = y - rounded(point->screen[1]);
    // Squared in 64 bits so that large radii do not overflow. With r = 10, an offset of (6, 8)
    // gives 100 and still counts as a hit.
    return dx * dx + dy * dy <= r * r ? 1 : 0;
}

// ---- Arrows.

ArrowObject::~ArrowObject() = default;

void ArrowObject::draw(float) {}

void ArrowObject::enter() {
    if (link->owner == nullptr) return;
    colour = View::green;
}

void ArrowObject::leave() {
    if (link->owner == nullptr) return;
    colour = pressed(*this) ? View::yellow : View::red;
}

void ArrowObject::press() {
    if (link->owner == nullptr) return;
    colour = View::yellow;
    // The list takes the link, not the arrow, so either arrow of a two-way link selects the same
    // link.
    link->owner->selected_links.push_back(link);
}

void ArrowObject::release() {
    if (link->owner == nullptr) return;
    colour = View::red;
    remove_all(link->owner->selected_links, link);
}

std::int32_t ArrowObject::hit_test(std::int32_t x, std::int32_t y) {
    if (hidden(*this)) return 0;
    const float sign = reverse ? -1.0f : 1.0f;
    const float ux = link->ux * sign, uy = link->uy * sign;
    const float nx = link->nx * sign, ny = link->ny * sign;
    // The first head sits at the from point (the to point for the reverse
    // arrow), the second at the other.
    const ViewPoint* at[2] = {reverse ? link->to : link->from, reverse ? link->from : link->to};
    for (int h = 0; h < 2; ++h) {
        const float px = static_cast<float>(x - heads[h][1].x);
        const float py = static_cast<float>(y - heads[h][1].y);
        const float t = ux * px + uy * py;
        const float w = nx * px + ny * py;
        // Here t runs along the arrow from its tip, negative behind it, and w runs sideways; the
        // hit area is a triangle widening towards the base. With size 20, a point 5 behind the tip
        // and 2 aside hits, while one 11 behind misses. The tip itself, where t is 0, does not
        // count.
        if (t > -0.5f * at[h]->clamped_size && std::abs(w) < -t) return 1;
    }
    return 0;
}

}  // namespace qnet
