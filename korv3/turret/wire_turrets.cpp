#include <cstring>
#include <memory>
#include <optional>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "draxel/qmodel/environment.h"
#include "korv3/ai/entity_module.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/turret/turret.h"
#include "korv3/turret/wired_turrets.h"

namespace korv3::tur {
namespace {

// Made at run time by each wiring: a new wiring starts with an empty live set
// and empty maps.
std::optional<WiredTurrets> g_wired;

}  // namespace

void wire_turrets(const TurretCalls* calls) {
    set_turret_hooks(nullptr);
    g_wired.reset();
    if (calls == nullptr) return;
    g_wired.emplace(*calls);
    set_turret_hooks(&*g_wired);
}

WiredTurrets* wired_turrets() {
    return g_wired.has_value() ? &*g_wired : nullptr;
}

}  // namespace korv3::tur

namespace korv3 {
namespace {

// The engine link the turret module was wired with, for the entries below.
EngineLink g_link;

void drop_handle(void* object) {
    if (object != nullptr && g_link.drop_handle != nullptr) g_link.drop_handle(g_link.engine, object);
}

// The owner-kind low byte of a mech part's node: the ground under a turret is
// never a mech standing there.
constexpr std::uint32_t kPartKind = 1;

// The world's surfaces below the point 10 above the node, found with the
// node's own altitude surface switched off; the first whose node is missing
// or is no mech part gives its zone word.
bool ground_zones(qgame::Unported*, std::uint32_t handle, std::uint8_t zones[4]) {
    auto* node = g_link.object_for_handle != nullptr
                     ? static_cast<qcls::Node*>(g_link.object_for_handle(g_link.engine, handle))
                     : nullptr;
    qcls::Node* world = qmod::world_env().world;
    if (node == nullptr || world == nullptr) return false;
    float at[3] = {0, 0, 0};
    if (qcls::node_world_position(node, at) != 0) return false;
    std::uint32_t flag = 0;
    (void)qcls::node_get_altitude_surface(node, &flag);
    (void)qcls::node_set_altitude_surface(node, 0);
    auto results = std::make_unique<qcls::DiResults>();
    const int failed = qcls::di_point(world, at[0], at[1] + 10.0f, at[2], results.get());
    (void)qcls::node_set_altitude_surface(node, static_cast<int>(flag));
    if (failed != 0) return false;
    for (int i = 0; i < results->count && i < qcls::kDiMaxHits; ++i) {
        const qcls::DiHit& hit = results->hits[i];
        if (hit.node != nullptr && (hit.node->owner_bits & 0xFFu) == kPartKind) continue;
        std::memcpy(zones, &hit.surface, 4);
        return true;
    }
    return false;
}

// The place of the entity's scene node, for a mech or a live registered
// vehicle.
bool entity_aim_point(qgame::Unported*, std::uint32_t handle, float out[3]) {
    void* entity =
        g_link.object_for_handle != nullptr ? g_link.object_for_handle(g_link.engine, handle) : nullptr;
    const float* place = entity != nullptr ? entity_world_matrix(entity) : nullptr;
    if (place == nullptr) return false;
    std::memcpy(out, place, 3 * sizeof(float));
    return true;
}

}  // namespace

tur::Turret* live_turret(const void* object) {
    tur::WiredTurrets* turrets = tur::wired_turrets();
    if (turrets == nullptr || object == nullptr) return nullptr;
    // The pointer is only compared until it is found in the set.
    auto* turret = static_cast<tur::Turret*>(const_cast<void*>(object));
    return turrets->live().count(turret) != 0 ? turret : nullptr;
}

tur::Turret* turret_of_handle(std::uint32_t handle) {
    tur::WiredTurrets* turrets = tur::wired_turrets();
    if (turrets == nullptr || handle == 0) return nullptr;
    return live_turret(turrets->turret_of(handle));
}

bool turret_command(std::uint32_t handle, std::int32_t code) {
    tur::Turret* turret = turret_of_handle(handle);
    if (turret == nullptr) return false;
    tur::Turret::on_command(turret, 0, code);
    return true;
}

bool turrets_create(const char* file, std::int32_t value) {
    tur::WiredTurrets* turrets = tur::wired_turrets();
    if (turrets == nullptr) return false;
    turrets->clear();
    return tur::build_turrets(file, value);
}

bool turret_remove(tur::Turret* turret) {
    if (live_turret(turret) == nullptr) return false;
    std::erase(tur::turret_list(), turret);
    tur::wired_turrets()->free_turret(turret);
    return true;
}

void turrets_mission_end() {
    tur::WiredTurrets* turrets = tur::wired_turrets();
    if (turrets == nullptr) return;
    tur::release_turret_build();
    turrets->clear_aim_points();
}

void wire_turret_module(const EngineLink* link) {
    MissionEntityCalls& mission = mission_entity_calls();
    if (link == nullptr) {
        mission.build_turrets = nullptr;
        mission.release_turret = nullptr;
        mission.turrets_mission_end = nullptr;
        mission.turret_command = nullptr;
        mission_entity_test() = nullptr;
        entity_update_steps().mission_entity = nullptr;
        turret_entity_calls() = TurretEntityCalls{};
        tur::wire_turrets(nullptr);
        g_link = EngineLink{};
        return;
    }
    g_link = *link;
    tur::TurretCalls calls;
    calls.engine = link->engine;
    calls.unported = link->unported;
    calls.old_read = link->old_read;
    calls.resolve = link->object_for_handle;
    calls.handle_for = link->handle_for;
    calls.drop_handle = link->drop_handle;
    // A new object's address may still carry the handle of one deleted
    // before it: the registration forgets it, as does a turret's deletion.
    calls.register_object = [](qgame::Unported*, void* object, std::int32_t) { drop_handle(object); };
    calls.turret_destroyed = [](qgame::Unported*, tur::Turret* record) { drop_handle(record); };
    calls.ground_zones = &ground_zones;
    calls.entity_aim_point = &entity_aim_point;
    tur::wire_turrets(&calls);
    // The kill-credit filter tells a live turret (a mission entity) by the live set; the pointer
    // is only compared, never read.
    mission_entity_test() = [](const void* object) { return live_turret(object) != nullptr; };
    // The mission hooks build the turrets, remove a turret they release and end the turrets' mission.
    mission.build_turrets = [](const char* file, std::int32_t value) { (void)turrets_create(file, value); };
    mission.release_turret = [](std::uint32_t handle) { return turret_remove(turret_of_handle(handle)); };
    mission.turrets_mission_end = &turrets_mission_end;
    mission.turret_command = &turret_command;
    // The all-entities pass steps a live turret by its own update (the turret
    // keeps its own time; the pass's step is not its).
    // The sensors sense a live turret through its own header; it is awake
    // while its detection range reaches the player's contact.
    TurretEntityCalls& sensed = turret_entity_calls();
    sensed.header = [](std::uint32_t handle) -> EntityHeader* { return turret_of_handle(handle); };
    sensed.alive = [](std::uint32_t handle) {
        const tur::Turret* t = turret_of_handle(handle);
        return t != nullptr && t->alive != 0;
    };
    sensed.awake = [](std::uint32_t handle) {
        const tur::Turret* t = turret_of_handle(handle);
        if (t == nullptr || t->alive == 0 || t->player_contact == nullptr) return false;
        return t->detection_range * t->detection_range > t->player_contact->dist_sq;
    };
    sensed.scene_node = [](std::uint32_t handle, int which) -> qcls::Node* {
        const tur::Turret* t = turret_of_handle(handle);
        if (t == nullptr || g_link.object_for_handle == nullptr) return nullptr;
        const std::uint32_t node = which == 0 ? t->node : (t->target_node != 0 ? t->target_node : t->node);
        return static_cast<qcls::Node*>(g_link.object_for_handle(g_link.engine, node));
    };
    // The brain hooks' mission entity: a sleeping turret stands shut down.
    sensed.mission_entity = [](std::uint32_t handle, MissionEntity* out) {
        const tur::Turret* t = turret_of_handle(handle);
        if (t == nullptr || out == nullptr) return false;
        out->node = t->node;
        out->centroid_node = t->centroid_node;
        out->target_node = t->target_node;
        out->alive = t->alive != 0;
        out->shut_down = t->idle != 0;
        return true;
    };
    entity_update_steps().mission_entity = [](std::uint32_t handle, float) {
        tur::Turret* turret = turret_of_handle(handle);
        if (turret == nullptr) return false;
        tur::Turret::update(turret);
        return true;
    };
}

}  // namespace korv3
