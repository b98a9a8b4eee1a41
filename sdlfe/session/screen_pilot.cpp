#include "sdlfe/session/screen_pilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sdlfe::pilot {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;

using qtwod::draw_list::Seen;

struct Rgb {
    int r, g, b;
};

Rgb unpack(std::uint16_t c) {
    return Rgb{((c >> 11) & 31) * 255 / 31, ((c >> 5) & 63) * 255 / 63, (c & 31) * 255 / 31};
}

// The side a figure's colour tells: the HUD draws what is hostile red, what
// is friendly blue and the rest green.
std::optional<Side> side_of_colour(std::uint16_t colour) {
    const Rgb c = unpack(colour);
    if (c.r > 150 && c.g < 90 && c.b < 90) return Side::hostile;
    if (c.b > 150 && c.r < 90 && c.g < 90) return Side::friendly;
    if (c.g > 120 && c.r < 90 && c.b < 90) return Side::other;
    return std::nullopt;
}

bool radar_colour(std::uint16_t colour) {
    const Rgb c = unpack(colour);
    // Bright green, or the alternative colours' yellow.
    return c.g > 200 && c.b < 90;
}

Box box_of(const qtwod::Rect& r) {
    return Box{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
               static_cast<float>(r.bottom)};
}

bool starts(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// "(404m)" or "(1.25km)" at the end of a text: the range in metres.
std::optional<float> range_in(std::string_view text) {
    if (text.empty() || text.back() != ')') return std::nullopt;
    const std::size_t open = text.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string inner(text.substr(open + 1, text.size() - open - 2));
    char* end = nullptr;
    const float value = std::strtof(inner.c_str(), &end);
    if (end == inner.c_str()) return std::nullopt;
    const std::string unit(end);
    if (unit == "m") return value;
    if (unit == "km") return value * 1000.0f;
    return std::nullopt;
}

// A radar range text, "1.0km" or "500m".
std::optional<float> range_text(std::string_view text) {
    const std::string t(text);
    char* end = nullptr;
    const float value = std::strtof(t.c_str(), &end);
    if (end == t.c_str() || value <= 0.0f) return std::nullopt;
    const std::string unit(end);
    if (unit == "km") return value * 1000.0f;
    if (unit == "m") return value;
    return std::nullopt;
}

}  // namespace

