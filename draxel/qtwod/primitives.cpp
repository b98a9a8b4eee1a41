/*
 * Draws the plain figures and holds the clipping they share. Circles, lines and polygons draw
 * their backdrop, describe themselves to the draw list while it records, then call the host. A
 * clipped line goes through one shared clip box, which is put back to the host's view afterwards.
 * The triangle marker only notes changes and works its corners out at the next tick or hit test,
 * and the flashing image replaces the base tick with a timer of its own.
 */
#include "draxel/qtwod/primitives.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/reader_items.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod {

namespace {

// The draw list's record of a figure from (x0, y0) to (x1, y1), corners in any order.
void tell_figure(const Object2D* figure, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t colour) {
    if (!draw_list::recording()) return;
    draw_list::figure_drawn(figure,
                            Rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)},
                            static_cast<std::uint16_t>(colour));
}

void tell_circle(const Object2D* figure, std::int32_t x, std::int32_t y, std::int32_t radius,
                 std::int32_t colour) {
    // A circle at (100, 80) with radius 10 is recorded as the box from (90, 70) to (110, 90). One
    // without a positive radius leaves no record.
    if (radius > 0) tell_figure(figure, x - radius, y - radius, x + radius, y + radius, colour);
}

}  // namespace

// ---- Circles.

Frame::Frame(std::int32_t x, std::int32_t y, std::int32_t r, std::int32_t c, const Rect* rect)
    : Object2D(x, y), radius(r), radius_squared(std::int64_t{r} * r), colour(c), has_clip(rect != nullptr ? 1 : 0) {
    if (rect != nullptr) clip = *rect;
}

void Frame::draw(float) {
    draw_backdrop();
    tell_circle(this, x_, y_, radius, colour);
    current_host()->circle(x_, y_, radius, static_cast<std::uint16_t>(colour), has_clip ? &clip : nullptr);
}

std::int32_t Frame::hit_test(std::int32_t px, std::int32_t py) {
    const std::int64_t dx = px - x_;
    const std::int64_t dy = py - y_;
    // A point on the rim misses: with radius 10, an offset of (6, 8) gives 100 and fails, while
    // (6, 7) gives 85 and hits. The square is worked out in the constructor, so it has to be kept
    // in step with radius.
    return dx * dx + dy * dy < radius_squared ? 1 : 0;
}

void Frame::set_clip(const Rect* rect) {
    clip = rect != nullptr ? *rect : Rect{};
}

void FilledBox::draw(float) {
    draw_backdrop();
    tell_circle(this, x_, y_, radius, colour);
    const Rect* c = has_clip ? &clip : nullptr;
    if (jitter != 0.0f) {
        current_host()->jitter_circle(x_, y_, radius, static_cast<std::uint16_t>(colour), jitter, c);
    } else {
        current_host()->circle(x_, y_, radius, static_cast<std::uint16_t>(colour), c);
    }
}

// ---- Lines.

Line2D::Line2D(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t c)
    : Object2D(x0, y0), end_x(x1), end_y(y1), colour(c) {}

void Line2D::set_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    move_to(x0, y0);
    end_x = x1;
    end_y = y1;
}

void Line2D::draw_segment(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    if (draw_list::recording()) {
        const Point ends[2] = {{x0, y0}, {x1, y1}};
        draw_list::lines_drawn(this, ends, 2, static_cast<std::uint16_t>(colour));
    }
    if (dash < 2) {
        current_host()->line(x0, y0, x1, y1, static_cast<std::uint16_t>(colour));
    } else {
        current_host()->dashed_line(x0, y0, x1, y1, static_cast<std::uint16_t>(colour), dash);
    }
}

void Line2D::draw(float) {
    draw_backdrop();
    if (!clipped) {
        draw_segment(x_, y_, end_x, end_y);
        return;
    }
    Point3 a{static_cast<float>(x_), static_cast<float>(y_), 0.0f};
    Point3 b{static_cast<float>(end_x), static_cast<float>(end_y), 0.0f};
    Point3 view_min;
    Point3 view_max;
    // The view is fetched first because the shared box must hold it again at the end, whether or
    // not anything was drawn. Without a clip_rect the line is cut to the box as it stands.
    current_host()->view_vectors(&view_min, &view_max);
    if (clip_rect != nullptr) {
        set_clip_box(Point3{static_cast<float>(clip_rect->left), static_cast<float>(clip_rect->top), 0.0f},
                     Point3{static_cast<float>(clip_rect->right), static_cast<float>(clip_rect->bottom), 0.0f});
    }
    if (clip_line(&a, &b)) draw_segment(to_int(a.x), to_int(a.y), to_int(b.x), to_int(b.y));
    set_clip_box(view_min, view_max);
}

