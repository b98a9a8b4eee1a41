#include "korv3/ai/inout.h"
#include "korv3/ai/entity_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/anim_owner_hooks.h"
#include "korv3/ai/anim_owner_links.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_facts.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/ai/region.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/targets.h"
#include "korv3/ai/valve.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/ai/waynet.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

using ai::AiTarget;
using ai::Contact;
using ai::QueryArgs;

constexpr std::uint32_t kOldReservedEntity = 0x00609A2C;
constexpr std::uint32_t kViewVehicleOffset = 0x64;

// The module's engine and entries; all empty until wired.
struct Module {
    GameEngine* engine = nullptr;
    EngineLink link;
    GameTextEntry game_text = nullptr;
};

Module g_module;
std::vector<EntityRecord*> g_targets;

template <class T>
T* object_of(std::uint32_t handle) {
    if (g_module.engine == nullptr || handle == 0) return nullptr;
    return g_module.engine->object_for_handle<T>(handle);
}

template <class T>
std::uint32_t handle_of(T* object) {
    if (g_module.engine == nullptr || object == nullptr) return 0;
    return g_module.engine->handle_for(object);
}

std::int64_t forward_unported(const char* name, qgame::UnportedArgs args) {
    const EngineLink& l = g_module.link;
    if (l.engine == nullptr || l.unported == nullptr) return 0;
    // The report keeps its own copy of the arguments.
    const std::vector<qgame::UnportedArg> copy(args.begin, args.end);
    return l.unported(l.engine, name, qgame::UnportedArgs{copy.data(), copy.data() + copy.size()});
}

std::uint32_t old_read(std::uint32_t address) {
    const EngineLink& l = g_module.link;
    return l.engine != nullptr && l.old_read != nullptr ? l.old_read(l.engine, address) : 0;
}

std::uint32_t player_vehicle_of_globals() {
    return g_module.link.engine != nullptr ? player_vehicle_handle(g_module.link) : 0u;
}

std::uint32_t view_vehicle_of_globals() {
    const EngineLink& l = g_module.link;
    if (l.engine == nullptr || l.old_global_5f4c8c == nullptr) return 0;
    const std::uint32_t record = l.old_global_5f4c8c(l.engine);
    return record != 0 ? old_read(record + kViewVehicleOffset) : 0;
}

bool is(const EntityRecord* r, EntityType t) {
    return r != nullptr && r->type == t;
}

void node_position(qcls::Node* node, float* point) {
    point[0] = point[1] = point[2] = 0.0f;
    if (node == nullptr) return;
    if (qcls::node_world_position(node, point) != 0) point[0] = point[1] = point[2] = 0.0f;
}

void entity_node_position(std::uint32_t handle, int which, float* point) {
    if (point == nullptr) return;
    node_position(entity_scene_node(handle, which), point);
}

// A turret of the turret module, which keeps no entity record.
bool turret_without_record(std::uint32_t handle) {
    const TurretEntityCalls& turrets = turret_entity_calls();
    return handle != 0 && turrets.header != nullptr && turrets.header(handle) != nullptr;
}

// The AiTarget of a mech, vehicle, turret or target record; a registered
// vehicle's or a turret's own header when it keeps no record.
AiTarget* record_block(std::uint32_t handle) {
    EntityRecord* r = entity_record(handle);
    if (r != nullptr) return r->type != EntityType::player_target ? &r->block : nullptr;
    if (handle == 0) return nullptr;
    // Each keeps its contacts in its own header: in one shared spare block
    // every such entity's contacts overwrote the others'.
    if (const VehicleEntityCalls& v = vehicle_entity_calls(); v.header != nullptr)
        if (EntityHeader* header = v.header(handle)) return header;
    const TurretEntityCalls& t = turret_entity_calls();
    return t.header != nullptr ? t.header(handle) : nullptr;
}

// The entities the contact update senses that have no entity record: the
// current command marker and the entity at the old reserved slot.
bool sensed_without_record(std::uint32_t handle) {
    if (handle == 0) return false;
    return handle == old_read(kOldReservedEntity) || ai::entity_known(handle);
}

// A registered vehicle of the vehicle module, which keeps no entity record.
bool vehicle_without_record(std::uint32_t handle) {
    const VehicleEntityCalls& vehicles = vehicle_entity_calls();
    return handle != 0 && vehicles.header != nullptr && vehicles.header(handle) != nullptr;
}

// ---- The program's sensor hooks.

