// The brain hooks' handle resolution and the slots it serves: an AI handle
// is looked up once, in a fixed order (the command target marker, a mission
// entity (a live turret), a target record, a registered vehicle, any other
// object), and each slot answers for the first kind that applies. The old-global slots read and write the
// store of old globals through the engine link; without the old game record they answer as the old code did
// with an empty record.

#include <algorithm>
#include <cstring>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qsnd/sound_play.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/inout.h"
#include "korv3/ai/lance_orders.h"
#include "korv3/ai/nav_world.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/hud/message_panel.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/wired_unit.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kOldEventCount = 0x006099C0u;
constexpr float kMarkerHealth = 100.0f;

std::uint32_t old_read(std::uint32_t address) {
    const EngineLink& h = vehicle_host();
    return h.old_read != nullptr ? h.old_read(h.engine, address) : 0u;
}

void old_write(std::uint32_t address, std::uint32_t value) {
    const EngineLink& h = vehicle_host();
    if (h.old_write != nullptr) h.old_write(h.engine, address, value);
}

void* object_of(std::uint32_t handle) {
    const EngineLink& h = vehicle_host();
    return handle != 0 && h.object_for_handle != nullptr ? h.object_for_handle(h.engine, handle) : nullptr;
}

enum class Kind { kNone, kMarker, kMission, kTarget, kVehicle, kOther };

struct Entity {
    Kind kind = Kind::kNone;
    void* object = nullptr;
    CommandTarget* marker = nullptr;
    ai::Target* target = nullptr;
    MissionEntity mission;  // a mission entity's facts
};

// The first record of the target list with the handle.
ai::Target* target_of(std::uint32_t handle) {
    for (ai::Target* t : ai::target_list())
        if (t != nullptr && t->handle == handle) return t;
    return nullptr;
}

Entity resolve(std::uint32_t handle) {
    Entity e;
    if (handle == 0) return e;
    if ((e.marker = ordered_marker(handle)) != nullptr) {
        e.kind = Kind::kMarker;
        return e;
    }
    if (const TurretEntityCalls& t = turret_entity_calls();
        t.mission_entity != nullptr && t.mission_entity(handle, &e.mission)) {
        e.kind = Kind::kMission;
        e.object = object_of(handle);  // for its registered name
        return e;
    }
    if ((e.target = target_of(handle)) != nullptr) {
        e.kind = Kind::kTarget;
        return e;
    }
    e.object = object_of(handle);
    if (e.object == nullptr) return e;
    e.kind = is_live_entity(e.object) ? Kind::kVehicle : Kind::kOther;
    return e;
}

void node_point(qcls::Node* node, float* point) {
    float at[3];
    if (qcls::is_object3d(node) && qcls::node_world_position(node, at) == 0)
        std::memcpy(point, at, sizeof at);
}

// The world position of the node a handle names.
void node_point_of(std::uint32_t node, float* point) {
    node_point(static_cast<qcls::Node*>(object_of(node)), point);
}

VehicleRecord* mech_of(void* object) {
    auto* mech = static_cast<VehicleRecord*>(object);
    return object != nullptr && is_mech(mech) ? mech : nullptr;
}

// The registered vehicle a resolved handle names.
BasicVehicle* vehicle_of(const Entity& e) {
    return e.kind == Kind::kVehicle ? static_cast<BasicVehicle*>(e.object) : nullptr;
}

// The mech a resolved handle names: an object of no other kind that is a mech.
VehicleRecord* mech_of(const Entity& e) {
    return e.kind == Kind::kOther ? mech_of(e.object) : nullptr;
}

// The weapon set an entity object holds: a mech's, or a registered vehicle's.
WeaponGroups* weapon_set_held(void* object) {
    if (object == nullptr) return nullptr;
    if (is_live_entity(object))
        return static_cast<WeaponGroups*>(static_cast<BasicVehicle*>(object)->weapons);
    return entity_weapon_set(mech_of(object));
}

// The weapon set a handle names, only while an entity of the sensors' list
// holds it: the AI is handed such handles by slot 54, and nothing else may
// be read as a set.
WeaponGroups* weapon_set_of(std::uint32_t handle) {
    void* object = object_of(handle);
    if (object == nullptr) return nullptr;
    for (const ai::EntityHandle e : ai::sensor_entities()) {
        WeaponGroups* set = weapon_set_held(object_of(e));
        if (set != nullptr && set == object) return set;
    }
    return nullptr;
}

