#include "draxel/qtwod/draw_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/text.h"
#include "draxel/qvideo/draw2d.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod::draw_list {
namespace {

struct Entry {
    enum Kind { text, picture, missing_picture } kind = text;
    Rect rect;                        // on the screen: the drawn picture's rectangle
    const Object2D* owner = nullptr;  // null once the object is gone
    std::string words;                // the text, or the picture's name
    std::string control;
    std::string dialog;
    std::string font;
    std::int32_t size = 0;
    bool boxed = false;
    Rect box;
    std::int32_t need_w = 0;
    std::int32_t need_h = 0;
    std::int32_t text_id = 0;
    bool id_missing = false;
    bool button = false;  // a picture of a control (a BUTTONS entry)
    bool inked = false;   // a picture's shown pixels are measured: `ink` holds them
    Rect ink;
    std::uint32_t lock = 0;  // the lock it was drawn (or drawn back) in
    bool framed = false;     // placed inside `frame`, else its own rectangle is its clip
    Rect frame;
    bool utf8 = false;  // its words are UTF-8, not single-byte
    std::string whole;  // a view's text: its words before it shortened them
    bool overlay = false;   // a view's note laid over the game's picture
    bool has_area = false;  // the part of the screen's units it may lie in, past the screen
    Rect area;
};

// A line figure of the current frame.
struct Figure {
    const Object2D* owner = nullptr;
    Rect rect;
    std::uint16_t colour = 0;
    // A line's or a polyline's corners in order (each two next to each other
    // a segment as drawn); empty for a circle or a filled polygon.
    std::vector<Point> points;
    std::string control;  // its object's names when it drew (it may be gone since)
    std::string dialog;
};

struct Snapshot {
    std::int32_t x = 0;  // the screen point that the picture's (0, 0) shows
    std::int32_t y = 0;
    std::vector<Entry> entries;
};

// What a view of its own toolkit placed, in its own picture's pixels.
struct View {
    const void* drawer = nullptr;
    std::int32_t width = 0;  // 0: the screen's own pixels
    std::int32_t height = 0;
    std::vector<Entry> entries;
    std::vector<Rect> panels;
    std::vector<bool> windows;  // for each panel: a window, hiding whatever it meets
};

struct Recorder {
    FontDescriber describe_font;
    std::vector<View> views;     // in the order they first drew
    std::vector<Entry> entries;  // in drawing order
    std::vector<Entry> kept;     // the entries of the screen a frame's lock kept aside
    std::vector<Figure> figures;       // the line figures on the screen
    std::vector<Figure> kept_figures;  // and those a frame's lock kept aside
    bool lock_cleared = false;   // the open lock cleared the screen
    std::uint32_t locks = 0;     // the locks so far: the surface holds what the last one drew
    std::map<const qimg::Image*, std::string> picture_names;
    std::map<const qimg::Image*, Snapshot> snapshots;
    // The shown pixels' rectangle of a named picture's part drawn with a key,
    // measured once (false: it shows none).
    std::map<
        std::tuple<const qimg::Image*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>,
        std::pair<bool, Rect>>
        inks;
    std::map<const Object2D*, std::string> object_names;
    std::map<const Layer*, std::string> dialog_names;
    std::map<const Object2D*, std::pair<std::int32_t, bool>> text_ids;
    std::vector<std::pair<const Object2D*, std::string>> bindings;
    std::vector<std::string> missing;  // pictures asked for that were not found, in order
    const Object2D* drawing = nullptr;
    std::int32_t text_drawing = 0;
};

Recorder* g_recorder = nullptr;

bool inside(const Rect& r, const Rect& outer) {
    return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

// Whether a picture drawn at `to` hides what was drawn at `r`: all of it
// that lies on the screen, for a text that runs past the screen's edge is
// hidden as soon as its shown part is.
bool covered(const Rect& r, const Rect& to) {
    const qvid::Surface16& screen = qvid::surface16();
    Rect shown = r;
    if (screen.width > 0 && screen.height > 0 && r.right > r.left && r.bottom > r.top) {
        shown = Rect{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, screen.width),
                     std::min(r.bottom, screen.height)};
        // Wholly off the screen: nothing drawn can hide it, and its finding stays.
        if (shown.right <= shown.left || shown.bottom <= shown.top) return false;
    }
    return inside(shown, to);
}

Rect moved(const Rect& r, std::int32_t dx, std::int32_t dy) {
    return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

std::string name_of(const Recorder& r, const Object2D* object) {
    if (object == nullptr) return {};
    const auto it = r.object_names.find(object);
    return it != r.object_names.end() ? it->second : std::string();
}

std::string dialog_of(const Recorder& r, const Object2D* object) {
    if (object == nullptr || object->owner == nullptr) return {};
    const auto it = r.dialog_names.find(object->owner);
    return it != r.dialog_names.end() ? it->second : std::string();
}

// The game's texts are single-byte (Windows-1252); JSON wants UTF-8, so every
// byte above 127 is written as the code point of the same number.
void put_string(std::string& out, std::string_view s, bool utf8 = false) {
    out += '"';
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F || (b > 0x7F && !utf8)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(b));
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

void put_rect(std::string& out, const Rect& r) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[%d,%d,%d,%d]", r.left, r.top, r.right, r.bottom);
    out += buffer;
}

void put_int(std::string& out, const char* key, std::int32_t value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, ",\"%s\":%d", key, value);
    out += buffer;
}