class ProgramSensors final : public ai::SensorHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return forward_unported(name, args);
    }

    std::uint32_t vehicle_query(std::uint32_t handle, std::uint32_t offset, const QueryArgs& args) override {
        EntityRecord* r = entity_record(handle);
        if (r == nullptr) {
            if (offset == ai::kQueryBrainOfControls) return brain_of_controls(handle);
            // The squad menu's marker and the world's stealth entity are sensed
            // like any entity: each names itself as its contact, side and
            // vehicle, and answers 0 to every other question.
            if (sensed_without_record(handle)) {
                return offset == ai::kQueryContactKey || offset == ai::kQuerySideEntity ||
                               offset == ai::kQueryVehicleOf
                           ? handle
                           : 0;
            }
            if (vehicle_without_record(handle)) {
                // A registered vehicle of the module above, answered through
                // that module's entity calls; its pose refresh has no entry
                // there and stays reported.
                switch (offset) {
                    case ai::kQueryContactKey:
                    case ai::kQuerySideEntity:
                    case ai::kQueryVehicleOf:
                    case ai::kQueryMobileOf:
                    case ai::kQueryEngineSoundOf:
                        return handle;
                    case ai::kQueryMechOf:
                    case ai::kQueryShutDownMode:
                    case ai::kQuerySensorHidden:
                        return 0;
                    case ai::kQueryAlive: {
                        const VehicleEntityCalls& v = vehicle_entity_calls();
                        if (v.alive == nullptr || !v.alive(handle)) return 0;
                        ai::Brain* brain = v.brain != nullptr ? v.brain(handle) : nullptr;
                        return brain != nullptr ? (brain->alive_check() ? 1 : 0) : 1;
                    }
                    case ai::kQueryAwake: {
                        const VehicleEntityCalls& v = vehicle_entity_calls();
                        ai::Brain* brain = v.brain != nullptr ? v.brain(handle) : nullptr;
                        return brain != nullptr ? (brain->is_awake(handle) ? 1 : 0) : 1;
                    }
                    case ai::kQueryContactsCleared: {
                        const VehicleEntityCalls& v = vehicle_entity_calls();
                        if (v.contacts_cleared == nullptr)
                            return SensorHooks::vehicle_query(handle, offset, args);
                        v.contacts_cleared(handle);
                        return 0;
                    }
                    case ai::kQueryControlsOf: {
                        const VehicleEntityCalls& v = vehicle_entity_calls();
                        if (v.controls == nullptr) return SensorHooks::vehicle_query(handle, offset, args);
                        return v.controls(handle);
                    }
                    default:
                        return SensorHooks::vehicle_query(handle, offset, args);
                }
            }
            if (turret_without_record(handle)) {
                // As a turret with a record: itself for its contact, side
                // and vehicle, alive and awake through the turret module.
                const TurretEntityCalls& t = turret_entity_calls();
                switch (offset) {
                    case ai::kQueryContactKey:
                    case ai::kQuerySideEntity:
                    case ai::kQueryVehicleOf:
                        return handle;
                    case ai::kQueryAlive:
                        return t.alive != nullptr && t.alive(handle) ? 1 : 0;
                    case ai::kQueryAwake:
                        return t.awake != nullptr && t.awake(handle) ? 1 : 0;
                    default:
                        return offset == 0x20 || offset == 0x48 || offset == 0x4c ? handle : 0;
                }
            }
            return SensorHooks::vehicle_query(handle, offset, args);
        }
        const EntityType t = r->type;
        const bool mech = t == EntityType::mech;
        const bool vehicle = t == EntityType::vehicle;
        const bool turret = t == EntityType::turret;
        const bool target = t == EntityType::target;
        const auto report = [&] { return SensorHooks::vehicle_query(handle, offset, args); };
        switch (offset) {
            case ai::kQueryPose:
                if (mech) {
                    (void)qgame::Report<std::uint32_t>{this, "0x005a85a0"}(handle);
                    return 0;
                }
                if (vehicle) r->refresh_pose();
                return t == EntityType::player_target ? report() : 0;
            case ai::kQueryContactKey:
            case ai::kQuerySideEntity:
            case ai::kQueryVehicleOf:
                return handle;
            case ai::kQueryMobileOf:
                return mech || vehicle ? handle : 0;
            case ai::kQueryMechOf:
                return mech ? handle : 0;
            case ai::kQueryBrainOfControls:
                return turret || target ? 0 : report();
            case ai::kQueryShutDownMode:
                if (mech) return r->shut_down ? 1 : 0;
                return turret && r->mode == 1 ? 1 : 0;
            case ai::kQuerySensorHidden:
                return target && (r->flags & 0x02) == 0 ? 1 : 0;
            case ai::kQueryContactsCleared:
                if (mech || vehicle) r->contacts_cleared();
                return 0;
            case ai::kQueryAlive:
                if (vehicle) {
                    if (r->state != 1) return 0;
                    return r->brain != nullptr ? (r->brain->alive_check() ? 1 : 0) : 1;
                }
                if (turret) return r->alive != 0 && r->mode != 1 && r->turret_check() ? 1 : 0;
                return r->alive;
            case ai::kQueryAwake:
                if (mech) return r->detail_check() ? 1 : 0;
                if (vehicle) return r->brain != nullptr ? (r->brain->is_awake(handle) ? 1 : 0) : 1;
                if (turret) {
                    const Contact* player = r->block.player_contact;
                    return r->alive != 0 && player != nullptr && r->reach_sq > player->dist_sq ? 1 : 0;
                }
                return 1;
            case ai::kQueryEngineSoundOf:
                if (vehicle) return handle;
                return t == EntityType::player_target ? report() : 0;
            case ai::kQueryControlsOf:
                if (mech || vehicle) return r->controls;
                return t == EntityType::player_target ? report() : 0;
            default:
                if (turret) return offset == 0x20 || offset == 0x48 || offset == 0x4c ? handle : 0;
                if (target) return 0;
                return report();
        }
    }

    AiTarget* ai_target(std::uint32_t handle) override { return record_block(handle); }

    std::uint32_t equipment_count(std::uint32_t handle, std::int32_t index) override {
        EntityRecord* r = entity_record(handle);
        if (!is(r, EntityType::mech) || index < 0 || index > 14) return 0;
        return r->equipment[static_cast<std::size_t>(index)];
    }

    std::uint8_t target_active(std::uint32_t handle) override {
        EntityRecord* r = entity_record(handle);
        return is(r, EntityType::target) ? r->alive : 0;
    }

    void set_active(std::uint32_t handle, std::uint8_t flag) override {
        EntityRecord* r = entity_record(handle);
        if (r == nullptr || r->type == EntityType::player_target) return;
        const bool mobile = r->type == EntityType::mech || r->type == EntityType::vehicle;
        r->active = mobile ? (flag != 0 ? 1 : 0) : flag;
    }

    void sensor_position(std::uint32_t handle, float* point) override {
        entity_node_position(handle, 1, point);
    }
    void body_position(std::uint32_t handle, float* point) override {
        entity_node_position(handle, 0, point);
    }

    void refresh_pose(std::uint32_t handle) override {
        EntityRecord* r = entity_record(handle);
        if (is(r, EntityType::mech) || is(r, EntityType::vehicle)) r->refresh_pose();
    }

    std::vector<std::uint32_t> target_handles() override {
        std::vector<std::uint32_t> out;
        out.reserve(g_targets.size());
        for (EntityRecord* r : g_targets) out.push_back(entity_handle(r));
        return out;
    }

    void raise_contacts_event() override { ai::sensor_event_flag() = 1; }

    // An entity that goes owns no animation any more.
    void forget_handle(std::uint32_t handle) override { anim_owner_unlink(handle); }

    void play_engine_sound(std::uint32_t handle, const float* point) override {
        EntityRecord* r = entity_record(handle);
        if (is(r, EntityType::vehicle)) {
            r->play_engine_sound(point);
            return;
        }
        const VehicleEntityCalls& vehicles = vehicle_entity_calls();
        if (r == nullptr && vehicles.engine_sound != nullptr && vehicle_without_record(handle)) {
            vehicles.engine_sound(handle, point);
            return;
        }
        SensorHooks::play_engine_sound(handle, point);
    }

    std::uint8_t brain_flags(std::uint32_t brain) override {
        const ai::Brain* b = object_of<ai::Brain>(brain);
        return b != nullptr ? b->params.squad_flags : 0;
    }

    const char* brain_name(std::uint32_t brain) override {
        const ai::Brain* b = object_of<ai::Brain>(brain);
        return b != nullptr && b->params.pilot ? b->params.pilot->c_str() : nullptr;
    }

    const char* game_text(std::int32_t id) override {
        if (g_module.game_text == nullptr || g_module.link.engine == nullptr) return nullptr;
        return g_module.game_text(g_module.link.engine, id);
    }

    std::uint32_t player_vehicle() override { return player_vehicle_of_globals(); }
    std::uint32_t view_vehicle() override { return view_vehicle_of_globals(); }
    std::uint32_t reserved_entity() override { return old_read(kOldReservedEntity); }

