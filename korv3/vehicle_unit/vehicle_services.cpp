/*
 * Free functions through which other systems question a vehicle or act on it without touching its
 * fields. They keep no state of their own except one static point; what they change lives in the
 * vehicle, its controls, its brain or the sensor lists. Control mostly goes one step: test the
 * pointers, pick the field base or plain routine by kind, then call the vehicle code or the
 * current hooks. Loading a plain vehicle sets the flag that vehicle_frame tests before it steps
 * one, and damage from the node's hit callback ends in vehicle_hit. The brain lookups lead from a
 * vehicle, an entity or a controls record to the AI brain behind it.
 */
#include "korv3/vehicle_unit/vehicle_services.h"

#include <algorithm>
#include <cstring>

#include "draxel/qclass/node.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/hud/hud_parts.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/veh_motion.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {
namespace {

// The casts to FieldBaseVehicle below rest on this value of `kind`. vehicle_unit.cpp declares the
// same constant for its own casts, so the two must stay equal.
constexpr std::uint8_t kFieldBaseKind = 1;

const VehicleControls* controls_of(const BasicVehicle* vehicle) {
    return vehicle != nullptr ? vehicle->controls : nullptr;
}

// The brain of the vehicle's AI vehicle controls; null without one.
ai::Brain* own_brain(const BasicVehicle* vehicle) {
    // The cast gives null for null controls and for controls of another type alike, so one test
    // covers both. The brain still belongs to the controls: the returned pointer is borrowed and
    // lives no longer than they do.
    auto* ai_controls =
        vehicle != nullptr ? dynamic_cast<ai::AiVehicleControls*>(vehicle->controls) : nullptr;
    return ai_controls != nullptr ? ai_controls->brain.get() : nullptr;
}

// The hit-callback block's entry for a vehicle's node: the vehicle is the
// block's owner. The hit's location is not a vehicle zone, so the zone is 0.
std::int32_t vehicle_hit_entry(void* owner, WeaponDefinition* source, HitRecord*, float amount) {
    // The cast holds because vehicle_hit_callback registers a BasicVehicle as the owner. Attaching
    // this entry with an owner of another type would break it.
    vehicle_hit(static_cast<BasicVehicle*>(owner), source, 0, amount);
    return 0;
}

}  // namespace

// ---- Building and placing.

BasicVehicle* vehicle_create_for(VehicleControls* controls, const char* model, const char* name,
                                 const char* third) {
    return veh_basic_create(controls, model, name, third);
}

BasicVehicle* field_base_create_for(VehicleControls* controls, const char* model, const char* name,
                                    const char*) {
    return field_base_create(controls, model, name, 0);
}

void vehicle_place(BasicVehicle* vehicle, const float* point, float heading) {
    if (vehicle != nullptr && point != nullptr) veh_basic_place(vehicle, point, heading);
}

void place_entity(VehicleRecord* entity, const float* point, float heading) {
    if (entity != nullptr && point != nullptr) entity->place(point, heading);
}

// ---- Loading and dynamics.

void vehicle_load(BasicVehicle* vehicle, const qrdr::Node* node, const char* settings, std::int32_t value) {
    if (vehicle == nullptr) return;
    // The kind must be tested before the cast. The field base branch leaves update_flag to
    // field_base_setup, while the other branch sets it here, after the read.
    if (vehicle->kind == kFieldBaseKind) {
        field_base_setup(static_cast<FieldBaseVehicle*>(vehicle), node, vehicle->node, value);
    } else {
        veh_basic_read_sounds(vehicle, node, settings, value);
        // As the field base's set-up does, the set-up lets the vehicle's
        // per-step update run (its controls drive it, its weapons step).
        vehicle_set_ai(vehicle, true);
    }
}

const void* vehicle_dynamics_setup(BasicVehicle* vehicle, const qrdr::Node* node, const char* name,
                                   const char* second) {
    if (vehicle == nullptr) return nullptr;
    VehicleControls* c = vehicle->controls;
    if (c == nullptr) return node;
    // read_motion gets the address of the controls' collision_count, so the count goes straight
    // into the controls and not through the result. vehicle_info later reports that field.
    return read_motion(c, vehicle->node, node, name, second, &c->collision_count);
}

void vehicle_dynamics_reset(BasicVehicle* vehicle, float, float) {
    if (vehicle == nullptr) return;
    // Without controls there is no gravity to pass on, so the drive is reset with 0.
    veh_basic_reset_motion(vehicle, vehicle->controls != nullptr ? vehicle->controls->gravity : 0.0f);
}