void put_key(std::string& out, const char* key) {
    out += ",\"";
    out += key;
    out += "\":";
}

// The picture's measured shown parts go: it was freed, or its name now
// names other pixels.
void forget_ink(Recorder& r, const qimg::Image* picture) {
    std::erase_if(r.inks, [picture](const auto& i) { return std::get<0>(i.first) == picture; });
}

void remove_owned(Recorder& r, const Object2D* owner) {
    if (owner == nullptr) return;
    std::erase_if(r.entries, [owner](const Entry& e) { return e.owner == owner; });
}

}  // namespace

void start(FontDescriber describe_font) {
    delete g_recorder;
    g_recorder = new Recorder;
    g_recorder->describe_font = std::move(describe_font);
}

void stop() {
    delete g_recorder;
    g_recorder = nullptr;
}

bool recording() {
    return g_recorder != nullptr;
}

namespace {

void put_entry(std::string& out, const Entry& e) {
    out += "{\"kind\":";
    put_string(out, e.kind == Entry::text ? "text" : "picture");
    if (e.kind == Entry::text) {
        put_key(out, "text");
        put_string(out, e.words, e.utf8);
        put_key(out, "font");
        put_string(out, e.font);
        put_int(out, "size", e.size);
    } else {
        put_key(out, "name");
        put_string(out, e.words);
        put_key(out, "button");
        out += e.button ? "true" : "false";
    }
    put_key(out, "rect");
    put_rect(out, e.rect);
    if (e.kind == Entry::picture && e.inked) {
        put_key(out, "ink");
        put_rect(out, e.ink);
    }
    if (e.kind == Entry::text) {
        put_key(out, "box");
        if (e.boxed) {
            put_rect(out, e.box);
        } else {
            out += "null";
        }
        put_key(out, "clip");
        put_rect(out, e.framed ? e.frame : e.rect);
        char need[48];
        std::snprintf(need, sizeof need, "[%d,%d]", e.need_w, e.need_h);
        put_key(out, "need");
        out += need;
        if (e.text_id != 0) {
            put_int(out, "id", e.text_id);
            put_key(out, "id_missing");
            out += e.id_missing ? "true" : "false";
        }
    }
    if (e.kind == Entry::text && !e.whole.empty()) {
        put_key(out, "whole");
        put_string(out, e.whole, e.utf8);
    }
    if (e.overlay) {
        put_key(out, "overlay");
        out += "true";
    }
    if (e.has_area) {
        put_key(out, "area");
        put_rect(out, e.area);
    }
    put_key(out, "control");
    put_string(out, e.control, e.utf8);
    put_key(out, "dialog");
    put_string(out, e.dialog, e.utf8);
    out += "}\n";
}

// Where a view's picture lies on the screen, in the view's units: the whole
// screen, or, for a view of the window's size in a letterboxed window, the
// window around the screen's part of it.
struct Placing {
    Rect from;  // the part of the view's picture that the screen fills
    bool letterboxed = false;
};

Placing placing_of(const View& v, const WindowArea* shown) {
    if (shown != nullptr && v.width == shown->window_width && v.height == shown->window_height &&
        shown->area.right > shown->area.left && shown->area.bottom > shown->area.top)
        return Placing{shown->area, true};
    return Placing{Rect{0, 0, v.width, v.height}, false};
}

// A view's rectangle on a screen of `width` x `height`: its outer edges
// rounded outwards.
Rect on_screen(const View& v, const Placing& at, const Rect& r, std::int32_t width, std::int32_t height) {
    const std::int32_t from_w = at.from.right - at.from.left;
    const std::int32_t from_h = at.from.bottom - at.from.top;
    if (v.width <= 0 || v.height <= 0 || width <= 0 || height <= 0 || from_w <= 0 || from_h <= 0) return r;
    const auto scaled = [](std::int32_t a, std::int32_t origin, std::int32_t to, std::int32_t from, bool up) {
        const std::int64_t n = (std::int64_t{a} - origin) * to;
        std::int64_t q = n / from;
        if (up && q * from < n) ++q;
        if (!up && q * from > n) --q;
        return static_cast<std::int32_t>(q);
    };
    return Rect{scaled(r.left, at.from.left, width, from_w, false),
                scaled(r.top, at.from.top, height, from_h, false),
                scaled(r.right, at.from.left, width, from_w, true),
                scaled(r.bottom, at.from.top, height, from_h, true)};
}

// What of `r` a panel leaves in sight when it covers `r` across one whole
// side; `r` itself otherwise.
Rect uncovered(Rect r, const Rect& panel) {
    const bool across = panel.top <= r.top && panel.bottom >= r.bottom;
    const bool down = panel.left <= r.left && panel.right >= r.right;
    if (across && panel.left <= r.left && panel.right > r.left && panel.right < r.right) r.left = panel.right;
    if (across && panel.right >= r.right && panel.left < r.right && panel.left > r.left) r.right = panel.left;
    if (down && panel.top <= r.top && panel.bottom > r.top && panel.bottom < r.bottom) r.top = panel.bottom;
    if (down && panel.bottom >= r.bottom && panel.top < r.bottom && panel.top > r.top) r.bottom = panel.top;
    return r;
}

}  // namespace

