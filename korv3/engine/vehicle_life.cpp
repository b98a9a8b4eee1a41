/*
 * Keeps the process-wide set of vehicle records that count as mechs, and uses it to free or forget
 * a mech, to reset state at a mission load and to answer whether an object is a mech. Membership
 * goes by address alone, so a record must leave the set before its memory is released. It also
 * owns discarded mech parts until the registry is reset, and passes each entity update to the
 * first wired step that accepts it.
 */
#include "korv3/engine/vehicle_life.h"

#include "korv3/engine/command_target.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace korv3 {
namespace {

std::unique_ptr<std::unordered_set<const VehicleRecord*>>& mech_set_storage() {
    static std::unique_ptr<std::unordered_set<const VehicleRecord*>> set;
    return set;
}

std::unordered_set<const VehicleRecord*>& mech_set() {
    auto& set = mech_set_storage();
    if (set == nullptr) set = std::make_unique<std::unordered_set<const VehicleRecord*>>();
    return *set;
}

EntityUpdateSteps g_steps;

// The old global whose handle a mission load leaves alone in the sensors' entity list.
constexpr std::uint32_t kOldSensorHandle = 0x00609A2C;

std::vector<std::unique_ptr<MechPart>>& discarded_parts() {
    static std::vector<std::unique_ptr<MechPart>> parts;
    return parts;
}

}  // namespace

bool is_mech(const VehicleRecord* vehicle) {
    return vehicle != nullptr && mech_set().count(vehicle) != 0;
}

// The cast is unchecked, but nothing is read through it: the set compares addresses only, so an
// entity of another type simply gives null.
VehicleRecord* mech_entity(void* entity) {
    auto* vehicle = static_cast<VehicleRecord*>(entity);
    return is_mech(vehicle) ? vehicle : nullptr;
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

// Returns false and frees nothing for null or for a record outside the set.
bool free_mech(VehicleRecord* vehicle) {
    if (!is_mech(vehicle)) return false;
    const EngineLink& link = game_link();
    const bool linked = link.engine != nullptr;
    // The handle is fetched while the link still knows the vehicle, since unregistering needs it;
    // 0 stands in when no engine is linked.
    const std::uint32_t handle =
        linked && link.handle_for != nullptr ? link.handle_for(link.engine, vehicle) : 0;
    unregister_entity(vehicle, handle);
    mech_set_remove(vehicle);
    // The handle goes before the record, so that nothing is left naming freed memory.
    if (linked && link.drop_handle != nullptr) link.drop_handle(link.engine, vehicle);
    VehicleRecord::free(vehicle);
    return true;
}

// Takes ownership, so the caller must not delete the part or hand it over twice.
void keep_part(MechPart* part) {
    if (part != nullptr) discarded_parts().emplace_back(part);
}

std::size_t discarded_part_count() {
    return discarded_parts().size();
}

// Frees the kept parts, but the vehicle records are only forgotten, not freed.
void reset_mech_registry() {
    mech_set_clear();
    discarded_parts().clear();
}

void mission_load_reset() {
    if (std::vector<std::uint32_t>* sensors = command_target_env().sensor_entities; sensors != nullptr) {
        // A list of {7, 8} becomes {9} if the old global holds 9, and stays empty if it holds 0 or
        // cannot be read.
        sensors->clear();
        const EngineLink& link = game_link();
        const std::uint32_t handle =
            link.old_read != nullptr ? link.old_read(link.engine, kOldSensorHandle) : 0;
        if (handle != 0) sensors->push_back(handle);
    }
    reset_mech_registry();
}

void forget_mech(VehicleRecord* vehicle, std::vector<std::uint32_t>& sensor_entities,
                 const EngineLink& link) {
    if (vehicle == nullptr) return;
    // Leaving the set comes before the link check, so it happens even when handles cannot be
    // resolved and the sensor list stays as it is.
    mech_set_remove(vehicle);
    if (link.object_for_handle == nullptr) return;
    sensor_entities.erase(
        std::remove_if(sensor_entities.begin(), sensor_entities.end(),
                       [&](std::uint32_t h) { return link.object_for_handle(link.engine, h) == vehicle; }),
        sensor_entities.end());
}

// Gives 1 when the tested bits are clear. Side 0 tests bit 2 and side 1 tests bit 3, so flags of
// 0x4 give 0 for side 0 and 1 for side 1; side 2 tests both.
std::int32_t side_clear_bits(std::uint32_t flag_word, std::int32_t side) {
    return ((flag_word >> 2) & static_cast<std::uint32_t>(side + 1)) == 0 ? 1 : 0;
}

EntityUpdateSteps& entity_update_steps() {
    return g_steps;
}

// The order decides who gets the entity: unset steps are skipped and the first to return true ends
// the update. A handle nobody takes is reported through the link, or dropped quietly if none is
// wired.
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

}  // namespace korv3