std::int32_t vehicle_hit_callback(BasicVehicle* vehicle) {
    if (vehicle == nullptr || vehicle->node == nullptr) return 0;
    // The vehicle is passed as the owner and comes back to vehicle_hit_entry on a hit, so it must
    // outlive the attachment to its node.
    return set_hit_callback_notify(vehicle, vehicle->node, &vehicle_hit_entry, true);
}

// ---- Entity fields.

VehicleControls* entity_controls(BasicVehicle* vehicle) {
    return vehicle != nullptr ? vehicle->controls : nullptr;
}

qcls::Node* entity_node(BasicVehicle* vehicle) {
    return vehicle != nullptr ? vehicle->node : nullptr;
}

qcls::Node* entity_node2(BasicVehicle* vehicle) {
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr ? c->body : nullptr;
}

qcls::Node* entity_node3(BasicVehicle* vehicle) {
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr ? c->turret : nullptr;
}

void object_position(void* object, float* out) {
    if (object == nullptr || out == nullptr) return;
    if (const float* at = entity_world_matrix(object)) std::memcpy(out, at, 3 * sizeof(float));
}

// ---- Life and state.

bool vehicle_alive(const BasicVehicle* vehicle) {
    return vehicle != nullptr && vehicle->alive != 0;
}

// update_flag is the switch that vehicle_frame tests. Switching it off leaves the vehicle
// registered and alive but stops its frame steps from there.
void vehicle_set_ai(BasicVehicle* vehicle, bool on) {
    if (vehicle != nullptr) vehicle->update_flag = on ? 1 : 0;
}

bool vehicle_ai(const BasicVehicle* vehicle) {
    return vehicle != nullptr && vehicle->update_flag != 0;
}

// A null vehicle fails the vehicle_ai test too, so `kind` can be read without a further check.
void vehicle_frame(BasicVehicle* vehicle, float dt) {
    if (!vehicle_ai(vehicle)) return;
    if (vehicle->kind == kFieldBaseKind) {
        field_base_update(static_cast<FieldBaseVehicle*>(vehicle), dt);
    } else {
        vehicle_update(vehicle, dt);
    }
}

void vehicle_kill_any(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) {
    if (vehicle == nullptr) return;
    if (vehicle->kind == kFieldBaseKind) {
        field_base_destroyed(static_cast<FieldBaseVehicle*>(vehicle), a, b);
    } else {
        veh_basic_die(vehicle, a, b);
    }
}

// Asks the registry, not just for a non-null pointer, so an unregistered vehicle never reaches the
// hook.
void vehicle_slot51(BasicVehicle* vehicle, std::int32_t value) {
    if (is_live_entity(vehicle)) veh_basic_hooks()->brain_detached(vehicle, value);
}

void vehicle_hit(BasicVehicle* vehicle, WeaponDefinition* source, std::int32_t zone, float amount) {
    if (vehicle != nullptr) veh_basic_hit_zone_damage(vehicle, source, zone, amount);
}

// The child test comes before the hook call: a node that has no children yet leaves the vehicle's
// position as it is.
void vehicle_sync(BasicVehicle* vehicle) {
    if (vehicle == nullptr || vehicle->node == nullptr || vehicle->node->child_count <= 0) return;
    veh_basic_hooks()->resync_vehicle(vehicle);
}

void vehicle_damage_tint(BasicVehicle* vehicle, bool on) {
    if (vehicle != nullptr) veh_basic_show_damage_tint(vehicle, on);
}

std::uint32_t vehicle_icon(std::int32_t kind) {
    // The bounds keep the table index within 0 to 2; a kind of -1 or 3 gives 0 without reading the
    // table.
    return kind >= 0 && kind < 3 ? veh_hud_icons()[kind] : 0u;
}

// ---- Speed and throttle.

// Differs from the old game: a top health of 0 gives 0, not a division by 0.
float vehicle_health_ratio(const BasicVehicle* vehicle) {
    // Not clamped: health 30 of a starting 120 gives 0.25, and health above the starting value
    // gives more than 1.
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr && c->health_start != 0.0f ? c->health / c->health_start : 0.0f;
}

// The factor is rates[1], the same one vehicle_speed uses: with a rate of 40, a speed of 0.5 gives
// 20.
float vehicle_scaled_speed(const BasicVehicle* vehicle, float speed) {
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr ? speed * c->rates[1] : 0.0f;
}

// Differs from the old game: a top speed of 0 gives 0, not a division by 0.
float vehicle_speed_fraction(const BasicVehicle* vehicle, float speed) {
    // Divides by rate_damping[1], not by rates[1]. The sign is kept and nothing is clamped: with a
    // damping of 4, a speed of 2 gives 0.5 and -8 gives -2.
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr && c->rate_damping[1] != 0.0f ? speed / c->rate_damping[1] : 0.0f;
}

