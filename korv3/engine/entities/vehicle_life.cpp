#include "korv3/engine/entities/vehicle_life.h"

#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/pointer_set.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"

#include <algorithm>
#include <memory>

namespace korv3 {

// A namespace-scope pointer, set up before any code runs, so the inline
// membership test reads it with no guard of a first use.
constinit std::unique_ptr<PointerSet> detail::g_mech_set;

namespace {

PointerSet& mech_set() {
    auto& set = detail::g_mech_set;
    if (set == nullptr) set = std::make_unique<PointerSet>();
    return *set;
}

EntityUpdateSteps g_steps;
// Where the next all-entities pass starts in the sensors' list.
std::size_t g_pass_start = 0;
bool g_pass_running = false;

// The old global whose handle a mission load leaves alone in the sensors' entity list.
constexpr std::uint32_t kOldSensorHandle = 0x00609A2C;

std::vector<std::unique_ptr<MechPart>>& discarded_parts() {
    static std::vector<std::unique_ptr<MechPart>> parts;
    return parts;
}

}  // namespace

VehicleRecord* mech_entity(void* entity) {
    auto* vehicle = static_cast<VehicleRecord*>(entity);
    return is_mech(vehicle) ? vehicle : nullptr;
}

float mech_health_of(void* entity) {
    VehicleRecord* mech = mech_entity(entity);
    return mech != nullptr ? mech->damage_factor() : 0.0f;
}

VehicleRecord* live_player_vehicle() {
    VehicleRecord* vehicle = mech_player_refs().vehicle;
    return is_mech(vehicle) ? vehicle : nullptr;
}

std::uint32_t player_vehicle_handle(const EngineLink& link) {
    if (VehicleRecord* vehicle = live_player_vehicle())
        return link.handle_for != nullptr ? link.handle_for(link.engine, vehicle) : 0u;
    if (link.old_read == nullptr) return 0;
    // The link's game entry reads the old global; a link without it, the word itself.
    const std::uint32_t record = link.current_game != nullptr
                                     ? link.current_game(link.engine)
                                     : link.old_read(link.engine, kOldMissionStartWord);
    return record != 0 ? link.old_read(link.engine, record + kOldGamePlayerWord) : 0u;
}

void mech_set_add(VehicleRecord* vehicle) {
    if (vehicle != nullptr) mech_set().insert(vehicle);
}

void mech_set_remove(const VehicleRecord* vehicle) {
    mech_set().erase(vehicle);
}

void mech_set_clear() {
    mech_set().clear();
}

bool free_mech(VehicleRecord* vehicle) {
    if (!is_mech(vehicle)) return false;
    const EngineLink& link = game_link();
    const bool linked = link.engine != nullptr;
    const std::uint32_t handle =
        linked && link.handle_for != nullptr ? link.handle_for(link.engine, vehicle) : 0;
    unregister_entity(vehicle, handle);
    // The sensed entities' list loses the mech's handles while they still
    // resolve (the mission's unload frees the player's mech before it empties
    // that list, which would report a handle naming nothing).
    forget_listed_mech(vehicle);
    // The handle goes before the record, so that nothing is left naming freed memory.
    if (linked && link.drop_handle != nullptr) link.drop_handle(link.engine, vehicle);
    VehicleRecord::free(vehicle);
    return true;
}

void keep_part(MechPart* part) {
    if (part != nullptr) discarded_parts().emplace_back(part);
}

std::size_t discarded_part_count() {
    return discarded_parts().size();
}

void reset_mech_registry() {
    reset_entity_shadows();
    mech_set_clear();
    discarded_parts().clear();
}

void mission_load_reset() {
    if (std::vector<std::uint32_t>* sensors = command_target_env().sensor_entities; sensors != nullptr) {
        sensors->clear();
        const EngineLink& link = game_link();
        const std::uint32_t handle =
            link.old_read != nullptr ? link.old_read(link.engine, kOldSensorHandle) : 0;
        if (handle != 0) sensors->push_back(handle);
    }
    reset_mech_registry();
}

void forget_listed_mech(VehicleRecord* vehicle) {
    static std::vector<std::uint32_t> no_sensors;
    std::vector<std::uint32_t>* sensors = command_target_env().sensor_entities;
    forget_mech(vehicle, sensors != nullptr ? *sensors : no_sensors, game_link());
}

void forget_mech(VehicleRecord* vehicle, std::vector<std::uint32_t>& sensor_entities,
                 const EngineLink& link) {
    if (vehicle == nullptr) return;
    mech_set_remove(vehicle);
    if (link.object_for_handle == nullptr) return;
    sensor_entities.erase(
        std::remove_if(sensor_entities.begin(), sensor_entities.end(),
                       [&](std::uint32_t h) { return link.object_for_handle(link.engine, h) == vehicle; }),
        sensor_entities.end());
}

std::int32_t side_clear_bits(std::uint32_t flag_word, std::int32_t side) {
    return ((flag_word >> 2) & static_cast<std::uint32_t>(side + 1)) == 0 ? 1 : 0;
}

EntityUpdateSteps& entity_update_steps() {
    return g_steps;
}

void entity_update(float time, std::uint32_t handle) {
    const EntityUpdateSteps& s = g_steps;
    if (s.mech != nullptr && s.mech(handle, time)) return;
    if (s.ordered_marker != nullptr && s.ordered_marker(handle)) return;
    if (s.stealth_vehicle != nullptr && s.stealth_vehicle(handle, time)) return;
    if (s.live_entity != nullptr && s.live_entity(handle, time)) return;
    if (s.mission_entity != nullptr && s.mission_entity(handle, time)) return;
    const EngineLink& link = game_link();
    if (link.engine == nullptr || link.unported == nullptr) return;
    const qgame::UnportedArg arg{handle, nullptr};
    link.unported(link.engine, "entity vt+0x34", qgame::UnportedArgs{&arg, &arg + 1});
}

bool step_mech_entity(std::uint32_t handle, float time) {
    const EngineLink& link = game_link();
    if (link.object_for_handle == nullptr) return false;
    VehicleRecord* mech = mech_entity(link.object_for_handle(link.engine, handle));
    if (mech == nullptr) return false;
    if (mech->shown == 1) mech_update(mech, time);
    return true;
}

void update_entities(float time) {
    const std::vector<std::uint32_t>* list = command_target_env().sensor_entities;
    // An entity's step that comes back here waits for the next pass.
    if (g_pass_running || list == nullptr || list->empty()) return;
    g_pass_running = true;
    // A copy: an entity's step may add to the list or take from it.
    const std::vector<std::uint32_t> handles = *list;
    const std::size_t n = handles.size();
    // A list that shrank below the saved place starts over at its head.
    const std::size_t start = g_pass_start < n ? g_pass_start : 0;
    EntityPassGate& gate = entity_pass_gate();
    // Differs from the old game: a budget limit of 0 (none set) lets every mech update; read as written,
    // the gate would hold every mech back for good.
    const bool budgeted = gate.limit != 0;
    gate.in_pass = budgeted ? 1 : 0;
    if (gate.limit >= 0)
        gate.budget = gate.limit;
    else
        ++gate.budget;
    const EngineLink& link = game_link();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t handle = handles[(start + i) % n];
        gate.current =
            link.object_for_handle != nullptr ? link.object_for_handle(link.engine, handle) : nullptr;
        entity_update(time, handle);
    }
    gate.in_pass = 0;
    gate.current = nullptr;
    g_pass_start = start + 1 < n ? start + 1 : 0;
    g_pass_running = false;
}

LiveEntityTest& live_entity_test() {
    static LiveEntityTest test = nullptr;
    return test;
}

}  // namespace korv3
