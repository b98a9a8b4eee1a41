#include "testing/draw_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qutl_json/qutl_json.h"

namespace kv3test {
namespace {

bool read_int(const qutl_json::Value& object, std::string_view key, std::int32_t& out) {
    const qutl_json::Value* v = object.find(key);
    if (v == nullptr || v->kind != qutl_json::kNumber) return false;
    out = static_cast<std::int32_t>(std::strtol(std::string(v->text()).c_str(), nullptr, 10));
    return true;
}

std::string read_text(const qutl_json::Value& object, std::string_view key) {
    const qutl_json::Value* v = object.find(key);
    return v != nullptr && v->kind == qutl_json::kString ? std::string(v->text()) : std::string();
}

bool read_rect(const qutl_json::Value& object, std::string_view key, DrawRect& out) {
    const qutl_json::Value* v = object.find(key);
    if (v == nullptr || v->kind != qutl_json::kList || v->items().size() != 4) return false;
    std::int32_t n[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const qutl_json::Value& item = v->items()[i];
        if (item.kind != qutl_json::kNumber) return false;
        n[i] = static_cast<std::int32_t>(std::strtol(std::string(item.text()).c_str(), nullptr, 10));
    }
    out = DrawRect{n[0], n[1], n[2], n[3]};
    return true;
}

bool read_bool(const qutl_json::Value& object, std::string_view key, bool fallback) {
    const qutl_json::Value* v = object.find(key);
    if (v == nullptr || v->kind != qutl_json::kBool) return fallback;
    return v->truth;
}

// Whether two rectangles share more than a strip of a font's descent: lines
// of text set a few pixels closer than their cells' height do not look as if
// they touched.
bool meets(const DrawRect& a, const DrawRect& b) {
    constexpr std::int32_t kSlack = 3;
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kSlack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kSlack;
}

bool within(const DrawRect& r, const DrawRect& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Inside but for a strip of a font's descent or leading: a line's cell may
// stand a pixel or two over a tight frame without a letter crossing it.
bool within_by_slack(const DrawRect& r, const DrawRect& outer) {
    constexpr std::int32_t kSlack = 3;
    return r.left >= outer.left && r.right <= outer.right && r.top >= outer.top - kSlack &&
           r.bottom <= outer.bottom + kSlack;
}

// The distance between two rectangles: 0 when they meet, else the longer of
// the gaps across and down.
std::int32_t gap(const DrawRect& a, const DrawRect& b) {
    const std::int32_t across = std::max({0, b.left - a.right, a.left - b.right});
    const std::int32_t down = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return std::max(across, down);
}

std::string rect_text(const DrawRect& r) {
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
    return buffer;
}

// The first format marker of a text that was never filled in: "%1" .. "%9",
// a printf conversion ("%d", "%s" ...) or a message-library form ("!d!").
std::string format_marker(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const char c = text[i];
        const char n = text[i + 1];
        if (c == '%' && ((n >= '0' && n <= '9') || std::strchr("dsiuxXcf", n) != nullptr)) {
            return std::string(text.substr(i, 2));
        }
        if (c == '!' && i + 2 < text.size() && text[i + 2] == '!' && std::strchr("dsiuxX", n) != nullptr) {
            return std::string(text.substr(i, 3));
        }
    }
    return {};
}

// Whether the segment from (x0, y0) to (x1, y1) runs through the inside of
// `r` (its edges excluded): it is clipped to the rectangle's spans across and
// down in turn.
bool crosses(double x0, double y0, double x1, double y1, const DrawRect& r) {
    if (r.right <= r.left || r.bottom <= r.top) return false;
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const auto clip = [&](double p, double q) {  // the part where p * t <= q
        if (p == 0.0) return q > 0.0;
        const double t = q / p;
        if (p < 0.0) {
            if (t >= t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t <= t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, x0 - r.left) && clip(dx, r.right - x0) && clip(-dy, y0 - r.top) && clip(dy, r.bottom - y0) &&
           t0 < t1;
}

DrawFinding of_text(const DrawnText& t, std::string kind, std::string detail) {
    return DrawFinding{std::move(kind), t.control, t.dialog, "\"" + t.text + "\"" + detail};
}

}  // namespace

DrawRect DrawnText::ink() const {
    DrawRect r = rect;
    if (need_width > 0) r.right = std::min(rect.right, rect.left + need_width);
    if (need_height > 0) r.bottom = std::min(rect.bottom, rect.top + need_height);
    return r;
}

bool read_draw_list(std::string_view lines, DrawList& out, std::string& error) {
    out = DrawList{};
    std::int32_t number = 0;
    bool screen = false;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find('\n'), lines.size());
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(std::min(end + 1, lines.size()));
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        qutl_json::Value v;
        std::string why;
        if (!qutl_json::parse(line, v, &why) || v.kind != qutl_json::kObject) {
            error = "line " + std::to_string(number) + ": not a JSON object" + (why.empty() ? "" : ": " + why);
            return false;
        }
        const std::string kind = read_text(v, "kind");
        if (kind == "screen") {
            screen = read_int(v, "width", out.width) && read_int(v, "height", out.height);
            read_int(v, "frame", out.frame);
            if (!screen) {
                error = "line " + std::to_string(number) + ": a screen line without width and height";
                return false;
            }
        } else if (kind == "text") {
            DrawnText t;
            t.text = read_text(v, "text");
            t.font = read_text(v, "font");
            read_int(v, "size", t.size);
            if (!read_rect(v, "rect", t.rect)) {
                error = "line " + std::to_string(number) + ": a text without its rect";
                return false;
            }
            t.boxed = read_rect(v, "box", t.box);
            t.clipped = read_rect(v, "clip", t.clip);
            if (const qutl_json::Value* need = v.find("need");
                need != nullptr && need->kind == qutl_json::kList && need->items().size() == 2) {
                t.need_width = std::atoi(std::string(need->items()[0].text()).c_str());
                t.need_height = std::atoi(std::string(need->items()[1].text()).c_str());
            }
            read_int(v, "id", t.id);
            t.id_missing = read_bool(v, "id_missing", false);
            t.control = read_text(v, "control");
            t.dialog = read_text(v, "dialog");
            t.whole = read_text(v, "whole");
            t.has_area = read_rect(v, "area", t.area);
            t.overlay = read_bool(v, "overlay", false);
            out.texts.push_back(std::move(t));
        } else if (kind == "picture") {
            DrawnPicture p;
            p.name = read_text(v, "name");
            p.found = read_bool(v, "found", true);
            p.button = read_bool(v, "button", false);
            if (p.found && !read_rect(v, "rect", p.rect)) {
                error = "line " + std::to_string(number) + ": a picture without its rect";
                return false;
            }
            p.inked = p.found && read_rect(v, "ink", p.ink);
            p.control = read_text(v, "control");
            p.dialog = read_text(v, "dialog");
            p.has_area = read_rect(v, "area", p.area);
            out.pictures.push_back(std::move(p));
        } else if (kind == "line") {
            DrawnLine l;
            std::int32_t ends[4] = {};
            for (int k = 0; k < 2; ++k) {
                const qutl_json::Value* point = v.find(k == 0 ? "from" : "to");
                if (point == nullptr || point->kind != qutl_json::kList || point->items().size() != 2 ||
                    point->items()[0].kind != qutl_json::kNumber || point->items()[1].kind != qutl_json::kNumber) {
                    error = "line " + std::to_string(number) + ": a line without its two ends";
                    return false;
                }
                ends[2 * k] = std::atoi(std::string(point->items()[0].text()).c_str());
                ends[2 * k + 1] = std::atoi(std::string(point->items()[1].text()).c_str());
            }
            l.x0 = ends[0];
            l.y0 = ends[1];
            l.x1 = ends[2];
            l.y1 = ends[3];
            l.control = read_text(v, "control");
            l.dialog = read_text(v, "dialog");
            out.lines.push_back(std::move(l));
        } else {
            error = "line " + std::to_string(number) + ": no kind this list knows (\"" + kind + "\")";
            return false;
        }
    }
    if (!screen) {
        error = "no screen line";
        return false;
    }
    return true;
}

std::vector<DrawFinding> check_draw_list(const DrawList& list) {
    std::vector<DrawFinding> found;
    const DrawRect screen{0, 0, list.width, list.height};
    for (std::size_t i = 0; i < list.texts.size(); ++i) {
        const DrawnText& t = list.texts[i];
        if (const std::string marker = format_marker(t.text); !marker.empty()) {
            found.push_back(of_text(t, "format marker", " holds " + marker));
        }
        if (t.id_missing) {
            found.push_back(of_text(t, "missing text", ": text " + std::to_string(t.id) + " is not in the message library"));
        }
        if (!t.text.empty() && (t.need_width > t.rect.width() || t.need_height > t.rect.height())) {
            found.push_back(of_text(t, "cut",
                                    " needs " + std::to_string(t.need_width) + "x" + std::to_string(t.need_height) +
                                        ", its " + (t.boxed ? "box" : "picture") + " is " +
                                        std::to_string(t.rect.width()) + "x" + std::to_string(t.rect.height())));
        }
        // A sentence shortened in its middle has lost the words there: what
        // is shown must fit whole.
        if (!t.whole.empty() && t.whole != t.text) {
            found.push_back(
                of_text(t, "shortened", " is \"" + t.whole + "\" cut in its middle to fit its box"));
        }
        const DrawRect ink = t.ink();
        if (!t.text.empty() && t.clipped && !within_by_slack(ink, t.clip)) {
            found.push_back(of_text(t, "cut", " at " + rect_text(ink) + " runs past its frame " + rect_text(t.clip)));
        }
        const DrawRect& bounds = t.has_area ? t.area : screen;
        if (!t.text.empty() && !within(ink, bounds)) {
            found.push_back(of_text(
                t, "outside", " at " + rect_text(ink) + " is not inside the screen " + rect_text(bounds)));
        }
        for (std::size_t j = i + 1; j < list.texts.size(); ++j) {
            const DrawnText& u = list.texts[j];
            if (t.text.empty() || u.text.empty()) continue;
            // An overlay note over the game's texts is laid there; its own
            // texts must still stand apart.
            if (t.overlay != u.overlay) continue;
            if (!meets(ink, u.ink())) continue;
            // The same words drawn twice on one place look like one text.
            if (t.text == u.text && t.rect.left == u.rect.left && t.rect.top == u.rect.top) continue;
            found.push_back(of_text(t, "overlap", " at " + rect_text(ink) + " overlaps \"" + u.text + "\" (" +
                                                      (u.control.empty() ? "-" : u.control) + ") at " +
                                                      rect_text(u.ink())));
        }
        if (t.text.empty() || t.overlay) continue;
        // A line through the letters: the rows of a font's leading above and
        // below them, and the columns at either end, may be touched.
        constexpr std::int32_t kLeading = 3;
        const DrawRect letters{ink.left + 1, ink.top + kLeading, ink.right - 1, ink.bottom - kLeading};
        for (const DrawnLine& l : list.lines) {
            if (!crosses(l.x0, l.y0, l.x1, l.y1, letters)) continue;
            char ends[80];
            std::snprintf(ends, sizeof ends, "(%d,%d)-(%d,%d)", l.x0, l.y0, l.x1, l.y1);
            found.push_back(of_text(t, "crossed", " at " + rect_text(ink) + " is crossed by the line " + ends +
                                                      " of " + (l.control.empty() ? "-" : l.control)));
        }
        for (const DrawnPicture& p : list.pictures) {
            if (!p.found || !p.button || p.control.empty() || !meets(ink, p.shown())) continue;
            // A picture of the text's own control is its frame or its face
            // when the text lies wholly on it; one that takes only a part
            // of it (an arrow beside a value) is drawn over or under its
            // letters.
            if (p.control == t.control) {
                if (within(ink, p.shown())) continue;
                found.push_back(of_text(t, "over picture", " at " + rect_text(ink) + " lies over part of its control's picture " +
                                                               p.name + " at " + rect_text(p.shown())));
                continue;
            }
            // A large control wholly under a text is a panel or a backdrop
            // the text is set on, and a text of no control wholly on one may
            // be the control's own (a list's row made after its binding); on
            // a button, or across any edge, it hides or is cut.
            const std::int64_t area = std::int64_t{p.shown().width()} * p.shown().height();
            const bool on = within(ink, p.shown());
            if (on && (t.control.empty() || area * 8 >= std::int64_t{list.width} * list.height)) continue;
            found.push_back(of_text(t, "over control", " at " + rect_text(ink) + " lies over the control " +
                                                           p.control + " at " + rect_text(p.shown())));
        }
    }
    for (const DrawnPicture& p : list.pictures) {
        if (!p.found) {
            found.push_back(DrawFinding{"missing picture", p.control, p.dialog, p.name + " was not found"});
            continue;
        }
        if (const DrawRect& bounds = p.has_area ? p.area : screen;
            !p.control.empty() && !within(p.shown(), bounds)) {
            found.push_back(DrawFinding{
                "outside", p.control, p.dialog,
                p.name + " at " + rect_text(p.shown()) + " is not inside the screen " + rect_text(bounds)});
            continue;
        }
        // A button's picture far from every other part of its control (its
        // label, its other pictures) was placed by the wrong origin.
        if (!p.button || p.control.empty()) continue;
        constexpr std::int32_t kApart = 300;
        bool others = false;
        bool near = false;
        for (const DrawnText& t : list.texts) {
            if (t.control != p.control || t.text.empty()) continue;
            others = true;
            near = near || gap(t.ink(), p.shown()) <= kApart;
        }
        for (const DrawnPicture& q : list.pictures) {
            if (&q == &p || !q.found || q.control != p.control) continue;
            others = true;
            near = near || gap(q.shown(), p.shown()) <= kApart;
        }
        if (others && !near) {
            found.push_back(DrawFinding{"outside", p.control, p.dialog,
                                        p.name + " at " + rect_text(p.shown()) +
                                            " lies far from the rest of its control"});
        }
    }
    return found;
}

std::string finding_line(const DrawFinding& finding) {
    std::string line = finding.control.empty() ? "-" : finding.control;
    if (!finding.dialog.empty()) line += " (" + finding.dialog + ")";
    return line + ": " + finding.kind + ": " + finding.detail;
}

}  // namespace kv3test