float vehicle_throttle_for(const BasicVehicle* vehicle, float speed) {
    const VehicleControls* c = controls_of(vehicle);
    if (c == nullptr || c->rates[1] == 0.0f) return 0.0f;
    // With a damping of 2 and a rate of 40, a speed of 10 gives 20 / 40 = 0.5, and a speed of 30
    // gives 1.5, which is held to 1. A negative speed gives 0, so no reverse throttle comes out of
    // here.
    const float throttle = speed * c->rate_damping[1] / c->rates[1];
    // A NaN (an infinite speed times a top speed of 0) is held to 0 as well.
    return throttle > 0.0f ? std::min(throttle, 1.0f) : 0.0f;
}

// Worked out from the throttle input, not from the velocity vector, so it can differ from how fast
// the vehicle really moves. An input of 0.5 with a rate of 40 gives 20.
float vehicle_speed(const BasicVehicle* vehicle) {
    const VehicleControls* c = controls_of(vehicle);
    return c != nullptr ? c->throttle_input * c->rates[1] : 0.0f;
}

// ---- The controls' own operations.

std::int32_t vehicle_controls_call4(BasicVehicle* vehicle, const float* direction, float cosine) {
    VehicleControls* c = vehicle != nullptr ? vehicle->controls : nullptr;
    return c != nullptr && direction != nullptr && c->in_turret_cone(direction, cosine) ? 1 : 0;
}

void vehicle_controls_call5(BasicVehicle* vehicle, float* out, const float* direction) {
    VehicleControls* c = vehicle != nullptr ? vehicle->controls : nullptr;
    if (c != nullptr && out != nullptr && direction != nullptr) c->to_world(out, direction);
}

std::int32_t vehicle_turret_limits(BasicVehicle* vehicle, const float* point, float* out) {
    const VehicleControls* c = controls_of(vehicle);
    if (c == nullptr || point == nullptr || out == nullptr) return 0;
    return c->limits.clamp(point, out);
}

std::int32_t vehicle_bearing_test(BasicVehicle* vehicle, const float* direction) {
    if (vehicle == nullptr || direction == nullptr) return 0;
    return veh_basic_in_gun_limits(vehicle, direction, vehicle->matrix) ? 1 : 0;
}

// ---- Motion.

void vehicle_velocity(const BasicVehicle* vehicle, float* out) {
    if (vehicle != nullptr && out != nullptr) std::memcpy(out, vehicle->velocity, sizeof vehicle->velocity);
}

// Points into the vehicle itself: a write through it changes the velocity, and it dies with the
// vehicle. Use vehicle_velocity for a copy.
float* vehicle_velocity_ptr(BasicVehicle* vehicle) {
    return vehicle != nullptr ? vehicle->velocity : nullptr;
}

const float* vehicle_world_position(BasicVehicle* vehicle) {
    // Shared by every call, so a second call overwrites the first answer, even for another
    // vehicle. Copy the point before asking again.
    static float point[3] = {0, 0, 0};
    if (vehicle == nullptr) return nullptr;
    veh_basic_hooks()->world_position(vehicle, point);
    return point;
}

// ---- Engine sound.

void vehicle_engine_off(BasicVehicle* vehicle) {
    if (vehicle != nullptr) engine_sound_release(&vehicle->engine_sound);
}

std::int32_t vehicle_engine_at(BasicVehicle* vehicle, const float* position) {
    if (vehicle == nullptr || position == nullptr) return -1;
    return engine_sound_play(&vehicle->engine_sound, position, nullptr, 0);
}

// ---- Brains.

void mech_take_target(VehicleRecord* mech, std::uint32_t handle) {
    if (mech != nullptr && mech->controls != nullptr) mech->controls->take_target(handle);
}

bool predict_target_position(VehicleRecord* mech, std::uint32_t handle, float* point) {
    if (point == nullptr) return false;
    // Zeroed before the tests, so each later failure leaves zeros and not a stale point.
    point[0] = point[1] = point[2] = 0.0f;
    const ai::Contact* target = mech != nullptr ? mech->block.target : nullptr;
    // The lead point is worked out for the mech's own target, so another handle must be refused;
    // it would otherwise get the wrong entity's point. Handle 0 never matches.
    if (target == nullptr || handle == 0 || target->entity != handle) return false;
    float lead[3];
    // The lead goes into a local first, so a failure cannot leave a half-written point behind.
    if (!hud_lead_point(mech, lead)) return false;
    std::memcpy(point, lead, sizeof lead);
    return true;
}

