#include "korv3/hud/pocket_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "draxel/qtwod/host.h"
#include "korv3/ai/ai_target.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/entity_record.h"
#include "korv3/ai/lance_orders.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/pocket_state.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

constexpr const char* kFont = "ia_small_grey";

// The game text of an id; empty when it has none.
std::string game_text(std::int32_t id) {
    qtwod::Host* host = qtwod::current_host();
    const char* text = host != nullptr ? host->text_by_id(id) : nullptr;
    return text != nullptr ? text : "";
}

void play(const char* name) {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    if (const std::uint32_t sound = host->load_sound(name); sound != 0) host->play_sound(sound, 1.0f);
}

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

std::int32_t pocket_order_kind(std::int32_t order) {
    static constexpr std::array<std::int32_t, 13> kKinds = {0, 0, 0, 1, 2, 3, 0, 4, 0, 3, 1, 2, 4};
    return order >= 0 && order < 13 ? kKinds[static_cast<std::size_t>(order)] : 0;
}

std::vector<PocketOrderEntry>& pocket_order_entries() {
    static std::vector<PocketOrderEntry> entries;
    return entries;
}

void pocket_read_order_keys() {
    std::vector<PocketOrderEntry>& entries = pocket_order_entries();
    entries.clear();
    const PocketOrderCallbacks& calls = pocket_order_callbacks();
    for (const PocketOrderRow& row : pocket_order_rows()) {
        const std::int32_t key = calls.command_key != nullptr ? calls.command_key(row.command) : 0;
        if (key == 0) continue;
        char name[16] = {};
        if (calls.key_name != nullptr) calls.key_name(key, name, 15);
        name[15] = '\0';
        PocketOrderEntry entry;
        entry.key = name;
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
    set_font(kFont, x, y);
}

void PocketItem::refresh() {
    state = static_cast<std::uint8_t>((state & kPocketEnabled) | (pressed ? kPocketSelected : 0) |
                                      ((mouse_state & qtwod::kMouseOver) != 0 ? kPocketOver : 0));
}

void PocketItem::enter() {
    state |= kPocketOver;
    play("pckt_rollover");
}

void PocketItem::leave() {
    state &= static_cast<std::uint8_t>(~kPocketOver);
}

void PocketItem::click() {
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
    return kColours[state & 7];
}

void PocketItem::draw(float dt) {
    const std::uint32_t colour = pocket_row_colour(state);
    if (top_colour != colour || bottom_colour != colour) {
        set_colours(colour, colour);
        invalidate();
    }
    qtwod::FontText::draw(dt);
}

void pocket_mission_start() {
    const PocketOrderCallbacks& calls = pocket_order_callbacks();
    PocketState& state = pocket_state();
    state.command_marker = calls.make_marker != nullptr ? calls.make_marker() : 0u;
    if (state.command_marker != 0 && calls.set_marker_active != nullptr)
        calls.set_marker_active(state.command_marker, 0);
    pocket_read_order_keys();
}

void pocket_mission_end() {
    PocketState& state = pocket_state();
    if (PocketControls* menu = state.open; menu != nullptr) {
        VehicleRecord* vehicle = menu->vehicle;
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
    if (panel != nullptr) panel->update(dt);
}

PocketMateItem::PocketMateItem(PocketPanel* p, VehicleRecord* r, std::int32_t x, std::int32_t y)
    : PocketItem(p, x, y), record(r) {}

void PocketMateItem::refresh() {
    state |= kPocketEnabled;
    PocketItem::refresh();
}

void PocketMateItem::on_press() {
    state |= kPocketSelected;
    panel->order_state = 2;
    ++panel->selected;
    panel->refresh_orders();
    play("pckt_select");
}

void PocketMateItem::on_release() {
    state &= static_cast<std::uint8_t>(~kPocketSelected);
    panel->order_state = 2;
    --panel->selected;
    panel->refresh_orders();
    play("pckt_select");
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
            const std::uint32_t t = calls.target_of ? calls.target_of(panel->picked) : 0;
            if (selected <= 0 || t == 0) {
                enabled = false;
            } else if (t == pocket_state().command_marker) {
                enabled = true;
            } else {
                const std::uint32_t mask = calls.team_mask ? calls.team_mask(t) : 0;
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
    state = static_cast<std::uint8_t>(enabled ? (state | kPocketEnabled) : (state & ~kPocketEnabled));
    PocketItem::refresh();
}

void PocketOrderItem::on_press() {
    state |= kPocketSelected;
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
    if (order < 0 || order >= 13 || order == 2 || order == 6) return nullptr;
    return std::make_unique<PocketOrderItem>(panel, pocket_order_kind(order), order, x, y);
}

// ---- Panel.

PocketPanel::PocketPanel(PocketControls* c, std::int32_t x, std::int32_t y, std::int32_t h)
    : qtwod::Window(1, 1), controls(c), header(this, nullptr, x, y) {
    set_active(1);
    rect = qtwod::Rect{x, y, x, y};
    header.set_text("   target");
    header.state = 7;
    const PocketMenuCalls& calls = pocket_menu_calls();
    const std::vector<PocketMate> mates = calls.mates ? calls.mates() : std::vector<PocketMate>{};
    for (const PocketMate& m : mates)
        if ((m.flags & ai::kSquadFlag) != 0) mate_count += m.lancemate;
    mate_rows = mate_count < 4 ? 3 : mate_count;
    add(&header);
    header.show(-1.0f);
    std::int32_t width = text_width(header);
    std::int32_t row_y = y + h;
    const std::uint32_t side = calls.player_side ? calls.player_side() : 0;
    for (const PocketMate& m : mates) {
        if ((m.flags & ai::kSquadFlag) == 0 || (m.flags & ai::kSeenByPlayerFlag) == 0 || m.lancemate == 0 ||
            (side & m.friends) == 0 || m.name.empty())
            continue;
        auto row = std::make_unique<PocketMateItem>(this, m.record, x, row_y);
        row->state = kPocketEnabled;
        char text[96];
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
    for (auto& row : rows)
        if (row != nullptr) remove(row.get());
    rows.clear();
    remove(&header);
}

std::int32_t PocketPanel::selected_mates(std::pair<bool, VehicleRecord*>* out, std::int32_t room) const {
    if (out == nullptr || room <= 0 || mate_count <= 0) return 0;
    const std::int32_t n = std::min({mate_count, room, static_cast<std::int32_t>(rows.size())});
    for (std::int32_t i = 0; i < n; ++i) {
        const PocketItem* row = rows[static_cast<std::size_t>(i)].get();
        out[i] = row != nullptr ? std::pair{(row->state & kPocketSelected) != 0, row->mate()}
                                : std::pair<bool, VehicleRecord*>{false, nullptr};
    }
    return n;
}

std::int32_t PocketPanel::toggle_row(std::int32_t n) {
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
    const PocketMenuCalls& calls = pocket_menu_calls();
    const char* name = handle != 0 && calls.entity_name ? calls.entity_name(handle) : nullptr;
    const std::string shown = name != nullptr ? name : game_text(2205);
    header.set_text(("   " + shown).c_str());
}

void PocketPanel::refresh_orders() {
    for (auto& row : rows)
        if (auto* order = dynamic_cast<PocketOrderItem*>(row.get()); order != nullptr) order->refresh();
}

// ---- The order step.

MechControls* pocket_give_order(PocketControls* menu, std::int32_t order) {
    if (menu == nullptr) return nullptr;
    if (order != 2) {
        auto* panel = static_cast<PocketPanel*>(menu->panel);
        static constexpr bool kWithTarget[13] = {false, false, false, true, true, true, true,
                                                 false, false, false, true, true, false};
        void* target = nullptr;
        if (order >= 0 && order < 13 && kWithTarget[order] && panel != nullptr && panel->target != 0)
            target = entity_record(panel->target);
        std::pair<bool, VehicleRecord*> mates[32];
        const std::int32_t n = panel != nullptr ? panel->selected_mates(mates, 32) : 0;
        bool any = false;
        for (std::int32_t i = 0; i < n; ++i) {
            if (!mates[i].first || mates[i].second == nullptr || mates[i].second->brain == nullptr) continue;
            ai::Brain* brain = mates[i].second->brain;
            any = true;
            ai::lance_order(brain, order, target, brain->take_order(order, target));
        }
        if (!any) ai::lance_order_unheard(order, "no lancemate selected");
    }
    return pocket_close(menu, true);
}

}  // namespace korv3
