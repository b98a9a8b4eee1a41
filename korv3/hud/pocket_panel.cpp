/*
 * Runs the squad command menu: it builds the rows, turns clicks and picks into selections and
 * orders, and draws the result. At mission start the bound order keys are read into a shared list,
 * from which a new panel makes its order rows. While a menu is open, pocket_step sends the pointer
 * to the rows, takes a new pick if no row was touched, and advances the close sequence;
 * pocket_hud_step draws and then clears the order state. Selecting mates and picking targets both
 * end in refresh_orders, which works out again which orders may be given. The game is reached
 * through callback tables, whose tested entries fall back to a neutral answer when empty.
 */
#include "korv3/hud/pocket_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/lance_orders.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/pocket_state.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/video_modes.h"

namespace korv3 {

namespace {

// The font set on each row as it is constructed, header included.
constexpr const char* kFont = "ia_small_grey";

// The game text of an id; empty when it has none.
std::string game_text(std::int32_t id) {
    qtwod::Host* host = qtwod::current_host();
    const char* text = host != nullptr ? host->text_by_id(id) : nullptr;
    return text != nullptr ? text : "";
}

// Does nothing without a host, and a load that returns 0 is skipped, so a missing sound costs the
// menu nothing but the noise.
void play(const char* name) {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    if (const std::uint32_t sound = host->load_sound(name); sound != 0) host->play_sound(sound, 1.0f);
}

// Measures the current text, so the constructor calls it after set_text when it looks for the
// widest row.
std::int32_t text_width(qtwod::FontText& text) {
    qtwod::Rect r;
    text.bounds(&r);
    return r.right - r.left;
}

}  // namespace

const std::vector<PocketOrderRow>& pocket_order_rows() {
    static const std::vector<PocketOrderRow> rows = {
        {84, 2195, 10}, {85, 2196, 11}, {82, 2142, 0}, {81, 2143, 1}, {86, 2197, 12}, {79, 2204, 2},
    };
    return rows;
}

// Orders outside 0..12 get kind 0 instead of reading past the table. Order 10 gives 1, order 11
// gives 2 and order 12 gives 4, so those rows of pocket_order_rows follow three different rules in
// PocketOrderItem::refresh.
std::int32_t pocket_order_kind(std::int32_t order) {
    static constexpr std::array<std::int32_t, 13> kKinds = {0, 0, 0, 1, 2, 3, 0, 4, 0, 3, 1, 2, 4};
    return order >= 0 && order < 13 ? kKinds[static_cast<std::size_t>(order)] : 0;
}

std::vector<PocketOrderEntry>& pocket_order_entries() {
    static std::vector<PocketOrderEntry> entries;
    return entries;
}

// Clearing first makes a repeated call rebuild the list rather than append to it. A command
// without a key is left out, so the remaining entries close up but keep the table's order.
void pocket_read_order_keys() {
    std::vector<PocketOrderEntry>& entries = pocket_order_entries();
    entries.clear();
    const PocketOrderCallbacks& calls = pocket_order_callbacks();
    for (const PocketOrderRow& row : pocket_order_rows()) {
        const std::int32_t key = calls.command_key != nullptr ? calls.command_key(row.command) : 0;
        if (key == 0) continue;
        // The callback is offered 15 of the 16 bytes and the last one is set to zero afterwards,
        // so the name ends inside the buffer whatever was written. Without the callback the name
        // stays empty and the entry is still added.
        char name[16] = {};
        if (calls.key_name != nullptr) calls.key_name(key, name, 15);
        name[15] = '\0';
        PocketOrderEntry entry;
        entry.key = name;
        // The row text is cut to 63 characters; a missing game text gives an empty string, which
        // substr accepts at position 0.
        entry.text = game_text(row.text_id).substr(0, 63);
        entry.order = row.order;
        entries.push_back(std::move(entry));
    }
}

PocketMenuCalls& pocket_menu_calls() {
    static PocketMenuCalls calls;
    return calls;
}

// ---- Rows.

PocketItem::PocketItem(PocketPanel* p, std::int32_t x, std::int32_t y)
    : qtwod::FontText(nullptr, x, y), panel(p) {
    // The base is constructed with a null font, so the font has to be set by name here before the
    // text is measured or drawn.
    set_font(kFont, x, y);
}

void PocketItem::refresh() {
    // The enabled bit is the one part of the old state that survives; the other two are rebuilt
    // from pressed and mouse_state. State 7 on a row that is neither pressed nor under the pointer
    // becomes 4. Subclasses therefore settle the enabled bit before they call this.
    state = static_cast<std::uint8_t>((state & kPocketEnabled) | (pressed ? kPocketSelected : 0) |
                                      ((mouse_state & qtwod::kMouseOver) != 0 ? kPocketOver : 0));
}

void PocketItem::enter() {
    // Changes the state bit alone; dispatch_pointer has already set kMouseOver in mouse_state, so
    // a later refresh comes to the same answer.
    state |= kPocketOver;
    play("pckt_rollover");
}

void PocketItem::leave() {
    state &= static_cast<std::uint8_t>(~kPocketOver);
}

void PocketItem::click() {
    // Flipped before the handler is called, so on_press and on_release run with pressed already at
    // its new value. PocketPanel::toggle_row follows the same order.
    pressed = !pressed;
    if (pressed) {
        on_press();
    } else {
        on_release();
    }
}

std::uint32_t pocket_row_colour(std::uint8_t state) {
    // Red in the low byte: disabled grey, enabled green, and the pointer and
    // selection shades of an enabled row.
    static constexpr std::uint32_t kColours[8] = {0xBEBEBE, 0xBEBEBE, 0xBEBEBE, 0xBEBEBE,
                                                  0x00FF00, 0x008080, 0x00FFFF, 0x0000FF};
    // The mask keeps the index inside the eight colours. States 0 to 3 lack the enabled bit and
    // are all grey; 4 is green, and 7, with all three bits set, is 0x0000FF, which is red in this
    // byte order.
    return kColours[state & 7];
}

void PocketItem::draw(float dt) {
    const std::uint32_t colour = pocket_row_colour(state);
    // The text is invalidated when the colour really changes, not on each draw.
    if (top_colour != colour || bottom_colour != colour) {
        set_colours(colour, colour);
        invalidate();
    }
    qtwod::FontText::draw(dt);
}

void pocket_mission_start() {
    const PocketOrderCallbacks& calls = pocket_order_callbacks();
    PocketState& state = pocket_state();
    // Zero stands for no marker. The later code tests for it before hiding the marker, and target
    // 0 is handled before any comparison with it.
    state.command_marker = calls.make_marker != nullptr ? calls.make_marker() : 0u;
    if (state.command_marker != 0 && calls.set_marker_active != nullptr)
        calls.set_marker_active(state.command_marker, 0);
    pocket_read_order_keys();
}

void pocket_mission_end() {
    PocketState& state = pocket_state();
    if (PocketControls* menu = state.open; menu != nullptr) {
        VehicleRecord* vehicle = menu->vehicle;
        // The vehicle takes the controls that pocket_close returns before the menu is deleted. A
        // vehicle that has already moved on to other controls keeps them.
        if (vehicle != nullptr && vehicle->controls == menu) vehicle->controls = pocket_close(menu, false);
        delete menu;
    }
    state.open = nullptr;
    state.command_marker = 0;
    pocket_order_entries().clear();
}

void pocket_hud_step(float dt) {
    PocketControls* menu = pocket_state().open;
    auto* panel = menu != nullptr ? static_cast<PocketPanel*>(menu->panel) : nullptr;
    if (panel == nullptr) return;
    // The camera steps before the panel is drawn, because the rows and the triangle project world
    // points during update.
    if (const auto& camera = pocket_menu_calls().camera_step; camera) camera(dt);
    panel->update(dt);
    // Cleared after the draw so that pocket_step can take picks again. A close sequence that has
    // begun goes on regardless, as it runs on close_state.
    panel->order_state = 0;
}

PocketMateItem::PocketMateItem(PocketPanel* p, VehicleRecord* r, std::int32_t x, std::int32_t y)
    : PocketItem(p, x, y), record(r) {}

void PocketMateItem::refresh() {
    // A mate row can be selected at any time, so the bit is set before the base class, which would
    // otherwise keep a cleared one.
    state |= kPocketEnabled;
    PocketItem::refresh();
}

void PocketMateItem::on_press() {
    state |= kPocketSelected;
    // The value 2 makes pocket_step skip its picking, so a click on a row does not also count as a
    // pick in the world behind it.
    panel->order_state = 2;
    // The count has to change before refresh_orders, which reads it: going from one selected mate
    // to two disables the kind 4 orders, and going from none to one can enable others.
    ++panel->selected;
    panel->refresh_orders();
    play("pckt_select");
}

void PocketMateItem::on_release() {
    state &= static_cast<std::uint8_t>(~kPocketSelected);
    panel->order_state = 2;
    // Mirrors the increment in on_press. The pressed flag alternates between the two handlers,
    // which keeps the count in step with the selected rows.
    --panel->selected;
    panel->refresh_orders();
    play("pckt_select");
}

void PocketMateItem::draw(float dt) {
    PocketItem::draw(dt);
    const PocketMenuCalls& calls = pocket_menu_calls();
    // The header stands for the current target, a mate row for its lancemate.
    std::uint32_t handle = 0;
    if (this == &panel->header) {
        handle = panel->target;
    } else if (record != nullptr && calls.mate_entity) {
        handle = calls.mate_entity(record);
    }
    // With no entity to point at, the row is still drawn as text and just the line is left out.
    if (handle == 0) return;
    float world[3] = {};
    if (calls.world_position) calls.world_position(handle, world);
    float sx = 0.0f, sy = 0.0f, depth = 0.0f;
    (void)panel->to_screen(world, &sx, &sy, &depth);
    qtwod::Rect r;
    bounds(&r);
    const std::int32_t tx = qtwod::to_int(sx);
    const std::int32_t ty = qtwod::to_int(sy);
    // The line leaves from the right edge when the point lies at or beyond it, otherwise from the
    // left. For a row spanning 10 to 110, a point at x = 300 starts the line at 110 and a point at
    // x = 50 starts it at 10.
    const std::int32_t from_x = tx >= r.right ? r.right : r.left;
    const std::uint32_t c = pocket_row_colour(state);
    // The row colour is split with red in the low byte, so the line matches its text.
    qtwod::Line2D line(from_x, (r.top + r.bottom) / 2, tx, ty,
                       qvid::pack_rgb16(c & 0xFFu, (c >> 8) & 0xFFu, (c >> 16) & 0xFFu));
    line.clipped = 1;
    // The rectangle belongs to the panel and is filled by PocketPanel::update before the rows are
    // drawn.
    line.clip_rect = &panel->clip;
    line.draw(dt);
}

PocketOrderItem::PocketOrderItem(PocketPanel* p, std::int32_t k, std::int32_t o, std::int32_t x,
                                 std::int32_t y)
    : PocketItem(p, x, y), kind(k), order(o) {}

void PocketOrderItem::refresh() {
    const PocketMenuCalls& calls = pocket_menu_calls();
    const std::int32_t selected = panel->selected;
    bool enabled = false;
    switch (kind) {
        case 1:
        case 2: {
            // Asked afresh from the picked handle on each refresh, so this does not depend on the
            // handle shown in the header.
            const std::uint32_t t = calls.target_of ? calls.target_of(panel->picked) : 0;
            if (selected <= 0 || t == 0) {
                enabled = false;
            } else if (t == pocket_state().command_marker) {
                // The command marker stands for a spot on the ground and has no side to check, so
                // it suits both the hostile and the friendly kind.
                enabled = true;
            } else {
                const std::uint32_t mask = calls.team_mask ? calls.team_mask(t) : 0;
                // One shared bit is enough to make an ally: mask 4 against friends 6 gives 4,
                // which enables kind 2 and disables kind 1. With either callback empty the result
                // is 0 and the target counts as hostile.
                const bool ally = (mask & (calls.player_friends ? calls.player_friends() : 0)) != 0;
                enabled = kind == 1 ? !ally : ally;
            }
            break;
        }
        case 3:
            enabled = selected > 0 && panel->picked_place != nullptr;
            break;
        case 4:
            enabled = selected == 1 && calls.repair_ready && calls.repair_ready(4, 3);
            break;
        default:
            enabled = selected > 0;
            break;
    }
    // Decided before the base refresh, which keeps this bit and rebuilds the others.
    state = static_cast<std::uint8_t>(enabled ? (state | kPocketEnabled) : (state & ~kPocketEnabled));
    PocketItem::refresh();
}

void PocketOrderItem::on_press() {
    state |= kPocketSelected;
    // Pressing a disabled row still counts as a toggle, which holds off picking, but it leaves
    // chosen_order alone and does not start the close sequence.
    if ((state & kPocketEnabled) != 0) {
        panel->chosen_order = order;
        panel->order_state = 1;
    } else {
        panel->order_state = 2;
    }
    play("pckt_select");
}

void PocketOrderItem::on_release() {
    state &= static_cast<std::uint8_t>(~kPocketSelected);
    panel->order_state = 2;
    play("pckt_select");
}

std::unique_ptr<PocketOrderItem> make_pocket_order_item(std::int32_t order, PocketPanel* panel,
                                                        std::int32_t x, std::int32_t y) {
    // Refused orders give null, which callers must check. The command table itself lists order 2,
    // so an entry for it can reach this point and end up without a row.
    if (order < 0 || order >= 13 || order == 2 || order == 6) return nullptr;
    return std::make_unique<PocketOrderItem>(panel, pocket_order_kind(order), order, x, y);
}

// ---- Panel.

PocketPanel::PocketPanel(PocketControls* c, std::int32_t x, std::int32_t y, std::int32_t h)
    : qtwod::Window(1, 1), controls(c), header(this, nullptr, x, y) {
    // The header was constructed with this panel while the members declared after it did not exist
    // yet, so the row constructors may store the panel pointer but must not use it.
    set_active(1);
    rect = qtwod::Rect{x, y, x, y};
    header.set_text("   target");
    // All three state bits are set, so the header starts out red.
    header.state = 7;
    const PocketMenuCalls& calls = pocket_menu_calls();
    const std::vector<PocketMate> mates = calls.mates ? calls.mates() : std::vector<PocketMate>{};
    // Counts squad mates by their lancemate byte, whether or not they pass the stricter tests for
    // a row below. The count can therefore exceed the number of rows listed.
    for (const PocketMate& m : mates)
        if ((m.flags & ai::kSquadFlag) != 0) mate_count += m.lancemate;
    mate_rows = mate_count < 4 ? 3 : mate_count;
    add(&header);
    header.show(-1.0f);
    std::int32_t width = text_width(header);
    std::int32_t row_y = y + h;
    const std::uint32_t side = calls.player_side ? calls.player_side() : 0;
    for (const PocketMate& m : mates) {
        // A row needs a mate who is in the squad, has been seen by the player, shares a side bit
        // with the player and has a name.
        if ((m.flags & ai::kSquadFlag) == 0 || (m.flags & ai::kSeenByPlayerFlag) == 0 || m.lancemate == 0 ||
            (side & m.friends) == 0 || m.name.empty())
            continue;
        auto row = std::make_unique<PocketMateItem>(this, m.record, x, row_y);
        row->state = kPocketEnabled;
        char text[96];
        // The number shown is the one toggle_row accepts: the first row is stored at index 0 and
        // shown as 1.
        std::snprintf(text, sizeof text, "%3d %s", static_cast<int>(rows.size() + 1), m.name.c_str());
        row->set_text(text);
        add(row.get());
        row->show(-1.0f);
        width = std::max(width, text_width(*row));
        row_y += h;
        rows.push_back(std::move(row));
    }
    // Exactly the mate rows: extra lancemates lose their rows, missing ones
    // leave empty places.
    rows.resize(static_cast<std::size_t>(mate_rows));
    // Order rows start at index mate_rows, whatever number of mates was listed. With two listed
    // and mate_rows at 3, rows[2] is null and the first order is rows[3], which toggle_row reaches
    // as 4. On screen row_y was not advanced for the empty place, so that order sits directly
    // under the second mate.
    for (const PocketOrderEntry& entry : pocket_order_entries()) {
        std::unique_ptr<PocketOrderItem> row = make_pocket_order_item(entry.order, this, x, row_y);
        if (row == nullptr) continue;
        const std::string text = entry.key + " " + entry.text;
        row->set_text(text.c_str());
        add(row.get());
        row->show(-1.0f);
        width = std::max(width, text_width(*row));
        row_y += h;
        rows.push_back(std::move(row));
    }
    rect.right = rect.left + width;
    rect.bottom = rect.top + h * (static_cast<std::int32_t>(pocket_order_entries().size()) + mate_rows);
}

PocketPanel::~PocketPanel() {
    // The window was given plain pointers while this vector owns the rows, so they are taken off
    // the window before they are freed. The header is a member and is removed for the same reason.
    for (auto& row : rows)
        if (row != nullptr) remove(row.get());
    rows.clear();
    remove(&header);
}

std::int32_t PocketPanel::selected_mates(std::pair<bool, VehicleRecord*>* out, std::int32_t room) const {
    if (out == nullptr || room <= 0 || mate_count <= 0) return 0;
    // mate_count never exceeds mate_rows, so the copy stops before the order rows. With one mate
    // counted and three places, one pair is written.
    const std::int32_t n = std::min({mate_count, room, static_cast<std::int32_t>(rows.size())});
    for (std::int32_t i = 0; i < n; ++i) {
        const PocketItem* row = rows[static_cast<std::size_t>(i)].get();
        // A mate who was counted but not listed leaves an empty place, reported as not selected
        // with a null record; callers have to allow for that.
        out[i] = row != nullptr ? std::pair{(row->state & kPocketSelected) != 0, row->mate()}
                                : std::pair<bool, VehicleRecord*>{false, nullptr};
    }
    return n;
}

std::int32_t PocketPanel::toggle_row(std::int32_t n) {
    // Row numbers run on past the mates into the orders, so this selects mates and chooses orders
    // alike.
    if (n < 1 || n > static_cast<std::int32_t>(rows.size())) return 0;
    PocketItem* row = rows[static_cast<std::size_t>(n - 1)].get();
    if (row == nullptr) return 0;
    row->pressed = !row->pressed;
    if (row->pressed) {
        row->on_press();
    } else {
        row->on_release();
    }
    return 1;
}

void PocketPanel::set_target(std::uint32_t handle) {
    target = handle;
    // Also kept outside the panel, so the choice outlives this menu.
    pocket_state().chosen = handle;
    const PocketMenuCalls& calls = pocket_menu_calls();
    // Handle 0 and an entity without a name both end up showing text 2205.
    const char* name = handle != 0 && calls.entity_name ? calls.entity_name(handle) : nullptr;
    const std::string shown = name != nullptr ? name : game_text(2205);
    header.set_text(("   " + shown).c_str());
}

void PocketPanel::refresh_orders() {
    // Empty places are null, and dynamic_cast of null is null, so they are skipped together with
    // the mate rows.
    for (auto& row : rows)
        if (auto* order = dynamic_cast<PocketOrderItem*>(row.get()); order != nullptr) order->refresh();
}

void PocketPanel::dispatch_pointer() {
    qtwod::Host* host = qtwod::current_host();
    if (host != nullptr) host->mouse(&mouse);
    // Walks the window's own list, not the rows vector, so the header receives the pointer too.
    // Other objects in the list fail the cast and are passed over.
    for (qtwod::Object2D* object = first; object != nullptr; object = object->next) {
        auto* row = dynamic_cast<PocketItem*>(object);
        if (row == nullptr) continue;
        if (row->hit_test(mouse.x, mouse.y) == 1) {
            // Enter is sent on the first step over a row and over on the following ones; the flag
            // is what tells them apart. A click can arrive in the same step as the enter.
            if ((row->mouse_state & qtwod::kMouseOver) == 0) {
                row->mouse_state |= qtwod::kMouseOver;
                row->enter();
            } else {
                row->over();
            }
            if ((mouse.left & 4) != 0) row->click();
            if ((mouse.right & 4) != 0) row->right_click();
        } else if ((row->mouse_state & qtwod::kMouseOver) != 0) {
            row->mouse_state &= static_cast<std::uint16_t>(~qtwod::kMouseOver);
            row->leave();
        }
    }
}

bool PocketPanel::to_screen(const float* world, float* x, float* y, float* depth) const {
    const PocketMenuCalls& calls = pocket_menu_calls();
    float out[3] = {};
    bool in_view = true;
    if (map != 0) {
        if (calls.map_project) calls.map_project(map, world, &out[0], &out[1]);
        out[2] = 1.0f;
    } else {
        // Without a projection the default 8 sets the out-of-view bit, so the point counts as not
        // visible.
        in_view = ((calls.project ? calls.project(world, out) : 8u) & 8u) == 0;
    }
    // The view's (or the map's) pixels on the screen the HUD is drawn on.
    const float depth_kept = out[2];
    render_to_display_point(out);
    *x = out[0];
    *y = out[1];
    *depth = depth_kept;
    return in_view;
}

void PocketPanel::update(float dt) {
    const PocketMenuCalls& calls = pocket_menu_calls();
    qtwod::Rect view;
    // Set before the rows are drawn, since their lines use it. The right and bottom edges are
    // pulled in by one: a view of 0 to 640 clips at 639. Without a view, right lies left of left
    // and the rectangle is empty.
    if (calls.view_rect && calls.view_rect(&view)) {
        clip = qtwod::Rect{view.left, view.top, view.right - 1, view.bottom - 1};
    } else {
        clip = qtwod::Rect{0, 0, -1, -1};
    }
    // The rows draw themselves and their lines; the pointer went to them in
    // the controls' step, so it is not dispatched a second time here.
    Layer::update(dt);
    const std::uint32_t t = calls.target_of ? calls.target_of(picked) : 0u;
    float world[3] = {};
    float size = 0.0f;
    std::uint16_t colour = qvid::pack_rgb16(255, 255, 0);
    float sx = 0.0f, sy = 0.0f, depth = 0.0f;
    if (t != 0) {
        if (calls.world_position) calls.world_position(t, world);
        const bool in_view = to_screen(world, &sx, &sy, &depth);
        // On the map, out of view or at a depth outside 0 to 1, the size stays 0.
        if (map == 0 && in_view && depth > 0.0f && depth <= 1.0f) {
            const float scale = calls.viewport_scale ? calls.viewport_scale() : 1.0f;
            const float f = calls.half_size_view && calls.half_size_view() ? 2.0f : 1.0f;
            const float entity = calls.entity_size ? calls.entity_size(t) : 0.0f;
            // An entity of size 10 with scale 100 and depth 0.02 gives 10 * 2 * 1.1547, about 23;
            // the half-size view doubles that to about 46.
            size = entity * (scale * depth) * f * 1.1547010f;
        }
    } else if (picked_place != nullptr) {
        float out[3] = {};
        if (calls.project) (void)calls.project(picked_place, out);
        render_to_display_point(out);
        sx = out[0];
        sy = out[1];
        size = 13.856412f;
        // A picked place is yellow when it is marked as a friend's and white otherwise, also when
        // there is no callback to ask. Targets keep yellow.
        if (!(calls.marks_friend && calls.marks_friend(picked))) colour = qvid::pack_rgb16(255, 255, 255);
    } else {
        return;
    }
    triangle.colour = colour;
    triangle.clip = &clip;
    triangle.set_centre(qtwod::Point3{sx, sy, 0.0f});
    triangle.set_size(size);
    triangle.rebuild();
    triangle.draw(dt);
}

namespace {

// The picked target named in the header and set as the vehicle's target;
// a pick of nothing but ground takes the command marker there.
void take_pick(PocketPanel& panel, VehicleRecord* vehicle, std::uint32_t picked) {
    const PocketMenuCalls& calls = pocket_menu_calls();
    PocketState& state = pocket_state();
    const std::uint32_t marker = state.command_marker;
    panel.picked = picked;
    // Points into the panel's own array, which the caller has filled by now; a later write to
    // picked_point moves this place with it.
    panel.picked_place = panel.picked_point;
    const std::uint32_t target = calls.target_of ? calls.target_of(picked) : 0u;
    panel.set_target(target);
    if (calls.set_vehicle_target) calls.set_vehicle_target(vehicle, target);
    // The vehicle has just been given target 0 and keeps it; the marker replaces the target in the
    // panel and its header only.
    if (target == 0) {
        panel.picked = calls.entity_of ? calls.entity_of(marker) : 0u;
        panel.set_target(marker);
        if (calls.move_marker) calls.move_marker(marker, panel.picked_point);
        if (calls.show_marker) calls.show_marker(marker, true);
    } else if (marker != 0 && calls.show_marker) {
        calls.show_marker(marker, false);
    }
}

}  // namespace

void pocket_step(PocketControls* controls) {
    auto* panel = controls != nullptr ? static_cast<PocketPanel*>(controls->panel) : nullptr;
    if (panel == nullptr) return;
    const PocketMenuCalls& calls = pocket_menu_calls();
    PocketState& state = pocket_state();
    VehicleRecord* vehicle = controls->vehicle;
    const std::uint32_t hud = vehicle != nullptr && calls.hud_of ? calls.hud_of(vehicle) : 0u;
    // Goes first because a click on a row sets order_state, which decides below whether any pick
    // is taken in this step.
    panel->dispatch_pointer();
    const PocketCallbacks& pocket = pocket_callbacks();
    const std::uint32_t net_point = pocket.net_point != nullptr ? pocket.net_point() : 0u;
    // Renewed in each step, as both the map pick here and to_screen during drawing depend on it; 0
    // selects the 3D view.
    panel->map = hud != 0 && calls.hud_shows_map && calls.hud_shows_map(hud) && calls.map_handle
                     ? calls.map_handle()
                     : 0u;
    PocketPick pick;
    const bool has_pick = vehicle != nullptr && calls.pick_record && calls.pick_record(vehicle, &pick);
    if (panel->order_state == 0) {
        const std::uint32_t marker = state.command_marker;
        const std::uint32_t select = calls.select_state ? calls.select_state(kCmdTrigger1) : 0u;
        bool applied = false;
        if ((select & 4u) != 0) {
            std::uint32_t picked = 0;
            bool on_map = false;
            if (panel->map != 0) {
                std::int32_t x = 0, y = 0, w = 0, h = 0;
                if (calls.map_pointer) calls.map_pointer(hud, &x, &y);
                if (calls.map_size) calls.map_size(panel->map, &w, &h);
                // A pointer beyond the picture falls through to the 3D view pick: at x = 300 on a
                // map 256 wide, on_map stays false. A pointer on the map that finds nothing does
                // not fall through.
                if (x < w && y < h) {
                    on_map = true;
                    if (!(calls.map_pick && calls.map_pick(x, y, panel->picked_point, &picked))) picked = 0;
                }
            }
            if (!on_map) {
                picked = calls.view_pick ? calls.view_pick(hud) : 0u;
                if (picked != 0 && calls.pick_target) picked = calls.pick_target(picked);
                if (calls.pick_point) (void)calls.pick_point(hud, panel->picked_point);
            }
            // A select press that hits nothing keeps the previous target, and it also holds off
            // the cross-hair and net point for this step.
            if (picked != 0) {
                take_pick(*panel, vehicle, picked);
                panel->refresh_orders();
            }
        } else if (!has_pick) {
            panel->pick_marker[0] = 0;
        } else if (!panel->had_pick || !(pick == panel->last_pick)) {
            const std::uint32_t entity = pick.entity;
            panel->pick_marker[0] = 0;
            panel->pick_marker[1] = 1;
            panel->picked = entity != 0 && calls.entity_of ? calls.entity_of(entity) : 0u;
            panel->picked_place = entity != 0 && calls.place_of && calls.place_of(entity, panel->picked_point)
                                      ? panel->picked_point
                                      : nullptr;
            panel->set_target(entity);
            if (entity != 0 && entity != marker && marker != 0 && calls.show_marker)
                calls.show_marker(marker, false);
            panel->refresh_orders();
            applied = true;
        }
        // Each new net point is taken once. If a select press or a cross-hair change came first,
        // last_net_point is left as it was, so the same point is still new in the next step.
        if ((select & 4u) == 0 && !applied && net_point != 0 && net_point != panel->last_net_point) {
            panel->last_net_point = net_point;
            panel->pick_marker[0] = 1;
            panel->pick_marker[1] = 0;
            const std::uint32_t entity = calls.net_entity ? calls.net_entity(net_point) : 0u;
            if (entity == 0) {
                panel->picked = calls.entity_of ? calls.entity_of(marker) : 0u;
                panel->picked_place = calls.net_place && calls.net_place(net_point, panel->picked_point)
                                          ? panel->picked_point
                                          : nullptr;
                panel->set_target(marker);
                if (marker != 0) {
                    if (calls.move_marker) calls.move_marker(marker, panel->picked_place);
                    if (calls.show_marker) calls.show_marker(marker, true);
                }
            } else {
                panel->picked = calls.entity_of ? calls.entity_of(entity) : 0u;
                panel->picked_place = calls.place_of && calls.place_of(entity, panel->picked_point)
                                          ? panel->picked_point
                                          : nullptr;
                panel->set_target(entity);
                if (marker != 0 && marker != entity && calls.show_marker) calls.show_marker(marker, false);
            }
            panel->refresh_orders();
            applied = true;
        }
        // With no pick and nothing refreshed above, the orders are checked again so that changing
        // answers, such as whether a repair is ready, still reach the rows.
        if ((select & 4u) == 0 && !applied && !has_pick) panel->refresh_orders();
    }
    // Stored even when picking was skipped, so a cross-hair change during such a step is not
    // treated as new afterwards. Losing the pick clears had_pick, which makes the next one count
    // as new.
    panel->last_pick = has_pick ? pick : PocketPick{};
    panel->had_pick = has_pick;
    // The close sequence: three frames after the order was chosen the
    // dimming and the camera are given back, one frame later the order goes.
    switch (panel->close_state) {
        // Counting the step that sees the order as step 1, the counter goes 3, 2, 1, 0 by step 4,
        // the hand-back runs in step 5, the second count ends in step 6 and done is set in step 7.
        case 0:
            if (panel->order_state == 1) {
                panel->close_state = 1;
                panel->close_counter = 3;
            }
            break;
        case 1:
        case 3:
            // Serves both waits: state 1 moves on to 2 and state 3 to 4 once the counter runs out.
            if (--panel->close_counter < 1) ++panel->close_state;
            break;
        case 2:
            if (pocket.dim != nullptr) (void)pocket.dim(0);
            if (pocket.set_value != nullptr) pocket.set_value(controls->saved_value);
            panel->handed_back |= 1u;
            panel->close_counter = 1;
            panel->close_state = 3;
            break;
        case 4:
            panel->done = true;
            break;
        default:
            break;
    }
}

}  // namespace korv3