private:
    // A handle that names no entity, taken as a controls handle: the brain of
    // the mech or vehicle that these controls drive.
    std::uint32_t brain_of_controls(std::uint32_t controls) {
        if (controls == 0) return 0;
        // Differs from the old game: the sensed entities stand for the
        // registered named entities, which keep no list of their own here.
        for (const std::uint32_t handle : ai::sensor_entities()) {
            EntityRecord* r = entity_record(handle);
            if (r == nullptr || r->controls != controls) continue;
            if (r->type != EntityType::mech && r->type != EntityType::vehicle) continue;
            return handle_of(r->brain);
        }
        return 0;
    }
};

// ---- The program's animation-owner hooks.

// The owner callback the animation links give an effect animation: its
// callback events reach the link's owners.
void link_callback(qeff::AnimEntry* entry, void* data, std::int32_t id) {
    anim_owner_event(handle_of(entry), static_cast<AnimOwnerLink*>(data), id);
}

void collect_id(qeff::AnimEntry*, void* list, std::int32_t id) {
    static_cast<std::vector<std::uint32_t>*>(list)->push_back(static_cast<std::uint32_t>(id));
}

class ProgramAnimOwner final : public ai::AnimOwnerHooks {
public:
    // The animation's owner callback: none, the links' own, or another module's.
    std::int32_t callback_kind(std::uint32_t animation) override {
        const qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation);
        if (e == nullptr || e->owner_callback == nullptr) return 0;
        return e->owner_callback == &link_callback ? 1 : 2;
    }
    void* callback_data(std::uint32_t animation) override {
        const qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation);
        return e != nullptr ? e->owner_data : nullptr;
    }
    void take_callback(std::uint32_t animation, void* data) override {
        if (qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation))
            qeff::anim_set_owner(e, &link_callback, data);
    }

    // The animated entities: the definitions after the given one (from the table's second entry
    // for 0) that have callback events.
    std::uint32_t animation_node_handle(std::uint32_t animation) override {
        const auto& defs = qeff::anim_table().defs;
        std::size_t i = 1;
        if (animation != 0) {
            const qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation);
            const std::int32_t at = e != nullptr ? qeff::anim_index_of(e) : -1;
            if (at < 1) return 0;
            i = static_cast<std::size_t>(at) + 1;
        }
        for (; i < defs.size(); ++i) {
            qeff::AnimEntry* next = defs[i].get();
            if (next != nullptr && (next->flags & qeff::kAnimHasCallbacks) != 0) return handle_of(next);
        }
        return 0;
    }
    // The values of the animation's callback events, in order.
    void visit_animation(std::uint32_t animation, std::vector<std::uint32_t>* list) override {
        qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation);
        if (e != nullptr && list != nullptr) qeff::anim_callback_ids(e, &collect_id, list);
    }
    // The node the animation runs on.
    std::uint32_t object_node_handle(std::uint32_t animation) override {
        const qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation);
        return e != nullptr ? handle_of(e->root) : 0;
    }
    // The node's one parent; 0 for none or several.
    std::uint32_t first_part_handle(std::uint32_t node) override {
        const qcls::Node* n = object_of<qcls::Node>(node);
        return n != nullptr && n->parent_count == 1 && n->parents != nullptr ? handle_of(n->parents[0]) : 0;
    }
    // The entity whose owner marks the node carries.
    std::uint32_t node_owner_handle(std::uint32_t node) override {
        const qcls::Node* n = object_of<qcls::Node>(node);
        void* owner = n != nullptr ? node_owner(n) : nullptr;
        const EngineLink& l = g_module.link;
        return owner != nullptr && l.handle_for != nullptr ? l.handle_for(l.engine, owner) : 0;
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return forward_unported(name, args);
    }

    // A turret takes its switch events; a target record its done mark.
    void entity_event(std::uint32_t entity, std::uint32_t owner, std::int32_t event) override {
        EntityRecord* r = entity_record(entity);
        // The turret module keeps its turrets' records: it hears their commands.
        if (r == nullptr) {
            if (auto* command = mission_entity_calls().turret_command) (void)command(entity, event);
            return;
        }
        if (is(r, EntityType::turret)) {
            switch (event) {
                case 50:
                    r->mode = 0;
                    return;
                case 51:
                    r->mode = 1;
                    return;
                case 52:
                    r->turret_switch(1);
                    return;
                default:
                    r->turret_event(owner, event);
                    return;
            }
        }
        if (is(r, EntityType::target)) {
            if (event == 56) {
                r->done = true;
                if (r->timer_running) r->run_timed_actions();
                r->timer_running = false;
                r->alive = 0;
            } else if (event == 0) {
                r->done = false;
            }
        }
    }

    void set_valve(std::uint32_t valve, std::int32_t value) override {
        if (ai::Valve* v = object_of<ai::Valve>(valve)) (void)v->set(value);
    }

    // Events 57 to 60 of an animation switch the inside/outside polygons named
    // after the animation (not after an entity): 57 and 59 and 60 pick the
    // polygons of kinds 1, 3 and 2, any other event those of kind 0.
    void object_signal(std::uint32_t animation, std::int32_t event) override {
        if (const qeff::AnimEntry* e = object_of<qeff::AnimEntry>(animation)) ai::switch_inout_polygons(e->name, event);
    }

    std::uint32_t player_vehicle_handle() override { return player_vehicle_of_globals(); }

    std::uint32_t node_by_name(const char* name) override {
        if (name == nullptr) return 0;
        return handle_of(qcls::list_find(qcls::kListAll, name));
    }

    std::int32_t node_translation(std::uint32_t node, float* x, float* y, float* z) override {
        qcls::Node* n = object_of<qcls::Node>(node);
        return n != nullptr ? qcls::object3d_get_translate(n, x, y, z) : 0;
    }

    std::int32_t node_rotation(std::uint32_t node, float* x, float* y, float* z) override {
        qcls::Node* n = object_of<qcls::Node>(node);
        return n != nullptr ? qcls::object3d_get_rotate(n, x, y, z) : 0;
    }

    const float* node_position(std::uint32_t entity) override {
        entity_node_position(entity, 0, position_);
        return position_;
    }

    void place(std::uint32_t entity, const float* point, float heading) override {
        EntityRecord* r = entity_record(entity);
        if ((is(r, EntityType::mech) || is(r, EntityType::vehicle)) && point != nullptr) {
            r->place(point, heading);
            return;
        }
        AnimOwnerHooks::place(entity, point, heading);
    }

    std::uint32_t valve_handle(std::uint32_t object) override {
        // Differs from the old game: the handle is resolved only as a text; a
        // handle of any other object gives 0 and makes no valve, where the old
        // routine read whatever object it named as a name.
        const char* name = object_of<char>(object);
        if (name == nullptr) return 0;
        return handle_of(ai::valve_get(name));
    }

