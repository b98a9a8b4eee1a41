#include "korv3/turret/wired_turrets.h"

#include <cstring>

#include "korv3/turret/turret.h"

namespace korv3::tur {

std::int64_t WiredTurrets::unported(const char* name, qgame::UnportedArgs args) {
    return calls_.unported != nullptr ? calls_.unported(calls_.engine, name, args) : 0;
}

std::uint32_t WiredTurrets::handle_of(void* object) {
    return object != nullptr && calls_.handle_for != nullptr ? calls_.handle_for(calls_.engine, object) : 0;
}

void WiredTurrets::report(std::int32_t line, const char* format, const char* text) {
    const std::string out = turret_report_line(line, format, text);
    std::fputs(out.c_str(), log_);
}

std::uint32_t WiredTurrets::player_entity() {
    if (calls_.old_read == nullptr) return 0;
    const std::uint32_t game = calls_.old_read(calls_.engine, 0x0060861C);
    return game != 0 ? calls_.old_read(calls_.engine, game + 0x14) : 0;
}

Turret* WiredTurrets::record_of(std::uint32_t entity) {
    return entity != 0 && calls_.resolve != nullptr
               ? static_cast<Turret*>(calls_.resolve(calls_.engine, entity))
               : nullptr;
}

void WiredTurrets::register_turret(std::uint32_t entity) {
    if (Turret* t = record_of(entity)) live_.insert(t);
}

void WiredTurrets::unregister_turret(std::uint32_t entity) {
    if (Turret* t = record_of(entity)) {
        live_.erase(t);
        fire_.erase(t);
    }
}

void WiredTurrets::init_zone(std::uint32_t entity, std::uint32_t, std::int32_t) {
    Turret* t = record_of(entity);
    if (t == nullptr || t->node == 0) return;
    std::uint8_t zones[4] = {0, 0, 0, 0};
    if (calls_.ground_zones != nullptr && calls_.ground_zones(calls_.engine, t->node, zones)) {
        std::memcpy(t->zones, zones, sizeof zones);
        return;
    }
    const char* name = node_name(t->node);
    std::fprintf(log_,
                 "kv3: report 0x100 qent_init:125 No ground intersections for node \"%s\", zone information "
                 "invalid.\n",
                 name != nullptr ? name : "");
}

void WiredTurrets::entity_position(std::uint32_t entity, float* out) {
    out[0] = out[1] = out[2] = 0;
    if (const auto* stored = aim_point_of(entity)) {
        std::memcpy(out, stored->data(), 3 * sizeof(float));
        return;
    }
    if (entity == 0 || calls_.resolve == nullptr) return;
    if (const void* object = calls_.resolve(calls_.engine, entity))
        std::memcpy(out, object, 3 * sizeof(float));
}

void WiredTurrets::set_fire_context(Turret* turret, bool on) {
    if (!on || turret == nullptr) return;
    FireContext& c = fire_[turret];
    c.target = calls_.resolve != nullptr ? calls_.resolve(calls_.engine, turret->target_entity) : nullptr;
    c.aim_point = aim_points_.contains(turret->aim_point)
                      ? static_cast<void*>(aim_points_[turret->aim_point].data())
                      : nullptr;
    c.word = 0;
}

// Aim-point handles are the entities' own handles: each entity has one
// stored point, updated at every ask.
std::uint32_t WiredTurrets::aim_point(std::uint32_t entity) {
    if (entity == 0) return 0;
    std::array<float, 3> point{0, 0, 0};
    if (calls_.entity_aim_point == nullptr || !calls_.entity_aim_point(calls_.engine, entity, point.data())) {
        if (calls_.resolve == nullptr) return 0;
        const void* object = calls_.resolve(calls_.engine, entity);
        if (object == nullptr) return 0;
        std::memcpy(point.data(), object, sizeof point);
    }
    aim_points_[entity] = point;
    return entity;
}

const std::array<float, 3>* WiredTurrets::aim_point_of(std::uint32_t handle) const {
    auto it = aim_points_.find(handle);
    return it != aim_points_.end() ? &it->second : nullptr;
}

void WiredTurrets::clear() {
    live_.clear();
    fire_.clear();
    aim_points_.clear();
}

}  // namespace korv3::tur
