#pragma once
// The squad menu's frame calls over the followed vehicle's HUD (its handle,
// whether it shows the map, the place of its pointer, the pick record it keeps
// (its reticle) with the entity that record points at, and the list the menu
// copies) and the target choice of a vehicle, which the multiplayer table
// shares without the HUD step.
//
// The HUD sits above the engine: what the entries read inside a HUD comes
// through SquadMenuHudCalls, which the HUD module fills when it is wired.
// Every entry answers 0 (or leaves its outs at 0) for a handle that names
// nothing, an unwired engine or an empty call. Main thread only.

#include <cstdint>

namespace korv3 {

class HudReticle;
struct VehicleRecord;
struct EntityRecord;

// The pointer and the count of a waypoint list, as the menu copies them.
struct WaypointList {
    void* list = nullptr;
    std::int32_t count = 0;
};

struct SquadMenuHudCalls {
    // The HUD's mode word; the menu picks on the map while it is 1.
    std::int32_t (*mode_word)(void* hud) = nullptr;
    // The 2D place of the HUD's pointer picture; false when it has none.
    bool (*picture_position)(void* hud, std::int32_t* x, std::int32_t* y) = nullptr;
    // The pick record the HUD keeps inside itself; null for none.
    HudReticle* (*pick_record)(void* hud) = nullptr;
    // The entity the pick record points at; null for none.
    EntityRecord* (*pick_owner)(HudReticle* record) = nullptr;
    // The HUD's list pair that the menu copies; false when it keeps none.
    bool (*waypoints)(void* hud, WaypointList* out) = nullptr;
    // Turns the HUD's lock display on or off.
    void (*set_lock_display)(void* hud, bool on) = nullptr;
};
SquadMenuHudCalls& squad_menu_hud_calls();

// The HUD of the vehicle (through the mech HUD table's player_hud); null
// unless the vehicle is the one the camera follows.
void* followed_hud(VehicleRecord* vehicle);

// Frame call 0: the handle of the followed vehicle's HUD; 0 otherwise.
std::uint32_t hud_handle(VehicleRecord* vehicle);
// Frame call 1: 1 when the HUD of the handle has its mode word at 1.
std::int32_t hud_in_mode_1(std::uint32_t hud);
// Frame call 4: the place of the HUD's pointer picture; both 0 without a HUD
// or a picture.
void image_position(std::uint32_t hud, std::int32_t* x, std::int32_t* y);
// Frame call 6: the handle of the pick record the HUD keeps; 0 for none.
std::uint32_t hud_part_handle(std::uint32_t hud);
// Frame call 7: the handle (as an entity record) of what the pick record
// points at; 0 for none.
std::uint32_t owner_handle(std::uint32_t record);
// Frame call 8: the HUD's list pair; the pair is left as it is when the
// handle names no HUD or the HUD keeps no list.
void waypoints(std::uint32_t hud, WaypointList* out);

// The target choice shared by frame call 14 and multiplayer slot 65: the
// first of the vehicle's target slots (its sensor candidates) whose handle is
// `handle` becomes its target (none when no slot matches, which clears it).
// Answers the set's result; nothing changes and 1 is answered when the
// current target already has the handle; 0 for no vehicle.
std::int32_t set_target_by_handle(VehicleRecord* vehicle, std::uint32_t handle);
// Frame call 14: as above; then for the followed vehicle's HUD the HUD
// command 73 (through the mech simulation table's hud_command).
void select_target(VehicleRecord* vehicle, std::uint32_t handle);

// Fills the frame calls above; the command target's installer runs it (and
// its unwiring clears the whole frame table).
void fill_squad_menu_entries();

}  // namespace korv3