private:
    // Each call overwrites it; the caller copies it before the next call.
    float position_[3] = {0.0f, 0.0f, 0.0f};
};

// ---- The program's entity facts.

constexpr const char* kMechIconNames[] = {"hud_mech_ally_sm", "hud_mech_enemy_sm", "hud_mech_other_sm"};

class ProgramEntityFacts final : public EntityFacts {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return forward_unported(name, args);
    }

    std::uint8_t kind(std::uint32_t handle) override {
        const EntityRecord* r = entity_record(handle);
        if (r == nullptr) {
            // The vehicle unit's ground vehicles and the turret module's
            // turrets keep records of their own: they are vehicles and turrets all the same.
            if (vehicle_without_record(handle)) return 3;
            return turret_without_record(handle) ? 5 : 0;
        }
        switch (r->type) {
            case EntityType::mech:
                return 1;
            case EntityType::vehicle:
                return static_cast<std::uint8_t>(3 + r->class_byte);
            case EntityType::turret:
                return 5;
            case EntityType::target:
                return static_cast<std::uint8_t>(6 + r->class_byte);
            case EntityType::player_target:
                return 8;
        }
        return 0;
    }

    std::uint32_t icon(std::int32_t icon_class, std::int32_t allegiance) override {
        if (icon_class != 1 || allegiance < 0 || allegiance > 2) return 0;
        qimg::Image*& image = mech_icons_[allegiance];
        // Made on first use and kept.
        if (image == nullptr) image = qtwod::current_host()->load_image(kMechIconNames[allegiance]);
        return handle_of(image);
    }

    std::uint32_t side_bits(std::uint32_t handle) override {
        const AiTarget* b = record_block(handle);
        return b != nullptr ? b->side : 0;
    }

    float height(std::uint32_t handle) override {
        const AiTarget* b = record_block(handle);
        return b != nullptr ? b->height : 0.0f;
    }

    std::uint8_t target_flags(std::uint32_t handle) override {
        const EntityRecord* r = entity_record(handle);
        return is(r, EntityType::target) ? r->flags : 0;
    }

    const char* target_name(std::uint32_t handle) override {
        const EntityRecord* r = entity_record(handle);
        return is(r, EntityType::target) ? r->name : nullptr;
    }

    const char* pilot_name(std::uint32_t handle) override {
        const EntityRecord* r = entity_record(handle);
        if (r == nullptr && vehicle_without_record(handle)) {
            const VehicleEntityCalls& v = vehicle_entity_calls();
            const ai::Brain* brain = v.brain != nullptr ? v.brain(handle) : nullptr;
            return brain != nullptr && brain->params.pilot ? brain->params.pilot->c_str() : nullptr;
        }
        if (!is(r, EntityType::mech) && !is(r, EntityType::vehicle)) return nullptr;
        return r->brain != nullptr && r->brain->params.pilot ? r->brain->params.pilot->c_str() : nullptr;
    }

    std::uint32_t player_vehicle() override { return player_vehicle_of_globals(); }

    const char* player_name() override {
        const PilotFile* pilot = current_pilot();
        return pilot != nullptr ? pilot->name().c_str() : nullptr;
    }

    void body_position(std::uint32_t handle, float* point) override {
        entity_node_position(handle, 0, point);
    }
    void sensor_position(std::uint32_t handle, float* point) override {
        entity_node_position(handle, 1, point);
    }

    // Each icon made holds one reference on its picture.
    void release_icons() {
        for (qimg::Image*& image : mech_icons_) {
            if (image != nullptr) qtwod::current_host()->release_image(image);
            image = nullptr;
        }
    }