// The weapon a handle names, only while a held set owns it (slot 55's answers).
Weapon* weapon_of(std::uint32_t handle) {
    void* object = object_of(handle);
    if (object == nullptr) return nullptr;
    for (const ai::EntityHandle e : ai::sensor_entities()) {
        const WeaponGroups* set = weapon_set_held(object_of(e));
        if (set == nullptr) continue;
        for (Weapon* w : set->weapons)
            if (w != nullptr && w == object) return w;
    }
    return nullptr;
}
}  // namespace

void WiredBrainHooks::show_message(const char* text) {
    hud_message(4.0f, "%s", text != nullptr ? text : "");
}

void WiredBrainHooks::object_created(std::int32_t, void* object) {
    // A handle kept for a freed object at this address must not pass to the new one.
    const EngineLink& h = vehicle_host();
    if (object != nullptr && h.drop_handle != nullptr) h.drop_handle(h.engine, object);
}

void WiredBrainHooks::object_freed(void* object) {
    const EngineLink& h = vehicle_host();
    if (object != nullptr && h.drop_handle != nullptr) h.drop_handle(h.engine, object);
}

ai::EntityHandle WiredBrainHooks::handle_for(void* object) {
    const EngineLink& h = vehicle_host();
    return object != nullptr && h.handle_for != nullptr ? h.handle_for(h.engine, object) : 0u;
}

void WiredBrainHooks::lance_order(ai::Brain* brain, std::int32_t order, void* target, std::int32_t taken) {
    ai::lance_order(brain, order, target, taken != 0);
}

void WiredBrainHooks::lance_order_unheard(std::int32_t order, const char* text) {
    ai::lance_order_unheard(order, text);
}

ai::AiTarget* WiredBrainHooks::target_of(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMission:
            return turret_entity_calls().header != nullptr ? turret_entity_calls().header(handle) : nullptr;
        case Kind::kTarget:
            return e.target;
        case Kind::kVehicle:
        case Kind::kOther:
            return entity_team_masks(e.object);
        case Kind::kMarker:
        case Kind::kNone:
            break;
    }
    return nullptr;
}

bool WiredBrainHooks::is_alive(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    if (const VehicleRecord* mech = mech_of(e)) return mech->alive != 0;
    // A registered vehicle by its alive flag (its AI controls ask it for their own).
    if (e.kind == Kind::kVehicle) return static_cast<const BasicVehicle*>(e.object)->alive != 0;
    if (e.kind == Kind::kTarget) return e.target->alive[0] != 0;
    if (e.kind == Kind::kMission) return e.mission.alive;
    // The squad menu's marker lives while it is shown.
    if (e.kind == Kind::kMarker) return e.marker->active != 0;
    // Anything else the entity module knows by its handle; nothing is alive.
    if (e.kind == Kind::kOther) return ::korv3::entity_alive(handle);
    return false;
}

float WiredBrainHooks::mission_time() {
    return mission_state().clock;
}

float WiredBrainHooks::health(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            return kMarkerHealth;
        case Kind::kMission:
            return e.mission.alive ? 1.0f : 0.0f;
        case Kind::kTarget:
            return e.target->max_health != 0.0f ? e.target->health / e.target->max_health : 0.0f;
        case Kind::kVehicle:
            return vehicle_health_ratio(static_cast<const BasicVehicle*>(e.object));
        case Kind::kOther:
            return mech_health_of(e.object);
        case Kind::kNone:
            break;
    }
    return 0.0f;
}

void WiredBrainHooks::position(ai::EntityHandle handle, float* point) {
    if (point == nullptr) return;
    point[0] = point[1] = point[2] = 0.0f;
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            node_point(e.marker->node, point);
            break;
        case Kind::kMission:
            node_point_of(e.mission.node, point);
            break;
        case Kind::kTarget:
            node_point(static_cast<qcls::Node*>(object_of(e.target->entity)), point);
            break;
        case Kind::kVehicle:
            veh_basic_hooks()->world_position(static_cast<BasicVehicle*>(e.object), point);
            break;
        case Kind::kOther:
            if (VehicleRecord* mech = mech_of(e.object)) node_point(mech->root, point);
            break;
        case Kind::kNone:
            break;
    }
}

