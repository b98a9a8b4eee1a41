/*
 * Shows the launcher's screens through SDL and SDL_ttf from a flat list of nodes laid out at 854
 * by 480. A caller loads fonts, opens a context on a renderer, then repeats show, refresh and
 * render. show stores the screen model, refresh takes the renderer's size, rebuilds the nodes
 * through Builder when the model changed and fits their texts, and render walks the tree from node
 * 0. Impl holds what these steps share: the scale, the nodes, the focus and the texture caches.
 * When refresh returns true the scale has changed, and the screen has to be shown and refreshed
 * again.
 */
#include "sdlfe/launcher_ui/launcher_ui.h"

#include <SDL3/SDL.h>
#include <SDL3_ttf/SDL_ttf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>

#include "draxel/qtwod/draw_list.h"
#include "platform/os/regular_file.h"
#include "sdlfe/launcher_ui/fit_text.h"
#include "sdlfe/launcher_ui/picture.h"
#include "sdlfe/launcher_ui/theme.h"

namespace sdlfe {

bool ViewNode::has_class(std::string_view c) const {
    return std::find(classes.begin(), classes.end(), c) != classes.end();
}

// The pointer leads into the node's own attributes, so copy the value before calling set_attr or
// remove_attr on the same node.
const std::string* ViewNode::attr(std::string_view name) const {
    for (const auto& [k, v] : attrs)
        if (k == name) return &v;
    return nullptr;
}

namespace {

// All of Builder's rectangles are in this space. Impl::scale turns them into pixels, so 1708 by
// 960 gives 2.
constexpr float kRefW = 854.0f, kRefH = 480.0f;
constexpr std::size_t kMaxFontBytes = 32u * 1024u * 1024u;
constexpr std::size_t kMaxThemeBytes = 64u * 1024u;
constexpr const char* kThemeFile = "launcher.theme";

void ui_log(const std::string& message) {
    std::fprintf(stderr, "kv3: launcher: ui: %s\n", message.c_str());
}

// 12.5 becomes 13 and 12.4 becomes 12; text sizes go through here so that every step agrees on the
// same whole pixel size.
int round_half_up(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// Replaces in place, so that a name occurs once and attributes keep the order in which dump writes
// them.
void set_attr(ViewNode& n, std::string_view name, std::string value) {
    for (auto& [k, v] : n.attrs)
        if (k == name) {
            v = std::move(value);
            return;
        }
    n.attrs.emplace_back(std::string(name), std::move(value));
}

void remove_attr(ViewNode& n, std::string_view name) {
    std::erase_if(n.attrs, [&](const auto& a) { return a.first == name; });
}

void set_class(ViewNode& n, std::string_view c, bool on) {
    const bool has = n.has_class(c);
    if (on && !has) n.classes.emplace_back(c);
    if (!on && has) std::erase(n.classes, std::string(c));
}

// Reads a leading number and ignores what follows it. A missing, empty, unreadable or infinite
// value gives the fallback.
double attr_number(const ViewNode& n, std::string_view name, double fallback) {
    const std::string* v = n.attr(name);
    if (!v || v->empty()) return fallback;
    double d = 0;
    const auto r = std::from_chars(v->data(), v->data() + v->size(), d);
    return r.ec == std::errc() && std::isfinite(d) ? d : fallback;
}

// 17 is written as "17" and 1.5 as "1.50". Values kept as attributes are therefore rounded to two
// decimals when read back.
std::string format_number(double v) {
    char buf[32];
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Builds the node list of one screen in density-independent pixels.
class Builder {
public:
    // The node list must be empty at this point: the root has to land at index 0, where drawing
    // starts. The references are held only while the screen is built.
    Builder(std::vector<ViewNode>& nodes, const UiScreen& s, const Theme& theme)
        : nodes_(nodes), s_(s), theme_(theme) {}

    // Returns an index, since push_back may move the nodes and leave references to them dangling.
    // A parent is added before its children, so its index is the smaller one, which hit relies on.
    // The root passes -1 as its parent.
    int add(int parent, std::string tag, ViewRect r, std::vector<std::string> classes = {},
            std::string id = {}) {
        ViewNode n;
        n.tag = std::move(tag);
        n.id = std::move(id);
        n.classes = std::move(classes);
        n.rect = r;
        n.parent = parent;
        nodes_.push_back(std::move(n));
        const int i = static_cast<int>(nodes_.size()) - 1;
        if (parent >= 0) nodes_[parent].children.push_back(i);
        return i;
    }

    // A fitted text; `least` below 0 leaves the attribute out (never shrinks).
    int fit(int parent, ViewRect r, const std::string& text, std::string_view size_key, bool body,
            double least, int keep, std::vector<std::string> classes) {
        const int i = add(parent, "fit", r, std::move(classes));
        ViewNode& n = nodes_[i];
        n.body = body;
        n.size_dp = static_cast<float>(theme_.number(size_key));
        set_attr(n, "text", text);
        // Without this attribute Impl::fit takes the full size as the lower limit, so a text too
        // wide is shortened at once and not drawn smaller.
        if (least >= 0) set_attr(n, "least", format_number(least));
        set_attr(n, "keep", std::to_string(keep));
        return i;
    }

    int para(int parent, ViewRect r, const std::string& text, float size_dp,
             std::vector<std::string> classes) {
        const int i = add(parent, "para", r, std::move(classes));
        nodes_[i].body = true;
        nodes_[i].size_dp = size_dp;
        set_attr(nodes_[i], "text", text);
        return i;
    }

    int img(int parent, float x, float y, const std::string& source, float box_dp) {
        std::string src = source;
        // The box size is added as a width, so "a.png" in a box of 52 becomes "a.png?52". picture
        // shrinks to that width and caches by the whole string, so one file at two sizes gives two
        // textures.
        if (src.find('?') == std::string::npos) src += "?" + format_number(box_dp);
        const int i = add(parent, "img", {x, y, box_dp, box_dp});
        set_attr(nodes_[i], "src", src);
        return i;
    }

    // A row of buttons in a holder `width` wide: the width of each one that
    // is neither a gear nor an update segment, and what the row takes.
    struct RowSizes {
        float flexible = 0;
        float used = 0;
    };
    // holder places its buttons by these sizes and row_used predicts them for the status line, so
    // the fixed widths here must match the ones holder uses.
    RowSizes row_sizes(const std::vector<UiButton>& buttons, float width) const {
        constexpr float gap = 6;
        const float bh = static_cast<float>(theme_.number("button_height"));
        float fixed = 0;
        int flexible = 0;
        bool second_line = false;
        for (const UiButton& b : buttons) {
            if (b.kind == "gear") {
                fixed += bh;
            } else if (b.kind == "seg") {
                fixed += 92;
            } else {
                ++flexible;
                second_line = second_line || !b.sub.empty();
            }
        }
        // Leaves before the gap count below, where size() - 1 on an empty list would wrap round to
        // a huge number.
        if (buttons.empty()) return {};
        // A row whose buttons carry a second line gives each up to the room
        // of two, so that the lines read whole (FIND THE GAME's list of what
        // it takes, the data move's "Copied, checked, then switched...").
        const float most = second_line ? 2 * 210.0f + gap : 210.0f;
        const float total_gap = gap * static_cast<float>(buttons.size() - 1);
        RowSizes sizes;
        // Two plain buttons in 380 get (380 - 6) / 2 = 187 each. A single one would get 380 but
        // stops at 210, or keeps 380 when it has a second line, whose limit is 426. The floor of
        // 24 can make a crowded row wider than its holder.
        sizes.flexible =
            flexible ? std::clamp((width - fixed - total_gap) / static_cast<float>(flexible), 24.0f, most)
                     : 0.0f;
        sizes.used = fixed + total_gap + sizes.flexible * static_cast<float>(flexible);
        return sizes;
    }

    // What the bottom row of group `key` in a holder `width` wide takes.
    float row_used(const std::string& key, float width) const {
        const auto it = s_.buttons.find(key);
        return it == s_.buttons.end() ? 0.0f : row_sizes(it->second, width).used;
    }

    // A button holder for the group `key`, its buttons in markup order; a
    // column holder stacks them, a row holder lines them up from the right.
    int holder(int parent, ViewRect r, const std::string& key, bool column = false, bool from_left = false) {
        // The holder node is made even for a group the screen lacks. It then has the class "empty"
        // and no children.
        const int h = add(parent, "div", r, {column ? "buttons column" : "buttons"});
        set_attr(nodes_[h], "buttons", key);
        const auto it = s_.buttons.find(key);
        // Must give the same order as group_markup, gears first with the last one leading, since
        // "filled" describes these very buttons.
        std::vector<UiButton> ordered;
        if (it != s_.buttons.end()) {
            for (const UiButton& b : it->second) {
                if (b.kind == "gear")
                    ordered.insert(ordered.begin(), b);
                else
                    ordered.push_back(b);
            }
        }
        const std::string markup = it == s_.buttons.end() ? std::string() : group_markup(it->second);
        set_attr(nodes_[h], "filled", markup);
        set_class(nodes_[h], "empty", markup.empty());
        if (ordered.empty()) return h;
        const float gap = 6, bh = static_cast<float>(theme_.number("button_height"));
        // Column buttons take the full width and ignore the holder's height: each is 6 taller than
        // a row button, with a gap of 6 below it.
        if (column) {
            float y = r.y;
            for (const UiButton& b : ordered) {
                button(h, {r.x, y, r.w, bh + 6}, b);
                y += bh + 6 + gap;
            }
            return h;
        }
        const RowSizes sizes = row_sizes(ordered, r.w);
        const float flex_w = sizes.flexible;
        // Lined up from the right, a row that uses 210 of 380 starts 170 in. A row wider than the
        // holder starts at its left edge and runs over on the right.
        float x = from_left ? r.x : r.x + std::max(0.0f, r.w - sizes.used);
        const float y = r.y + std::max(0.0f, (r.h - bh) / 2);
        for (const UiButton& b : ordered) {
            const float w = b.kind == "gear" ? bh : b.kind == "seg" ? 92.0f : flex_w;
            button(h, {x, y, w, bh}, b);
            x += w + gap;
        }
        return h;
    }

    // Child rectangles are given in screen coordinates, not relative to the button, so each one
    // adds r.x and r.y itself.
    void button(int parent, ViewRect r, const UiButton& b) {
        std::vector<std::string> classes;
        if (!b.kind.empty()) classes.push_back(b.kind);
        if (!b.on) classes.emplace_back("off");
        if (!b.sub.empty()) classes.emplace_back("two");
        const int n = add(parent, "btn", r, std::move(classes));
        // This index ties the node to the launcher's button list: mark_focus, find_button and
        // hovered_button all go by it.
        set_attr(nodes_[n], "i", std::to_string(b.index));
        if (b.kind == "seg") {
            add(n, "div", {r.x, r.y + 6, 1, r.h - 12}, {"divider"});
            img(n, r.x + 10, r.y + (r.h - 17) / 2, "download.png?17", 17);
            // A div that carries its own text: Impl::fit passes it over, so the word is drawn at
            // the label size and is neither shrunk nor shortened.
            const int w = add(n, "div", {r.x + 32, r.y, r.w - 36, r.h}, {"word"});
            nodes_[w].shown = "UPDATE";
            nodes_[w].body = false;
            nodes_[w].size_dp = static_cast<float>(theme_.number("label_size"));
            return;
        }
        if (b.kind == "gear") {
            img(n, r.x + (r.w - 21) / 2, r.y + (r.h - 21) / 2, "cog.png?21", 21);
            return;
        }
        const bool plate = b.kind == "plate";
        // One line sits in the middle of the button. With a second line the label takes the upper
        // part and the sub text the lower, both measured as shares of the height. The least sizes
        // and keep counts match those written by rml_button.
        if (b.sub.empty()) {
            fit(n, {r.x + 6, r.y + (r.h - 20) / 2, r.w - 12, 20}, b.label,
                plate ? "plate_size" : "label_size", false, plate ? 13 : 11, 3, {"label"});
        } else {
            fit(n, {r.x + 6, r.y + 2, r.w - 12, r.h * 0.55f}, b.label, plate ? "plate_size" : "label_size",
                false, plate ? 13 : 11, 3, {"label"});
            fit(n, {r.x + 6, r.y + r.h * 0.57f, r.w - 12, r.h * 0.4f}, b.sub, "sub_size", true, 10, b.keep,
                {"sub"});
        }
    }

    // Texts of a list of lines under each other.
    float lines(int parent, float x, float y, float w, const std::vector<UiLine>& ls, float step,
                std::size_t most) {
        // Lines past the given number are dropped, and the return value is the y below the last
        // one placed, where the caller goes on.
        for (std::size_t k = 0; k < ls.size() && k < most; ++k) {
            // A game's description was wrapped into its lines at 12 pixels:
            // a line wider at the lines' own size is drawn at 12, not cut.
            const double least = ls[k].kind == "soft" ? 12 : -1;
            fit(parent, {x, y, w, step}, ls[k].text, "line_size", true, least, ls[k].keep,
                ls[k].kind.empty() ? std::vector<std::string>{"line"}
                                   : std::vector<std::string>{"line", ls[k].kind});
            y += step;
        }
        return y;
    }

    void panel(int parent, ViewRect r, const UiPanel& p, std::vector<std::string> classes) {
        const int n = add(parent, "div", r, std::move(classes));
        float tx = r.x + 12;
        if (!p.badge.empty()) {
            img(n, r.x + 10, r.y + (r.h - 52) / 2, p.badge, 52);
            tx = r.x + 72;
        }
        // The text column keeps the 392 pixels that the panel's lines are
        // joined and its game's description wrapped in (beside a badge the
        // buttons' share left 384, so the wrapped lines lost their middles).
        constexpr float kLinesWidth = 392;
        // For a panel 800 wide with a badge, 800 - 12 - 72 - 392 leaves 324 for the buttons, less
        // than 340 and 42 percent (336), so the text gets exactly 392. Without a badge the limit
        // is 336 and the text gets 440. The buttons keep at least 30 percent, even at the text's
        // expense.
        const float holder_w =
            std::max(r.w * 0.3f, std::min({340.0f, r.w * 0.42f, r.x + r.w - 12 - tx - kLinesWidth}));
        const float text_w = r.x + r.w - holder_w - 12 - tx;
        fit(n, {tx, r.y + 6, text_w, 22}, p.title, "title_size", false, 13, 0, {"title"});
        // Three lines of 14 start under the title; any further ones are not shown.
        lines(n, tx, r.y + 29, text_w, p.lines, 14, 3);
        holder(n, {r.x + r.w - holder_w - 8, r.y + 4, holder_w, r.h - 8}, p.buttons);
    }

    // Remembers the area just made, so panels and notes that go inside it have to be added after
    // this call.
    void scroll(int parent, ViewRect r, const std::string& id) { scroll_ = add(parent, "scroll", r, {}, id); }

    // A cursor y runs down the screen. The small helpers below place a block if its text or group
    // is there and move y on, so an empty block leaves no hole and the order of the calls is the
    // order on the screen.
    void build() {
        const float m = static_cast<float>(theme_.number("margin"));
        const float full = kRefW - 2 * m;
        // The second class carries the screen's id, so dump shows the root as "div.screen." and
        // the id. A screen without an id is called "plain".
        const int root =
            add(-1, "div", {0, 0, kRefW, kRefH}, {"screen", s_.screen.empty() ? "plain" : s_.screen});
        const int header = add(root, "div", {0, 0, kRefW, 48}, {"header", s_.head});
        float hx = m;
        if (!s_.badge.empty()) {
            img(header, m, 4, s_.badge, 40);
            hx += 48;
        }
        std::vector<std::string> hk{"heading"};
        if (!s_.heading_kind.empty()) hk.push_back(s_.heading_kind);
        fit(header, {hx, 8, 520, 32}, s_.heading, "heading_size", false, 16, 0, hk);
        if (!s_.game.empty())
            fit(header, {kRefW - m - 260, 14, 260, 22}, s_.game, "title_size", false, 12, 0, {"game"});

        const std::string& id = s_.screen;
        // The header is 48 tall, so the content starts 12 below it.
        float y = 60;
        auto title = [&] {
            if (s_.title.empty()) return;
            fit(root, {m, y, full, 28}, s_.title, "title_size", false, 12, 0, {"title"});
            y += 34;
        };
        auto words = [&](float h) {
            if (s_.words.empty()) return;
            para(root, {m, y, full, h}, s_.words, static_cast<float>(theme_.number("words_size")), {"words"});
            y += h + 8;
        };
        auto path = [&] {
            if (s_.path.empty()) return;
            fit(root, {m, y, full, 20}, s_.path, "line_size", true, -1, 0, {"path"});
            y += 26;
        };
        auto text = [&] {
            if (s_.text.empty()) return;
            para(root, {m, y, full, 40}, s_.text, static_cast<float>(theme_.number("line_size")), {"text"});
            y += 46;
        };
        // A group the screen's own part below places: its holder after what is
        // above it, its buttons lined up from the left.
        auto group_row = [&](const char* key) {
            if (!s_.buttons.contains(key)) return;
            holder(root, {m, y, full, 40}, key, false, true);
            y += 46;
        };
        if (id == "main") {
            // The lines and the "box" group of the main screen appear only along with a title.
            // Without one the list starts right under the header.
            if (!s_.title.empty()) {
                title();
                y = lines(root, m, y, full, s_.lines, 16, 6) + 6;
                group_row("box");
            }
            if (s_.buttons.contains("pill")) holder(header, {kRefW - m - 260, 10, 260, 30}, "pill");
            // The list reaches down to here whatever stands above it, so a title block shortens
            // the list and does not push it into the bottom row.
            const float bottom = 430;
            add(root, "div", {m, y - 6, full, 4}, {"hint"}, "more_up");
            scroll(root, {m, y, full, bottom - y}, "list");
            add(root, "div", {m, bottom + 2, full, 4}, {"hint"}, "more_down");
            const float ph = static_cast<float>(theme_.number("panel_height"));
            float py = y;
            for (std::size_t i = 0; i < s_.panels.size(); ++i) {
                panel(scroll_, {m, py, full, ph}, s_.panels[i], {"panel"});
                py += ph + 8;
            }
            // The loop leaves py one gap past the last panel, so that gap is taken off again. With
            // no panels this would be -8, hence the floor at 0.
            nodes_[scroll_].content_h = std::max(0.0f, py - 8 - y);
            if (!s_.package.empty())
                fit(root, {m, 462, 400, 14}, s_.package, "sub_size", true, -1, 0, {"package"});
        } else if (id == "find") {
            words(110);
            text();
            for (const char* key : {"find", "pick", "disc", "found"}) {
                if (!s_.buttons.contains(key)) continue;
                holder(root, {m, y, full, 40}, key, false, true);
                y += 46;
            }
        } else if (id == "confirm" || id == "data") {
            title();
            words(id == "data" ? 30 : 96);
            path();
            text();
            y = lines(root, m, y, full, s_.lines, 18, 8);
            for (const char* key : {"found", "plates", "pick"}) group_row(key);
            holder(root, {m, 384, full, 40}, "box", false, true);
        } else if (id == "work") {
            y = 96;
            title();
            if (!s_.stage.empty()) fit(root, {m, y, full, 20}, s_.stage, "line_size", true, -1, 0, {"stage"});
            // Moves on even without a stage text, so the bar keeps its place when stages come and
            // go.
            y += 30;
            const int bar = add(root, "div", {m, y, full, 14}, {"bar"});
            // A fraction that is not a number counts as 0, and others are held to 0 to 1, so the
            // filled part stays inside the bar.
            const float f = std::clamp(std::isfinite(s_.fraction) ? s_.fraction : 0.0f, 0.0f, 1.0f);
            add(bar, "div", {m, y, full * f, 14}, {"fill"});
            y += 22;
            fit(root, {m, y, 120, 20}, s_.percent, "line_size", true, -1, 0, {"percent"});
            y += 24;
            if (!s_.message.empty())
                fit(root, {m, y, full, 16}, s_.message, "sub_size", true, -1, 0, {"message"});
        } else if (id == "notes") {
            title();
            // The wished width is held to 40 to 806 and centred: 600 starts at x 127, 806 at 24.
            const float w = static_cast<float>(std::clamp(s_.notes_width, 40, 806));
            const float x = (kRefW - w) / 2;
            for (const std::string& note : s_.notes) {
                const int n = para(root, {x, y, w, static_cast<float>(s_.notes_line)}, note,
                                   static_cast<float>(std::clamp(s_.notes_size, 6, 60)), {"note"});
                nodes_[n].content_h = static_cast<float>(s_.notes_line);  // line step of a note
                // The gap to the next note; the notes are stacked again by
                // their wrapped lines once they are fitted.
                set_attr(nodes_[n], "stack_gap", std::to_string(std::max(0, s_.notes_gap)));
                y += static_cast<float>(s_.notes_line + std::max(0, s_.notes_gap));
            }
            if (s_.buttons.contains("disc")) holder(root, {m, 318, full, 40}, "disc", false, true);
        } else if (id == "update") {
            title();
            words(44);
            scroll(root, {m, y, full, 408 - y}, "update_notes");
            float ny = y;
            for (const std::string& note : s_.notes) {
                const int n = para(scroll_, {m, ny, full - 8, 18}, note, 13, {"note"});
                nodes_[n].content_h = 18;
                ny += 24;
            }
            // Each note takes 18 and a gap of 6, and the gap after the last one is not content.
            nodes_[scroll_].content_h = std::max(0.0f, ny - 6 - y);
            add(root, "div", {m, 410, full, 4}, {"hint"}, "update_more");
        } else if (id == "copies") {
            title();
            words(40);
            holder(root, {m, y, full, 330}, "copies", true);
            if (s_.buttons.contains("pick")) holder(root, {m, 384, full, 40}, "pick", false, true);
        } else if (id == "game" && s_.buttons.contains("plates")) {
            // The uninstall question: its lines, then its answers (UNINSTALL, and with game files
            // the launcher made, UNINSTALL AND REMOVE GAME FILES) in place of the page's rows.
            title();
            y = lines(root, m, y, full, s_.lines, 18, 8) + 6;
            group_row("plates");
        } else if (id == "game") {
            title();
            y = lines(root, m, y, full, s_.lines, 18, 4) + 6;
            // The page's own buttons under its rows (link a copy, install from a file): the rows
            // end above them, so that every button the page offers is drawn and can be pressed.
            const bool links = s_.buttons.contains("links");
            // With a "links" row at 384 the rows end at 378. Without it they use the space down to
            // 424.
            scroll(root, {m, y, full, (links ? 378.0f : 424.0f) - y}, "rows");
            const float ph = 56;
            float py = y;
            for (std::size_t i = 0; i < s_.rows.size(); ++i) {
                panel(scroll_, {m, py, full, ph}, s_.rows[i], {"panel", "row"});
                py += ph + 6;
            }
            nodes_[scroll_].content_h = std::max(0.0f, py - 6 - y);
            if (links) holder(root, {m, 384, full, 40}, "links", false, true);
        } else {
            title();
            words(96);
            path();
            text();
            lines(root, m, y, full, s_.lines, 18, 8);
        }
        if (!s_.picker.empty())
            fit(root, {m, 412, full, 16}, s_.picker, "status_size", true, -1, 0, {"picker"});
        // The bottom row: the group "go", else the screen's own bottom group
        // ("row" on the main screen, "foot" on the others).
        const char* bottom = id == "main" ? "row" : "foot";
        const std::string bottom_key =
            s_.buttons.contains("go") || !s_.buttons.contains(bottom) ? "go" : bottom;
        // The status line reaches to the bottom row's first button: its
        // sentences, the launcher's own and the system's, read whole.
        constexpr float row_w = 380;
        // With a margin of 24 and a bottom row that uses all 380, the status gets 854 - 48 - 12 -
        // 380 = 414. A short or empty row gives it more, and it is not made narrower than 400.
        const float status_w = std::max(400.0f, kRefW - 2 * m - 12 - row_used(bottom_key, row_w));
        std::vector<std::string> sk{"status"};
        // The kind becomes a class, and text_colour looks for "good" and "bad" among the classes
        // to pick the status colour.
        if (!s_.status_kind.empty()) sk.push_back(s_.status_kind);
        fit(root, {m, id == "main" ? 442.0f : 450.0f, status_w, 20}, s_.status,
            id == "main" ? "sub_size" : "status_size", true, -1, 0, sk);
        holder(root, {kRefW - m - row_w, id == "main" ? 436.0f : 438.0f, row_w, 40}, bottom_key);
    }

private:
    std::vector<ViewNode>& nodes_;
    const UiScreen& s_;
    const Theme& theme_;
    int scroll_ = -1;
};

// Textures belong to the renderer that made them, so they must be released through close_context
// before that renderer is destroyed.
struct TextureDeleter {
    void operator()(SDL_Texture* t) const noexcept { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
struct FontCloser {
    void operator()(TTF_Font* f) const noexcept { TTF_CloseFont(f); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

// Members are destroyed last to first, so the open fonts in sizes close before the bytes they read
// from go away.
struct Face {
    std::string bytes;  // the font file, kept while its sizes are open
    std::map<int, FontPtr> sizes;
};

struct LoadedPicture {
    TexturePtr texture;
    int width = 0, height = 0;
};

}  // namespace

// Node rectangles are in reference units, while scroll positions, font sizes and mouse coordinates
// here are in pixels.
struct LauncherUi::Impl {
    // Set when TTF_Init succeeded, so that the destructor pays it back with exactly one TTF_Quit.
    bool started = false;
    std::string folder, catalog_folder;
    Face faces[2];  // [0] title, [1] body
    // When set it answers all measuring in place of the fonts, and no text is drawn, since
    // text_texture then gives no texture.
    std::optional<TextMeasurer> measurer;

    SDL_Renderer* renderer = nullptr;
    bool software = false;
    bool context = false;
    // True from load_document to close_context. Without it show ignores screens and refresh does
    // no more than take the scale.
    bool document = false;
    float scale = 1.0f;
    Theme theme;

    // model has its spaces widened and is what gets built. shown is the screen as the caller
    // passed it, kept so that show can tell whether a new one differs.
    UiScreen model, shown;
    // Any negative value means that no button is focused.
    int focus = -2;
    bool markup_built = false;
    // Set by refresh on a new scale and cleared by show, so refresh keeps returning true until the
    // screen has been shown again.
    bool scale_changed = false;
    // The id as of the last refresh. It is updated after the nodes are rebuilt, so that a rebuild
    // can tell whether the screen is still the same one.
    std::string previous_screen;
    // Where the main list stood when last seen, in pixels, so that coming back from another screen
    // finds it there.
    float list_scroll = 0;

    std::vector<ViewNode> nodes;
    float mouse_x = -1, mouse_y = -1;
    bool mouse_in = false;

    // Keyed by the source with its width. A picture that was not found stays here as an empty
    // entry, so it is looked up and reported once until the textures are dropped.
    std::unordered_map<std::string, LoadedPicture> pictures;
    std::unordered_map<std::string, TexturePtr> texts;
    // One white pixel, tinted to each fill's colour on a hardware renderer:
    // fills then go through the same drawing state as the texts and pictures,
    // and a renderer that builds its states in software (the one SDL picks
    // on a machine with no graphics card) builds one the fewer before the
    // first frame is shown.
    TexturePtr white;

    // The order counts: fonts have to be closed while SDL_ttf is still running, so TTF_Quit comes
    // last.
    ~Impl() {
        drop_textures();
        for (Face& f : faces) f.sizes.clear();
        if (started) TTF_Quit();
    }

    void drop_textures() {
        pictures.clear();
        texts.clear();
        white.reset();
    }

    // Opens each size once and keeps it. Sizes above 400 share the face of 400, and a size that
    // failed to open is kept as null, so it is not tried again at every measuring.
    TTF_Font* font(bool body, int px) {
        Face& f = faces[body ? 1 : 0];
        if (f.bytes.empty() || px < 1) return nullptr;
        px = std::min(px, 400);
        auto it = f.sizes.find(px);
        if (it != f.sizes.end()) return it->second.get();
        // The stream reads straight from the face's bytes without copying them, and TTF_OpenFontIO
        // is told to close it. The bytes must stay unchanged while any size is open.
        SDL_IOStream* io = SDL_IOFromConstMem(f.bytes.data(), f.bytes.size());
        FontPtr font(io ? TTF_OpenFontIO(io, true, static_cast<float>(px)) : nullptr);
        TTF_Font* raw = font.get();
        f.sizes.emplace(px, std::move(font));
        return raw;
    }

    bool face_ready(bool body) const { return measurer || !faces[body ? 1 : 0].bytes.empty(); }

    // Gives 0 when there is no font or the measuring fails, which callers take as a text that
    // fits.
    int measure(std::string_view text, int px, bool body) {
        if (measurer) return measurer->width(text, px, body);
        TTF_Font* f = font(body, px);
        if (!f || text.empty()) return 0;
        int w = 0, h = 0;
        if (!TTF_GetStringSize(f, text.data(), text.size(), &w, &h)) return 0;
        return w;
    }

    int line_skip(int px, bool body) {
        if (measurer) return measurer->line_height(px, body);
        TTF_Font* f = font(body, px);
        return f ? TTF_GetFontLineSkip(f) : 0;
    }

    // Whether spaces need widening depends on how wide a space is in this face at this size, so
    // the answer has to be found again whenever the size changes.
    std::string widen(std::string_view text, int px, bool body) {
        if (!face_ready(body)) return std::string(text);
        if (!spaces_need_widening(px, measure(" ", px, body))) return std::string(text);
        return widen_all_spaces(text);
    }

    // The size is given in reference units and scaled first: 13 at scale 2 is tested as 26, which
    // is above the sizes that get widened. This is why a change of scale calls for a new show.
    void widen_text(std::string& text, int size) {
        text = widen(text, round_half_up(size * static_cast<double>(scale)), false);
    }

    void widen_model() {
        UiScreen& m = model;
        const bool small_words = m.screen == "update" || m.screen == "copies" || m.screen == "find";
        // The screen is asked before the variant: an "update" screen counts as 13 even if its
        // variant is "nomusic".
        widen_text(m.words, small_words                                      ? 13
                            : m.variant == "nomusic"                         ? 15
                            : (m.variant == "found" || m.variant == "place") ? 14
                                                                             : 16);
        widen_text(m.path, 14);
        widen_text(m.status, m.screen == "main" ? 12 : 13);
        widen_text(m.package, 12);
        widen_text(m.stage, 13);
        widen_text(m.message, 10);
        widen_text(m.picker, 13);
        for (UiLine& l : m.lines) widen_text(l.text, 13);
        for (std::string& n : m.notes) widen_text(n, m.screen == "update" ? 13 : m.notes_size);
    }

    float px(float dp) const { return dp * scale; }

    // Sum of the scroll offsets of the node's scroll ancestors, in pixels.
    float scroll_offset(int i) const {
        // A node inside a scroll area keeps its laid-out rectangle; scrolling changes only this
        // sum, so no rebuild is needed to move a list.
        float off = 0;
        for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent)
            if (nodes[p].tag == "scroll") off += nodes[p].scroll_top;
        return off;
    }

    SDL_FRect screen_rect(int i) const {
        const ViewRect& r = nodes[i].rect;
        // The offset is already in pixels and is taken off after scaling: y 100 at scale 2,
        // scrolled by 30, lands at 170.
        return {px(r.x), px(r.y) - scroll_offset(i), px(r.w), px(r.h)};
    }

    int find_id(std::string_view id) const {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].id == id) return static_cast<int>(i);
        return -1;
    }

    // Looks at the vertical direction alone. A row that merely touches the edge of its area, with
    // nothing inside, counts as hidden.
    bool visible(int i) const {
        // Inside every scroll ancestor's box at least partly.
        const SDL_FRect r = screen_rect(i);
        for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent) {
            if (nodes[p].tag != "scroll") continue;
            const SDL_FRect c = screen_rect(p);
            if (r.y + r.h <= c.y || r.y >= c.y + c.h) return false;
        }
        return true;
    }

    // At least as tall as the box itself, so the range clamp_scroll uses cannot turn negative when
    // the content is short.
    float scroll_height(int i) const { return std::max(px(nodes[i].content_h), px(nodes[i].rect.h)); }
    float client_height(int i) const { return px(nodes[i].rect.h); }
    void clamp_scroll(int i) {
        nodes[i].scroll_top = std::clamp(nodes[i].scroll_top, 0.0f, scroll_height(i) - client_height(i));
    }

    void build_view() {
        // Positions are saved by id, as the indices mean nothing once the list is cleared.
        std::vector<std::pair<std::string, float>> kept;
        for (const ViewNode& n : nodes)
            if (n.tag == "scroll" && !n.id.empty()) kept.emplace_back(n.id, n.scroll_top);
        nodes.clear();
        Builder(nodes, model, theme).build();
        // A rebuilt screen keeps the scroll positions of its scroll areas.
        for (const auto& [id, top] : kept)
            if (const int i = find_id(id); i >= 0 && model.screen == previous_screen) {
                // The content may have become shorter, so the old position is brought back into
                // range.
                nodes[i].scroll_top = top;
                clamp_scroll(i);
            }
    }

    // Clears the old highlight everywhere first, then marks the focused button and the nearest
    // panel around it. A switched-off button is not marked, and neither is its panel.
    void mark_focus() {
        for (ViewNode& n : nodes)
            if (n.tag == "btn" || n.has_class("panel")) set_class(n, "hot", false);
        if (focus < 0) return;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            ViewNode& n = nodes[i];
            if (n.tag != "btn" || n.has_class("off")) continue;
            const std::string* v = n.attr("i");
            if (!v || *v != std::to_string(focus)) continue;
            set_class(n, "hot", true);
            for (int p = n.parent; p >= 0; p = nodes[p].parent)
                if (nodes[p].has_class("panel")) {
                    set_class(nodes[p], "hot", true);
                    break;
                }
        }
    }

    // One fitting pass over the fit texts and the wrapped paragraphs; true
    // when anything changed.
    bool fit() {
        // Each text is handled once per width and wording. refresh repeats the pass because one
        // that reports a change may have only reset a node.
        bool changed = false;
        const double r = scale;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            ViewNode& n = nodes[i];
            if (n.tag != "fit" && n.tag != "para") continue;
            const int w = static_cast<int>(px(n.rect.w) + 0.5f);
            const std::string* tp = n.attr("text");
            const std::string t = tp ? *tp : std::string();
            // A box without width can't hold any text, so the node is left unfitted and without
            // its mark.
            if (w <= 0 && !t.empty()) continue;
            // The key of a finished fit: "380|Ready" is skipped until either the width or the text
            // differs.
            const std::string done = std::to_string(w) + "|" + t;
            if (const std::string* d = n.attr("done"); d && *d == done) continue;
            const double dp = attr_number(n, "dp", 0);
            if (dp != r) {
                set_attr(n, "dp", format_number(r));
                if (dp > 0) {
                    // A new scale: start again from the style's size in the next pass.
                    n.font_px = 0;
                    remove_attr(n, "base");
                    remove_attr(n, "done");
                    changed = true;
                    continue;
                }
            }
            double base = attr_number(n, "base", 0);
            if (base <= 0) {
                base = n.size_dp * r;
                set_attr(n, "base", format_number(base));
            }
            const int b = round_half_up(base);
            if (n.tag == "para") {
                // Paragraphs are not shrunk; they keep their size and take more lines.
                n.font_px = b;
                wrap(n, t, w);
            } else {
                // The limit is in reference units like the size: 11 at scale 2 is 22 pixels. Where
                // the theme's size is smaller than the limit, that size is the limit.
                int least = round_half_up(attr_number(n, "least", base / r) * r);
                least = std::min(least, b);
                int v = b;
                while (v > least) {
                    // Widening is worked out anew for each size tried, as a larger size may do
                    // without it and a smaller one may need it.
                    if (measure(widen(t, v, n.body), v, n.body) <= w) break;
                    --v;
                }
                std::string text = t;
                if (measure(widen(t, v, n.body), v, n.body) > w) {
                    const bool body = n.body;
                    // The candidates are measured with their spaces widened, exactly as they will
                    // be drawn, or a shortened text could still run over its box.
                    text = fit_with_ellipsis(
                        t, static_cast<std::size_t>(std::max(0.0, attr_number(n, "keep", 0))), w,
                        [&](std::string_view c) { return measure(widen(c, v, body), v, body); });
                }
                n.font_px = v;
                n.shown = widen(text, v, n.body);
            }
            set_attr(n, "done", done);
            changed = true;
        }
        return changed;
    }

