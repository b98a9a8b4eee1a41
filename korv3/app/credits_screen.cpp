/*
 * Runs the credits screen: text groups read from a layout file climb through a rectangle, then
 * start again from below. read_layout turns nested lists into lines of text, and stacks the groups
 * into one column of total_height. On each update the screen turns elapsed time into a fraction of
 * one pass and hands it to set_position, which moves the lines and shows or hides them. The back
 * button reports to the engine under the screen's id, and register_credits_screen supplies the
 * factory that builds the screen.
 */
#include "korv3/app/credits_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/layout_place.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

namespace {

constexpr const char* kCreditsFile = "dlgCredits.qrd";
constexpr const char* kCreditsSection = "CREDITSDIALOG";
// Bit 0x200 of the old options word: the FastMenu option.
constexpr std::int32_t kFastMenuBit = 0x200;
// The y a line's offset of one number stands for.
constexpr std::int32_t kSingleOffsetY = 20;

// Element 0 of a list holds the element count, itself included, so a stored 4 means items 1, 2 and
// 3. Anything but a list, or a negative count, gives 0, which lets the loops below run over bad
// nodes without a check of their own.
std::int32_t count_of(const qrdr::Node* node) {
    if (node == nullptr || node->type != qrdr::kList || node->value.list == nullptr) return 0;
    const std::int32_t c = node->value.list[0].value.i;
    return c > 0 ? c : 0;
}
// Null for an index outside 1..count-1, so element 0 is not handed out as an item.
const qrdr::Node* item_of(const qrdr::Node* node, std::int32_t i) {
    return i >= 1 && i < count_of(node) ? &node->value.list[i] : nullptr;
}
bool is_list(const qrdr::Node* n) {
    return n != nullptr && n->type == qrdr::kList;
}

// The line's text keys, each through the 2D host's reader texts, joined and cut.
std::string joined_keys(const qrdr::Node* keys) {
    std::string out;
    qtwod::Host* host = qtwod::current_host();
    for (std::int32_t k = 1; k < count_of(keys); ++k) {
        const qrdr::Node* key = item_of(keys, k);
        if (key == nullptr || key->type != qrdr::kText || key->value.text == nullptr) continue;
        const char* text = host->reader_text(key->value.text);
        if (text != nullptr) out += text;
        // Stops looking up keys once the limit is reached; the resize below then cuts what the
        // last text added beyond it.
        if (out.size() >= CreditsScroll::kLineLimit) break;
    }
    if (out.size() > CreditsScroll::kLineLimit) out.resize(CreditsScroll::kLineLimit);
    return out;
}

}  // namespace

// ---- The scroll.

CreditsScroll::~CreditsScroll() {
    groups.clear();
}

std::size_t CreditsScroll::line_count() const {
    std::size_t n = 0;
    for (const auto& g : groups) n += g.size();
    return n;
}

// The lines' texts are held by the groups, so their ticks are passed on here by hand.
void CreditsScroll::tick(float dt) {
    Control::tick(dt);
    for (auto& g : groups) {
        for (Line& line : g) line.text->tick(dt);
    }
}

bool CreditsScroll::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    const bool read = Control::read_layout(entry, d);
    if (const qrdr::Node* r = qrdr::find_value(entry, "RECT")) {
        std::int32_t a[2] = {0, 0};
        std::int32_t b[2] = {0, 0};
        // Both corners must read as pairs, or the old rectangle stays whole. They are relative to
        // place, so this comes after the base class has read the entry.
        if (qrdr::node_int2(item_of(r, 1), a) && qrdr::node_int2(item_of(r, 2), b)) {
            // Differs from the old game: the places, offsets and stacked heights
            // are summed through the layout sum; the plain sums overflowed on
            // numbers near the int limits.
            left = qtwod::placed(place.x, a[0]);
            top = qtwod::placed(place.y, a[1]);
            right = qtwod::placed(place.x, b[0]);
            bottom = qtwod::placed(place.y, b[1]);
        }
    }
    (void)qrdr::get_float(entry, "SCROLL_RATE", &scroll_rate);
    const qrdr::Node* all = qrdr::find_value(entry, "SCROLLING_TEXT");
    // Without text the groups and total_height stay as they were. The result is the base class's
    // either way.
    if (all == nullptr) return read;
    qtwod::Host* host = qtwod::current_host();
    for (std::int32_t g = 1; g < count_of(all); ++g) {
        const qrdr::Node* group = item_of(all, g);
        std::vector<Line> lines;
        for (std::int32_t l = 1; l < count_of(group); ++l) {
            const qrdr::Node* row = item_of(group, l);
            if (!is_list(row)) continue;
            Line line;
            const std::string text = joined_keys(item_of(row, 1));
            line.text = std::make_unique<qtwod::FontText>();
            line.text->set_text(text.c_str());
            if (const qrdr::Node* offset = qrdr::find_in_list(row, "offset", 2)) {
                std::int32_t pair[2] = {0, 0};
                if (qrdr::node_int2(offset, pair)) {
                    line.x_offset = qtwod::placed(0, pair[0]);
                    line.y_offset = qtwod::placed(0, pair[1]);
                } else if (offset->type == qrdr::kWhole && fixes_switch()) {
                    // With the switch on, a lone number is the x offset: 35 gives (35, 20). With
                    // it off, the line keeps its default offsets.
                    line.x_offset = qtwod::placed(0, offset->value.i);
                    line.y_offset = kSingleOffsetY;
                }
            }
            if (const char* font = qrdr::get_text_from(row, "font", 2))
                line.text->select_font_forced(host->font_by_name(font));
            lines.push_back(std::move(line));
        }
        // A group with no usable rows is still added: it has no height but lengthens the pass by
        // one scroll_rate.
        groups.push_back(std::move(lines));
    }
    // The groups stacked one under the other.
    total_height = 0;
    for (auto& group : groups) {
        std::int32_t height = 0;
        // A group is as tall as its lowest line end. This must be measured before the shift below,
        // or the height of earlier groups would count twice. With heights 50 and 30, the second
        // group moves down by 50 and the total is 80.
        for (Line& line : group) height = std::max(height, qtwod::placed(line.y_offset, line.text->height()));
        for (Line& line : group) line.y_offset = qtwod::placed(line.y_offset, total_height);
        total_height = qtwod::placed(total_height, height);
    }
    return read;
}

