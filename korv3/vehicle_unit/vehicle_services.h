#pragma once
// The vehicle services that the brain, target, sensor, player, mission, HUD
// and view hooks use on vehicles, beside those declared with the registry
// (vehicle_unit.h). Each takes a vehicle, tests what it needs against the
// registry and calls the vehicle code. Null-safe: a null vehicle answers 0,
// false or null and changes nothing; a vehicle without controls answers the
// row's empty value.
//
// The controls' speed values, named as the vehicle motion names them: the
// current speed is the throttle input, the speed scale the top speed
// (`rates[1]`) and the top speed the speed damping (`rate_damping[1]`), so
// that speed x scale / top is the coasting distance of the field bases.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}
namespace qrdr {
struct Node;
}

namespace korv3 {

struct BasicVehicle;
struct EntityHeader;
struct EntityRecord;
struct VehicleRecord;
class VehicleControls;
struct WeaponDefinition;

namespace ai {
class Brain;
}

// ---- Building and placing.
// A plain vehicle built and registered from the named model (controls or
// null); null when no node can be had.
BasicVehicle* vehicle_create_for(VehicleControls* controls, const char* model, const char* name,
                                 const char* third);
// A mobile field base built, registered and counted among the field bases
// from the named model; null when no node can be had. The third name is not
// read.
BasicVehicle* field_base_create_for(VehicleControls* controls, const char* model, const char* name,
                                    const char* third);
void vehicle_place(BasicVehicle* vehicle, const float* point, float heading);
// A mech placed at the point with the heading.
void place_entity(VehicleRecord* entity, const float* point, float heading);

// ---- Loading and dynamics.
// A field base sets itself up from the reader node (its settings, its bays
// and covers, its "mobilehq" script); any other vehicle reads its sounds and
// motion animation there and starts its controls from it. Nothing for null.
void vehicle_load(BasicVehicle* vehicle, const qrdr::Node* node, const char* settings, std::int32_t value);
// With controls: their dynamics (tracks, morphs, chassis, support and
// collision points, rates, friction) read from the reader node and the
// vehicle's node, answering the motion reading's result (the destroy
// animation); without controls the reader node itself; null for null.
const void* vehicle_dynamics_setup(BasicVehicle* vehicle, const qrdr::Node* node, const char* name,
                                   const char* second);
// The drive stopped with the controls' own gravity and the collision points
// put around the vehicle's world position; the two values are not read.
void vehicle_dynamics_reset(BasicVehicle* vehicle, float a, float b);
// Attaches vehicle_hit to the vehicle's node as its hit callback (owner the
// vehicle) and tells the projectile callbacks; 0 for null, a vehicle without
// a node or a refused attachment.
std::int32_t vehicle_hit_callback(BasicVehicle* vehicle);

// ---- Entity fields (no registry check; null for null).
VehicleControls* entity_controls(BasicVehicle* vehicle);
qcls::Node* entity_node(BasicVehicle* vehicle);
// The second and third body nodes: the controls' body and turret nodes; null
// without controls.
qcls::Node* entity_node2(BasicVehicle* vehicle);
qcls::Node* entity_node3(BasicVehicle* vehicle);
// The world position the object reports (a mech's or a registered vehicle's
// node); the out point is left alone for anything else.
void object_position(void* object, float* out);

// ---- Life and state.
bool vehicle_alive(const BasicVehicle* vehicle);
void vehicle_set_ai(BasicVehicle* vehicle, bool on);
bool vehicle_ai(const BasicVehicle* vehicle);
// Only with the AI flag: a field base's frame step, else a vehicle's.
void vehicle_frame(BasicVehicle* vehicle, float dt);
// A field base's kill or a vehicle's, as the vehicle hooks' slot 46.
void vehicle_kill_any(BasicVehicle* vehicle, std::int32_t a, std::int32_t b);
// For a registered vehicle, slot 51 of the current vehicle hooks.
void vehicle_slot51(BasicVehicle* vehicle, std::int32_t value);
// The hit callback: the amount is halved when the game intensity is 2 and
// doubled when it is 0, then the vehicle hooks' damage (slot 47) takes it.
void vehicle_hit(BasicVehicle* vehicle, WeaponDefinition* source, std::int32_t zone, float amount);
// When its node has children, the vehicle follows its node again.
void vehicle_sync(BasicVehicle* vehicle);
// When on, tints the node by the damage (opacity (1 - health / top) x 0.6);
// then the tint is switched on or off.
void vehicle_damage_tint(BasicVehicle* vehicle, bool on);
// The HUD vehicle icon: 0 ally, 1 enemy, 2 other; 0 for any other kind.
std::uint32_t vehicle_icon(std::int32_t kind);

// ---- Speed and throttle. 0 without controls.
// health / top health; 0 also when the top health is 0.
float vehicle_health_ratio(const BasicVehicle* vehicle);
float vehicle_scaled_speed(const BasicVehicle* vehicle, float speed);
// speed / top speed; 0 also when the top speed is 0.
float vehicle_speed_fraction(const BasicVehicle* vehicle, float speed);
// speed x top speed / speed scale, held to 0..1; 0 when the scale is 0.
float vehicle_throttle_for(const BasicVehicle* vehicle, float speed);
float vehicle_speed(const BasicVehicle* vehicle);

// ---- The controls' own operations.
// Slot 4 (the aim cone test); 0 without controls.
std::int32_t vehicle_controls_call4(BasicVehicle* vehicle, const float* direction, float cosine);
// Slot 5 (into world axes); nothing without controls.
void vehicle_controls_call5(BasicVehicle* vehicle, float* out, const float* direction);
// The turret limits' check of the point: 1 inside (out = point), else 0 with
// out held to the nearer limit; 0 without controls.
std::int32_t vehicle_turret_limits(BasicVehicle* vehicle, const float* point, float* out);

// 1 when the direction, turned by the vehicle's matrix, lies within its
// gun's pitch limits; 0 otherwise and without controls.
std::int32_t vehicle_bearing_test(BasicVehicle* vehicle, const float* direction);

// ---- Motion.
void vehicle_velocity(const BasicVehicle* vehicle, float* out);
float* vehicle_velocity_ptr(BasicVehicle* vehicle);
// Slot 72 of the current vehicle hooks into one static point; null for null.
const float* vehicle_world_position(BasicVehicle* vehicle);

// ---- Engine sound.
// Takes the engine sound off when it is on.
void vehicle_engine_off(BasicVehicle* vehicle);
// Starts the engine sound at the position, or moves it there; -1 when no
// sound was moved.
std::int32_t vehicle_engine_at(BasicVehicle* vehicle, const float* position);

// ---- Developer report: the stealth vehicle's overlay refreshed, any other
// registered vehicle's report lines; nothing for an unregistered one.
// (Kept with the stealth hooks, in wired_stealth_editor.cpp.)
void vehicle_report(BasicVehicle* vehicle);

// ---- The stealth vehicle (kept with the stealth hooks, in
// wired_stealth_editor.cpp).
// Its drive step (the controls' input, the overlay's reticle and its mouse
// pick, then the move) with the frame values; the two values are not read.
// Nothing without a stealth vehicle.
void stealth_drive(float a, float b, const void* frame);
// When the object is the stealth vehicle and it has an overlay, the overlay
// is switched by the first value; answers the stealth vehicle (null without).
BasicVehicle* stealth_overlay_call(void* object, std::int32_t value, std::int32_t second);

// ---- Brains.
// With AI vehicle controls and a brain: the brain's fire plan records the
// target (by its brain-hooks handle) as the friend it hit and starts over.
void vehicle_aim_brain(BasicVehicle* vehicle, void* target);
// A mech's controls track the entity of the handle; nothing without controls.
void mech_take_target(VehicleRecord* mech, std::uint32_t handle);
// When the mech's current target is the entity of the handle: where its
// selected weapons must aim to meet that target's motion (the HUD's lead
// point) into the point. False otherwise, the point then left zero.
bool predict_target_position(VehicleRecord* mech, std::uint32_t handle, float* point);
// False unless alive; with AI vehicle controls and a brain, whether the
// brain is not made inert by its parameters; true otherwise.
bool vehicle_ready(const BasicVehicle* vehicle);
// With AI vehicle controls and a brain, whether the brain is awake for the
// handle (its activation range); true otherwise, false for null.
bool vehicle_brain_check(const BasicVehicle* vehicle, std::uint32_t value);
// The sensors' lost contact, for a registered vehicle: its weapons drop the
// locks on the object of `handle`, then the observer `observer` forgets the
// handle among the sensor contacts. Nothing for null or an unregistered one.
void sensor_contact_lost(BasicVehicle* vehicle, std::uint32_t handle, std::uint32_t observer);
// A named mech's AI brain, else a listed vehicle's AI vehicle controls'
// brain; null otherwise.
ai::Brain* brain_of_entity(const void* entity);
// The brain of the first listed vehicle whose controls are these AI vehicle
// controls; null otherwise.
ai::Brain* brain_of_controls(const VehicleControls* controls);

// ---- Mechs as the vehicle editor sees them.
bool is_mech_entity(const void* entity);
// The player's vehicle (the one the cockpit HUD shows); null without one.
VehicleRecord* hud_player_vehicle();
// "player" for the player's vehicle, else the name of the mech's first named
// registration that has one; null for a mech without a name.
const char* mech_editor_name(const void* mech);
// The team masks (own, friends, foes) of a mech or of a registered vehicle;
// null for anything else.
EntityHeader* entity_team_masks(void* entity);
// A mech's chassis' list of loadouts; null otherwise or without a definition.
void* mech_loadout_list(void* entity);

}  // namespace korv3