private:
    qimg::Image* mech_icons_[3] = {nullptr, nullptr, nullptr};
};

ProgramSensors g_sensors;
ProgramAnimOwner g_anim_owner;
ProgramEntityFacts g_facts;

// ---- The cheat console's destruction of the enemy.

// The damage source: the first weapon kind whose hits deal real damage.
WeaponDefinition* destruction_weapon() {
    for (WeaponDefinition& d : weapons_state().definitions)
        if (d.keys != nullptr && d.damage > 1.0f) return &d;
    return nullptr;
}

constexpr int kMostStrikes = 200;

// Every hostile mech and vehicle of the player is struck by the player's vehicle until it dies
// (at most 200 times), the objectives are judged again and the mission is won.
void strike_every_enemy(void* vehicle) {
    WeaponDefinition* weapon = destruction_weapon();
    ProjectileState& projectiles = projectile_state();
    void* const source = projectiles.last_damage_source;
    projectiles.last_damage_source = vehicle;
    for (const ListedEntity& e : list_entities()) {
        const EntityRecord* r = entity_record(e.handle);
        if (weapon == nullptr || (!is(r, EntityType::mech) && !is(r, EntityType::vehicle))) continue;
        qcls::Node* node = entity_scene_node(e.handle, 0);
        WeaponsHitCallback strike = nullptr;
        void* owner = node != nullptr ? hit_block_owner(node, &strike) : nullptr;
        if (strike == nullptr) continue;
        HitRecord hit;
        hit.node = node;
        node_position(node, hit.point);
        for (int i = 0; i < kMostStrikes && entity_alive(e.handle); ++i) strike(owner, weapon, &hit, weapon->damage);
    }
    projectiles.last_damage_source = source;
    cheat_toggles().intact_salvage = 0;
    MissionState& s = mission_state();
    MissionHooks& h = *mission_hooks();
    for (const std::int32_t group : {s.primary_group, s.secondary_group, s.final_group})
        if (group != 0) (void)h.update_group(group);
    mission_success();
}

}  // namespace

void wire_entity_module(const EngineLink* link, GameTextEntry game_text) {
    if (link != nullptr) {
        g_module.engine = static_cast<GameEngine*>(link->engine);
        g_module.link = *link;
        g_module.game_text = game_text;
        ai::set_sensor_hooks(&g_sensors);
        ai::set_anim_owner_hooks(&g_anim_owner);
        set_entity_facts(&g_facts);
        SensorCalls& calls = sensor_calls();
        calls.update = &ai::sensors_update;
        cheat_callbacks().destroy_enemy = &strike_every_enemy;
        // The mission hooks' scan links the animated entities; its reset and unload clear the links.
        MissionEntityCalls& mission = mission_entity_calls();
        mission.scan_entities = &anim_owner_scan;
        mission.clear_owner_links = &anim_owner_links_clear_owners;
        mission.free_owner_links = &anim_owner_links_free;
        mission.entity_known = &ai::entity_known;
        mission.waynet_old_flag = &waynet_old_flag;
        // The death of the player's vehicle aborts the mission through the valve hooks.
        mech_part_callbacks().mission_abort = [] { ai::valve_hooks()->mission_abort(); };
        calls.order = &ai::sensors_order;
        calls.event_flag = [] { return ai::sensor_event_flag(); };
        calls.set_brain_flag = [] { ai::brain_flag() = 1; };
        // The engine walks the sensors' list too (the HUD layouts of its mechs, the marker).
        command_target_env().sensor_entities = &ai::sensor_entities();
        // The squad menu's questions that the AI brain hooks answer.
        pocket_order_callbacks().own_team_mask = [](std::uint32_t handle) -> std::uint32_t {
            const ai::AiTarget* target = ai::brain_hooks()->target_of(handle);
            return target != nullptr ? target->side : 0;
        };
        frame_calls().target_reference_handle = [](const void* reference) -> std::uint32_t {
            return ai::brain_hooks()->valid_target_handle(static_cast<const ai::Contact*>(reference));
        };
        // The multiplayer table's sensor entries: a network entity that goes leaves every sensor's
        // contacts; a vehicle's detection range is set again from its current value.
        NetCallbacks& net = net_callbacks();
        net.sensor_forget = [](EntityRecord* object, std::int32_t, std::int32_t,
                               std::int32_t) -> std::int32_t {
            if (const std::uint32_t handle = handle_of(object); handle != 0) ai::forget_entity(handle);
            return 0;
        };
        // The mech animations' network code forgets an object the same way.
        mech_anim_callbacks().sensor_forget = net.sensor_forget;
        // A network vehicle starts where the vehicle file's record of its name puts it.
        net.aiv_start = &ai::aiv_start;
        net.reset_range = [](EntityRecord* vehicle, std::int32_t, std::int32_t, std::int32_t) {
            if (vehicle != nullptr) set_range(&vehicle->block, handle_of(vehicle), vehicle->block.range);
        };
        // The engine's target pick and team questions read the mission's target records.
        target_facts_lookup() = [](std::uint32_t handle, std::uint32_t* flags, std::uint32_t* own) {
            for (const ai::Target* target : ai::target_list()) {
                if (target == nullptr || target->handle != handle) continue;
                *flags = target->flags;
                *own = target->side;
                return true;
            }
            return false;
        };
    } else {
        cheat_callbacks().destroy_enemy = nullptr;
        MissionEntityCalls& mission = mission_entity_calls();
        mission.scan_entities = nullptr;
        mission.clear_owner_links = nullptr;
        mission.free_owner_links = nullptr;
        mission.entity_known = nullptr;
        mission.waynet_old_flag = nullptr;
        target_facts_lookup() = nullptr;
        pocket_order_callbacks().own_team_mask = nullptr;
        frame_calls().target_reference_handle = nullptr;
        net_callbacks().sensor_forget = nullptr;
        mech_anim_callbacks().sensor_forget = nullptr;
        net_callbacks().reset_range = nullptr;
        net_callbacks().aiv_start = nullptr;
        sensor_calls() = SensorCalls{};
        mech_part_callbacks().mission_abort = nullptr;
        command_target_env().sensor_entities = nullptr;
        g_module = Module{};
        // The icons' handles belonged to the engine that goes.
        g_facts.release_icons();
        ai::set_sensor_hooks(nullptr);
        ai::set_anim_owner_hooks(nullptr);
        set_entity_facts(nullptr);
    }
}