// scroll_rate is seconds per group: 10 groups at 2.5 take 25 seconds. 0 means there is no usable
// pass.
float CreditsScroll::pass_seconds() const {
    const float pass = static_cast<float>(groups.size()) * scroll_rate;
    return std::isfinite(pass) && pass > 0.0f ? pass : 0.0f;
}

// Slides the column's top from bottom at a = 0 to top - total_height at a = 1. With top 100,
// bottom 500 and height 800 it goes from 500 through -100 at one half to -700.
void CreditsScroll::set_position(float a) {
    const float from = static_cast<float>(bottom) * (1.0f - a);
    const float to = static_cast<float>(top - total_height) * a;
    const auto base = static_cast<std::int32_t>(from + to);
    for (auto& group : groups) {
        for (Line& line : group) {
            const std::int32_t x = qtwod::placed(left, line.x_offset);
            const std::int32_t y = qtwod::placed(base, line.y_offset);
            line.text->move_to(x, y);
            // A line shows only when it lies strictly inside the rectangle; one that touches or
            // crosses an edge is hidden whole.
            if (top < y && qtwod::placed(y, line.text->height()) < bottom)
                line.text->show(-1.0f);
            else
                line.text->hide();
        }
    }
}

// ---- The screen.

void CreditsScreen::BackButton::click() {
    auto* holder = dynamic_cast<CreditsScreen*>(owner);
    if (holder == nullptr || engine == nullptr) return;
    const qgame::UnportedArg parts[] = {qgame::arg(0u), qgame::arg(0u)};
    std::uint32_t out = 0;
    (void)engine->call_menu_object(holder->id, kCallBack, qgame::UnportedArgs{parts, parts + 2}, out);
}

CreditsScreen::CreditsScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t screen_id)
    : MenuScreen(facade, screen_handle), back_button(facade, -1), id(screen_id) {
    // Read before load, which takes it as an argument.
    const bool fast = engine != nullptr && (engine->options_word() & kFastMenuBit) != 0;
    if (load(kCreditsFile, kCreditsSection, fast)) {
        (void)share_main_menu_background();
        BindPrimitive(&credit_lines, "CREDIT_LINES");
        BindPrimitive(&credit_text, "CREDIT_TEXT");
        if (fast) {
            // The capture comes before the removals, so the three objects are still on the screen
            // while it runs.
            capture_background();
            remove(&scroll);
            remove(&credit_lines);
            remove(&credit_text);
        }
        BindButton(&back_button, "CANCEL");
        BindButton(&scroll_text, "CREDITS_SCREEN");
        close_file();
    }
    set_children_flags(0u);
    set_active(1);
    // Gives the lines their starting places before the first update. After a failed load there are
    // no groups and this moves nothing.
    scroll_text.set_position(0.0f);
}

CreditsScreen::~CreditsScreen() {
    scroll_text.groups.clear();
    // These controls are members, destroyed before the base class's destructor runs, so they are
    // taken off the screen first. remove must accept objects that are not on it: the fast menu has
    // already taken off two of them.
    for (qtwod::Object2D* o :
         std::initializer_list<qtwod::Object2D*>{&back_button, &scroll_text, &credit_text, &credit_lines}) {
        remove(o);
    }
}

void CreditsScreen::update_screen(double dt) {
    elapsed += static_cast<float>(dt);
    float a = 0.0f;
    // Differs from the old game: a pass of no groups or of a rate of 0, below 0 or not a number gave an
    // infinite or undefined place that reached the int conversion; the text then stays at its start.
    const float pass = scroll_text.pass_seconds();
    if (pass > 0.0f) a = elapsed / pass;
    // The negated test also catches a NaN. With a pass of 25 seconds, 10 elapsed gives 0.4, and
    // anything past 25 restarts at 0 with the excess dropped.
    if (pass <= 0.0f || !(a <= 1.0f)) {
        elapsed = 0.0f;
        a = 0.0f;
    }
    scroll_text.set_position(a);
    MenuScreen::update_screen(dt);
}

void register_credits_screen(GameEngine& engine) {
    // The owner value becomes the id the back button calls with, and the address becomes the
    // screen handle. The screen is returned as a bare pointer, so its deletion is left to the
    // caller.
    engine.screen_factories["make_credits_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                        std::uint32_t address,
                                                        qgame::UnportedArgs) -> qtwod::Dialog* {
        return new CreditsScreen(&e, static_cast<std::int32_t>(address), owner);
    };
}

}  // namespace korv3
