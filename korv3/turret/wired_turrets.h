#pragma once
// The turret hooks the engine wiring installs: engine handles are turned into
// objects and back through the callback table the engine hands over, reports
// are written to standard error, and the implementation keeps the set of live
// turrets, the fire-context map and the aim-point map. The operations that
// need an engine module not reached through the table keep their reporting
// defaults.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "korv3/turret/turret_hooks.h"

namespace korv3::tur {

// What the engine hands over; an empty entry gives the neutral answer.
struct TurretCalls {
    qgame::Unported* engine = nullptr;
    std::int64_t (*unported)(qgame::Unported* engine, const char* name, qgame::UnportedArgs args) = nullptr;
    std::uint32_t (*old_read)(qgame::Unported* engine, std::uint32_t address) = nullptr;
    void* (*resolve)(qgame::Unported* engine, std::uint32_t handle) = nullptr;
    std::uint32_t (*handle_for)(qgame::Unported* engine, void* object) = nullptr;
    void (*register_object)(qgame::Unported* engine, void* object, std::int32_t type) = nullptr;
    void (*turret_destroyed)(qgame::Unported* engine, Turret* record) = nullptr;
    // The ground under a node: its zone word into `zones` (count and up to
    // three ids); false when the location failed or found nothing.
    bool (*ground_zones)(qgame::Unported* engine, std::uint32_t node, std::uint8_t zones[4]) = nullptr;
    // The AI's aim point of an entity; false when it has none.
    bool (*entity_aim_point)(qgame::Unported* engine, std::uint32_t entity, float out[3]) = nullptr;
};

// One turret's fire context: the resolved target and aim point and a word 0.
struct FireContext {
    void* target = nullptr;
    void* aim_point = nullptr;
    std::uint32_t word = 0;
};

class WiredTurrets : public TurretHooks {
public:
    explicit WiredTurrets(const TurretCalls& calls, std::FILE* log = stderr) : calls_(calls), log_(log) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::uint32_t handle_of(void* object) override;
    void report(std::int32_t line, const char* format, const char* text) override;
    std::uint32_t player_entity() override;
    void turret_created(std::uint32_t) override {}
    void turret_released(std::uint32_t) override {}
    void register_turret(std::uint32_t entity) override;
    void unregister_turret(std::uint32_t entity) override;
    void init_zone(std::uint32_t entity, std::uint32_t world, std::int32_t flag) override;
    void turret_placed(std::uint32_t) override {}
    void turret_ready(std::uint32_t) override {}
    void pass_command(std::uint32_t, std::int32_t, std::int32_t) override {}
    void entity_position(std::uint32_t entity, float* out) override;
    void set_fire_context(Turret* turret, bool on) override;
    std::uint32_t target_handle(std::uint32_t h) override { return h; }
    std::uint32_t aim_point(std::uint32_t entity) override;

    // Emptied before each build.
    void clear();
    const std::set<Turret*>& live() const { return live_; }
    const std::map<Turret*, FireContext>& fire_contexts() const { return fire_; }
    // The stored aim point behind a handle aim_point gave.
    const std::array<float, 3>* aim_point_of(std::uint32_t handle) const;

private:
    Turret* record_of(std::uint32_t entity);

    TurretCalls calls_;
    std::FILE* log_;
    std::set<Turret*> live_;
    std::map<Turret*, FireContext> fire_;
    std::map<std::uint32_t, std::array<float, 3>> aim_points_;
};

}  // namespace korv3::tur
