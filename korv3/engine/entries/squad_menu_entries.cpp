/*
 * Answers the squad menu's frame calls by turning handles into objects through the wired engine
 * and reading the HUD through a table of function pointers. Each entry looks its handle up again,
 * so no HUD pointer is kept between calls. The target choice works on the vehicle's own contacts,
 * and the HUD is told only afterwards.
 */
#include "korv3/engine/entries/squad_menu_entries.h"

#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

// Only declared here: it names the type for handle lookups, while HUD pointers otherwise travel as
// void*.
class Hud;

namespace {

// The HUD command that tells the HUD its vehicle's target changed.
constexpr std::int32_t kTargetChangedCommand = 73;

// Starts with each pointer null, so the entries test a pointer before they call through it.
SquadMenuHudCalls g_hud_calls;

// The HUD the handle names (given as a HUD by frame call 0); null otherwise.
void* hud_of(std::uint32_t handle) {
    GameEngine* engine = wired_engine();
    return engine != nullptr && handle != 0 ? static_cast<void*>(engine->object_for_handle<Hud>(handle))
                                            : nullptr;
}

}  // namespace

SquadMenuHudCalls& squad_menu_hud_calls() {
    return g_hud_calls;
}

void* followed_hud(VehicleRecord* vehicle) {
    if (vehicle == nullptr || vehicle != camera_target()) return nullptr;
    const auto player_hud = mech_hud_callbacks().player_hud;
    return player_hud != nullptr ? player_hud(vehicle, 0) : nullptr;
}

std::uint32_t hud_handle(VehicleRecord* vehicle) {
    void* hud = followed_hud(vehicle);
    GameEngine* engine = wired_engine();
    // Cast back to Hud so that the handle is made for the same type that hud_of looks up.
    return hud != nullptr && engine != nullptr ? engine->handle_for(static_cast<Hud*>(hud)) : 0;
}

std::int32_t hud_in_mode_1(std::uint32_t handle) {
    void* hud = hud_of(handle);
    return hud != nullptr && g_hud_calls.mode_word != nullptr && g_hud_calls.mode_word(hud) == 1 ? 1 : 0;
}

void image_position(std::uint32_t handle, std::int32_t* x, std::int32_t* y) {
    std::int32_t px = 0;
    std::int32_t py = 0;
    void* hud = hud_of(handle);
    if (hud == nullptr || g_hud_calls.picture_position == nullptr ||
        !g_hud_calls.picture_position(hud, &px, &py)) {
        // A call that answers false may already have written one of the two, so both are zeroed
        // again.
        px = 0;
        py = 0;
    }
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
}

std::uint32_t hud_part_handle(std::uint32_t handle) {
    void* hud = hud_of(handle);
    HudReticle* record =
        hud != nullptr && g_hud_calls.pick_record != nullptr ? g_hud_calls.pick_record(hud) : nullptr;
    // A record exists only if hud_of found a wired engine, so the engine needs no second test.
    return record != nullptr ? wired_engine()->handle_for(record) : 0;
}

std::uint32_t owner_handle(std::uint32_t handle) {
    GameEngine* engine = wired_engine();
    HudReticle* record =
        engine != nullptr && handle != 0 ? engine->object_for_handle<HudReticle>(handle) : nullptr;
    EntityRecord* owner =
        record != nullptr && g_hud_calls.pick_owner != nullptr ? g_hud_calls.pick_owner(record) : nullptr;
    return owner != nullptr ? engine->handle_for(owner) : 0;
}

void waypoints(std::uint32_t handle, WaypointList* out) {
    void* hud = hud_of(handle);
    if (out == nullptr || hud == nullptr || g_hud_calls.waypoints == nullptr) return;
    // Filled through a local, so a call that answers false cannot leave the caller's pair half
    // written.
    WaypointList list;
    if (g_hud_calls.waypoints(hud, &list)) *out = list;
}

std::int32_t set_target_by_handle(VehicleRecord* vehicle, std::uint32_t handle) {
    if (vehicle == nullptr) return 0;
    EntityHeader& block = vehicle->block;
    if (block.target != nullptr && block.target->entity == handle) return 1;
    ai::Contact* slot = nullptr;
    // Empty slots are skipped and the first match wins. With contacts 5, 7, 7 the handle 7 picks
    // the second slot; the handle 9 leaves the slot null, and that null is passed on to the set.
    for (ai::Contact* c : block.contacts) {
        if (c != nullptr && c->entity == handle) {
            slot = c;
            break;
        }
    }
    const auto set_target = mech_target_steps().set_target;
    return set_target != nullptr && set_target(&block, slot, false) ? 1 : 0;
}

void select_target(VehicleRecord* vehicle, std::uint32_t handle) {
    if (vehicle == nullptr) return;
    // Tested here as well because set_target_by_handle answers 1 both for an unchanged target and
    // for a successful set; without this, choosing the same target again would send the HUD
    // command again.
    if (vehicle->block.target != nullptr && vehicle->block.target->entity == handle) return;
    (void)set_target_by_handle(vehicle, handle);
    void* hud = followed_hud(vehicle);
    if (hud != nullptr && mech_sim_callbacks().hud_command != nullptr)
        mech_sim_callbacks().hud_command(hud, kTargetChangedCommand);
}

// Stores only addresses, so it may run before the HUD's calls are filled in.
void fill_squad_menu_entries() {
    FrameCalls& f = frame_calls();
    f.hud_handle = &hud_handle;
    f.hud_in_mode_1 = &hud_in_mode_1;
    f.image_position = &image_position;
    f.hud_part_handle = &hud_part_handle;
    f.owner_handle = &owner_handle;
    f.waypoints = &waypoints;
    f.select_target = &select_target;
}

}  // namespace korv3