void vehicle_aim_brain(BasicVehicle* vehicle, void* target) {
    ai::Brain* brain = own_brain(vehicle);
    if (brain == nullptr) return;
    brain->fire_plan.friend_hit(ai::brain_hooks()->handle_for(target));
}

bool vehicle_ready(const BasicVehicle* vehicle) {
    if (!vehicle_alive(vehicle)) return false;
    const ai::Brain* brain = own_brain(vehicle);
    // A vehicle without a brain has nothing to hold it back, so being alive is enough.
    return brain == nullptr || brain->alive_check();
}

// Does not look at `alive`: a dead vehicle without a brain still answers true. Use vehicle_ready
// where life matters.
bool vehicle_brain_check(const BasicVehicle* vehicle, std::uint32_t value) {
    if (vehicle == nullptr) return false;
    ai::Brain* brain = own_brain(vehicle);
    return brain == nullptr || brain->is_awake(value);
}

void sensor_contact_lost(BasicVehicle* vehicle, std::uint32_t handle, std::uint32_t observer) {
    if (!is_live_entity(vehicle)) return;
    const EngineLink& host = vehicle_host();
    // The handle is resolved through the host link; with no lookup installed the target stays
    // null.
    void* target = handle != 0 && host.object_for_handle != nullptr
                       ? host.object_for_handle(host.engine, handle)
                       : nullptr;
    // Locks are held on the object but contacts are kept by handle. When the handle no longer
    // resolves, the locks are skipped and the contact is still forgotten below.
    if (target != nullptr) release_locks(static_cast<WeaponGroups*>(vehicle->weapons), target);
    ai::forget_contact(observer, handle);
}

ai::Brain* brain_of_entity(const void* entity) {
    if (entity == nullptr) return nullptr;
    std::int32_t count = 0;
    const NamedEntity* named = named_entities(&count);
    for (std::int32_t i = 0; named != nullptr && i < count; ++i) {
        // An entity may be registered under more than one name, so an entry without controls,
        // without AI or without a brain moves the search on instead of ending it.
        if (named[i].entity != entity || named[i].controls == nullptr) continue;
        auto* controls = static_cast<MechControls*>(named[i].controls);
        // Must come before the cast to AiControls below, which is valid only for AI controls.
        if (!controls->is_ai()) continue;
        auto* brain = static_cast<ai::Brain*>(static_cast<AiControls*>(controls)->brain);
        if (brain != nullptr) return brain;
    }
    const auto& list = vehicle_registry().vehicle_list;
    // The search compares addresses and reads nothing through `entity`, so an entity of another
    // type can be passed; it then simply isn't found.
    const auto found = std::find(list.begin(), list.end(), static_cast<const BasicVehicle*>(entity));
    return found != list.end() ? own_brain(*found) : nullptr;
}

// Matches by address, and `controls` itself is never read. The first vehicle that has them settles
// the answer, even if it has no brain.
ai::Brain* brain_of_controls(const VehicleControls* controls) {
    if (controls == nullptr) return nullptr;
    for (BasicVehicle* v : vehicle_registry().vehicle_list) {
        if (v->controls == controls) return own_brain(v);
    }
    return nullptr;
}

// ---- Mechs as the vehicle editor sees them.

bool is_mech_entity(const void* entity) {
    return is_mech(static_cast<const VehicleRecord*>(entity));
}

VehicleRecord* hud_player_vehicle() {
    return mech_player_refs().vehicle;
}

const char* mech_editor_name(const void* mech) {
    if (mech == nullptr) return nullptr;
    // Tested before the registrations, so the player's mech is "player" even when it is registered
    // under a name.
    if (mech == hud_player_vehicle()) return "player";
    std::int32_t count = 0;
    const NamedEntity* named = named_entities(&count);
    for (std::int32_t i = 0; named != nullptr && i < count; ++i) {
        if (named[i].entity == mech && named[i].name != nullptr && named[i].name[0] != '\0')
            return named[i].name;
    }
    return nullptr;
}

// A mech holds the header as its `block` member, while a vehicle converts to it as a base, so the
// two need different routes. The result points at the live masks, not at a copy.
EntityHeader* entity_team_masks(void* entity) {
    if (is_mech_entity(entity)) return &static_cast<VehicleRecord*>(entity)->block;
    if (is_live_entity(entity)) return static_cast<BasicVehicle*>(entity);
    return nullptr;
}

void* mech_loadout_list(void* entity) {
    if (!is_mech_entity(entity)) return nullptr;
    MechDefinition* definition = vehicle_definition(static_cast<VehicleRecord*>(entity));
    // The list still belongs to the definition; the caller must not free it.
    return definition != nullptr ? definition->configs.get() : nullptr;
}

}  // namespace korv3