void release_entity_icons() {
    g_facts.release_icons();
}

VehicleEntityCalls& vehicle_entity_calls() {
    static VehicleEntityCalls calls;
    return calls;
}

TurretEntityCalls detail::g_turret_entity_calls;

std::vector<EntityRecord*>& target_list() {
    return g_targets;
}

EntityRecord* entity_record(std::uint32_t handle) {
    return object_of<EntityRecord>(handle);
}

std::uint32_t entity_handle(EntityRecord* record) {
    return handle_of(record);
}

bool ai::entity_known(std::uint32_t handle) {
    if (handle == 0) return false;
    if (entity_record(handle) != nullptr) return true;
    // The marker's handle is the engine link's, which names objects as the
    // old program did, by address of no known type.
    const CommandTarget* marker = current_marker();
    const EngineLink& l = g_module.link;
    return marker != nullptr && l.engine != nullptr && l.object_for_handle != nullptr &&
           l.object_for_handle(l.engine, handle) == marker;
}

qcls::Node* entity_scene_node(std::uint32_t handle, int which) {
    const EntityRecord* r = entity_record(handle);
    if (which < 0 || which > 1) return nullptr;
    if (r == nullptr) {
        if (handle == 0) return nullptr;
        const VehicleEntityCalls& vehicles = vehicle_entity_calls();
        if (qcls::Node* node = vehicles.scene_node != nullptr ? vehicles.scene_node(handle, which) : nullptr)
            return node;
        const TurretEntityCalls& turrets = turret_entity_calls();
        return turrets.scene_node != nullptr ? turrets.scene_node(handle, which) : nullptr;
    }
    if (r->type == EntityType::player_target) return nullptr;
    if (qcls::Node* own = r->own_node(which)) return own;
    return object_of<qcls::Node>(r->nodes[which]);
}

bool entity_alive(std::uint32_t handle) {
    if (const EntityRecord* r = entity_record(handle)) return entity_record_alive(r);
    const VehicleEntityCalls& vehicles = vehicle_entity_calls();
    if (vehicles.alive != nullptr && handle != 0 && vehicles.alive(handle)) return true;
    const TurretEntityCalls& turrets = turret_entity_calls();
    return turrets.alive != nullptr && handle != 0 && turrets.alive(handle);
}

bool entity_record_alive(const EntityRecord* r) {
    if (r == nullptr) return false;
    switch (r->type) {
        case EntityType::mech:
            return r->alive == 1 && r->state != 10;
        case EntityType::vehicle:
        case EntityType::turret:
            return r->alive != 0;
        case EntityType::target:
            return r->alive != 0 && !r->done;
        case EntityType::player_target:
            return false;
    }
    return false;
}

std::vector<ListedEntity> list_entities() {
    std::vector<ListedEntity> out;
    ai::SensorHooks* h = ai::sensor_hooks();
    const std::uint32_t player = h->player_vehicle();
    const AiTarget* own = entity_record(player) != nullptr ? h->ai_target(player) : nullptr;
    if (own == nullptr) return out;
    const VehicleEntityCalls& vehicles = vehicle_entity_calls();
    const auto add = [&](std::uint32_t handle, const AiTarget* b, const char* kind, bool target) {
        if (b == nullptr || handle == player) return;
        if ((b->side & (own->side | own->friends)) != 0) return;
        if (!entity_alive(handle)) return;
        if ((b->side & 1u) != 0 && !target) return;
        if (std::any_of(out.begin(), out.end(), [&](const ListedEntity& e) { return e.handle == handle; }))
            return;
        const qcls::Node* node = entity_scene_node(handle, 0);
        out.push_back(
            {handle, kind, node != nullptr && node->name[0] != '\0' ? std::string(node->name) : "?"});
    };
    for (const std::uint32_t handle : ai::sensor_entities()) {
        const EntityRecord* r = entity_record(handle);
        const AiTarget* b = h->ai_target(handle);
        const char* kind = "entity";
        if (is(r, EntityType::mech)) kind = "mech";
        if (is(r, EntityType::vehicle)) kind = "vehicle";
        if (is(r, EntityType::turret)) kind = "turret";
        // The vehicle unit keeps its ground vehicles and field bases in
        // records of its own, the turret module its turrets.
        if (r == nullptr && handle != 0) {
            if (vehicles.header != nullptr && vehicles.header(handle) != nullptr) {
                b = vehicles.header(handle);
                kind = "vehicle";
            } else if (turret_without_record(handle)) {
                b = turret_entity_calls().header(handle);
                kind = "turret";
            }
        }
        add(handle, b, kind, false);
    }
    for (EntityRecord* r : g_targets) {
        const std::uint32_t handle = entity_handle(r);
        add(handle, h->ai_target(handle), "target", true);
    }
    return out;
}