std::int32_t WiredBrainHooks::game_mode() {
    return old_read(kOldMissionStartWord) != 0 ? engine_mode() : -1;
}

ai::EntityHandle WiredBrainHooks::player_vehicle_handle() {
    return ::korv3::player_vehicle_handle(vehicle_host());
}

void WiredBrainHooks::count_old_event() {
    old_write(kOldEventCount, old_read(kOldEventCount) + 1u);
}

std::int32_t WiredBrainHooks::line_of_sight(const float* from, const float* to, std::int32_t,
                                            std::uint8_t* flag) {
    if (flag != nullptr) *flag = 0;
    qcls::Node* world = qmod::world_env().world;
    if (world == nullptr || from == nullptr || to == nullptr) return 1;
    qcls::DiResults results;
    const int answer = qcls::di_segment(world, from, to, &results);
    if (flag != nullptr) *flag = results.count;
    return answer;
}

bool WiredBrainHooks::player_friend_mask(std::uint32_t* mask) {
    const std::uint32_t player = player_vehicle_handle();
    if (player == 0) return false;
    const EntityHeader* masks = entity_team_masks(object_of(player));
    if (mask != nullptr) *mask = masks != nullptr ? masks->friends : 0u;
    return true;
}

// The old field the label names is what the AI's node and path states steer
// by: the vehicle's level facing, so a mech answers its heading, not its place,
// and a registered vehicle the ground part of its facing (without it an AI
// vehicle never saw itself face its lane and never drove).
void WiredBrainHooks::ground_position(ai::EntityHandle handle, float* x, float* z) {
    const Entity e = resolve(handle);
    if (const BasicVehicle* v = vehicle_of(e)) {
        if (x != nullptr) *x = v->heading_dir[0];
        if (z != nullptr) *z = v->heading_dir[1];
        return;
    }
    mech_heading(mech_of(e), x, z);
}

float WiredBrainHooks::speed_for_throttle(ai::EntityHandle handle, float x) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kVehicle) return vehicle_scaled_speed(static_cast<const BasicVehicle*>(e.object), x);
    return ::korv3::speed_for_throttle(mech_of(e), x);
}

double WiredBrainHooks::throttle_for_speed(ai::EntityHandle handle, float x) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kVehicle)
        return vehicle_speed_fraction(static_cast<const BasicVehicle*>(e.object), x);
    return ::korv3::throttle_for_speed(mech_of(e), x);
}

float WiredBrainHooks::speed_fraction(ai::EntityHandle handle, float x) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kVehicle) return vehicle_throttle_for(static_cast<const BasicVehicle*>(e.object), x);
    return ::korv3::speed_fraction(mech_of(e), x);
}

void WiredBrainHooks::describe(ai::EntityHandle handle, ai::EntityDescription* description) {
    if (description == nullptr) return;
    const Entity e = resolve(handle);
    description->position = nullptr;
    VehicleRecord* mech = mech_of(e);
    if (mech != nullptr && qcls::is_object3d(mech->root)) {
        float at[3];
        (void)qcls::node_world_position(mech->root, at);  // rebuilds a stale matrix
        description->position = qcls::object3d_data(mech->root)->cached.m[3];
    }
    if (e.kind == Kind::kVehicle) {
        // A vehicle's scene node record begins with its name text.
        if (qcls::Node* node = static_cast<BasicVehicle*>(e.object)->node) description->name = node->name;
        return;
    }
    std::int32_t count = 0;
    const NamedEntity* named = named_entities(&count);
    for (std::int32_t i = 0; named != nullptr && i < count; ++i)
        if (e.object != nullptr && named[i].entity == e.object) description->name = named[i].name;
    description->count = 0;
}

ai::EntityHandle WiredBrainHooks::mech_handle(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kVehicle) return 0;
    if (mech_of(e) != nullptr) return handle;
    return ai::BrainHooks::mech_handle(handle);
}

