/*
 * Turns a mech's status record into eleven scaled bars with labels above them and a line along
 * their top edge. The work has two stages: place reads the full values, sets the scale and
 * positions and leaves each bar whole, then set_fractions divides the bars into remaining and lost
 * parts. That order matters, because place discards an earlier division. Both stages use the same
 * index, so full[k] and fraction[k] describe bar k. shift moves the finished shapes together with
 * the stored positions, so either stage can run again afterwards.
 */
#include "korv3/hud/lance_display.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"

namespace korv3 {

namespace {

// The strengths of a front and a rear bar's green and red.
constexpr std::uint32_t kFront = 255;
constexpr std::uint32_t kRear = 170;

void set_quad(qtwod::Polygon& quad, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    quad.count = 4;
    quad.set_point(0, static_cast<float>(x0), static_cast<float>(y0));
    quad.set_point(1, static_cast<float>(x1), static_cast<float>(y0));
    quad.set_point(2, static_cast<float>(x1), static_cast<float>(y1));
    quad.set_point(3, static_cast<float>(x0), static_cast<float>(y1));
}

}  // namespace

// Needs a current host, which supplies the font. The label texts are fetched through the callback
// once, here, so labels_ has to be initialised before the body calls label. The bars get their
// shape only from place.
LanceDisplay::LanceDisplay(std::int32_t x, std::int32_t y, std::int32_t h, std::int32_t a, std::int32_t b,
                           LabelText labels)
    : qtwod::Object2D(x, y), height(h), labels_(std::move(labels)) {
    layout[0] = x;
    layout[1] = y;
    layout[2] = h;
    layout[3] = a;
    layout[4] = b;
    const std::int32_t font = qtwod::current_host()->font_by_name("hud_htal");
    for (std::int32_t i = 0; i < 4; ++i) {
        label_texts[static_cast<std::size_t>(i)] = std::make_unique<qtwod::FontText>(label(i));
        label_texts[static_cast<std::size_t>(i)]->select_font_forced(font);
    }
    baseline.colour = qvid::pack_rgb16(1, 162, 31);
}

const char* LanceDisplay::label(std::int32_t row) const {
    const char* text = labels_ ? labels_(row) : nullptr;
    return text != nullptr ? text : "";
}

// Only stores the values; the bars, labels and baseline stay where they are until place reads
// them.
void LanceDisplay::set_layout(std::int32_t v0, std::int32_t v1, std::int32_t v2, std::int32_t v3,
                              std::int32_t v4) {
    layout[0] = v0;
    layout[1] = v1;
    layout[2] = v2;
    layout[3] = v3;
    layout[4] = v4;
}

HudRect LanceDisplay::rect_of() const {
    return HudRect{x_, y_, x_, y_ + height};
}

void LanceDisplay::set_bar(std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t width,
                           std::int32_t full_height, bool rear) {
    Bar& bar = bars[static_cast<std::size_t>(index)];
    const std::uint32_t m = rear ? kRear : kFront;
    bar.remaining.colour = qvid::pack_rgb16(0, m, 0);
    bar.lost.colour = qvid::pack_rgb16(m, 0, 0);
    bar.left = x;
    bar.top = y;
    bar.width = width;
    bar.full_height = full_height;
    bar.remaining_width = width;
    bar.remaining_height = full_height;
    bar.lost_width = width;
    bar.lost_height = 0;
    // The right edge is x + width + 1, and set_bar_fraction uses the same edge, so a bar keeps its
    // width when it is divided.
    set_quad(bar.remaining, x, y, x + width + 1, y + full_height);
    // A count of 0 means there is no lost part yet; shift loops over the count and so skips this
    // quad.
    bar.lost.count = 0;
}

void LanceDisplay::set_bar_fraction(std::int32_t index, float fraction) {
    Bar& bar = bars[static_cast<std::size_t>(index)];
    // Differs from the old game: a fraction that is not a number counts as
    // nothing left, instead of an undefined height.
    const float f = std::isnan(fraction) ? 0.0f : fraction;
    // Rounding goes down, so a partial pixel counts as lost: a full height of 40 at 0.33 gives 13
    // remaining and 27 lost. The clamp keeps fractions below 0 or above 1 inside the bar.
    const double raw = std::floor(static_cast<double>(bar.full_height) * static_cast<double>(f));
    const auto shown = static_cast<std::int32_t>(std::clamp(raw, 0.0, static_cast<double>(std::max(0, bar.full_height))));
    bar.remaining_height = shown;
    bar.lost_height = bar.full_height - shown;
    set_quad(bar.remaining, bar.left, bar.top, bar.left + bar.width + 1, bar.top + shown);
    set_quad(bar.lost, bar.left, bar.top + shown, bar.left + bar.width + 1, bar.top + bar.full_height);
}

void LanceDisplay::place(const MechStatusRecord& record) {
    const std::int32_t left = layout[0];
    const std::int32_t top = layout[1];
    const std::int32_t tall = layout[2];
    const std::int32_t w = layout[3];
    const std::int32_t space = layout[4];
    // The maximum is kept between calls, so displaying a smaller mech later does not stretch its
    // bars. With a height of 50 and a largest value of 100 the scale is 0.5, and a value of 60
    // becomes 30 pixels.
    for (const std::int32_t v : record.full) largest = std::max(largest, v);
    // Differs from the old game: with no value above 0 the scale (height over
    // the largest value) was undefined; the bars then have no height.
    scale = largest > 0 ? static_cast<float>(tall) / static_cast<float>(largest) : 0.0f;
    const std::int32_t h = label_texts[0]->height();
    start_x = left;
    baseline_y = top;
    height = tall;
    const std::int32_t half = w / 2;
    // A quarter of the bar width, but at least 2 pixels so that narrow bars stay apart: a width of
    // 6 gives 2, a width of 12 gives 3.
    const std::int32_t gap = (w & ~3) <= 8 ? 2 : w / 4;
    const std::int32_t step = half + gap;
    const auto bar = [&](std::int32_t k, std::int32_t x, std::int32_t width, bool rear) {
        const float full = static_cast<float>(record.full[static_cast<std::size_t>(k)]) * scale;
        set_bar(k, x, top, width, qtwod::to_int(full), rear);
    };
    const auto label_at = [&](std::int32_t i, std::int32_t x) {
        label_texts[static_cast<std::size_t>(i)]->move_to(x, top - h);
    };
    // x walks from left to right through the groups. With left 0, width 12 and space 10, half is 6
    // and step is 9, so the bars start at 0, then 22, 31, 40, 49, 58 and 67, then 83 and 98, then
    // 120 and 135.
    std::int32_t x = left;
    bar(6, x, w, false);
    label_at(0, x);
    x += space + w;
    bar(1, x, half, false);
    bar(4, x + step, half, true);
    bar(0, x + 2 * step, half, false);
    x += 3 * step;
    label_at(1, x);
    bar(3, x, half, true);
    bar(2, x + step, half, false);
    bar(5, x + 2 * step, half, true);
    // The group's last bar starts at x + 2 * step and is only half wide, so its width and the
    // group space are added here, without another gap.
    x += 2 * step + half + space;
    bar(7, x, w, false);
    label_at(2, x + half);
    x += gap + w;
    bar(8, x, w, false);
    x += space + w;
    bar(9, x, w, false);
    label_at(3, x + half);
    x += gap + w;
    bar(10, x, w, false);
    x += w;
    end_x = x;
    baseline.set_line(left, top, end_x, top);
    // Done after the baseline is set, so end_x is one past the line's last x.
    end_x += 1;
}

void LanceDisplay::set_fractions(const MechStatusRecord& record) {
    for (std::int32_t k = 0; k < kBars; ++k) set_bar_fraction(k, record.fraction[static_cast<std::size_t>(k)]);
}

void LanceDisplay::shift(std::int32_t dx) {
    for (std::int32_t k = 0; k < kBars; ++k) {
        Bar& bar = bars[static_cast<std::size_t>(k)];
        // The stored left has to move with the corners, since set_bar_fraction rebuilds both quads
        // from it.
        bar.left += dx;
        for (qtwod::Polygon* quad : {&bar.remaining, &bar.lost}) {
            for (std::int32_t i = 0; i < quad->count; ++i) quad->points[i].x += static_cast<float>(dx);
        }
    }
    for (auto& t : label_texts) t->move_to(t->x_ + dx, t->y_);
    baseline.set_line(baseline.x_ + dx, baseline.y_, baseline.end_x + dx, baseline.end_y);
    start_x += dx;
    end_x += dx;
    // Without this the next place would put the diagram back where it was before the shift.
    layout[0] += dx;
    x_ += dx;
}

void LanceDisplay::tick(float dt) {
    ticked += dt;
    qtwod::Object2D::tick(dt);
    for (Bar& bar : bars) {
        bar.remaining.tick(dt);
        bar.lost.tick(dt);
    }
    baseline.tick(dt);
    for (auto& t : label_texts) t->tick(dt);
}

}  // namespace korv3