    // The notes under each other: each as tall as its wrapped lines, then its
    // gap. They are laid out a line each before they are fitted, so a note
    // of two lines would run into the next one.
    void stack_notes() {
        // Starts from the first note's own place and recomputes the others from it, so running
        // this on every refresh does not make the notes drift.
        float y = -1;
        for (ViewNode& n : nodes) {
            const std::string* gap = n.attr("stack_gap");
            if (n.tag != "para" || gap == nullptr) continue;
            if (y < 0) y = n.rect.y;
            n.rect.y = y;
            const float lines = static_cast<float>(std::max<std::size_t>(1, n.wrapped.size()));
            // The font's line step is in pixels and the rectangles are not, so it is divided by
            // the scale.
            const float step = scale > 0 ? static_cast<float>(line_skip(n.font_px, n.body)) / scale : 0.0f;
            // With a note line of 20 and a font step of 46 pixels at scale 2, a line takes 23, so
            // a note of two lines becomes 46 tall.
            n.rect.h = std::max(n.content_h, lines * std::max(step, n.content_h));
            y += n.rect.h + static_cast<float>(std::atof(gap->c_str()));
        }
    }

    // Greedy word wrap of a paragraph at its width; the node grows to its lines.
    void wrap(ViewNode& n, const std::string& text, int w) {
        // A word that is too wide by itself gets its own line and is not broken. An empty text
        // gives no lines.
        n.wrapped.clear();
        std::string line;
        std::size_t pos = 0;
        while (pos <= text.size()) {
            // In a widened text the break falls on the plain space, and the no-break space before
            // it stays with the word. Joining with " " puts the pair together again.
            std::size_t sp = text.find_first_of(" \n", pos);
            if (sp == std::string::npos) sp = text.size();
            const std::string word = text.substr(pos, sp - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && measure(candidate, n.font_px, n.body) > w) {
                n.wrapped.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            if (sp < text.size() && text[sp] == '\n') {
                // Pushed even when empty, so two line breaks in a row keep a blank line between
                // them.
                n.wrapped.push_back(line);
                line.clear();
            }
            pos = sp + 1;
        }
        if (!line.empty()) n.wrapped.push_back(line);
        n.shown = text;
    }

    // Two ids are the hints above and below, a single id is the one below. At least one has to be
    // given, since the first is read without a check.
    void update_hints(std::string_view area, std::initializer_list<std::string_view> up_down) {
        const int list = find_id(area);
        if (list < 0) return;
        const float t = nodes[list].scroll_top, h = scroll_height(list), c = client_height(list);
        const auto it = up_down.begin();
        if (up_down.size() == 2) {
            if (const int u = find_id(it[0]); u >= 0) set_class(nodes[u], "on", t > 0.5f);
            // Half a pixel of tolerance hides rounding: with 500 of content in a box of 300 the
            // lower hint goes out at 199.5, not at exactly 200.
            if (const int d = find_id(it[1]); d >= 0) set_class(nodes[d], "on", t < h - c - 0.5f);
        } else if (const int d = find_id(it[0]); d >= 0) {
            set_class(nodes[d], "on", t < h - c - 0.5f);
        }
    }

    bool refresh() {
        if (!context) return false;
        int w = 0, h = 0;
        // If the output size can't be had, or is empty, the last scale stays in force.
        if (renderer && SDL_GetCurrentRenderOutputSize(renderer, &w, &h) && w >= 1 && h >= 1) {
            // The smaller ratio keeps the whole layout on the output: 1920 by 1080 gives 1920 /
            // 854, about 2.248, and not 2.25.
            const float s = std::min(static_cast<float>(w) / kRefW, static_cast<float>(h) / kRefH);
            if (s != scale || std::isnan(s) || std::isnan(scale)) {
                scale = s;
                // Texts and pictures are rendered for one scale, so none of them can be used at
                // the new one.
                drop_textures();
                scale_changed = true;
            }
        }
        const int list = find_id("list");
        // Read before the rebuild below, while the nodes are still those of the screen shown last.
        if (list >= 0 && previous_screen == "main") list_scroll = nodes[list].scroll_top;
        const bool returning = model.screen == "main" && previous_screen != "main";
        // open_context comes through here before the document is loaded, just to take the scale.
        if (!document) {
            previous_screen = model.screen;
            return false;
        }
        if (!markup_built) {
            build_view();
            markup_built = true;
        }
        previous_screen = model.screen;
        mark_focus();
        // One pass may reset a node and the next fit it, so a few are allowed. The limit keeps a
        // text that goes on reporting changes from holding up the frame.
        for (int pass = 0; pass < 3 && fit(); ++pass) {
        }
        // Needs the wrapped lines from the passes above.
        stack_notes();
        if (const int l = find_id("list"); l >= 0) {
            // build_view restores positions only when the screen stayed the same, so a return to
            // the main screen is handled here.
            if (returning && list_scroll > 0) {
                nodes[l].scroll_top = list_scroll;
                clamp_scroll(l);
            }
            update_hints("list", {"more_up", "more_down"});
        }
        if (find_id("update_notes") >= 0 && find_id("update_more") >= 0)
            update_hints("update_notes", {"update_more"});
        return scale_changed;
    }

    // The deepest node under the mouse, scroll areas clipping their content.
    int hit(float x, float y) const {
        // Right and bottom edges lie outside, so a point on the border of two neighbours belongs
        // to just one of them. The search runs through all nodes and the last match wins.
        int found = -1;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const SDL_FRect r = screen_rect(static_cast<int>(i));
            if (x < r.x || y < r.y || x >= r.x + r.w || y >= r.y + r.h) continue;
            bool clipped = false;
            for (int p = nodes[i].parent; p >= 0 && !clipped; p = nodes[p].parent) {
                if (nodes[p].tag != "scroll") continue;
                const SDL_FRect c = screen_rect(p);
                clipped = x < c.x || y < c.y || x >= c.x + c.w || y >= c.y + c.h;
            }
            if (!clipped) found = static_cast<int>(i);  // later nodes lie inside or above earlier ones
        }
        return found;
    }