bool Line2D::read_primitive(const qrdr::Node* node, const Dialog* dialog) {
    if (node == nullptr) return false;
    const auto values = [&](const char* key, std::int32_t out[3]) {
        const qrdr::Node* v = qrdr::find_value(node, key);
        if (v == nullptr) return false;
        for (int i = 0; i < 3; ++i) {
            const qrdr::Node* it = detail::is_list(v) ? detail::item(v, i + 1) : (i == 0 ? v : nullptr);
            out[i] = detail::whole_or(it, 0);
        }
        return true;
    };
    std::int32_t v[3] = {0, 0, 0};
    if (values("COLOR", v)) {
        colour = qvid::pack_rgb16(static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
                                  static_cast<std::uint32_t>(v[2]));
    }
    if (values("ENDP_REL", v)) {
        end_x = detail::placed(x_, v[0]);
        end_y = detail::placed(y_, v[1]);
    }
    // Taken after ENDP_REL, so it wins when both are given. It counts from the dialog's origin:
    // with that at (100, 50), values 30, 20 end the line at (130, 70).
    if (values("ENDP_ABS", v)) {
        const Point origin = dialog != nullptr ? dialog->origin : Point{};
        end_x = detail::placed(origin.x, v[0]);
        end_y = detail::placed(origin.y, v[1]);
    }
    return Object2D::read_primitive(node, dialog);
}

void ClipLine2D::draw(float dt) {
    if (jitter == 0.0f) {
        Line2D::draw(dt);
        return;
    }
    draw_backdrop();
    tell_figure(this, x_, y_, end_x, end_y, colour);
    current_host()->jitter_line(x_, y_, end_x, end_y, static_cast<std::uint16_t>(colour), jitter, clip_rect);
}

void Pixel2D::draw(float) {
    draw_backdrop();
    current_host()->pixel(x_, y_, static_cast<std::uint16_t>(colour));
}

// ---- Triangle marker.

Shape::Shape() {
    invalidate();
}

void Shape::move_to(std::int32_t px, std::int32_t py) {
    centre = Point3{static_cast<float>(px), static_cast<float>(py), 0.0f};
    rebuild_state |= 1;
    invalidate();
}

// No invalidate is needed here: the rebuild that the mark brings about invalidates through
// Object2D::move_to.
void Shape::set_centre(const Point3& point) {
    centre = point;
    rebuild_state |= 1;
}

void Shape::set_size(float s) {
    size = s;
    rebuild_state |= 2;
}

// The corners form an equilateral triangle with side size around its centre of mass, tip upwards.
// With size 100 and the centre at (200, 100) the tip lies at (200, 42.265) and the base corners at
// (150, 128.8675) and (250, 128.8675).
void Shape::rebuild() {
    const float s = size;
    const float offsets[3][2] = {{0.0f, -0.57735f * s}, {-0.5f * s, 0.288675f * s}, {0.5f * s, 0.288675f * s}};
    for (int i = 0; i < 3; ++i) {
        corners[i] = Point3{centre.x + offsets[i][0], centre.y + offsets[i][1], centre.z};
    }
    const int order[4] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        const Point3& c = corners[order[i]];
        if (i == 0) {
            points[0] = Point{to_int(c.x), to_int(c.y)};
            if (count < 1) count = 1;
            // The base version is called by name because Shape::move_to would make the tip the new
            // centre, and the marker would climb with each rebuild.
            Object2D::move_to(points[0].x, points[0].y);
        } else {
            set_point(i, to_int(c.x), to_int(c.y));
        }
    }
    rebuild_state = 0;
}

void Shape::tick(float dt) {
    if (rebuild_state != 0) rebuild();
    Object2D::tick(dt);
}

