#pragma once
// Small drawn objects for the HUD, the briefing map, the debriefing and the
// AI network view: circles (Frame, FilledBox), lines (Line2D, ClipLine2D),
// single pixels, a triangle marker (Shape), filled polygons, the blinking of
// flashing images, the global clip box and the clipping of a segment to a
// circle. Each draws its backdrop (erase) and then itself through the host.
//
// Main thread only.

#include <cstdint>
#include <limits>

#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/image.h"

namespace qtwod {

// Every float-to-int conversion of the primitives: truncation toward zero,
// with NaN giving 0 and values beyond the int range saturating. Inline: the
// radar converts two coordinates for every blip it places.
// Differs from the old game: NaN gives 0 and values beyond the int range saturate (a bare conversion
// of those is undefined and gave the old program wild coordinates).
inline std::int32_t to_int(float value) {
    if (value != value) return 0;  // NaN
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

class Frame : public Object2D {
public:
    Frame() = default;
    Frame(std::int32_t x, std::int32_t y, std::int32_t radius, std::int32_t colour, const Rect* clip);
    void draw(float dt) override;
    // Strictly inside the circle.
    std::int32_t hit_test(std::int32_t px, std::int32_t py) override;
    virtual void set_clip(const Rect* rect);

    std::int32_t radius = 0;
    // Differs from the old game: kept in 64 bits, so a radius from a broken
    // file cannot overflow its square.
    std::int64_t radius_squared = 0;
    std::int32_t colour = 0;
    std::int32_t has_clip = 0;
    Rect clip;
};

class FilledBox : public Frame {
public:
    FilledBox(std::int32_t x, std::int32_t y, std::int32_t r, std::int32_t c, const Rect* rect)
        : Frame(x, y, r, c, rect) {}
    void draw(float dt) override;

    float jitter = 0.0f;
};

class Line2D : public Object2D {
public:
    Line2D(std::int32_t x0 = 0, std::int32_t y0 = 0, std::int32_t x1 = 0, std::int32_t y1 = 0,
           std::int32_t colour = 0);
    void draw(float dt) override;
    // COLOR, ENDP_REL, ENDP_ABS, then POSITION.
    bool read_primitive(const qrdr::Node* node, const Dialog* dialog) override;
    void set_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

    std::int32_t end_x = 0;
    std::int32_t end_y = 0;
    std::int32_t colour = 0;
    std::int32_t clipped = 0;
    const Rect* clip_rect = nullptr;
    std::int32_t dash = 0;

protected:
    void draw_segment(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
};

class ClipLine2D : public Line2D {
public:
    using Line2D::Line2D;
    void draw(float dt) override;

    float jitter = 0.0f;
};

class Pixel2D : public Object2D {
public:
    Pixel2D(std::int32_t x, std::int32_t y, std::int32_t c) : Object2D(x, y), colour(c) {}
    void draw(float dt) override;

    std::int32_t colour = 0;
};

// An equilateral triangle pointing up, of side `size`, around its centre.
class Shape : public PolyLine {
public:
    Shape();
    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    std::int32_t hit_test(std::int32_t px, std::int32_t py) override;
    std::int32_t x() const override;
    std::int32_t y() const override;
    void set_centre(const Point3& point);
    void set_size(float s);
    void rebuild();

    std::int32_t rebuild_state = 3;
    Point3 centre;
    Point3 corners[3];
    float size = 0.0f;
};

class Polygon : public Object2D {
public:
    void draw(float dt) override;
    void set_point(std::int32_t n, float x, float y);

    Point3 points[21];
    std::int32_t count = 0;
    std::int32_t colour = 0;
};

class FlashImage : public Image {
public:
    using Image::Image;
    void tick(float dt) override;

    float period = 0.0f;
    float time_left = 0.0f;
    std::int32_t flashing = 0;
    std::int32_t mode = 0;
    std::int32_t phase = 1;
    qimg::Image* second = nullptr;
};

// The global clip box.
void set_clip_box(const Point3& minimum, const Point3& maximum);
Point3 clip_box_min();
Point3 clip_box_max();
bool clip_line(Point3* a, Point3* b);
bool clip_line_depth(Point3* a, Point3* b);
bool in_clip_depth(const Point3& p);
bool in_clip_box(const Point3& p);

// The part of a -> b inside the circle inscribed in `rect` (radius half its width).
bool clip_segment_to_circle(const Rect& rect, Point a, Point b, Point* first, Point* second);

}  // namespace qtwod