    // Climbs from the node under the mouse, so the wheel works over a button or text inside the
    // area too.
    int scroll_under(float x, float y) const {
        for (int i = hit(x, y); i >= 0; i = nodes[i].parent)
            if (nodes[i].tag == "scroll") return i;
        return -1;
    }

    // Drawing.
    void fill(const SDL_FRect& r, ThemeColour c) {
        // An opaque fill needs no blending, which the software renderer would
        // do pixel by pixel.
        const SDL_BlendMode blend = software ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_BLEND_PREMULTIPLIED;
        const SDL_BlendMode mode = c.a == 255 ? SDL_BLENDMODE_NONE : blend;
        // A red of 200 at alpha 128 becomes 200 * 128 / 255 = 100. With the premultiplied blend
        // mode unmultiplied colours would come out too bright.
        if (!software && c.a != 255)  // premultiplied for the hardware renderers' blending
            c = {static_cast<std::uint8_t>(c.r * c.a / 255), static_cast<std::uint8_t>(c.g * c.a / 255),
                 static_cast<std::uint8_t>(c.b * c.a / 255), c.a};
        // The plain rectangle below serves the software renderer, and hardware ones if the white
        // texture can't be made.
        if (SDL_Texture* w = software ? nullptr : white_pixel()) {
            SDL_SetTextureBlendMode(w, mode);
            SDL_SetTextureColorMod(w, c.r, c.g, c.b);
            SDL_SetTextureAlphaMod(w, c.a);
            SDL_RenderTexture(renderer, w, nullptr, &r);
            return;
        }
        SDL_SetRenderDrawBlendMode(renderer, mode);
        SDL_SetRenderDrawColor(renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRect(renderer, &r);
        // Puts back the mode that render set, as an opaque fill switched it off.
        if (mode != blend) SDL_SetRenderDrawBlendMode(renderer, blend);
    }

    // Made at first use and again after the textures were dropped. If it can't be made the result
    // is null and the next fill tries again.
    SDL_Texture* white_pixel() {
        if (white) return white.get();
        SDL_Surface* s = SDL_CreateSurface(1, 1, SDL_PIXELFORMAT_ARGB8888);
        if (s == nullptr) return nullptr;
        SDL_FillSurfaceRect(s, nullptr, 0xFFFFFFFFu);
        white.reset(SDL_CreateTextureFromSurface(renderer, s));
        SDL_DestroySurface(s);
        if (white) SDL_SetTextureScaleMode(white.get(), SDL_SCALEMODE_NEAREST);
        return white.get();
    }

    // The surface still belongs to the caller, who destroys it after this. Its pixels must already
    // match the blend mode: premultiplied for hardware, plain for software.
    SDL_Texture* make_texture(SDL_Surface* surface) {
        SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
        if (!t) return nullptr;
        SDL_SetTextureBlendMode(t, software ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_BLEND_PREMULTIPLIED);
        SDL_SetTextureScaleMode(t, SDL_SCALEMODE_LINEAR);
        return t;
    }

    SDL_Texture* text_texture(const std::string& text, int size, bool body, ThemeColour c) {
        if (text.empty() || measurer) return nullptr;
        // Everything that changes the pixels is in the key: face, size, colour and text. The text
        // comes last, so the slashes and commas it may contain can't blur the other parts.
        std::string key = (body ? "b" : "t") + std::to_string(size) + "/" + std::to_string(c.r) + "," +
                          std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + "/" +
                          text;
        if (auto it = texts.find(key); it != texts.end()) return it->second.get();
        // Keeps changing texts, such as a percentage, from piling up. It frees textures returned
        // earlier, so a caller has to draw with its texture before asking for another.
        if (texts.size() > 1024) texts.clear();
        TTF_Font* f = font(body, size);
        SDL_Texture* t = nullptr;
        if (f) {
            SDL_Surface* s =
                TTF_RenderText_Blended(f, text.data(), text.size(), SDL_Color{c.r, c.g, c.b, c.a});
            if (s) {
                if (!software) SDL_PremultiplySurfaceAlpha(s, false);
                t = make_texture(s);
                // Texts are drawn at their own size: no filtering to pay for.
                if (t) SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);
                SDL_DestroySurface(s);
            }
        }
        // A text that could not be rendered is kept as null, so that it is not tried again in each
        // frame.
        texts.emplace(std::move(key), TexturePtr(t));
        return t;
    }