// A friend hit the target: a vehicle's brain notes it in its fire plan, a
// mech's controls track the target; anything else is the old routine's.
void WiredBrainHooks::aim_attacker_at(ai::EntityHandle attacker, ai::EntityHandle target) {
    const Entity e = resolve(attacker);
    if (e.kind == Kind::kVehicle) {
        vehicle_aim_brain(static_cast<BasicVehicle*>(e.object), object_of(target));
        return;
    }
    if (VehicleRecord* mech = mech_of(e)) {
        mech_take_target(mech, target);
        return;
    }
    ai::BrainHooks::aim_attacker_at(attacker, target);
}

// The squad turns on the player: the sensors' squad entries take the player's
// team among their foes.
void WiredBrainHooks::player_turns_hostile(std::int32_t, std::int32_t, std::int32_t) {
    ai::squad_turn_on_player();
}

bool WiredBrainHooks::field_base_take_mech(ai::EntityHandle handle) {
    return ::korv3::field_base_take_mech(object_of(handle));
}

const char* WiredBrainHooks::field_base_refusal(ai::EntityHandle handle) {
    return ::korv3::field_base_refusal(object_of(handle));
}

// One wall test serves the AI's way-finding and its navigation tiles alike.
bool WiredBrainHooks::segment_blocked(const float* from, const float* to) {
    if (from == nullptr || to == nullptr || qmod::world_env().world == nullptr) return false;
    return ai::nav::scene_world().blocked(from, to);
}

// Differs from the old game: the old test answered true when a hit was found,
// which sent a lane's vehicle straight at its carrot exactly when a wall stood
// between; the lane asks whether the way is clear, so clear is answered.
bool WiredBrainHooks::point_is_clear(const float* point, const float* extra) {
    if (point == nullptr || extra == nullptr || qmod::world_env().world == nullptr) return false;
    return !ai::nav::scene_world().blocked(point, extra);
}

ai::EntityHandle WiredBrainHooks::field_base_blocker(ai::EntityHandle vehicle, const char*, const float* position) {
    if (position == nullptr) return 0;
    ai::EntityHandle best = 0;
    float best_distance = 0.0f;
    for (const ai::EntityHandle handle : ai::sensor_entities()) {
        if (handle == 0 || handle == vehicle) continue;
        float at[3] = {0, 0, 0};
        this->position(handle, at);
        const float dx = at[0] - position[0], dz = at[2] - position[2];
        const float d = dx * dx + dz * dz;
        if (best == 0 || d < best_distance) {
            best = handle;
            best_distance = d;
        }
    }
    return best;
}

void WiredBrainHooks::set_shut_down(ai::EntityHandle handle, std::int32_t on) {
    if (VehicleRecord* mech = mech_of(object_of(handle))) mech->set_shut_down(on);
}

bool WiredBrainHooks::is_shut_down(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kMission) return e.mission.shut_down;
    VehicleRecord* mech = mech_of(e);
    return mech != nullptr && mech->shut_down;
}

float WiredBrainHooks::heat(ai::EntityHandle handle) {
    const VehicleRecord* mech = mech_of(object_of(handle));
    return mech != nullptr ? mech->heat : 0.0f;
}

// A target record names its node by handle; the marker, a vehicle and a mech
// hold theirs, whose handle is given on first use.
ai::EntityHandle WiredBrainHooks::node_handle(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            return handle_for(e.marker->node);
        case Kind::kMission:
            return e.mission.node;
        case Kind::kTarget:
            return e.target->entity;
        case Kind::kVehicle:
            return handle_for(static_cast<BasicVehicle*>(e.object)->node);
        case Kind::kOther:
            if (VehicleRecord* mech = mech_of(e.object)) return handle_for(mech->root);
            break;
        case Kind::kNone:
            break;
    }
    return 0;
}

ai::EntityHandle WiredBrainHooks::target_node_handle(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            return handle_for(e.marker->node);
        case Kind::kMission:
            return e.mission.target_node != 0 ? e.mission.target_node : e.mission.node;
        case Kind::kTarget:
            return e.target->target_node != 0 ? e.target->target_node : e.target->entity;
        case Kind::kVehicle:
            // A vehicle keeps one body node, which stands for its second too.
            return handle_for(static_cast<BasicVehicle*>(e.object)->node);
        case Kind::kOther:
            if (VehicleRecord* mech = mech_of(e.object)) return handle_for(mech->target_node);
            break;
        case Kind::kNone:
            break;
    }
    return 0;
}

