#pragma once
// The squad command menu's panel: a header naming the current target, one
// row per lancemate (at least three counted), one row per order that has a
// key bound to it; the rows' states say which orders may be given now. The
// menu's controls (korv3::PocketControls) make, step and destroy it through
// the pocket callbacks, and hand the chosen order to the selected
// lancemates' brains (korv3::pocket_give_order).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/text.h"
#include "draxel/qtwod/window.h"

namespace korv3 {

struct VehicleRecord;
class MechControls;
class PocketControls;
class PocketPanel;

// One order the menu offers: the command whose key gives it, the game text
// of its row and the lance order number.
struct PocketOrderRow {
    std::int32_t command;
    std::int32_t text_id;
    std::int32_t order;
};
// The six commands, in row order.
const std::vector<PocketOrderRow>& pocket_order_rows();
// The kind of each lance order 0..12: 1 needs a hostile target, 2 a friendly
// one, 3 a picked place, 4 exactly one lancemate and a ready repair, 0 a
// lancemate.
std::int32_t pocket_order_kind(std::int32_t order);

// One valid order entry: its key's name, its text and the order.
struct PocketOrderEntry {
    std::string key;
    std::string text;
    std::int32_t order = 0;
};
// The order entries, rebuilt once a mission (at most six).
std::vector<PocketOrderEntry>& pocket_order_entries();
void pocket_read_order_keys();

// A lancemate as the panel counts and lists it.
struct PocketMate {
    VehicleRecord* record = nullptr;
    std::uint8_t flags = 0;      // the AI target flags (squad bit 4, seen by the player bit 3)
    std::uint8_t lancemate = 0;  // the record's lancemate byte
    std::uint32_t friends = 0;   // the record's friends mask
    std::string name;            // its pilot's name; empty for none
};

// What the rows ask of the game; each entry may be empty (the neutral answer).
struct PocketMenuCalls {
    // The lancemates of the sensors' list, in its order.
    std::function<std::vector<PocketMate>()> mates;
    // The player's side bits.
    std::function<std::uint32_t()> player_side;
    // The target the menu keeps for a picked handle; 0 for none.
    std::function<std::uint32_t(std::uint32_t picked)> target_of;
    // An entity's side bits and the player vehicle's friends mask.
    std::function<std::uint32_t(std::uint32_t handle)> team_mask;
    std::function<std::uint32_t()> player_friends;
    // Whether a repair order can be given.
    std::function<bool(std::int32_t kind, std::int32_t kind_less_one)> repair_ready;
    // An entity's display name; null for none.
    std::function<const char*(std::uint32_t handle)> entity_name;
};
PocketMenuCalls& pocket_menu_calls();

// Bits of a row's state byte.
inline constexpr std::uint8_t kPocketOver = 1;
inline constexpr std::uint8_t kPocketSelected = 2;
inline constexpr std::uint8_t kPocketEnabled = 4;

class PocketItem : public qtwod::FontText {
public:
    PocketItem(PocketPanel* panel, std::int32_t x, std::int32_t y);
    // Keeps bit 2; the pointer bit from the panel's pointer, bit 1 from the pressed bit.
    virtual void refresh();
    virtual VehicleRecord* mate() const { return nullptr; }
    virtual void on_press() {}
    virtual void on_release() {}
    // The pointer: over the row, off it, and a click that presses or
    // releases it.
    void enter() override;
    void leave() override;
    void click() override;
    // The text in its state's colour.
    void draw(float dt) override;

    PocketPanel* panel = nullptr;
    std::uint8_t state = 0;
    bool pressed = false;
};

class PocketMateItem : public PocketItem {
public:
    PocketMateItem(PocketPanel* panel, VehicleRecord* record, std::int32_t x, std::int32_t y);
    void refresh() override;
    VehicleRecord* mate() const override { return record; }
    void on_press() override;
    void on_release() override;

    VehicleRecord* record = nullptr;
};

class PocketOrderItem : public PocketItem {
public:
    PocketOrderItem(PocketPanel* panel, std::int32_t kind, std::int32_t order, std::int32_t x,
                    std::int32_t y);
    void refresh() override;
    void on_press() override;
    void on_release() override;

    std::int32_t kind = 0;
    std::int32_t order = 0;
};

// The text colour (0x00BBGGRR) of a row's state byte.
std::uint32_t pocket_row_colour(std::uint8_t state);

// The mission's start: the command marker made and hidden, the order
// entries read; its end: an open menu closed and destroyed, the marker and
// the entries forgotten (the current target keeps its value).
void pocket_mission_start();
void pocket_mission_end();

// The facade's 2D step: the open menu's panel dispatches the pointer and
// draws its rows.
void pocket_hud_step(float dt);

// Null unless the order is below 13 and is neither 2 nor 6.
std::unique_ptr<PocketOrderItem> make_pocket_order_item(std::int32_t order, PocketPanel* panel,
                                                        std::int32_t x, std::int32_t y);

class PocketPanel : public qtwod::Window {
public:
    PocketPanel(PocketControls* controls, std::int32_t x, std::int32_t y, std::int32_t line_height);
    ~PocketPanel() override;

    // Up to `room` pairs (selected, lancemate) of the mate rows; the count written.
    std::int32_t selected_mates(std::pair<bool, VehicleRecord*>* out, std::int32_t room) const;
    // Row n (from 1) pressed or released; 0 for no such row or an empty place.
    std::int32_t toggle_row(std::int32_t n);
    // The current target, named in the header ("   %s", else text 2205).
    void set_target(std::uint32_t handle);
    void refresh_orders();

    PocketControls* controls = nullptr;
    qtwod::Rect rect;
    std::int32_t mate_count = 0;
    std::int32_t mate_rows = 0;
    std::int32_t selected = 0;
    PocketMateItem header;
    std::uint32_t target = 0;
    // Mate rows (null for an empty place), then the order rows.
    std::vector<std::unique_ptr<PocketItem>> rows;
    // The controls' pick: the picked handle and place, and the order state
    // (0 none, 1 an order chosen, 2 a row toggled) with the chosen order.
    std::uint32_t picked = 0;
    const float* picked_place = nullptr;
    std::int32_t order_state = 0;
    std::int32_t chosen_order = 2;
};

// The order step of the menu's controls: the chosen order to each selected
// lancemate's brain, then the menu closes; the controls to drive on with.
MechControls* pocket_give_order(PocketControls* menu, std::int32_t order);

}  // namespace korv3