    const LoadedPicture& picture(const std::string& source) {
        if (auto it = pictures.find(source); it != pictures.end()) return it->second;
        // The entry is made before loading, so failure leaves an empty one behind. The reference
        // stays good while other pictures are added, until drop_textures.
        LoadedPicture& out = pictures[source];
        const PictureSource src = split_picture_source(source);
        std::optional<Picture> p;
        // Differs from the old game: only a plain file name is looked up, so a
        // downloaded catalog record cannot point outside the picture folders.
        if (plain_picture_name(src.name)) {
            // The main folder comes first, so a picture of the same name in the catalog folder
            // does not replace it.
            p = load_picture(folder, src.name);
            if (!p && !catalog_folder.empty()) p = load_picture(catalog_folder, src.name);
        }
        if (!p) {
            std::printf("kv3: launcher: picture %s not found\n", src.name.c_str());
            std::fflush(stdout);
            return out;
        }
        if (!software) premultiply(*p);
        // The target width depends on the scale, which is one reason a new scale drops the
        // pictures.
        if (src.width_dp > 0) shrink_picture(*p, picture_target_width(src.width_dp, scale));
        // The surface borrows the pixels without copying them, so p has to live until the texture
        // is made.
        SDL_Surface* s = SDL_CreateSurfaceFrom(p->width, p->height, SDL_PIXELFORMAT_ARGB8888,
                                               p->pixels.data(), p->width * 4);
        if (s) {
            out.texture.reset(make_texture(s));
            SDL_DestroySurface(s);
        }
        out.width = p->width;
        out.height = p->height;
        return out;
    }

