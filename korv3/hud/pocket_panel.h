#pragma once
// The squad command menu's panel: a header naming the current target, one
// row per lancemate (at least three counted), one row per order that has a
// key bound to it; the rows' states say which orders may be given now. The
// menu's controls (korv3::PocketControls) make, step and destroy it through
// the pocket callbacks, and hand the chosen order to the selected
// lancemates' brains (korv3::give_lance_order).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "draxel/qtwod/primitives.h"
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

// What a vehicle's cross-hair points at: the aimed object (compared from
// frame to frame) and the entity it stands for (0 for none).
struct PocketPick {
    const void* aimed = nullptr;
    std::uint32_t entity = 0;
    bool operator==(const PocketPick&) const = default;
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

    // What the per-frame step picks with. The HUD of the vehicle (0 for one
    // the camera does not follow), whether it shows the mission map, the
    // map's handle, its picture's size, the pointer's place on it and the
    // ground (and entity) under a map position.
    std::function<std::uint32_t(VehicleRecord* vehicle)> hud_of;
    std::function<bool(std::uint32_t hud)> hud_shows_map;
    std::function<std::uint32_t()> map_handle;
    std::function<void(std::uint32_t map, std::int32_t* width, std::int32_t* height)> map_size;
    std::function<void(std::uint32_t hud, std::int32_t* x, std::int32_t* y)> map_pointer;
    std::function<bool(std::int32_t x, std::int32_t y, float* point, std::uint32_t* handle)> map_pick;
    // The entity under the 3D view's cross-hair, what to keep for it, and
    // the ground point the cross-hair aims at (false for none).
    std::function<std::uint32_t(std::uint32_t hud)> view_pick;
    std::function<std::uint32_t(std::uint32_t picked)> pick_target;
    std::function<bool(std::uint32_t hud, float* point)> pick_point;
    // A command's input state; bit 2 is set on the frame it is pressed.
    std::function<std::uint32_t(std::int32_t command)> select_state;
    // What the vehicle's cross-hair points at; false while it has no pick record.
    std::function<bool(VehicleRecord* vehicle, PocketPick* out)> pick_record;
    // The handle to keep as picked for an entity, and its place.
    std::function<std::uint32_t(std::uint32_t handle)> entity_of;
    std::function<bool(std::uint32_t handle, float* point)> place_of;
    // The vehicle's current target; the command marker moved, shown or hidden.
    std::function<void(VehicleRecord* vehicle, std::uint32_t target)> set_vehicle_target;
    std::function<void(std::uint32_t marker, const float* point)> move_marker;
    std::function<void(std::uint32_t marker, bool on)> show_marker;
    // The entity a net point names (0 for none) and its place.
    std::function<std::uint32_t(std::uint32_t net_point)> net_entity;
    std::function<bool(std::uint32_t net_point, float* point)> net_place;

    // What the drawing asks: an entity's world position and size, a world
    // point on the screen (the result's bit 3 set when it is out of view;
    // out[2] the depth) or on the map picture, the 3D view's rectangle,
    // whether a picked place is marked as a friend's, the camera's step, and
    // the entity a lancemate's record stands for.
    std::function<bool(std::uint32_t handle, float* point)> world_position;
    std::function<float(std::uint32_t handle)> entity_size;
    std::function<std::uint32_t(const float* point, float* out)> project;
    std::function<void(std::uint32_t map, const float* point, float* x, float* y)> map_project;
    std::function<bool(qtwod::Rect* rect)> view_rect;
    std::function<bool(std::uint32_t handle)> marks_friend;
    std::function<void(float dt)> camera_step;
    std::function<std::uint32_t(VehicleRecord* record)> mate_entity;
    // The vehicle the player's camera follows.
    std::function<VehicleRecord*()> followed;
    // The viewport's scale and whether the half-size view option is on.
    std::function<float()> viewport_scale;
    std::function<bool()> half_size_view;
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
    // The text, then a line to what the row stands for on screen.
    void draw(float dt) override;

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

// The controls' per-frame step while they own a panel: the pointer
// dispatched to the rows, the pick (by the select command on the 3D view or
// the map, by the cross-hair, by a net point) with the command marker, and
// the close sequence that follows a chosen order (done after five frames).
void pocket_step(PocketControls* controls);

// The facade's 2D step: nothing while the menu is closed; else the camera's
// step, the panel drawn (rows, lines, the pick's triangle) and the order
// state cleared.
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
    // The pointer to every row: over, off, and the first button's click
    // pressing or releasing it.
    void dispatch_pointer();
    // The rows drawn inside the view's clip rectangle, then the triangle of
    // the picked target or place. Does not dispatch the pointer again.
    void update(float dt) override;
    // A world point on the screen (or the map picture while it is shown);
    // false when it is out of view. depth is 1 on the map.
    bool to_screen(const float* world, float* x, float* y, float* depth) const;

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
    float picked_point[3] = {};
    // The close sequence (state 0..4 and its frame counter); bit 0 of
    // handed_back once the dimming and the camera were given back; done once
    // the order may be given.
    std::int32_t close_state = 0;
    std::int32_t close_counter = 0;
    std::uint32_t handed_back = 0;
    bool done = false;
    // The map handle of this frame (0 on the 3D view), the net point seen
    // last, the pick marker (by net point, by cross-hair) and last frame's
    // pick record.
    std::uint32_t map = 0;
    std::uint32_t last_net_point = 0;
    std::uint8_t pick_marker[2] = {};
    PocketPick last_pick;
    bool had_pick = false;
    // Every line and triangle of the menu stays inside it.
    qtwod::Rect clip;
    qtwod::Shape triangle;
};

}  // namespace korv3