float ground_height(float, float, float default_height, float) {
    // The world's intersection database is not here yet: every point is empty ground.
    return default_height;
}

namespace {

EntityRecord* player_record() {
    return entity_record(ai::sensor_hooks()->player_vehicle());
}

// The first sensed entity whose first scene node has the name.
qcls::Node* named_entity_node(const char* name) {
    if (name == nullptr) return nullptr;
    for (const std::uint32_t handle : ai::sensor_entities()) {
        qcls::Node* node = entity_scene_node(handle, 0);
        if (node != nullptr && std::strcmp(node->name, name) == 0) return node;
    }
    return nullptr;
}

}  // namespace

namespace {

// The player put `distance` from the node on the line toward where it stands
// (or `only_beyond` × distance and farther), facing the node; true whenever
// both exist.
bool place_player_from(qcls::Node* node, float distance, bool keep_low, float only_beyond) {
    EntityRecord* player = player_record();
    if (player == nullptr || node == nullptr) return false;
    float at[3];
    float own[3];
    node_position(node, at);
    node_position(entity_scene_node(entity_handle(player), 0), own);
    const float dx = own[0] - at[0];
    const float dz = own[2] - at[2];
    const float far = std::sqrt(dx * dx + dz * dz);
    if (!(far > only_beyond * distance)) return true;
    // Standing on the node gives no direction: the unit x axis stands in.
    const bool on_it = !(far >= 0.001f);
    const float ux = on_it ? 1.0f : dx / far;
    const float uz = on_it ? 0.0f : dz / far;
    float point[3] = {at[0] + ux * distance, 0.0f, at[2] + uz * distance};
    const float maximum = keep_low ? at[1] + 10.0f : std::numeric_limits<float>::max();
    point[1] = ground_height(point[0], point[2], at[1], maximum);
    player->place(point, std::atan2(ux, uz));
    return true;
}

}  // namespace

bool move_player_near(qcls::Node* node, float distance, bool keep_low) {
    return place_player_from(node, distance, keep_low, 1.5f);
}

bool hold_player_near(qcls::Node* node, float distance) {
    return place_player_from(node, distance, true, -1.0f);
}

}  // namespace korv3