std::string json_lines(std::int32_t width, std::int32_t height, std::int32_t frame,
                       const WindowArea* letterbox) {
    std::string out = "{\"kind\":\"screen\"";
    put_int(out, "width", width);
    put_int(out, "height", height);
    put_int(out, "frame", frame);
    out += "}\n";
    if (g_recorder == nullptr) return out;
    std::vector<Rect> panels;
    std::vector<bool> windows;
    for (const View& v : g_recorder->views) {
        const Placing at = placing_of(v, letterbox);
        for (std::size_t i = 0; i < v.panels.size(); ++i) {
            panels.push_back(on_screen(v, at, v.panels[i], width, height));
            windows.push_back(v.windows[i]);
        }
    }
    for (const Entry& e : g_recorder->entries) {
        Entry shown = e;
        bool hidden = false;
        for (std::size_t i = 0; i < panels.size(); ++i) {
            const Rect& p = panels[i];
            const Rect seen = shown.kind == Entry::picture && shown.inked ? shown.ink : shown.rect;
            const bool meets =
                seen.left < p.right && p.left < seen.right && seen.top < p.bottom && p.top < seen.bottom;
            if (inside(seen, p) || (windows[i] && meets)) {
                hidden = true;
                break;
            }
            if (shown.kind != Entry::picture) continue;
            const Rect before = shown.inked ? shown.ink : shown.rect;
            const Rect rest = uncovered(before, p);
            if (rest.left == before.left && rest.top == before.top && rest.right == before.right &&
                rest.bottom == before.bottom)
                continue;
            shown.ink = rest;
            shown.inked = true;
        }
        if (!hidden) put_entry(out, shown);
    }
    for (const View& v : g_recorder->views) {
        const Placing at = placing_of(v, letterbox);
        for (Entry e : v.entries) {
            e.rect = on_screen(v, at, e.rect, width, height);
            if (e.framed) e.frame = on_screen(v, at, e.frame, width, height);
            if (at.letterboxed) {
                e.has_area = true;
                e.area = on_screen(v, at, Rect{0, 0, v.width, v.height}, width, height);
            }
            if (e.kind == Entry::text) {
                e.need_w = e.rect.right - e.rect.left;
                e.need_h = e.rect.bottom - e.rect.top;
            }
            put_entry(out, e);
        }
    }
    // The lines as drawn, a segment a line; those under a view's panel are hidden.
    for (const Figure& f : g_recorder->figures) {
        if (f.points.size() < 2) continue;
        bool hidden = false;
        for (std::size_t i = 0; i < panels.size() && !hidden; ++i) {
            const Rect& p = panels[i];
            const bool meets =
                f.rect.left <= p.right && p.left <= f.rect.right && f.rect.top <= p.bottom && p.top <= f.rect.bottom;
            hidden = inside(f.rect, p) || (windows[i] && meets);
        }
        if (hidden) continue;
        for (std::size_t i = 0; i + 1 < f.points.size(); ++i) {
            char line[128];
            std::snprintf(line, sizeof line, "{\"kind\":\"line\",\"from\":[%d,%d],\"to\":[%d,%d]", f.points[i].x,
                          f.points[i].y, f.points[i + 1].x, f.points[i + 1].y);
            out += line;
            put_key(out, "control");
            put_string(out, f.control);
            put_key(out, "dialog");
            put_string(out, f.dialog);
            out += "}\n";
        }
    }
    for (const std::string& name : g_recorder->missing) {
        out += "{\"kind\":\"picture\",\"name\":";
        put_string(out, name);
        out += ",\"found\":false}\n";
    }
    return out;
}