    ThemeColour text_colour(const ViewNode& n) const {
        // Being inside a button decides first, so a button's sub text takes the button's text
        // colour and not the dim one used for "sub" elsewhere.
        for (int p = n.parent; p >= 0; p = nodes[p].parent)
            if (nodes[p].tag == "btn")
                return nodes[p].has_class("off") ? theme.colour("text_off") : theme.colour("text");
        if (n.has_class("heading")) return theme.colour("heading");
        if (n.has_class("status") || n.has_class("picker")) {
            if (n.has_class("good")) return theme.colour("good");
            if (n.has_class("bad")) return theme.colour("bad");
            return theme.colour("text_dim");
        }
        if (n.has_class("sub") || n.has_class("package") || n.has_class("line") || n.has_class("game"))
            return theme.colour("text_dim");
        return theme.colour("text");
    }

    // ---- The draw list (a test door): what the view drew, named by its nodes.

    // The clip the node being drawn is under (a scroll area's), null for none.
    const SDL_Rect* drawing_clip = nullptr;

    static qtwod::Rect whole_pixels(const SDL_FRect& r) {
        // Rounds outwards so that the whole drawn area is covered: x 10.4 with a width of 5.2
        // becomes 10 to 16.
        return qtwod::Rect{static_cast<std::int32_t>(std::floor(r.x)), static_cast<std::int32_t>(std::floor(r.y)),
                           static_cast<std::int32_t>(std::ceil(r.x + r.w)),
                           static_cast<std::int32_t>(std::ceil(r.y + r.h))};
    }