namespace korv3 {

bool move_player_near_named(const char* name, float distance) {
    qcls::Node* node = named_entity_node(name);
    return node != nullptr && move_player_near(node, distance, false);
}

bool put_player_at(const float* point) {
    EntityRecord* player = player_record();
    if (player == nullptr || point == nullptr) return false;
    const float at[3] = {point[0], ground_height(point[0], point[2], point[1], point[1] + 10.0f), point[2]};
    player->place(at, 0.0f);
    return true;
}

bool put_player_in_region(const char* name) {
    const ai::Region* region = ai::region_find(name);
    EntityRecord* player = player_record();
    float centre[3];
    if (region == nullptr || player == nullptr || !region->centre(centre)) return false;
    // The ground there at any height: a region's points may lie well below a roof over it.
    const float at[3] = {centre[0],
                         ground_height(centre[0], centre[2], centre[1], std::numeric_limits<float>::max()),
                         centre[2]};
    player->place(at, 0.0f);
    return true;
}

bool turn_player_toward(const float* point) {
    EntityRecord* player = player_record();
    if (player == nullptr || point == nullptr) return false;
    float own[3];
    node_position(entity_scene_node(entity_handle(player), 0), own);
    const float dx = own[0] - point[0];
    const float dz = own[2] - point[2];
    if (!(dx * dx + dz * dz >= 1e-6f)) return false;
    player->place(own, std::atan2(dx, dz));
    return true;
}

bool entity_position_by_name(const char* name, float* point) {
    qcls::Node* node = named_entity_node(name);
    if (node == nullptr || point == nullptr) return false;
    node_position(node, point);
    return true;
}

std::vector<qcls::Node*> building_fall_nodes() {
    std::vector<qcls::Node*> nodes;
    for (const ai::Target* target : ai::target_list()) {
        if (target == nullptr || target->stages.empty()) continue;
        const qeff::AnimEntry* fall = object_of<qeff::AnimEntry>(target->animation);
        // A fall that runs or has run waits for nothing more.
        if (fall == nullptr || (fall->state != qeff::kStateReady && fall->state != qeff::kStateNotReset)) continue;
        for (const qeff::AnimPrereq& q : fall->prereqs) {
            qcls::Node* node = q.found_node;
            if (q.kind != qeff::kPrereqObject || node == nullptr || node->name[0] == '\0') continue;
            if (((node->flags & qcls::kActive) != 0) == (q.active != 0)) continue;
            if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
        }
    }
    return nodes;
}

namespace {

bool names_valve(const ai::Valve* valve, const char* name) {
    return valve != nullptr && valve->name() == name;
}

// The node sets the valve to the value when a pilot holds on it or takes its links.
bool sets_valve(const ai::NodeRecord& r, const char* valve, std::int32_t value) {
    if (r.deploy_given && names_valve(r.deploy_first, valve) && r.deploy_item2 == value) return true;
    return r.valve_assign && names_valve(r.valve_assign->valve, valve) && r.valve_assign->value == value;
}

}  // namespace

namespace {

// The place of the file's node "node_%02d" that a link record's first listed
// node number names; false when the record lists none or the file has no
// such node.
bool first_listed_node(ai::NetFile& net, const ai::NodeRecord& r, float* point) {
    if (r.links.empty()) return false;
    const ai::NodeRecord* first = net.node_named(ai::net_node_name(r.links.front()).c_str());
    if (first == nullptr || first->kind != 0) return false;
    point[0] = first->x;
    point[1] = first->y;
    point[2] = first->z;
    return true;
}

}  // namespace

namespace {

// The first node entry of the mission's AI nets that sets the valve to the
// value and gives a place: a link entry (kind 1) its first listed node's, and
// with `points` a point entry (kind 0) its own; the other kinds give the
// first listed node's too when `points` is set.
bool valve_place(const char* valve, std::int32_t value, bool points, float* point) {
    if (valve == nullptr || point == nullptr) return false;
    bool found = false;
    ai::visit_net_files([&](std::int32_t, ai::NetFile& net) {
        const std::int32_t count = net.entry_count();
        for (std::int32_t i = 0; i < count && !found; ++i) {
            // The record may be the file's scratch record: read before the next look-up.
            const ai::NodeRecord* r = net.net_at(i, nullptr);
            if (r == nullptr || !sets_valve(*r, valve, value)) continue;
            if (points && r->kind == 0) {
                point[0] = r->x;
                point[1] = r->y;
                point[2] = r->z;
                found = true;
            } else if (points || r->kind == 1) {
                found = first_listed_node(net, *r, point);
            }
        }
        return !found;
    });
    return found;
}

}  // namespace

bool valve_node_position(const char* valve, std::int32_t value, float* point) {
    return valve_place(valve, value, false, point);
}

bool valve_net_link(const char* valve, std::int32_t value, float* point) {
    return valve_place(valve, value, true, point);
}

WeaponDefinition* first_usable_weapon() {
    // Beams and weapons that give their impact values to others are left out,
    // as is a marker (a hit that only marks the mech deals nothing).
    constexpr std::uint32_t kLeftOut = kWeaponBeam | kWeaponImpactValues;
    for (WeaponDefinition& d : weapons_state().definitions) {
        if ((d.flags & kLeftOut) != 0 || d.impact_filter != nullptr || d.keys == nullptr) continue;
        if (d.keys->is_narc == 0 && d.damage > 1.0f) return &d;
    }
    return nullptr;
}

std::vector<std::int32_t> entity_weapon_list(std::uint32_t handle) {
    if (g_module.engine == nullptr || handle == 0) return {};
    return entity_weapon_indices(g_module.engine->object_of_any_handle(handle));
}

std::vector<EntityRecord*> other_live_vehicles(const EntityRecord* vehicle) {
    std::vector<EntityRecord*> out;
    for (const std::uint32_t handle : ai::sensor_entities()) {
        EntityRecord* r = entity_record(handle);
        if (r == nullptr || r == vehicle || (!is(r, EntityType::mech) && !is(r, EntityType::vehicle)))
            continue;
        if (!entity_alive(handle)) continue;
        // What the vehicle already has a contact for is not another to look at.
        const bool sensed =
            vehicle != nullptr &&
            std::any_of(vehicle->block.contacts.begin(), vehicle->block.contacts.end(),
                        [&](const ai::Contact* c) { return c != nullptr && entity_record(c->key) == r; });
        if (!sensed) out.push_back(r);
    }
    return out;
}

namespace {

constexpr int kStruckNodeDepth = 16;
constexpr float kShotDistance = 30.0f;

// The node itself or the first of its subtree, depth first, that takes hits.
qcls::Node* struck_node(qcls::Node* node, int depth) {
    if (node == nullptr || depth > kStruckNodeDepth) return nullptr;
    if (hit_block_of(node).kind == BlockWord::Kind::block) return node;
    for (std::int32_t i = 0; i < node->child_count; ++i)
        if (qcls::Node* found = struck_node(node->children[i], depth + 1)) return found;
    return nullptr;
}

}  // namespace

bool test_shot_at(qcls::Node* node, WeaponDefinition* weapon) {
    EntityRecord* player = player_record();
    qcls::Node* own = player != nullptr ? entity_scene_node(entity_handle(player), 0) : nullptr;
    qcls::Node* target = struck_node(node, 1);
    if (weapon == nullptr || own == nullptr || target == nullptr) return false;
    HitRecord hit;
    hit.node = target;
    node_position(target, hit.point);
    float at[3];
    node_position(own, at);
    // The shot comes from the player's side, level with what it strikes.
    const float dx = at[0] - hit.point[0];
    const float dz = at[2] - hit.point[2];
    const float far = std::sqrt(dx * dx + dz * dz);
    // Standing on it gives no direction: the shot comes along +x.
    const float ux = far > 0.001f ? dx / far : 1.0f;
    const float uz = far > 0.001f ? dz / far : 0.0f;
    const float from[3] = {hit.point[0] + ux * kShotDistance, hit.point[1], hit.point[2] + uz * kShotDistance};
    // The shots of the player's weapons are owned by its scene node.
    (void)shot_damage_object(weapon, own, from, &hit, weapon->damage, nullptr);
    return true;
}

bool entity_seen_destroyed(std::uint32_t handle, WeaponDefinition* weapon) {
    const EntityRecord* r = entity_record(handle);
    qcls::Node* node = r != nullptr ? r->damage_node() : nullptr;
    if (node == nullptr) node = entity_scene_node(handle, 0);
    return test_shot_at(node, weapon) && !entity_alive(handle);
}

}  // namespace korv3