void name_dialog(const Layer* dialog, const char* file, const char* section) {
    if (g_recorder == nullptr || dialog == nullptr) return;
    std::string name = file != nullptr ? file : "";
    if (section != nullptr) {
        if (!name.empty()) name += ':';
        name += section;
    }
    g_recorder->dialog_names[dialog] = std::move(name);
}

void name_object(const Object2D* object, const char* name) {
    if (g_recorder == nullptr || object == nullptr || name == nullptr) return;
    g_recorder->object_names[object] = name;
}

void begin_binding(const Object2D* object, const char* name) {
    if (g_recorder == nullptr) return;
    g_recorder->bindings.emplace_back(object, name != nullptr ? name : "");
    name_object(object, name);
}

void end_binding() {
    if (g_recorder != nullptr && !g_recorder->bindings.empty()) g_recorder->bindings.pop_back();
}

void object_made(const Object2D* object) {
    if (g_recorder == nullptr || g_recorder->bindings.empty()) return;
    g_recorder->object_names[object] = g_recorder->bindings.back().second;
}

void object_gone(const Object2D* object) {
    if (g_recorder == nullptr) return;
    Recorder& r = *g_recorder;
    for (Entry& e : r.entries) {
        if (e.owner == object) e.owner = nullptr;
    }
    for (Entry& e : r.kept) {
        if (e.owner == object) e.owner = nullptr;
    }
    // What a figure drew stays on the screen after it (the radar's marks are
    // figures of a moment).
    for (std::vector<Figure>* figures : {&r.figures, &r.kept_figures}) {
        for (Figure& f : *figures) {
            if (f.owner == object) f.owner = nullptr;
        }
    }
    for (auto& [picture, snapshot] : r.snapshots) {
        for (Entry& e : snapshot.entries) {
            if (e.owner == object) e.owner = nullptr;
        }
    }
    r.object_names.erase(object);
    r.text_ids.erase(object);
    if (r.drawing == object) r.drawing = nullptr;
}