    // A rectangle wholly outside the clip comes back with its edges crossed; place_text tests for
    // that and leaves the text out.
    qtwod::Rect under_clip(qtwod::Rect r) const {
        if (drawing_clip == nullptr) return r;
        const SDL_Rect& c = *drawing_clip;
        return qtwod::Rect{std::max(r.left, c.x), std::max(r.top, c.y), std::min(r.right, c.x + c.w),
                           std::min(r.bottom, c.y + c.h)};
    }

    // The screen's name: its id and variant.
    std::string screen_name() const {
        std::string name = "launcher:" + (model.screen.empty() ? std::string("plain") : model.screen);
        if (!model.variant.empty()) name += ":" + model.variant;
        return name;
    }

    // A node's name: its id, else its first class; a button's parts are
    // the button's own ("button 3"), a panel's are named after it.
    std::string node_name(int i) const {
        std::string own = nodes[i].id;
        if (own.empty() && !nodes[i].classes.empty()) own = nodes[i].classes.front();
        if (own.empty()) own = nodes[i].tag;
        // Starts at the node itself, so the button and all its parts share one name.
        for (int p = i; p >= 0; p = nodes[p].parent) {
            if (nodes[p].tag != "btn") continue;
            const std::string* index = nodes[p].attr("i");
            return "button " + (index ? *index : std::string("?"));
        }
        for (int p = nodes[i].parent; p >= 0; p = nodes[p].parent) {
            if (nodes[p].has_class("panel")) return "panel " + own;
        }
        return own;
    }

    // The words as they read: the no-break spaces that widen small sizes'
    // spaces are the one space the text has.
    static std::string plain_words(const std::string& text) {
        std::string out;
        for (std::size_t k = 0; k < text.size(); ++k) {
            // Undoes widen_all_spaces: the three bytes become one space, two being skipped here
            // and the third by the loop.
            if (text.compare(k, 3, "\xC2\xA0 ") == 0) {
                out += ' ';
                k += 2;
            } else {
                out += text[k];
            }
        }
        return out;
    }