Sight read_sight(const std::vector<Seen>& seen, std::int32_t width, std::int32_t height) {
    Sight s;
    s.width = width;
    s.height = height;
    // The radar's circle: the largest bright green circle.
    for (const Seen& e : seen) {
        if (e.kind != Seen::figure || !radar_colour(e.colour)) continue;
        const float w = static_cast<float>(e.rect.right - e.rect.left);
        const float h = static_cast<float>(e.rect.bottom - e.rect.top);
        if (w < 20.0f || std::fabs(w - h) > 1.0f || w * 0.5f <= s.radar_radius) continue;
        s.radar = true;
        s.radar_radius = w * 0.5f;
        s.radar_x = 0.5f * static_cast<float>(e.rect.left + e.rect.right);
        s.radar_y = 0.5f * static_cast<float>(e.rect.top + e.rect.bottom);
    }
    const auto in_radar = [&s](float x, float y, float slack) {
        return s.radar && std::hypot(x - s.radar_x, y - s.radar_y) <= s.radar_radius + slack;
    };
    // The view's cone on the radar: two lines of its colour from its middle
    // to its rim; the way the view looks is between them.
    std::vector<float> cone;
    for (const Seen& e : seen) {
        if (!s.radar || e.kind != Seen::figure || !radar_colour(e.colour)) continue;
        const Box b = box_of(e.rect);
        const bool from_middle =
            (std::fabs(b.left - s.radar_x) <= 1.0f || std::fabs(b.right - s.radar_x) <= 1.0f) &&
            (std::fabs(b.top - s.radar_y) <= 1.0f || std::fabs(b.bottom - s.radar_y) <= 1.0f);
        if (!from_middle || std::max(b.right - b.left, b.bottom - b.top) < 0.5f * s.radar_radius) continue;
        // The end away from the middle is the corner farthest from it.
        const float x = std::fabs(b.left - s.radar_x) > std::fabs(b.right - s.radar_x) ? b.left : b.right;
        const float y = std::fabs(b.top - s.radar_y) > std::fabs(b.bottom - s.radar_y) ? b.top : b.bottom;
        cone.push_back(std::atan2(x - s.radar_x, s.radar_y - y));
    }
    if (cone.size() == 2) {
        // The mean of the two directions, the short way round.
        const float mx = std::sin(cone[0]) + std::sin(cone[1]), my = std::cos(cone[0]) + std::cos(cone[1]);
        s.view_seen = true;
        s.view_bearing = std::atan2(mx, my) * kDegrees;
        float spread = std::fabs(cone[0] - cone[1]);
        if (spread > kPi) spread = 2.0f * kPi - spread;
        s.view_fov = spread * kDegrees;
    }
    // Its range: the range text nearest to the circle.
    float nearest = 1e9f;
    for (const Seen& e : seen) {
        if (e.kind != Seen::text) continue;
        s.texts.push_back(e.words);
        const std::optional<float> r = range_text(e.words);
        if (!r || !s.radar) continue;
        const Box b = box_of(e.rect);
        const float d = std::hypot(b.cx() - s.radar_x, b.cy() - s.radar_y);
        if (d < nearest && d < 3.0f * s.radar_radius) {
            nearest = d;
            s.radar_range = *r;
        }
    }
    struct Line {
        Box box;
        Side side;
    };
    std::vector<Line> lines;
    const auto place = [&s](Blip& b) {
        const float dx = b.x - s.radar_x, dy = b.y - s.radar_y;
        const float r = std::hypot(dx, dy);
        b.bearing = r > 0.5f ? std::atan2(dx, -dy) * kDegrees : 0.0f;
        b.distance = s.radar_radius > 0.0f ? r / s.radar_radius * s.radar_range : 0.0f;
        b.on_rim = r >= s.radar_radius - 1.5f;
    };
    for (const Seen& e : seen) {
        const Box b = box_of(e.rect);
        if (e.kind == Seen::picture) {
            const std::string_view name = e.words;
            if (e.button) {
                s.buttons.push_back(Sight::Button{e.control, e.dialog, b});
                continue;
            }
            if (name == "cursor_circle_orange") {
                s.cursor = true;
                s.cursor_x = b.cx();
                s.cursor_y = b.cy();
                continue;
            }
            if (name == "ret_off" || name == "ret_on" || name == "ret_over" || name == "ret_cant") {
                s.reticle = name == "ret_off"    ? Sight::off
                            : name == "ret_on"   ? Sight::on
                            : name == "ret_over" ? Sight::over
                                                 : Sight::cant;
                s.reticle_x = b.cx();
                s.reticle_y = b.cy();
                continue;
            }
            if (starts(name, "hud_enarrow_") || starts(name, "hud_allyarrow_") ||
                starts(name, "hud_othererrow_")) {
                const std::string_view way = name.substr(name.rfind('_') + 1);
                s.arrow = way == "left"    ? Sight::left
                          : way == "right" ? Sight::right
                          : way == "up"    ? Sight::up
                                           : Sight::down;
                continue;
            }
            Blip blip;
            if (starts(name, "hud_mech_")) {
                blip.kind = Blip::mech;
            } else if (starts(name, "hud_veh_")) {
                blip.kind = Blip::vehicle;
            } else if (starts(name, "hud_turret_")) {
                blip.kind = Blip::turret;
            } else if (name == "hud_waypoint_icon" || name == "hud_mfbwaypoint_icon") {
                blip.kind = Blip::nav;
            } else {
                continue;
            }
            if (!in_radar(b.cx(), b.cy(), 4.0f)) continue;
            blip.side = name.find("_enemy") != std::string_view::npos  ? Side::hostile
                        : name.find("_ally") != std::string_view::npos ? Side::friendly
                                                                       : Side::other;
            blip.x = b.cx();
            blip.y = b.cy();
            place(blip);
            s.blips.push_back(blip);
        } else if (e.kind == Seen::text) {
            s.words.push_back(Sight::Button{e.words, e.dialog, b});
            if (const std::optional<float> r = range_in(e.words)) {
                s.target_box = true;
                s.target_range = *r;
                const std::size_t open = e.words.rfind('(');
                std::string name = e.words.substr(0, open);
                while (!name.empty() && name.back() == ' ') name.pop_back();
                while (!name.empty() && name.front() == ' ') name.erase(name.begin());
                s.target_name = name;
            }
        } else {
            const std::optional<Side> side = side_of_colour(e.colour);
            if (!side) continue;
            const float w = b.right - b.left, h = b.bottom - b.top;
            if (in_radar(b.cx(), b.cy(), 0.0f)) {
                // The held target's triangle: a small mark in the circle.
                if (w >= 3.0f && h >= 3.0f && w <= 9.0f && h <= 9.0f) {
                    Blip mark;
                    mark.side = *side;
                    mark.x = b.cx();
                    mark.y = b.cy();
                    place(mark);
                    s.target_mark = mark;
                }
                continue;
            }
            lines.push_back(Line{b, *side});
        }
    }
    // The held target's mark in the view: a triangle of three lines of its
    // side's colour about the target, its base level under the target.
    for (const Line& base : lines) {
        const float w = base.box.right - base.box.left;
        if (base.box.bottom - base.box.top > 1.0f || w < 2.0f) continue;
        Box k = base.box;
        int sides = 0;
        for (const Line& l : lines) {
            if (&l == &base || l.side != base.side) continue;
            const bool on_base = std::fabs(l.box.bottom - base.box.bottom) <= 1.5f;
            const bool within = l.box.left >= base.box.left - 1.5f && l.box.right <= base.box.right + 1.5f;
            if (!on_base || !within || l.box.bottom - l.box.top < 1.0f) continue;
            k.top = std::min(k.top, l.box.top);
            ++sides;
        }
        if (sides == 0) continue;
        s.brackets = k;
        s.bracket_side = base.side;
        // The triangle's middle, a third of its height over its base.
        s.aim_x = k.cx();
        s.aim_y = k.bottom - (k.bottom - k.top) / 3.0f;
        break;
    }
    return s;
}