void dialog_gone(const Layer* dialog) {
    if (g_recorder != nullptr) g_recorder->dialog_names.erase(dialog);
}

const Object2D* set_drawing(const Object2D* object) {
    if (g_recorder == nullptr) return nullptr;
    const Object2D* before = g_recorder->drawing;
    g_recorder->drawing = object;
    return before;
}

void picture_loaded(const qimg::Image* picture, const char* name) {
    if (g_recorder == nullptr || picture == nullptr || name == nullptr) return;
    g_recorder->picture_names[picture] = name;
    forget_ink(*g_recorder, picture);
}

void picture_missing(const char* name) {
    if (g_recorder == nullptr || name == nullptr) return;
    std::vector<std::string>& missing = g_recorder->missing;
    if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.emplace_back(name);
}

void picture_gone(const qimg::Image* picture) {
    if (g_recorder == nullptr) return;
    g_recorder->picture_names.erase(picture);
    g_recorder->snapshots.erase(picture);
    forget_ink(*g_recorder, picture);
}

void screen_captured(const qimg::Image* picture, std::int32_t x, std::int32_t y, bool presented) {
    if (g_recorder == nullptr || picture == nullptr) return;
    Recorder& r = *g_recorder;
    r.picture_names.erase(picture);
    Snapshot snapshot{x, y, {}};
    for (const Entry& e : r.entries)
        if (presented || e.lock == r.locks) snapshot.entries.push_back(e);
    r.snapshots[picture] = std::move(snapshot);
}

void screen_cleared() {
    if (g_recorder == nullptr) return;
    g_recorder->entries.clear();
    g_recorder->figures.clear();
}

void screen_locked(bool kept, bool over_3d) {
    if (g_recorder == nullptr) return;
    ++g_recorder->locks;
    g_recorder->lock_cleared = over_3d;
    if (!over_3d) return;
    g_recorder->kept.clear();
    g_recorder->kept_figures.clear();
    if (kept) {
        g_recorder->kept.swap(g_recorder->entries);
        g_recorder->kept_figures.swap(g_recorder->figures);
    }
    g_recorder->entries.clear();
    g_recorder->figures.clear();
}

void screen_unlocked(bool restored) {
    if (g_recorder == nullptr || !g_recorder->lock_cleared) return;
    g_recorder->lock_cleared = false;
    if (restored) {
        // The surface gets back what the lock before drew.
        g_recorder->entries.swap(g_recorder->kept);
        g_recorder->figures.swap(g_recorder->kept_figures);
        for (Entry& e : g_recorder->entries) e.lock = g_recorder->locks;
    }
    g_recorder->kept.clear();
    g_recorder->kept_figures.clear();
}