    void place_text(int i, const std::string& text, int size, bool body, const SDL_FRect& d) {
        if (!qtwod::draw_list::recording()) return;
        qtwod::draw_list::PlacedText placed;
        placed.words = plain_words(text);
        // A fitted text tells what it was before the fitting: shortened in its
        // middle, it has lost words.
        if (const std::string* whole = nodes[i].attr("text"); whole != nullptr && nodes[i].tag == "fit")
            placed.whole = plain_words(*whole);
        placed.font = body ? "launcher body" : "launcher title";
        placed.size = size;
        // A scroll area's edge hides part of a row as the list scrolls: the
        // text and its frame are what the area shows of them.
        placed.rect = under_clip(whole_pixels(d));
        placed.frame = under_clip(whole_pixels(screen_rect(i)));
        // Nothing of the text shows inside the scroll area, so it is not recorded.
        if (placed.rect.right <= placed.rect.left || placed.rect.bottom <= placed.rect.top) return;
        placed.control = node_name(i);
        placed.dialog = screen_name();
        qtwod::draw_list::text_placed(this, placed);
    }

    void draw_text(int i, const std::string& text, int size, bool body, ThemeColour c, float x, float y) {
        SDL_Texture* t = text_texture(text, size, body, c);
        if (!t) return;
        float w = 0, h = 0;
        SDL_GetTextureSize(t, &w, &h);
        // Placed on whole pixels at the texture's own size, which nearest scaling needs to keep
        // the letters sharp.
        const SDL_FRect d{std::round(x), std::round(y), w, h};
        SDL_RenderTexture(renderer, t, nullptr, &d);
        place_text(i, text, size, body, d);
    }

    // Draws the node alone; draw_tree takes care of the children. The tests run in order, so a
    // node that matches several is drawn by the first.
    void draw_node(int i) {
        const ViewNode& n = nodes[i];
        const SDL_FRect r = screen_rect(i);
        if (n.tag == "btn" && qtwod::draw_list::recording())
            qtwod::draw_list::button_placed(this, under_clip(whole_pixels(r)), node_name(i), screen_name());
        if (n.tag == "scroll") {
            fill(r, theme.colour("list"));
        } else if (n.tag == "btn") {
            // The first match wins: a switched-off button looks off whatever its kind, and the
            // focus colour covers the colour of the kind.
            const char* key = n.has_class("off")     ? "button_off"
                              : n.has_class("hot")   ? "button_hot"
                              : n.has_class("plate") ? "plate"
                              : n.has_class("amber") ? "amber"
                              : n.has_class("seg")   ? "seg"
                                                     : "button";
            fill(r, theme.colour(key));
        } else if (n.has_class("panel")) {
            fill(r, theme.colour(n.has_class("hot") ? "panel_hot" : "panel"));
        } else if (n.has_class("hint")) {
            fill(r, theme.colour(n.has_class("on") ? "hint" : "hint_off"));
        } else if (n.has_class("bar")) {
            fill(r, theme.colour("bar_back"));
        } else if (n.has_class("fill")) {
            fill(r, theme.colour("bar"));
        } else if (n.has_class("divider")) {
            fill(r, theme.colour("divider"));
        } else if (n.tag == "img") {
            const std::string* src = n.attr("src");
            const LoadedPicture& p = picture(src ? *src : std::string());
            if (p.texture && p.width > 0 && p.height > 0) {
                // Shown at its loaded size inside its box, never enlarged.
                const float k =
                    std::min({1.0f, r.w / static_cast<float>(p.width), r.h / static_cast<float>(p.height)});
                const float w = p.width * k, h = p.height * k;
                const SDL_FRect d{std::round(r.x + (r.w - w) / 2), std::round(r.y + (r.h - h) / 2), w, h};
                SDL_RenderTexture(renderer, p.texture.get(), nullptr, &d);
            }
        } else if (n.tag == "fit" || (n.tag == "div" && !n.shown.empty())) {
            // A div with a text was passed over by the fitting and has no pixel size yet, so it is
            // worked out here.
            const int size = n.tag == "fit" ? n.font_px : round_half_up(n.size_dp * scale);
            const int lh = line_skip(size, n.body);
            // Centred by the font's line step and not by the texture's height, so texts of one
            // size share a line across a row.
            draw_text(i, n.shown, size, n.body, text_colour(n), r.x, r.y + (r.h - static_cast<float>(lh)) / 2);
        } else if (n.tag == "para") {
            const int lh = line_skip(n.font_px, n.body);
            float y = r.y;
            // Steps by the same line height that stack_notes used to make room.
            for (const std::string& line : n.wrapped) {
                draw_text(i, line, n.font_px, n.body, text_colour(n), r.x, y);
                y += static_cast<float>(lh);
            }
        }
    }

    void draw_tree(int i, const SDL_Rect* clip) {
        // Leaves out the whole subtree: a panel scrolled out of view costs nothing for its buttons
        // and texts.
        if (!visible(i)) return;
        drawing_clip = clip;
        draw_node(i);
        const ViewNode& n = nodes[i];
        SDL_Rect own{};
        if (n.tag == "scroll") {
            const SDL_FRect r = screen_rect(i);
            own = {static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)),
                   static_cast<int>(std::ceil(r.w)), static_cast<int>(std::ceil(r.h))};
            // Inside another clip just the common part stays visible.
            if (clip) SDL_GetRectIntersection(&own, clip, &own);
            SDL_SetRenderClipRect(renderer, &own);
            // Points at a local of this call, which is good for the children drawn below but not
            // after the return.
            clip = &own;
        }
        for (const int c : n.children) draw_tree(c, clip);
        // Lifts the clip altogether and does not bring back an outer one. That suits build, which
        // puts each scroll area directly under the root.
        if (n.tag == "scroll") SDL_SetRenderClipRect(renderer, nullptr);
    }
};

LauncherUi::LauncherUi() : impl_(std::make_unique<Impl>()) {}

// Releases the textures, so the renderer must still exist here unless close_context was called
// earlier.
LauncherUi::~LauncherUi() {
    close_context();
}

// True means that SDL_ttf runs, not that the files were read: a face whose path is empty or
// unreadable keeps what it had. The folder is also where the theme and the pictures are looked
// for.
bool LauncherUi::load_fonts(const std::string& folder, const std::string& title_font,
                            const std::string& body_font) {
    Impl& m = *impl_;
    m.folder = folder;
    if (!m.started) m.started = TTF_Init();
    if (!m.started) return false;
    const std::string* paths[2] = {&title_font, &body_font};
    for (int k = 0; k < 2; ++k) {
        Face& f = m.faces[k];
        if (paths[k]->empty()) continue;
        std::string bytes;
        if (platform::read_regular_file(*paths[k], bytes, kMaxFontBytes) != platform::ReadWhole::ok) continue;
        // The open sizes read from the old bytes, so they are closed before the bytes are
        // replaced.
        f.sizes.clear();
        f.bytes = std::move(bytes);
    }
    m.texts.clear();
    return true;
}

// Pictures already looked up, missing ones included, stay as they are until the textures are
// dropped.
void LauncherUi::set_catalog_folder(const std::string& folder) {
    impl_->catalog_folder = folder;
}

bool LauncherUi::open_context(SDL_Renderer* renderer) {
    Impl& m = *impl_;
    // load_fonts has to succeed first, or there is no context.
    if (!m.started || !renderer) return false;
    close_context();
    m.renderer = renderer;
    const char* name = SDL_GetRendererName(renderer);
    // Decides how colours are blended: plain alpha in software, premultiplied on other renderers.
    // Textures made for one kind don't suit the other.
    m.software = name && std::string_view(name) == "software";
    m.context = true;
    // The scale stays the one last seen (1 at first); the refresh takes the
    // renderer's output size, so a context on a larger renderer reloads
    // its pictures and refits its texts.
    refresh();
    return load_document();
}

// Can be called again on an open context to read the theme anew. It then drops the nodes and
// textures, and the next refresh builds the last shown screen in the new look.
bool LauncherUi::load_document() {
    Impl& m = *impl_;
    if (!m.context) return false;
    // Starts from the built-in look, so that values absent from the file don't linger from an
    // earlier theme.
    m.theme = Theme();
    std::string text;
    const std::string path = m.folder + "/ui/" + kThemeFile;
    switch (m.folder.empty() ? platform::ReadWhole::missing
                             : platform::read_regular_file(path, text, kMaxThemeBytes)) {
        case platform::ReadWhole::ok:
            m.theme.read(text, [](const std::string& bad) { ui_log(std::string(kThemeFile) + ": " + bad); });
            break;
        // A missing theme file is normal and is passed over without a message.
        case platform::ReadWhole::missing:
            break;
        case platform::ReadWhole::too_large:
            ui_log(std::string(kThemeFile) + ": larger than " + std::to_string(kMaxThemeBytes / 1024) +
                   " KB, the built-in look is used");
            break;
        case platform::ReadWhole::failed:
            ui_log(std::string(kThemeFile) + ": cannot be read, the built-in look is used");
            break;
    }
    m.document = true;
    m.focus = -2;
    m.markup_built = false;
    m.nodes.clear();
    m.drop_textures();
    return true;
}

