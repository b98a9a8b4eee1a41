#pragma once
// The HUD's wiring into the game in both directions: wire_hud makes the
// program's HUD hooks current and puts plain functions into the mech, mech
// simulation, controls, part, vehicle-frame, weapons, vehicle-HUD and squad
// menu call tables, through which those modules reach the player's HUD
// without knowing its classes; unwire_hud takes them out again, leaving the
// entries that work without a HUD. Also the HUD entry points the engine
// facade's frame steps, the hooks and the test drivers call.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "korv3/hud/hud_hooks.h"

namespace korv3 {

class Hud;
struct EntityRecord;

// What the wiring asks of the vehicle, camera and mech modules until they
// are ported. Every entry may be empty.
struct HudVehicleServices {
    // The vehicle the camera follows, and the one it rides (null otherwise).
    std::function<VehicleRecord*()> camera_target;
    std::function<VehicleRecord*()> cockpit_vehicle;
    // Whether the vehicle has a driver part (empty: every vehicle has one).
    std::function<bool(VehicleRecord*)> has_driver;
    // The vehicle's current waynet for the mech commands 54 to 56 and 115:
    // the step (54 previous, 55 next, 56 nearest, 115 advance); false when
    // there is no waynet to take it.
    std::function<bool(VehicleRecord*, std::int32_t code)> waynet_step;
    // The message panel's chat entries (118, 119); empty: nothing.
    std::function<void(VehicleRecord*, std::int32_t code)> open_chat;
    // Whether a multiplayer game runs.
    std::function<bool()> multiplayer;
    // The 2D surface's fade over a rectangle (the squad menu's dimming).
    std::function<void(float strength, const HudRect& rect)> fade;
    // The mech module's HUD step after a vehicle's frame changed, given the
    // followed vehicle and its HUD (empty: nothing past making the HUD).
    std::function<void(VehicleRecord*, Hud*)> frame_notice;
    // Builds the HUD cage model of a vehicle's driver part, run once when its
    // HUD is made (empty: no cage).
    std::function<void(VehicleRecord*)> cage_setup;
    // Destroys the three mech radar icons; the unwiring runs it.
    std::function<void()> free_mech_icons;
};
HudVehicleServices& hud_vehicle_services();

// The HUD of a vehicle (of its driver part), made on first use; null for
// null and for a vehicle without a driver part.
Hud* vehicle_hud(VehicleRecord* vehicle);
// Destroys a vehicle's HUD with the vehicle record.
void forget_vehicle_hud(VehicleRecord* vehicle);
// Destroys every HUD made so far.
void forget_vehicle_huds();

void wire_hud();
void unwire_hud();
// The engine wiring's registration of the two.
void register_hud_wiring();
// Takes it back (tests that wired the game with the HUD).
void unregister_hud_wiring();

// Entry points.
Hud* hud_of_entity(VehicleRecord* vehicle);
void hud_frame_update(float dt);
void hud_refresh(float dt);
// The cockpit HUD's overlay pass; the HUD it drew, null for none.
Hud* hud_draw_overlays(float dt);
// The reticle step (dt, two values the step does not use) of the cockpit
// vehicle's HUD, or of the HUD given; nothing for none.
void hud_reticle_frame(float dt, std::int32_t a, std::int32_t b);
void hud_reticle_step(Hud* hud, float dt, std::int32_t a, std::int32_t b);
// The pause menu over the mission: on, the cockpit HUD's reticle is hidden
// (a second cross under the menu's pointer); off, it is shown again when the
// pause hid it.
void hud_pause_reticle(bool paused);
void hud_target_changed(VehicleRecord* vehicle);
void hud_target_changed_by_hooks(VehicleRecord* vehicle);
void hud_update_colours(VehicleRecord* vehicle);
void hud_refresh_weapons(Hud* hud);
void hud_refresh_objectives(Hud* hud);
void hud_objectives_changed();
void hud_toggle_objectives();
// Sets the player's HUD's damage value (Hud::damage_value); false without a HUD.
bool hud_set_damage(float value);
std::string hud_objective_text();
// The texts of the player's HUD message lines (the message panel's), the
// empty ones left out, joined by " | "; empty without the player's HUD or
// while the panel is hidden.
std::string hud_box_text();
// The byte the test drivers read to tell a live object: an entity record's
// own active byte; null for null.
std::uint8_t* object_active_flag(EntityRecord* object);
// The HUD's command entry.
void hud_command(Hud* hud, std::int32_t code);
// The mech simulation's handler of the commands it does not take itself.
std::int32_t hud_mech_command(VehicleRecord* vehicle, std::int32_t code, const char* text, std::int32_t value);
// The lock-shot line as it is written.
std::string hud_lock_shot_line(const char* weapon_name, std::int32_t lock, const char* target, const float* at,
                               float picked, std::int32_t reticle, float locked_for, const float* aimed);

}  // namespace korv3