bool WiredBrainHooks::node_intersects(ai::EntityHandle node) {
    const auto* n = static_cast<const qcls::Node*>(object_of(node));
    return n != nullptr && (n->flags & qcls::kIntersectSurface) != 0;
}

void WiredBrainHooks::set_node_intersects(ai::EntityHandle node, std::uint8_t on) {
    if (auto* n = static_cast<qcls::Node*>(object_of(node))) (void)qcls::node_set_intersect(n, on);
}

bool WiredBrainHooks::is_field_base(ai::EntityHandle handle) {
    return ::korv3::is_field_base(object_of(handle));
}

float WiredBrainHooks::current_speed(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    if (e.kind == Kind::kVehicle) return vehicle_speed(static_cast<const BasicVehicle*>(e.object));
    return ::korv3::current_speed(mech_of(e));
}

// ---- The fire plans' slots.

void WiredBrainHooks::node_position(ai::EntityHandle node, float* point) {
    if (point == nullptr) return;
    point[0] = point[1] = point[2] = 0.0f;
    node_point(static_cast<qcls::Node*>(object_of(node)), point);
}

// Start-up sets both option floats to 1.0 and nothing in the game changes them.
float WiredBrainHooks::option_value_a() {
    return 1.0f;
}

float WiredBrainHooks::option_value_b() {
    return 1.0f;
}

bool WiredBrainHooks::ammo_level(ai::EntityHandle handle, float* level) {
    return ::korv3::ammo_level(weapon_set_held(resolve(handle).object), level);
}

ai::EntityHandle WiredBrainHooks::weapon_set_handle(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    if (e.kind != Kind::kVehicle && e.kind != Kind::kOther) return 0;
    WeaponGroups* set = weapon_set_held(e.object);
    return set != nullptr ? handle_for(set) : 0u;
}

ai::EntityHandle WiredBrainHooks::selected_weapon_handle(ai::EntityHandle handle) {
    Weapon* w = selected_weapon(weapon_set_of(handle));
    return w != nullptr ? handle_for(w) : 0u;
}

void WiredBrainHooks::clear_aim_point(ai::EntityHandle handle) {
    ::korv3::clear_aim_point(weapon_set_of(handle));
}

void WiredBrainHooks::set_aim_point(ai::EntityHandle handle, const float* point) {
    ::korv3::set_aim_point(weapon_set_of(handle), point);
}

void WiredBrainHooks::fire_for(ai::EntityHandle handle, float seconds) {
    ::korv3::fire_for(weapon_set_of(handle), seconds);
}

bool WiredBrainHooks::weapon_ready(ai::EntityHandle handle) {
    return ::korv3::weapon_ready(weapon_of(handle));
}

float WiredBrainHooks::weapon_value(ai::EntityHandle handle) {
    return ::korv3::weapon_value(weapon_of(handle));
}

std::int32_t WiredBrainHooks::weapon_call5(ai::EntityHandle handle, std::int32_t a, std::int32_t b) {
    return ::korv3::weapon_call5(weapon_of(handle), a, b);
}

void WiredBrainHooks::weapon_reload(ai::EntityHandle handle) {
    ::korv3::weapon_reload(weapon_of(handle));
}

void WiredBrainHooks::center_torso(ai::EntityHandle handle) {
    ::korv3::center_torso(mech_of(resolve(handle)), 1);
}

// A registered vehicle's direction in its own frame (the rows of its matrix
// are its axes in the world) meets its gun's pitch limits.
bool WiredBrainHooks::can_aim_at(ai::EntityHandle handle, const float* point) {
    const Entity e = resolve(handle);
    if (BasicVehicle* v = vehicle_of(e)) {
        if (v->controls == nullptr || point == nullptr) return false;
        float local[3];
        for (int i = 0; i < 3; ++i)
            local[i] = v->matrix[3 * i] * point[0] + v->matrix[3 * i + 1] * point[1] +
                       v->matrix[3 * i + 2] * point[2];
        return v->controls->limits.accepts(local);
    }
    return ::korv3::can_aim_at(mech_of(e), point);
}