void LauncherUi::close_context() {
    Impl& m = *impl_;
    // Has to happen while the renderer still exists. The last screen and the scale are kept for
    // the next context.
    m.drop_textures();
    m.nodes.clear();
    m.context = false;
    m.document = false;
    m.renderer = nullptr;
}

void LauncherUi::show(const UiScreen& screen, int focus) {
    Impl& m = *impl_;
    if (!m.document) return;
    // The same screen again changes just the focus, which refresh marks without a rebuild. After a
    // change of scale it goes on, as the spaces have to be widened anew.
    if (!m.scale_changed && m.markup_built && screen == m.shown) {
        m.focus = focus;
        return;
    }
    m.scale_changed = false;
    m.model = screen;
    m.shown = screen;
    // Works on model alone: widening shown too would make the next comparison fail each time.
    m.widen_model();
    m.markup_built = false;
    m.focus = focus;
}

bool LauncherUi::refresh() {
    return impl_->refresh();
}

// Draws but does not present, which is left to the caller. It uses the nodes as the last refresh
// left them.
void LauncherUi::render() {
    Impl& m = *impl_;
    if (!m.renderer) return;
    SDL_SetRenderDrawColor(m.renderer, 8, 8, 12, 255);
    SDL_RenderClear(m.renderer);
    SDL_SetRenderDrawBlendMode(m.renderer,
                               m.software ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_BLEND_PREMULTIPLIED);
    qtwod::draw_list::placing_begins(&m);
    if (m.context && !m.nodes.empty()) m.draw_tree(0, nullptr);
    // The clip pointed into a draw_tree call that has ended, so it must not be kept.
    m.drawing_clip = nullptr;
    SDL_SetRenderClipRect(m.renderer, nullptr);
}

void LauncherUi::mouse_move(float x, float y) {
    Impl& m = *impl_;
    if (!m.context) return;
    // Fractions are cut off, so 10.9 counts as pixel 10.
    m.mouse_x = static_cast<float>(static_cast<int>(x));
    m.mouse_y = static_cast<float>(static_cast<int>(y));
    m.mouse_in = true;
}

void LauncherUi::mouse_button(bool) {}

void LauncherUi::mouse_wheel(float y) {
    Impl& m = *impl_;
    if (!m.context || !m.mouse_in) return;
    const int s = m.scroll_under(m.mouse_x, m.mouse_y);
    if (s < 0) return;
    // One wheel step is 48 reference units, and a positive y scrolls towards the top: -1 at scale
    // 2 adds 96 pixels. No refresh is needed, as drawing reads the position directly.
    m.nodes[s].scroll_top += -y * 48.0f * m.scale;
    m.clamp_scroll(s);
    if (m.nodes[s].id == "list") m.update_hints("list", {"more_up", "more_down"});
    if (m.nodes[s].id == "update_notes") m.update_hints("update_notes", {"update_more"});
}

void LauncherUi::mouse_leave() {
    Impl& m = *impl_;
    m.mouse_in = false;
}

// Climbs from the node under the mouse to its button, so labels and pictures count as the button.
// Switched-off buttons are reported too, and -1 means none.
int LauncherUi::hovered_button() {
    const Impl& m = *impl_;
    if (!m.context || !m.mouse_in) return -1;
    for (int i = m.hit(m.mouse_x, m.mouse_y); i >= 0; i = m.nodes[i].parent) {
        if (m.nodes[i].tag != "btn") continue;
        const std::string* v = m.nodes[i].attr("i");
        int index = -1;
        if (!v || std::from_chars(v->data(), v->data() + v->size(), index).ec != std::errc()) return -1;
        return index;
    }
    return -1;
}

// The pointer is good until the nodes are next rebuilt. Before the first refresh after
// load_document there are no nodes, and the result is null.
const ViewNode* LauncherUi::find_button(int index) {
    const Impl& m = *impl_;
    if (!m.document) return nullptr;
    const std::string want = std::to_string(index);
    for (const ViewNode& n : m.nodes)
        if (const std::string* v = n.attr("i"); n.tag == "btn" && v && *v == want) return &n;
    return nullptr;
}

void LauncherUi::scroll_to_button(int index) {
    // Makes sure that the nodes belong to the screen shown last before looking for the button.
    refresh();
    const ViewNode* b = find_button(index);
    if (!b) return;
    Impl& m = *impl_;
    int panel = b->parent;
    while (panel >= 0 && !m.nodes[panel].has_class("panel")) panel = m.nodes[panel].parent;
    // Buttons outside a panel, such as those of the bottom row, don't scroll, so there is nothing
    // to do.
    if (panel < 0) return;
    int area = m.nodes[panel].parent;
    while (area >= 0 && m.nodes[area].tag != "scroll") area = m.nodes[area].parent;
    if (area < 0) return;
    // Nearest alignment: move only as far as brings the panel into view.
    const float top = m.px(m.nodes[panel].rect.y - m.nodes[area].rect.y);
    // In an area 300 tall at position 0, a panel from 280 to 360 moves the position to 60, just
    // enough to show its lower edge. The hints follow at the next refresh.
    const float bottom = top + m.px(m.nodes[panel].rect.h);
    ViewNode& a = m.nodes[area];
    if (top < a.scroll_top)
        a.scroll_top = top;
    else if (bottom > a.scroll_top + m.client_height(area))
        a.scroll_top = bottom - m.client_height(area);
    m.clamp_scroll(area);
}

void LauncherUi::scroll_list_to(float position) {
    refresh();
    Impl& m = *impl_;
    if (const int l = m.find_id("list"); l >= 0) {
        // The position is given in reference units and kept in pixels; one past the end is held at
        // the end.
        m.nodes[l].scroll_top = position * m.scale;
        m.clamp_scroll(l);
    }
    // Brings the hints into line with the new position.
    refresh();
}

// The size is in pixels and is not scaled here. Spaces are widened as in drawing, so the result
// matches what a text of this size takes up.
int LauncherUi::text_width(const std::string& text, int size, bool body) {
    Impl& m = *impl_;
    if (!m.started || !m.face_ready(body)) return 0;
    return m.measure(m.widen(text, size, body), size, body);
}

int LauncherUi::line_height(int size, bool body) {
    Impl& m = *impl_;
    if (!m.started || !m.face_ready(body)) return 0;
    return m.line_skip(size, body);
}

// Nodes already fitted keep their sizes until they are rebuilt, because the key of a finished fit
// holds just width and text.
void LauncherUi::set_measurer(TextMeasurer measurer) {
    impl_->measurer = std::move(measurer);
    impl_->texts.clear();
}

float LauncherUi::scale() const {
    return impl_->scale;
}

// Refers to the live list, so the contents change with the next rebuild or scroll.
const std::vector<ViewNode>& LauncherUi::view_nodes() const {
    return impl_->nodes;
}

// One line per node, indented by depth: tag, id and classes, then the rectangle in pixels with
// scrolling applied, the attributes, and what fitting made of the text. Tests search this text, so
// its form matters to them.
std::string LauncherUi::dump() const {
    const Impl& m = *impl_;
    std::string out;
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const ViewNode& n = m.nodes[i];
        int depth = 0;
        for (int p = n.parent; p >= 0; p = m.nodes[p].parent) ++depth;
        out.append(static_cast<std::size_t>(depth) * 2, ' ');
        out += n.tag;
        if (!n.id.empty()) out += "#" + n.id;
        for (const std::string& c : n.classes) out += "." + c;
        const SDL_FRect r = m.screen_rect(static_cast<int>(i));
        out += " @" + format_number(r.x) + "," + format_number(r.y) + "," + format_number(r.w) + "," +
               format_number(r.h);
        for (const auto& [k, v] : n.attrs) out += " " + k + "=\"" + v + "\"";
        if (n.tag == "fit") out += " shown=\"" + n.shown + "\" px=" + std::to_string(n.font_px);
        if (n.tag == "div" && !n.shown.empty()) out += " shown=\"" + n.shown + "\"";
        if (n.tag == "para")
            out += " lines=" + std::to_string(n.wrapped.size()) + " px=" + std::to_string(n.font_px);
        if (n.tag == "scroll")
            out += " scroll=" + format_number(n.scroll_top) + "/" +
                   format_number(m.scroll_height(static_cast<int>(i))) + "/" +
                   format_number(m.client_height(static_cast<int>(i)));
        out += "\n";
    }
    return out;
}

}  // namespace sdlfe
