// The brain hooks' handle resolution and the slots it serves: an AI handle
// is looked up once, in a fixed order (the command target marker, a target
// record, a registered vehicle, any other object), and each slot answers for
// the first kind that applies. The old-global slots read and write the store
// of old globals through the engine link; without the old game record they
// answer as the old code did with an empty record.

#include <cstring>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/lance_orders.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/engine/command_target.h"
#include "korv3/engine/entity_queries.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/engine/old_globals.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/wired_unit.h"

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

enum class Kind { kNone, kMarker, kTarget, kVehicle, kOther };

struct Entity {
    Kind kind = Kind::kNone;
    void* object = nullptr;
    CommandTarget* marker = nullptr;
    ai::Target* target = nullptr;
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

VehicleRecord* mech_of(void* object) {
    auto* mech = static_cast<VehicleRecord*>(object);
    return object != nullptr && is_mech(mech) ? mech : nullptr;
}

// The mech a resolved handle names: an object of no other kind that is a mech.
VehicleRecord* mech_of(const Entity& e) {
    return e.kind == Kind::kOther ? mech_of(e.object) : nullptr;
}

}  // namespace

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
    return ai::BrainHooks::is_alive(handle);
}

float WiredBrainHooks::mission_time() {
    return mission_state().clock;
}

float WiredBrainHooks::health(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
    switch (e.kind) {
        case Kind::kMarker:
            return kMarkerHealth;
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
// by: the vehicle's level facing, so a mech answers its heading, not its place.
void WiredBrainHooks::ground_position(ai::EntityHandle handle, float* x, float* z) {
    const Entity e = resolve(handle);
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

void WiredBrainHooks::set_shut_down(ai::EntityHandle handle, std::int32_t on) {
    if (VehicleRecord* mech = mech_of(object_of(handle))) mech->set_shut_down(on);
}

bool WiredBrainHooks::is_shut_down(ai::EntityHandle handle) {
    const Entity e = resolve(handle);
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
        case Kind::kTarget:
            return e.target->target_node != 0 ? e.target->target_node : e.target->entity;
        case Kind::kVehicle:
            // A vehicle's second body node is the vehicle module's: until it answers, the report.
            return ai::BrainHooks::target_node_handle(handle);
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

}  // namespace korv3