// A registered vehicle is aimed when the turret's cone about its aim holds
// the direction its AI controls were last set to.
bool WiredBrainHooks::aimed_within(ai::EntityHandle handle, float limit) {
    const Entity e = resolve(handle);
    if (BasicVehicle* v = vehicle_of(e)) {
        auto* c = dynamic_cast<ai::AiVehicleControls*>(v->controls);
        return c != nullptr && c->aim_valid != 0 && c->in_turret_cone(c->aim, limit);
    }
    return ::korv3::aimed_within(mech_of(e), limit);
}

// The record is the contact the plan aims at.
std::int32_t WiredBrainHooks::fire_solution(ai::EntityHandle handle, const void* record) {
    return ::korv3::fire_solution(weapon_set_of(handle), static_cast<const ai::Contact*>(record));
}

void WiredBrainHooks::reset_centroid(ai::EntityHandle handle) {
    ::korv3::reset_centroid(mech_of(resolve(handle)));
}

void WiredBrainHooks::mount_position(ai::EntityHandle handle, float* point) {
    ::korv3::mount_position(weapon_of(handle), point);
}

// Only a weapon a sensed entity's set holds is read; the answer is again such a weapon.
ai::EntityHandle WiredBrainHooks::mount_element_handle(ai::EntityHandle handle) {
    Weapon* w = ::korv3::mount_element(weapon_of(handle));
    return w != nullptr ? handle_for(w) : 0u;
}

float WiredBrainHooks::definition_float(ai::EntityHandle handle) {
    return ::korv3::definition_float(weapon_of(handle));
}

std::int32_t WiredBrainHooks::definition_word(ai::EntityHandle handle) {
    return ::korv3::definition_word(weapon_of(handle));
}

// The marker's and a target record's centroid is their node's position (the
// centroid node of a target record when it has one); a mech's its centroid node's.
void WiredBrainHooks::centroid_position(ai::EntityHandle handle, float* point) {
    if (point == nullptr) return;
    point[0] = point[1] = point[2] = 0.0f;
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            node_point(e.marker->node, point);
            break;
        case Kind::kMission:
            node_point_of(e.mission.centroid_node != 0 ? e.mission.centroid_node : e.mission.node, point);
            break;
        case Kind::kTarget: {
            const std::uint32_t n = e.target->centroid_node != 0 ? e.target->centroid_node : e.target->entity;
            node_point(static_cast<qcls::Node*>(object_of(n)), point);
            break;
        }
        case Kind::kVehicle:
            veh_basic_hooks()->world_position(static_cast<BasicVehicle*>(e.object), point);
            break;
        case Kind::kOther:
            ::korv3::centroid_position(mech_of(e.object), point);
            break;
        case Kind::kNone:
            break;
    }
}

bool WiredBrainHooks::motion_state(ai::EntityHandle handle) {
    return ::korv3::motion_state(mech_of(resolve(handle))) != 0;
}

float WiredBrainHooks::motion_value(ai::EntityHandle handle) {
    return ::korv3::motion_value(mech_of(resolve(handle)));
}

bool WiredBrainHooks::predict_position(ai::EntityHandle handle, ai::EntityHandle target, float* point) {
    if (VehicleRecord* mech = mech_of(resolve(handle))) return predict_target_position(mech, target, point);
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
    return false;
}

bool WiredBrainHooks::limit_path(ai::EntityHandle handle, const float* goal, float* point) {
    if (goal == nullptr || point == nullptr) return false;
    float from[3];
    position(handle, from);
    return ai::inout_limit(from, goal, point);
}

void WiredBrainHooks::velocity(ai::EntityHandle handle, float* point) {
    if (point == nullptr) return;
    point[0] = point[1] = point[2] = 0.0f;
    const Entity e = resolve(handle);
    if (const BasicVehicle* v = vehicle_of(e)) {
        std::memcpy(point, v->velocity, sizeof v->velocity);
        return;
    }
    ::korv3::mech_velocity(mech_of(e), point);
}