void picture_drawn(const qimg::Image* picture, std::int32_t x, std::int32_t y, const Rect* part,
                   std::int32_t key) {
    if (g_recorder == nullptr || picture == nullptr || g_recorder->text_drawing > 0) return;
    Recorder& r = *g_recorder;
    const Rect from = part != nullptr ? *part : Rect{0, 0, picture->width, picture->height};
    const Rect to{x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
    if (to.right <= to.left || to.bottom <= to.top) return;
    std::erase_if(r.entries, [&to](const Entry& e) { return covered(e.rect, to); });
    std::erase_if(r.figures, [&to](const Figure& f) { return covered(f.rect, to); });
    if (const auto s = r.snapshots.find(picture); s != r.snapshots.end()) {
        // A picture of the screen puts back what it showed in the part drawn.
        const std::int32_t dx = x - from.left - s->second.x;
        const std::int32_t dy = y - from.top - s->second.y;
        for (const Entry& e : s->second.entries) {
            Entry back = e;
            back.rect = moved(e.rect, dx, dy);
            if (back.boxed) back.box = moved(e.box, dx, dy);
            back.lock = r.locks;
            if (inside(back.rect, to)) r.entries.push_back(std::move(back));
        }
        return;
    }
    const auto named = r.picture_names.find(picture);
    if (named == r.picture_names.end()) return;
    remove_owned(r, r.drawing);
    Entry e;
    e.kind = Entry::picture;
    e.rect = to;
    e.owner = r.drawing;
    e.words = named->second;
    e.button = dynamic_cast<const Control*>(r.drawing) != nullptr;
    auto [ink, fresh] = r.inks.try_emplace({picture, from.left, from.top, from.right, from.bottom, key});
    if (fresh) {
        qvid::Rect shown;
        const qvid::Rect drawn{from.left, from.top, from.right, from.bottom};
        ink->second.first = qvid::shown_bounds(picture, key, &drawn, shown);
        ink->second.second = Rect{shown.left, shown.top, shown.right, shown.bottom};
    }
    e.inked = ink->second.first;
    if (e.inked) e.ink = moved(ink->second.second, to.left, to.top);
    e.control = name_of(r, r.drawing);
    e.dialog = dialog_of(r, r.drawing);
    e.lock = r.locks;
    r.entries.push_back(std::move(e));
}

void text_drawn(FontText& text, std::int32_t left) {
    if (g_recorder == nullptr) return;
    Recorder& r = *g_recorder;
    remove_owned(r, &text);
    const auto id = r.text_ids.find(&text);
    const bool id_missing = id != r.text_ids.end() && !id->second.second;
    if (text.text[0] == '\0' && !id_missing) return;
    Entry e;
    e.kind = Entry::text;
    e.owner = &text;
    e.words = text.text;
    e.rect = Rect{left, text.y_, left + (text.layout_rect.right - text.layout_rect.left),
                  text.y_ + (text.layout_rect.bottom - text.layout_rect.top)};
    e.boxed = text.has_box != 0;
    if (e.boxed) e.box = moved(text.box, text.x_, text.y_);
    if (id != r.text_ids.end()) {
        e.text_id = id->second.first;
        e.id_missing = id_missing;
    }
    const std::uint32_t handle = text.font_handle();
    if (r.describe_font) r.describe_font(handle, e.font, e.size);
    // What the whole text needs: its widest line and all its lines' height,
    // broken at the box's width when it has a box.
    if (text.text[0] != '\0') {
        Host* host = current_host();
        const std::uint32_t dc = host->create_context(0);
        if (dc != 0) {
            const std::uint32_t previous = host->context_font(dc, handle);
            Rect need{0, 0, e.boxed ? text.box.right - text.box.left : 0, 0};
            if (host->draw_text(dc, text.text, -1, &need, 0x400u | (e.boxed ? 0x10u : 0u)) != 0) {
                e.need_w = need.right - need.left;
                e.need_h = need.bottom - need.top;
                // A text without a box is laid out the shadow's offset larger.
                if (text.shadow != 0 && !e.boxed) {
                    e.need_w += std::abs(text.shadow_dx);
                    e.need_h += std::abs(text.shadow_dy);
                }
            }
            host->context_font(dc, previous);
            host->delete_context(dc);
        }
    }
    e.control = name_of(r, &text);
    e.dialog = dialog_of(r, &text);
    e.lock = r.locks;
    r.entries.push_back(std::move(e));
}

void figure_drawn(const Object2D* figure, const Rect& bounds, std::uint16_t colour) {
    if (g_recorder == nullptr || figure == nullptr) return;
    Recorder& r = *g_recorder;
    std::erase_if(r.figures, [figure](const Figure& f) { return f.owner == figure; });
    r.figures.push_back(Figure{figure, bounds, colour, {}, name_of(r, figure), dialog_of(r, figure)});
}

void lines_drawn(const Object2D* figure, const Point* points, std::int32_t count, std::uint16_t colour) {
    if (g_recorder == nullptr || figure == nullptr || points == nullptr || count < 2) return;
    Rect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (std::int32_t i = 1; i < count; ++i) {
        bounds.left = std::min(bounds.left, points[i].x);
        bounds.top = std::min(bounds.top, points[i].y);
        bounds.right = std::max(bounds.right, points[i].x);
        bounds.bottom = std::max(bounds.bottom, points[i].y);
    }
    figure_drawn(figure, bounds, colour);
    g_recorder->figures.back().points.assign(points, points + count);
}

std::vector<Seen> seen() {
    std::vector<Seen> out;
    if (g_recorder == nullptr) return out;
    out.reserve(g_recorder->entries.size() + g_recorder->figures.size());
    for (const Entry& e : g_recorder->entries) {
        Seen s;
        s.kind = e.kind == Entry::text ? Seen::text : Seen::picture;
        s.words = e.words;
        s.rect = e.kind == Entry::picture && e.inked ? e.ink : e.rect;
        s.button = e.button;
        s.control = e.control;
        s.dialog = e.dialog;
        out.push_back(std::move(s));
    }
    for (const Figure& f : g_recorder->figures) {
        Seen s;
        s.kind = Seen::figure;
        s.rect = f.rect;
        s.colour = f.colour;
        out.push_back(std::move(s));
    }
    return out;
}

void text_id_asked(const FontText* text, std::int32_t id, bool found) {
    if (g_recorder == nullptr || text == nullptr) return;
    g_recorder->text_ids[text] = {id, found};
}

namespace {

View* view_of(const void* drawer) {
    if (g_recorder == nullptr || drawer == nullptr) return nullptr;
    for (View& v : g_recorder->views)
        if (v.drawer == drawer) return &v;
    g_recorder->views.push_back(View{drawer, 0, 0, {}, {}, {}});
    return &g_recorder->views.back();
}

}  // namespace

void placing_begins(const void* drawer) {
    if (View* v = view_of(drawer)) {
        v->entries.clear();
        v->panels.clear();
        v->windows.clear();
    }
}

void view_gone(const void* drawer) {
    if (g_recorder == nullptr) return;
    std::erase_if(g_recorder->views, [drawer](const View& v) { return v.drawer == drawer; });
}

void view_size(const void* drawer, std::int32_t width, std::int32_t height) {
    if (View* v = view_of(drawer)) {
        v->width = width;
        v->height = height;
    }
}

void text_placed(const void* drawer, const PlacedText& text) {
    View* v = view_of(drawer);
    if (v == nullptr || text.words.empty()) return;
    Entry e;
    e.kind = Entry::text;
    e.words = text.words;
    e.utf8 = true;
    e.font = text.font;
    e.size = text.size;
    // Its picture is the whole text: the frame tells whether it is cut.
    e.rect = text.rect;
    e.framed = true;
    e.frame = text.frame;
    e.control = text.control;
    e.dialog = text.dialog;
    if (text.whole != text.words) e.whole = text.whole;
    e.overlay = text.overlay;
    v->entries.push_back(std::move(e));
}

void button_placed(const void* drawer, const Rect& rect, const std::string& control,
                   const std::string& dialog) {
    View* v = view_of(drawer);
    if (v == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) return;
    Entry e;
    e.kind = Entry::picture;
    e.rect = rect;
    e.words = "button";
    e.utf8 = true;
    e.button = true;
    e.control = control;
    e.dialog = dialog;
    v->entries.push_back(std::move(e));
}

void panel_placed(const void* drawer, const Rect& rect, bool window) {
    if (View* v = view_of(drawer)) {
        v->panels.push_back(rect);
        v->windows.push_back(window);
    }
}

TextDrawing::TextDrawing() {
    if (g_recorder != nullptr) ++g_recorder->text_drawing;
}

TextDrawing::~TextDrawing() {
    if (g_recorder != nullptr && g_recorder->text_drawing > 0) --g_recorder->text_drawing;
}

}  // namespace qtwod::draw_list