std::int32_t Shape::hit_test(std::int32_t px, std::int32_t py) {
    if (flags & kHidden) return 0;
    if (rebuild_state != 0) rebuild();
    const float fx = static_cast<float>(px);
    const float fy = static_cast<float>(py);
    const float down = fy - corners[0].y;
    // The half-width grows by 0.577351, the tangent of 30 degrees, for each pixel below the tip.
    // For a marker of size 100 at (200, 100), y = 92 is 49.735 below the tip, which allows 28.7 to
    // either side, so x from 172 to 228 hits.
    return fy <= corners[1].y && down > 0.0f && std::fabs(fx - centre.x) <= down * 0.577351f ? 1 : 0;
}

std::int32_t Shape::x() const {
    return to_int(centre.x);
}

std::int32_t Shape::y() const {
    return to_int(centre.y);
}

// ---- Polygon.

void Polygon::set_point(std::int32_t n, float px, float py) {
    if (n >= 0 && n <= 20) {
        points[n] = Point3{px, py, 0.0f};
        // The count follows the highest index set: point 4 in an empty polygon makes it 5, so the
        // lower points must be set as well.
        if (count < n + 1) count = n + 1;
        if (n == 0) {
            x_ = to_int(px);
            y_ = to_int(py);
        }
    }
    invalidate();
}

void Polygon::draw(float) {
    draw_backdrop();
    if (count <= 0) return;
    std::int32_t winding = 0;
    if (count >= 3) {
        const Point3& p0 = points[0];
        const Point3& p1 = points[1];
        const Point3& p2 = points[2];
        // Only the first three points decide the sense: (0, 0), (10, 0), (10, 10), clockwise on
        // the screen, gives 0, and the same with the last two swapped gives 1.
        winding = (p2.x - p1.x) * (p1.y - p0.y) > (p2.y - p1.y) * (p1.x - p0.x) ? 1 : 0;
    }
    if (draw_list::recording()) {
        float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (std::int32_t i = 1; i < count && i <= 20; ++i) {
            x0 = std::min(x0, points[i].x);
            y0 = std::min(y0, points[i].y);
            x1 = std::max(x1, points[i].x);
            y1 = std::max(y1, points[i].y);
        }
        tell_figure(this, to_int(x0), to_int(y0), to_int(x1), to_int(y1), colour);
    }
    current_host()->fill_polygon(points, count, winding, static_cast<std::uint16_t>(colour));
}

// ---- Flashing image.

void FlashImage::tick(float dt) {
    if (flags & kHidden) return;
    if (!flashing) {
        draw(dt);
        return;
    }
    time_left -= dt;
    // Turns at most once per tick. With period 0.5 and 0.1 left, a tick of 0.3 leaves -0.2 and
    // becomes 0.3, keeping the rhythm; a tick of 1.0 leaves -0.9, is still negative after one
    // period and starts afresh at 0.5.
    const auto turn = [&] {
        if (time_left >= 0.0f) return false;
        phase = -phase;
        time_left += period;
        if (time_left < 0.0f) time_left = period;
        invalidate();
        return true;
    };
    // Mode 0 draws in every tick and once more while phase is 1; mode 1 blinks by drawing only in
    // that phase; mode 2 draws steadily and swaps its two pictures at each turn.
    switch (mode) {
        case 0:
            draw(dt);
            [[fallthrough]];
        case 1:
            turn();
            if (phase == 1) draw(dt);
            break;
        case 2:
            if (turn()) std::swap(picture, second);
            draw(dt);
            break;
        default:
            draw(dt);
            break;
    }
}

// ---- Clip box.

namespace {

struct ClipBox {
    Point3 min;
    Point3 max;
    std::int32_t ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
};
constinit ClipBox g_box{};

// Clips coordinate `axis` (0 x, 1 y, 2 z) of the segment to [lo, hi], moving along the segment.
bool clip_axis(Point3* a, Point3* b, int axis, float lo, float hi) {
    const auto get = [axis](const Point3& p) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; };
    // The upper bound works on the ends as the lower one left them. An answer of false may come
    // after an end has been moved, so the points are of no use then.
    for (float bound : {lo, hi}) {
        const bool low = bound == lo;
        const auto out = [&](const Point3& p) { return low ? get(p) < bound : get(p) > bound; };
        const bool ao = out(*a);
        const bool bo = out(*b);
        if (ao && bo) return false;
        if (!ao && !bo) continue;
        Point3& o = ao ? *a : *b;
        const Point3& in = ao ? *b : *a;
        // One end is within the bound and the other beyond it, so the divisor is not 0. From x = 0
        // to 200 with a lower bound of 20, t = (20 - 200) / (0 - 200) = 0.9, which puts the outer
        // end at 200 - 200 * 0.9 = 20.
        const float t = (bound - get(in)) / (get(o) - get(in));
        o = Point3{in.x + (o.x - in.x) * t, in.y + (o.y - in.y) * t, in.z + (o.z - in.z) * t};
        if (axis == 0) o.x = bound;
        if (axis == 1) o.y = bound;
        if (axis == 2) o.z = bound;
    }
    return true;
}

}  // namespace