bool view_blocked(const std::vector<std::uint32_t>& pixels, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return false;
    // The middle third of the view, every fourth pixel, the HUD's own bright
    // strokes left out; colours counted in steps of 16.
    std::vector<int> counts(4096, 0);
    int total = 0;
    for (std::int32_t y = height / 3; y < 2 * height / 3; y += 4) {
        for (std::int32_t x = width / 3; x < 2 * width / 3; x += 4) {
            const std::uint32_t c = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x)];
            const int r = static_cast<int>((c >> 16) & 255), g = static_cast<int>((c >> 8) & 255),
                      b = static_cast<int>(c & 255);
            const bool stroke = (g > 200 && r < 80 && b < 80) || (r > 200 && g < 80 && b < 80) ||
                                (r > 240 && g > 240 && b > 240);
            if (stroke) continue;
            ++counts[static_cast<std::size_t>(((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4))];
            ++total;
        }
    }
    if (total == 0) return false;
    // The commonest colour and its neighbours a step either way.
    int best = 0, best_at = 0;
    for (int i = 0; i < 4096; ++i) {
        if (counts[static_cast<std::size_t>(i)] > best) {
            best = counts[static_cast<std::size_t>(i)];
            best_at = i;
        }
    }
    const int br = best_at >> 8, bg = (best_at >> 4) & 15, bb = best_at & 15;
    int near = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dg = -1; dg <= 1; ++dg)
            for (int db = -1; db <= 1; ++db) {
                const int r = br + dr, g = bg + dg, b = bb + db;
                if (r < 0 || g < 0 || b < 0 || r > 15 || g > 15 || b > 15) continue;
                near += counts[static_cast<std::size_t>((r << 8) | (g << 4) | b)];
            }
    // Grey: its channels within a few steps of each other (the ground is
    // green, the sky blue).
    const bool grey = std::max({br, bg, bb}) - std::min({br, bg, bb}) <= 2;
    return grey && near * 10 >= total * 8;
}