// A registered vehicle's axes are the rows of its matrix.
void WiredBrainHooks::orientation(ai::EntityHandle handle, float* matrix) {
    const Entity e = resolve(handle);
    if (const BasicVehicle* v = vehicle_of(e); v != nullptr && matrix != nullptr) {
        std::memcpy(matrix, v->matrix, 9 * sizeof(float));
        return;
    }
    ::korv3::orientation_matrix(mech_of(e), matrix);
}

// A registered vehicle's aim (in its own frame) is held to its gun's pitch
// limits, and its AI controls take the result, in the world, as the
// direction their turret slews to.
bool WiredBrainHooks::clamp_aim(ai::EntityHandle handle, const float* direction, float* out) {
    const Entity e = resolve(handle);
    if (BasicVehicle* v = vehicle_of(e)) {
        if (direction == nullptr || out == nullptr) return false;
        if (v->controls == nullptr) {
            std::memcpy(out, direction, 3 * sizeof(float));
            return false;
        }
        const bool inside = v->controls->limits.clamp(direction, out) != 0;
        if (auto* c = dynamic_cast<ai::AiVehicleControls*>(v->controls)) {
            float world[4];
            c->to_world(world, out);
            std::memcpy(c->aim, world, sizeof c->aim);
            c->aim_valid = 1;
        }
        return inside;
    }
    return ::korv3::clamp_aim(mech_of(e), direction, out);
}

void WiredBrainHooks::aim_toward(ai::EntityHandle handle, const float* point, std::int32_t) {
    ::korv3::aim_toward(mech_of(resolve(handle)), point);
}

float WiredBrainHooks::push_y(ai::EntityHandle handle) {
    return ::korv3::push_y(mech_of(resolve(handle)));
}

float WiredBrainHooks::push_z(ai::EntityHandle handle) {
    return ::korv3::push_z(mech_of(resolve(handle)));
}

void WiredBrainHooks::set_push(ai::EntityHandle handle, float x, float y, float z) {
    ::korv3::set_push(mech_of(resolve(handle)), x, y, z);
}

bool WiredBrainHooks::has_damage_marks(ai::EntityHandle handle) {
    return ::korv3::has_damage_marks(mech_of(resolve(handle)));
}

float WiredBrainHooks::world_value() {
    return qmod::world_params().ambient_temperature;
}

// ---- Contacts, places and sounds.

ai::EntityHandle WiredBrainHooks::sensed_handle(const ai::Contact* reference) {
    if (reference == nullptr || reference->key == 0) return 0;
    const std::vector<ai::EntityHandle>& list = ai::sensor_entities();
    if (std::find(list.begin(), list.end(), reference->key) == list.end()) return 0;
    void* object = object_of(reference->key);
    return object != nullptr && (mech_of(object) != nullptr || is_live_entity(object)) ? reference->key : 0u;
}

ai::EntityHandle WiredBrainHooks::valid_target_handle(const ai::Contact* reference) {
    if (reference == nullptr || reference->key == 0) return 0;
    const Entity e = resolve(reference->key);
    if (e.kind == Kind::kMarker || e.kind == Kind::kMission || e.kind == Kind::kTarget) return reference->key;
    return sensed_handle(reference);
}

float WiredBrainHooks::range_squared(ai::EntityHandle handle) {
    const ai::AiTarget* record = target_of(handle);
    return record != nullptr ? record->range_sq : 0.0f;
}

void WiredBrainHooks::play_sound_at(qsnd::Playable* sound, const float* point, float volume) {
    if (sound != nullptr) (void)qsnd::play_at(sound, point, volume, nullptr);
}

void WiredBrainHooks::place(ai::EntityHandle handle, const float* point, float heading) {
    if (point == nullptr) return;
    const Entity e = resolve(handle);
    if (BasicVehicle* v = vehicle_of(e)) {
        vehicle_place(v, point, heading);
        return;
    }
    if (VehicleRecord* mech = mech_of(e)) place_entity(mech, point, heading);
}

void* WiredBrainHooks::owner_object(void* object) {
    return object;
}

// A brain that lets go of its vehicle: a registered vehicle's hooks are told
// (their slot does nothing); nothing for anything else.
void WiredBrainHooks::brain_detached(void* object) {
    if (object != nullptr && is_live_entity(object)) vehicle_slot51(static_cast<BasicVehicle*>(object), 0);
}

}  // namespace korv3