void set_clip_box(const Point3& minimum, const Point3& maximum) {
    g_box.min = minimum;
    g_box.max = maximum;
    g_box.ix0 = to_int(minimum.x);
    g_box.iy0 = to_int(minimum.y);
    g_box.ix1 = to_int(maximum.x);
    g_box.iy1 = to_int(maximum.y);
}

Point3 clip_box_min() {
    return g_box.min;
}

Point3 clip_box_max() {
    return g_box.max;
}

bool clip_line(Point3* a, Point3* b) {
    return clip_axis(a, b, 0, g_box.min.x, g_box.max.x) && clip_axis(a, b, 1, g_box.min.y, g_box.max.y);
}

bool clip_line_depth(Point3* a, Point3* b) {
    return clip_axis(a, b, 2, g_box.min.z, g_box.max.z);
}

bool in_clip_depth(const Point3& p) {
    return g_box.min.z <= p.z && p.z <= g_box.max.z;
}

bool in_clip_box(const Point3& p) {
    return p.x >= g_box.min.x && p.x <= g_box.max.x && p.y >= g_box.min.y && p.y <= g_box.max.y;
}

bool clip_segment_to_circle(const Rect& rect, Point a, Point b, Point* first, Point* second) {
    // The radius comes from the width alone, so the rectangle has to be square for the circle to
    // fill it.
    const float r = static_cast<float>(rect.right - rect.left) * 0.5f;
    const float cx = static_cast<float>(rect.left) + r;
    const float cy = static_cast<float>(rect.top) + static_cast<float>(rect.bottom - rect.top) * 0.5f;
    const float ax = static_cast<float>(a.x) - cx;
    const float ay = static_cast<float>(a.y) - cy;
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    const float rr = r * r;
    const bool a_in = ax * ax + ay * ay <= rr;
    const float bx = ax + dx;
    const float by = ay + dy;
    const bool b_in = bx * bx + by * by <= rr;
    const float qa = dx * dx + dy * dy;
    const float qb = 2.0f * (ax * dx + ay * dy);
    const float qc = ax * ax + ay * ay - rr;
    const float disc = qb * qb - 4.0f * qa * qc;
    const auto at = [&](float t) {
        return Point{to_int(static_cast<float>(a.x) + t * dx), to_int(static_cast<float>(a.y) + t * dy)};
    };
    if (qa == 0.0f || disc < 0.0f) {
        if (!a_in || !b_in) return false;
        *first = a;
        *second = b;
        return true;
    }
    const float root = std::sqrt(disc);
    // The roots are the places along the segment, 0 at a and 1 at b, where its line meets the
    // circle. For the rectangle (0, 0, 100, 100) and a segment from (-50, 50) to (150, 50) they
    // are 0.25 and 0.75, giving (0, 50) and (100, 50).
    const float t0 = (-qb - root) / (2.0f * qa);
    const float t1 = (-qb + root) / (2.0f * qa);
    float entry = 0.0f;
    if (!a_in) {
        if (t0 > 0.0f && t0 < 1.0f) {
            entry = t0;
        } else if (t1 > 0.0f && t1 < 1.0f) {
            entry = t1;
        } else {
            return false;
        }
    }
    float exit = 1.0f;
    if (!b_in) {
        // The exit must lie beyond the entry, so one crossing is not used for both. A segment that
        // only touches the circle from outside is therefore refused.
        if (t0 > entry && t0 < 1.0f) {
            exit = t0;
        } else if (t1 > entry && t1 < 1.0f) {
            exit = t1;
        } else {
            return false;
        }
    }
    *first = a_in ? a : at(entry);
    *second = b_in ? b : at(exit);
    return true;
}

}  // namespace qtwod