bool tells_primary_met(const Sight& sight) {
    for (const std::string& t : sight.texts) {
        // The objectives list's end line, or the line naming the key that
        // leaves the won mission.
        if (t == "ALL OBJECTIVES MET" || (t.rfind("Press ", 0) == 0 && t.ends_with(" to leave the mission")))
            return true;
        if (t.find("Primary objectives") != std::string::npos &&
            (t.find("met") != std::string::npos || t.find("complete") != std::string::npos))
            return true;
        if (t.find("Objective met: ") != std::string::npos &&
            t.find("estroy every enemy") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace sdlfe::pilot

namespace sdlfe::pilot {

namespace {

Key throttle_key(int tenths) {
    return static_cast<Key>(static_cast<int>(Key::throttle_1) + std::clamp(tenths, 1, 10) - 1);
}

const char* reticle_name(Sight::Reticle r) {
    switch (r) {
        case Sight::off:
            return "off";
        case Sight::on:
            return "on";
        case Sight::over:
            return "over";
        case Sight::cant:
            return "out of reach";
        case Sight::no_reticle:
            break;
    }
    return "none";
}

std::size_t hostile_mechs(const Sight& s) {
    return static_cast<std::size_t>(std::count_if(s.blips.begin(), s.blips.end(), [](const Blip& b) {
        return b.kind == Blip::mech && b.side == Side::hostile;
    }));
}

// The nearest hostile blip, mechs before the rest.
std::optional<Blip> nearest_hostile(const Sight& s) {
    std::optional<Blip> best;
    for (const Blip& b : s.blips) {
        if (b.side != Side::hostile || b.kind == Blip::nav) continue;
        const bool better = !best || (b.kind == Blip::mech && best->kind != Blip::mech) ||
                            (b.kind == best->kind && b.distance < best->distance) ||
                            (best->kind != Blip::mech && b.kind != Blip::mech && b.distance < best->distance);
        if (better) best = b;
    }
    return best;
}

}  // namespace

PilotBrain::PilotBrain(std::uint32_t seed, PilotLimits limits, MenuRoute route)
    : limits_(limits), rng_(seed), route_(std::move(route)) {
    // At least the reaction time: a frame that falls within it is not yet seen.
    delay_ = static_cast<std::size_t>(std::ceil(limits_.reaction_s / limits_.frame_s - 1e-3f));
    // Each pilot its own ways.
    close_range_ = uniform(70.0f, 200.0f);
    burst_s_ = uniform(0.35f, 0.9f);
    rest_s_ = uniform(0.2f, 1.0f);
    aim_slack_ = uniform(0.15f, 0.45f);
    aim_share_ = uniform(0.6f, 0.95f);
    aim_settle_ = static_cast<std::int64_t>(std::lround(uniform(4.0f, 9.0f)));
    alpha_share_ = uniform(0.0f, 0.7f);
    weave_ = uniform(0.0f, 1.0f) < 0.5f ? -1 : 1;
    // Where on the target it aims, as a share of the target's height from its middle.
    aim_off_x_ = uniform(-0.08f, 0.08f);
    aim_off_y_ = uniform(-0.15f, 0.1f);
}

float PilotBrain::uniform(float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng_);
}

void PilotBrain::hold(Act& a, Key key, bool down) {
    bool& held = held_[static_cast<int>(key)];
    if (held == down) return;
    held = down;
    a.keys.emplace_back(key, down);
}

void PilotBrain::throttle(Act& a, int tenths) {
    tenths = std::clamp(tenths, 1, 10);
    if (tenths == throttle_) return;
    throttle_ = tenths;
    // A tap: the key down and up again; the game takes the press from its
    // queue of key events.
    a.keys.emplace_back(throttle_key(tenths), true);
    a.keys.emplace_back(throttle_key(tenths), false);
}

void PilotBrain::aim(float dx, float dy, float degrees_a_dot, bool steady) {
    // A person's hand: a quick move of most of the way, then a look at where
    // it took the view before the next. What a move did on a target far off
    // (which hardly moves across the view by itself) teaches the hand how far
    // the view goes for its motion, a little at a time.
    if (frame_ < aim_next_at_) return;
    if (first_dots_a_pixel_ <= 0.0f) {
        first_dots_a_pixel_ = limits_.degrees_a_pixel / std::max(1e-4f, degrees_a_dot);
        dots_a_pixel_ = first_dots_a_pixel_;
    }
    const float moved2 = last_move_x_ * last_move_x_ + last_move_y_ * last_move_y_;
    if (steady && last_steady_ && moved2 > 100.0f && frame_ - aim_next_at_ < 3) {
        const float took =
            ((last_error_x_ - dx) * last_move_x_ + (last_error_y_ - dy) * last_move_y_) / moved2;
        dots_a_pixel_ = std::clamp(0.75f * dots_a_pixel_ + 0.25f * took, 0.3f * first_dots_a_pixel_,
                                   4.0f * first_dots_a_pixel_);
    }
    last_steady_ = steady;
    last_move_x_ = last_move_y_ = 0.0f;
    const float tolerance = 2.0f;
    if (std::fabs(dx) < tolerance && std::fabs(dy) < tolerance) return;
    const float share = uniform(aim_share_ * 0.8f, std::min(1.0f, aim_share_ * 1.2f));
    move_left_ = 3;
    move_x_ = share * dx / dots_a_pixel_ / static_cast<float>(move_left_);
    move_y_ = share * dy / dots_a_pixel_ / static_cast<float>(move_left_);
    last_move_x_ = move_x_ * static_cast<float>(move_left_);
    last_move_y_ = move_y_ * static_cast<float>(move_left_);
    last_error_x_ = dx;
    last_error_y_ = dy;
    aim_next_at_ = frame_ + move_left_ + static_cast<std::int64_t>(delay_) + aim_settle_;
}

void PilotBrain::steer_mouse(Act& a, bool turning) {
    if (move_left_ <= 0) return;
    --move_left_;
    // Never faster than the view may be turned.
    const float limit =
        turning ? limits_.turn_limit_dps * limits_.frame_s / std::max(1e-4f, limits_.degrees_a_pixel) : 1e9f;
    float mx = move_x_ + uniform(-0.3f, 0.3f), my = move_y_ + uniform(-0.3f, 0.3f);
    const float length = std::hypot(mx, my);
    if (length > limit) {
        mx *= limit / length;
        my *= limit / length;
    }
    a.mouse_dx += mx;
    a.mouse_dy += my;
}

Act PilotBrain::frame(const Sight& now) {
    ++frame_;
    seen_.push_back(now);
    if (seen_.size() <= delay_) return {};
    const Sight s = std::move(seen_.front());
    seen_.pop_front();
    did_ = nullptr;
    did_control_.clear();
    // The menus until the route's last click is let go, or the radar shows.
    const bool menus_left = route_at_ >= route_.size() && frame_ - clicked_at_ > 3;
    Act a = s.radar || menus_left ? fight(s) : menus(s);
    // What the hand did in the frames the eye has not seen yet.
    moves_.emplace_back(a.mouse_dx, a.mouse_dy);
    while (moves_.size() > delay_) moves_.pop_front();
    if (!s.cursor && pointer_known_) {
        pointer_x_ =
            std::clamp(pointer_x_ + pointer_gain_ * a.mouse_dx, 0.0f, static_cast<float>(s.width - 1));
        pointer_y_ =
            std::clamp(pointer_y_ + pointer_gain_ * a.mouse_dy, 0.0f, static_cast<float>(s.height - 1));
    }
    if (frame_ - traced_at_ >=
        (every_frame_ ? 1 : static_cast<std::int64_t>(std::lround(1.0f / limits_.frame_s)))) {
        traced_at_ = frame_;
        trace_ = describe(s);
    }
    return a;
}

std::string PilotBrain::describe(const Sight& s) const {
    char part[160];
    std::string line;
    std::snprintf(part, sizeof part,
                  "%.1f s: ", static_cast<double>(frame_) * static_cast<double>(limits_.frame_s));
    line += part;
    if (!s.radar) line += "no radar, ";
    const std::optional<Blip> near = nearest_hostile(s);
    std::snprintf(part, sizeof part, "radar %d hostile",
                  static_cast<int>(std::count_if(s.blips.begin(), s.blips.end(), [](const Blip& b) {
                      return b.side == Side::hostile && b.kind != Blip::nav;
                  })));
    line += part;
    if (near) {
        std::snprintf(part, sizeof part, " (nearest %.0f m at %.0f deg)", static_cast<double>(near->distance),
                      static_cast<double>(near->bearing));
        line += part;
    }
    if (s.target_mark) {
        std::snprintf(part, sizeof part, ", its mark at %.0f deg",
                      static_cast<double>(s.target_mark->bearing));
        line += part;
    }
    if (s.target_box) {
        std::snprintf(part, sizeof part, "; target \"%s\" %.0f m", s.target_name.c_str(),
                      static_cast<double>(s.target_range));
        line += part;
    } else {
        line += "; no target";
    }
    if (s.brackets) {
        std::snprintf(part, sizeof part, " in view at %.0f,%.0f (%.0f high)", static_cast<double>(s.aim_x),
                      static_cast<double>(s.aim_y),
                      static_cast<double>(s.brackets->bottom - s.brackets->top));
        line += part;
    } else if (s.arrow != Sight::no_arrow) {
        line += " off the view";
    }
    std::snprintf(part, sizeof part, ", reticle %s; throttle %d", reticle_name(s.reticle), throttle_);
    line += part;
    if (held_[static_cast<int>(Key::turn_left)]) line += ", turning left";
    if (held_[static_cast<int>(Key::turn_right)]) line += ", turning right";
    if (trigger_) line += ", firing";
    if (every_frame_ &&
        (moves_.empty() ? false : (moves_.back().first != 0.0f || moves_.back().second != 0.0f))) {
        std::snprintf(part, sizeof part, ", mouse %.1f,%.1f", static_cast<double>(moves_.back().first),
                      static_cast<double>(moves_.back().second));
        line += part;
    }
    if (did_ != nullptr) {
        line += ": ";
        line += did_;
        if (!did_control_.empty()) {
            line += ' ';
            line += did_control_;
        }
    }
    return line;
}

std::string PilotBrain::route_text() const {
    std::string text;
    for (const std::string& control : route_) {
        text += text.empty() ? ", through the menus: " : ", ";
        text += control;
    }
    return text;
}

std::string PilotBrain::take_trace() {
    std::string t;
    t.swap(trace_);
    return t;
}

Act PilotBrain::menus(const Sight& s) {
    Act a;
    const float second = 1.0f / limits_.frame_s;
    // A click's press, then its release a few frames after.
    if (clicked_at_ == frame_ - 3) {
        a.left_button.push_back(false);
        return a;
    }
    if (route_at_ >= route_.size()) return a;
    // A moment for the screen to answer the last click.
    if (static_cast<float>(frame_ - clicked_at_) < second * uniform(0.6f, 1.0f)) return a;
    // A button by its control's name, as "ACCEPT" or "PILOTDIALOG/ACCEPT"
    // (on that screen only), or a text by its words, as "text:Ranna".
    const std::string& want = route_[route_at_];
    const Sight::Button* button = nullptr;
    if (want.rfind("text:", 0) == 0) {
        for (const Sight::Button& t : s.words)
            if (t.control == want.substr(5)) button = &t;
    } else {
        const std::size_t slash = want.find('/');
        const std::string dialog = slash == std::string::npos ? std::string() : want.substr(0, slash);
        const std::string control = slash == std::string::npos ? want : want.substr(slash + 1);
        for (const Sight::Button& b : s.buttons) {
            const bool on_screen = dialog.empty() || (b.dialog.size() >= dialog.size() &&
                                                      b.dialog.compare(b.dialog.size() - dialog.size(),
                                                                       dialog.size(), dialog) == 0);
            if (b.control == control && on_screen) button = &b;
        }
    }
    // Where the pointer is: where the screen showed it, moved on by what
    // the hand did since; where the hand took it when no pointer shows.
    if (s.cursor) {
        pointer_known_ = true;
        pointer_x_ = s.cursor_x;
        pointer_y_ = s.cursor_y;
        for (const auto& [mx, my] : moves_) {
            pointer_x_ += pointer_gain_ * mx;
            pointer_y_ += pointer_gain_ * my;
        }
    }
    if (button == nullptr || !pointer_known_) {
        did_ = button == nullptr ? "looking for" : "looking for the pointer over";
        did_control_ = want;
        return a;
    }
    const float cursor_x = std::clamp(pointer_x_, 0.0f, static_cast<float>(s.width - 1));
    const float cursor_y = std::clamp(pointer_y_, 0.0f, static_cast<float>(s.height - 1));
    // The hand moves the pointer most of the way, then the eye looks where
    // it went before the next move or the click.
    if (move_left_ > 0 || frame_ < aim_next_at_) {
        steer_mouse(a);
        did_ = "pointing at";
        did_control_ = want;
        return a;
    }
    const float inset_x = 0.25f * (button->rect.right - button->rect.left);
    const float inset_y = 0.25f * (button->rect.bottom - button->rect.top);
    const bool over = cursor_x > button->rect.left + inset_x && cursor_x < button->rect.right - inset_x &&
                      cursor_y > button->rect.top + inset_y && cursor_y < button->rect.bottom - inset_y;
    if (over) {
        a.left_button.push_back(true);
        clicked_at_ = frame_;
        did_ = "clicked";
        did_control_ = want;
        ++route_at_;
        return a;
    }
    const float dx = button->rect.cx() - cursor_x, dy = button->rect.cy() - cursor_y;
    move_left_ = 4;
    move_x_ = uniform(0.7f, 0.95f) * dx / pointer_gain_ / static_cast<float>(move_left_);
    move_y_ = uniform(0.7f, 0.95f) * dy / pointer_gain_ / static_cast<float>(move_left_);
    aim_next_at_ = frame_ + move_left_ + static_cast<std::int64_t>(delay_) + 2;
    steer_mouse(a, false);
    did_ = "pointing at";
    did_control_ = want;
    return a;
}

Act PilotBrain::fight(const Sight& s) {
    Act a;
    const float second = 1.0f / limits_.frame_s;
    const auto frames = [second](float seconds) {
        return static_cast<std::int64_t>(std::lround(seconds * second));
    };

    // The win the screen tells: the mission-complete keys, Ctrl held and Q
    // tapped, again after a while when the mission goes on.
    if (tells_primary_met(s) && met_seen_at_ < 0) met_seen_at_ = frame_;
    if (met_seen_at_ >= 0) {
        if (trigger_) {
            a.left_button.push_back(false);
            trigger_ = false;
        }
        hold(a, Key::turn_left, false);
        hold(a, Key::turn_right, false);
        if (complete_at_ < 0 || frame_ - complete_at_ > frames(3.0f)) {
            complete_at_ = frame_ + frames(uniform(0.2f, 0.8f));
            ++complete_presses_;
            did_ = "the objectives are met: mission complete";
        }
        const std::int64_t t = frame_ - complete_at_;
        if (t == 0) hold(a, Key::ctrl, true);
        if (t == 2) hold(a, Key::mission_complete, true);
        if (t == 4) hold(a, Key::mission_complete, false);
        if (t == 6) hold(a, Key::ctrl, false);
        return a;
    }

    // A target: E until the target display holds a mech of the other side
    // (its blip leaves the radar for the target's mark).
    const std::size_t mechs = hostile_mechs(s);
    const std::optional<Blip> near = nearest_hostile(s);
    const bool answered = frame_ - target_asked_at_ > static_cast<std::int64_t>(delay_) + 2;
    if (!s.target_box) {
        target_ok_ = false;
        if (near && answered && frame_ - target_asked_at_ > frames(uniform(0.3f, 0.7f))) {
            hold(a, Key::target_next, true);
            mech_blips_before_ = mechs;
            target_asked_at_ = frame_;
            target_asks_ = 1;
            did_ = "E";
        }
    } else if (!target_ok_ && answered) {
        const bool mech = mechs < mech_blips_before_ || mech_blips_before_ == 0;
        if (mech || target_asks_ >= 8) {
            target_ok_ = true;
        } else {
            hold(a, Key::target_next, true);
            target_asked_at_ = frame_;
            ++target_asks_;
            did_ = "E again";
        }
    }
    if (held_[static_cast<int>(Key::target_next)] && frame_ - target_asked_at_ >= 2)
        hold(a, Key::target_next, false);

    // Where the enemy is, in degrees right of where the mech faces: its mark
    // on the radar (the target's triangle, else the nearest hostile blip),
    // else where the view shows it, else the arrow's way. Its range from the
    // target display.
    const float fov = s.view_fov > 1.0f ? s.view_fov : 57.0f;
    const float degrees_a_dot = fov / static_cast<float>(std::max(1, s.width));
    const float view = s.view_seen ? s.view_bearing : 0.0f;
    std::optional<float> bearing;
    float range = -1.0f;
    // A mark at the radar's very middle has no bearing to read.
    const bool mark_readable =
        s.target_mark && std::hypot(s.target_mark->x - s.radar_x, s.target_mark->y - s.radar_y) >= 0.7f;
    if (s.brackets) {
        bearing = view + (s.aim_x - 0.5f * static_cast<float>(s.width)) * degrees_a_dot;
    } else if (s.target_box && mark_readable) {
        bearing = s.target_mark->bearing;
    } else if (!s.target_box && near) {
        bearing = near->bearing;
        range = near->distance;
    } else if (s.arrow == Sight::left || s.arrow == Sight::right) {
        bearing = view + (s.arrow == Sight::left ? -90.0f : 90.0f);
    }
    if (s.target_box && s.target_range > 0.0f) range = s.target_range;
    if (bearing) {
        while (*bearing > 180.0f) *bearing -= 360.0f;
        while (*bearing < -180.0f) *bearing += 360.0f;
        last_side_ = *bearing < 0.0f ? -1 : 1;
    }

    // A wall before the view, with the target beyond it: two looks in a row
    // at one grey surface, and the pilot walks off to the side for a while to
    // get round it, holding its fire.
    if (s.looked) {
        walled_looks_ = s.view_blocked ? walled_looks_ + 1 : 0;
        if (walled_looks_ >= 2 && s.target_box && frame_ >= avoid_until_) {
            walled_looks_ = 0;
            avoid_turn_until_ = frame_ + frames(uniform(0.6f, 1.0f));
            avoid_until_ = frame_ + frames(uniform(2.5f, 4.0f));
            did_ = "a wall before it: round it";
        }
    }
    if (frame_ < avoid_until_) {
        if (trigger_) {
            a.left_button.push_back(false);
            trigger_ = false;
        }
        const bool turning = frame_ < avoid_turn_until_;
        hold(a, Key::turn_right, turning && weave_ > 0);
        hold(a, Key::turn_left, turning && weave_ < 0);
        throttle(a, 6);
        if (s.view_seen && std::fabs(s.view_bearing) > 3.0f)
            aim(std::clamp(-s.view_bearing / degrees_a_dot, -400.0f, 400.0f), 0.0f, degrees_a_dot, false);
        steer_mouse(a);
        return a;
    }

    // The legs. With the target in the view the mouse aims, and the legs
    // only turn after a torso twisted far round; else they turn toward where
    // the radar or the arrow tells it is, or round to look for it.
    const bool right = held_[static_cast<int>(Key::turn_right)];
    const bool left = held_[static_cast<int>(Key::turn_left)];
    int turn = 0;
    if (s.brackets) {
        const float twist = view;
        if (twist > (right ? 10.0f : 35.0f)) turn = 1;
        if (twist < -(left ? 10.0f : 35.0f)) turn = -1;
    } else if (bearing) {
        const float b = *bearing;
        if (b > (right ? 4.0f : 10.0f)) turn = 1;
        if (b < -(left ? 4.0f : 10.0f)) turn = -1;
    } else if (s.target_box || near) {
        turn = last_side_;
    }
    hold(a, Key::turn_right, turn > 0);
    hold(a, Key::turn_left, turn < 0);
    // The throttle: on toward it, slower to fight close or to turn.
    int tenths = range > close_range_ + 200.0f ? 10 : range > close_range_ ? 6 : 3;
    if (bearing && std::fabs(*bearing) > 60.0f) tenths = std::min(tenths, 4);
    if (range < 0.0f) tenths = 4;
    throttle(a, tenths);

    // The torso with the mouse: the reticle onto the target where the view
    // shows it, else the torso back straight over the legs, which turn.
    bool on_target = false;
    std::optional<std::pair<float, float>> error;  // screen dots, right and down
    if (s.brackets && s.reticle != Sight::no_reticle) {
        // The triangle stands as high as the target on the screen; the mech
        // is about half as wide.
        // (Just after it is picked the triangle flashes larger about the same
        // middle: where on the target it aims is then taken within a mech's
        // height close by.)
        const float h = s.brackets->bottom - s.brackets->top;
        const float part = std::min(h, 0.25f * static_cast<float>(s.height));
        const float dx = s.aim_x + aim_off_x_ * part - s.reticle_x,
                    dy = s.aim_y + aim_off_y_ * part - s.reticle_y;
        error = {dx, dy};
        on_target = std::fabs(dx) < 3.0f + 0.3f * h * (1.0f - aim_slack_) &&
                    std::fabs(dy) < 3.0f + 0.45f * h * (1.0f - aim_slack_);
    } else if (s.view_seen && std::fabs(view) > 3.0f) {
        const float pitch = s.arrow == Sight::up ? -150.0f : s.arrow == Sight::down ? 150.0f : 0.0f;
        error = {std::clamp(-view / degrees_a_dot, -400.0f, 400.0f), pitch};
    } else if (s.arrow == Sight::up || s.arrow == Sight::down) {
        error = {0.0f, s.arrow == Sight::up ? -150.0f : 150.0f};
    }
    if (error) aim(error->first, error->second, degrees_a_dot, s.brackets && range > 150.0f);
    steer_mouse(a);
    on_target = on_target || s.reticle == Sight::over || s.reticle == Sight::on;
    const bool in_reach = range < 0.0f || range < weapon_reach_;

    // The trigger in bursts while the reticle is on it; now and then, close
    // enough for every weapon, the alpha strike instead, and then a longer
    // rest for the heat and the beams' charge.
    if (held_[static_cast<int>(Key::alpha_strike)] && frame_ - trigger_from_ >= 2)
        hold(a, Key::alpha_strike, false);
    if (trigger_) {
        if (frame_ - trigger_from_ >= frames(burst_s_) || !on_target) {
            a.left_button.push_back(false);
            trigger_ = false;
            rest_until_ = frame_ + frames(rest_s_ * uniform(0.7f, 1.3f));
        }
    } else if (on_target && in_reach && s.target_box && frame_ >= rest_until_) {
        trigger_from_ = frame_;
        if (range > 0.0f && range < alpha_reach_ && uniform(0.0f, 1.0f) < alpha_share_) {
            hold(a, Key::alpha_strike, true);
            rest_until_ = frame_ + frames(1.5f * uniform(0.9f, 1.3f));
        } else {
            a.left_button.push_back(true);
            trigger_ = true;
        }
    }
    return a;
}

}  // namespace sdlfe::pilot
