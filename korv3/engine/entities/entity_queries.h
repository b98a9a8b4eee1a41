#pragma once
// Questions the hooks ask of a mech or of the entities the sensors list: the
// figures of a mech for the launch report, and the strength of an entity's
// shadow by its distance from the player's mech. Null-safe; main thread only.

#include <array>
#include <cstdint>

namespace korv3 {

struct VehicleRecord;
struct SalvageMech;
struct Weapon;
struct WeaponGroups;
namespace ai {
struct Contact;
}
class MechConfig;
class Store;

// A mech's figures, in the old record's order.
struct MechSnapshot {
    // The caller sets -1 before the call.
    std::int32_t chassis_index = -1;
    // Body parts present with a scene node: the seven main parts and their
    // hands, lower legs and feet.
    std::int32_t parts = 0;
    std::int32_t weapons = 0;
    std::int32_t heat_sinks = 0;
    float height = 0.0f;
    float top_speed = 0.0f;
    MechConfig* config = nullptr;
};

// Fills the record for a registered mech and answers true; anything else
// answers false and leaves the record as it was.
bool mech_snapshot(const VehicleRecord* entity, MechSnapshot* out);

// The player's launched mech as the test runs print it: weapons, heat
// sinks, engine rating and centre torso armour (-1 both without a
// configuration) and top speed. False, the record untouched, without a
// player's mech.
struct PlayerMechSummary {
    std::int32_t weapons = 0;
    std::int32_t heat_sinks = 0;
    std::int32_t engine = -1;
    float speed = 0.0f;
    std::int32_t centre_torso_armour = -1;
};
bool player_mech_summary(PlayerMechSummary* out);

// The player's weapon values a fire probe logs: the weapon set's trigger
// word, and over its first 16 weapons the sum of each reload timer plus 100
// for each that reports firing (an empty slot adds nothing). False, nothing
// written, without a player or without weapons.
bool fire_probe_values(std::int32_t* trigger, float* reload_sum);

// What fills a damage diagram: the chassis (-1 for none), each bar's full
// value and the part of it that remains.
struct MechStatusRecord {
    std::int32_t chassis = -1;
    std::array<std::int32_t, 11> full{};
    std::array<float, 11> fraction{};
};

// The name a mech's pilot goes by: the current pilot's for the player's
// vehicle, the brain's pilot for an AI mech, empty text without either (or
// for null). The text lives as long as the pilot or the brain.
const char* mech_pilot_name(const VehicleRecord* mech);

// The damage diagram's record of a mech: its chassis index, the
// configuration's eleven armour values as the bars' full values (0 without a
// configuration) and the remaining armour of its parts as the fractions:
// the six faces of the torso, then the head, the arms and the legs (part
// types 6, 2, 3, 4 and 5; 0 for a part the mech lacks). False, the record
// untouched, for a null record or a mech without a chassis record.
bool mech_status(const VehicleRecord* mech, MechStatusRecord* out);

// Describes the mech for salvage: its chassis index and tech (-1 and 3
// without a chassis record), the destroyed flags of its torso, head and the
// legs of part types 4 and 5, its weapon list (copy_weapon_list), its
// configuration, one state a part type 0 to 15 (0 missing, 1 whole, 2
// destroyed) and its heat sinks. The record's mech fields are reset first;
// nothing for a null record or mech.
void mech_state_record(SalvageMech* out, const VehicleRecord* mech);

// The mission's salvage at its end: every mech of the sensors' entity list
// is described (mech_state_record) and, through the salvage list's rule, the
// player's own simulated mech goes into the game's store and, when whole is
// set, every other mech whose own team shares a bit with the player mech's
// friends goes into the process's salvage store.
void collect_salvage(Store& game_store, bool whole);

// The shadow strength of an entity at squared distance d2 from the player's
// mech: 1.0 up to 2500, falling linearly to 0 at 10000 and beyond.
float shadow_strength(float d2);

// The sun as the entities' shadows read it: the direction its light falls
// along and its three light factors.
struct ShadowSun {
    float direction[3] = {0.0f, -1.0f, 0.0f};
    float factors[3] = {0.0f, 0.0f, 0.0f};
};

// The grey level (0-255) of an entity's shadow of the strength over ground
// whose light factor is `ground` (1 where nothing tells it).
std::int32_t entity_shadow_shade(float strength, float ground, const ShadowSun& sun);

// The entities' shadow pass of one frame: for each handle of the sensors'
// entity list that resolves to a node of the object3d class (a mech's body,
// the command target marker while it is the order target), a model shadow
// bound to the node, 64 pixels square for the player's simulated mech and 32
// for every other entity, as strong as the entity's distance from the player's
// mech allows and as grey as entity_shadow_shade makes it, hung at the node
// and cast along the sun from the node's height, then drawn. An entity with no
// strength (or with no player's mech to measure it from) loses its shadow.
// Nothing while `sun` is null. `ground`, when set, gives the light factor of
// the ground under a point.
void update_entity_shadows(const ShadowSun* sun, float (*ground)(const float* point));
// The shadow number an entity's object holds (0 for none), and the release of
// every entity's shadow (each mission load).
std::int32_t entity_shadow_of(const void* entity);
void reset_entity_shadows();
// The release of one entity's shadow: an entity that leaves the sensors' list
// for good is no longer reached by the shadow pass.
void forget_entity_shadow(const void* entity);

// The motion figures an AI brain steers a mech by. speed_for_throttle is
// x times the mech's top speed; throttle_for_speed is x over its gait's
// speed factor (0 when the factor is 0); speed_fraction is x times that
// factor over the top speed, within 0..1 (0 for null or no top speed);
// current_speed is its controls' throttle times the top speed (0 without
// controls, or for null).
float speed_for_throttle(const VehicleRecord* mech, float x);
double throttle_for_speed(const VehicleRecord* mech, float x);
float speed_fraction(const VehicleRecord* mech, float x);
float current_speed(const VehicleRecord* mech);
// Where the mech faces, level and of unit length (its heading's x and z);
// (0, 0) for null.
void mech_heading(const VehicleRecord* mech, float* x, float* z);

// The mech's view word becomes the value when it is the player's simulated
// mech, else 1; nothing for null.
void set_view_word(VehicleRecord* mech, std::int32_t value);

// ---- Weapons and aim (entity_weapon_queries.cpp). What the AI's fire plans
// ask of a mech, its weapon set and its weapons. Every one is null-safe: a
// null object answers 0, false, 0.0 or the zero point and changes nothing.

// The mech's weapon set.
WeaponGroups* entity_weapon_set(const VehicleRecord* mech);
// The set's selected weapon: the current weapon of its selected group.
Weapon* selected_weapon(const WeaponGroups* set);
// The set's aim point is cleared, or marked given and set to the point.
void clear_aim_point(WeaponGroups* set);
void set_aim_point(WeaponGroups* set, const float* point);
// Every weapon of the set is started and the set fires for the seconds.
void fire_for(WeaponGroups* set, float seconds);
// The set's choice of what to fire at the contact (0 nothing, 1 one weapon,
// 2 a group, 3 everything), with the heat of the mech that owns it when the
// mech is an AI's, and the game's random numbers.
std::int32_t fire_solution(WeaponGroups* set, const ai::Contact* record);
// Readiness: the weapon has recharged and its reload timer, when it has
// one, has run out.
bool weapon_ready(const Weapon* weapon);
// The time left before the weapon has recharged (0 for a beam, whose charge
// is counted in units).
float weapon_value(const Weapon* weapon);
// The weapon's rounds (-1 for unlimited).
std::int32_t weapon_call5(const Weapon* weapon, std::int32_t a, std::int32_t b);
// The weapon's reload timer starts over from the weapons' clock.
void weapon_reload(Weapon* weapon);
// The set's ammunition level: its level factor times its total (1.0 when
// the factor is 0); false, the output untouched, without a set.
bool ammo_level(const WeaponGroups* set, float* level);
// The world position of the weapon's mount node (zero without one), the
// shot speed and the flags of its definition (0 without one).
void mount_position(const Weapon* weapon, float* point);
// The weapon its group holds as that group's current one: the weapon's group
// index (0 to 4) picks the entry of its set's group table; null without a
// set, for a weapon in no group or a group with no current weapon.
Weapon* mount_element(const Weapon* weapon);
float definition_float(const Weapon* weapon);
std::int32_t definition_word(const Weapon* weapon);

// The torso's aim. can_aim_at: whether a world direction lies within its
// twist and pitch limits; aimed_within: whether its aim cosine is above the
// limit; clamp_aim: the torso aims along the body-frame direction and the
// output takes it clamped into the limits (the answer: it was inside them);
// without a torso the direction is copied and the answer is true;
// aim_toward: the torso aims at a world point; center_torso: it centres
// with the value. Without a torso the first two answer false and the last
// two do nothing.
bool can_aim_at(const VehicleRecord* mech, const float* direction);
bool aimed_within(const VehicleRecord* mech, float limit);
bool clamp_aim(VehicleRecord* mech, const float* direction, float* out);
void aim_toward(VehicleRecord* mech, const float* point);
void center_torso(VehicleRecord* mech, std::int32_t value);
// The mech's centroid node becomes its torso's node (its root without one).
void reset_centroid(VehicleRecord* mech);
// The world position of the mech's centroid node (zero without one).
void centroid_position(const VehicleRecord* mech, float* point);
// The mech's velocity: its stored world velocity while it moves by its
// motion (state 1), else its throttle times its top speed along its heading;
// zero without controls.
void mech_velocity(const VehicleRecord* mech, float* point);
// The nine floats of the mech's rotation, rows its axes in the world; the
// identity for null or a mech without a matrix.
void orientation_matrix(const VehicleRecord* mech, float* matrix);
// The push vector's second and third components, and its setting.
float push_y(const VehicleRecord* mech);
float push_z(const VehicleRecord* mech);
void set_push(VehicleRecord* mech, float x, float y, float z);
// What the AI's jumps and manoeuvres read of a mech: whether it is off the
// ground (its airborne byte), and its jump fuel (1.0 full), by which a brain
// starts and stops its jets. 0 for null.
std::uint8_t motion_state(const VehicleRecord* mech);
float motion_value(const VehicleRecord* mech);
// Whether the mech shoots unsteadily: while either of its two damage
// counters runs, the shake its hits left (which its update decays) and the
// time it lies fallen. False for null.
bool has_damage_marks(const VehicleRecord* mech);

}  // namespace korv3
