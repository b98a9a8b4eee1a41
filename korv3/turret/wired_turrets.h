#pragma once
// The turret hooks the engine wiring installs: engine handles are turned into
// objects and back through the callback table the engine hands over (a node
// handle names a scene node, an anim handle an effect animation, a weapon
// handle a weapon definition, a beam handle a beam, a sound handle a sound),
// reports are written to standard error, and the implementation keeps the set
// of live turrets, the fire-context map and the aim-point map.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "korv3/turret/turret_hooks.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3::tur {

// What the engine hands over; an empty entry gives the neutral answer.
struct TurretCalls {
    qgame::Unported* engine = nullptr;
    std::int64_t (*unported)(qgame::Unported* engine, const char* name, qgame::UnportedArgs args) = nullptr;
    std::uint32_t (*old_read)(qgame::Unported* engine, std::uint32_t address) = nullptr;
    void* (*resolve)(qgame::Unported* engine, std::uint32_t handle) = nullptr;
    std::uint32_t (*handle_for)(qgame::Unported* engine, void* object) = nullptr;
    // The note that a new object lives at the address, with its type code,
    // taken before the object's handle is asked for.
    void (*register_object)(qgame::Unported* engine, void* object, std::int32_t type) = nullptr;
    // Told just before a turret record is deleted.
    void (*turret_destroyed)(qgame::Unported* engine, Turret* record) = nullptr;
    // Forgets the handle of an object that is deleted.
    void (*drop_handle)(qgame::Unported* engine, void* object) = nullptr;
    // The ground under a node: the zone word of the first surface found
    // below a point 10 above the node (count and up to three ids) into
    // `zones`; false when the location failed or found nothing.
    bool (*ground_zones)(qgame::Unported* engine, std::uint32_t node, std::uint8_t zones[4]) = nullptr;
    // The point the AI aims at on an entity; false when it has none.
    bool (*entity_aim_point)(qgame::Unported* engine, std::uint32_t entity, float out[3]) = nullptr;
};

// The type code a HUD icon (a 2D image) is registered with.
inline constexpr std::int32_t kHudIconObjectType = 2;

// One turret's fire context, the lock its shots take: the resolved target,
// the aim point and a word 0.
using FireContext = LockRecord;

class WiredTurrets : public TurretHooks {
public:
    explicit WiredTurrets(const TurretCalls& calls, std::FILE* log = stderr) : calls_(calls), log_(log) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::uint32_t handle_of(void* object) override;
    // The record leaves the live set and both maps, is released, the engine
    // is told, and the record is deleted.
    Turret* new_turret() override;
    void free_turret(Turret* record) override;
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

    // Scene nodes.
    std::uint32_t begin_node_search(const char* prefix) override;
    std::uint32_t next_node() override;
    const char* node_name(std::uint32_t node) override;
    std::uint32_t node_flags(std::uint32_t node) override;
    std::uint32_t node_model(std::uint32_t node) override;
    std::uint32_t find_in_tree(std::uint32_t node, const char* name) override;
    std::uint32_t find_below(std::uint32_t node, const char* name) override;
    std::uint32_t find_named_node(const char* name) override;
    void set_node_active(std::uint32_t node, std::int32_t flag) override;
    void set_box_hits(std::uint32_t node, std::int32_t flag) override;
    void node_point_to_world(std::uint32_t node, float* point) override;
    void node_rotation(std::uint32_t node, float* out) override;
    void node_translation(std::uint32_t node, float* out) override;
    std::uint32_t node_matrix(std::uint32_t node) override;
    float matrix_height(std::uint32_t matrix) override;
    void set_node_translation(std::uint32_t node, float x, float y, float z) override;
    std::int32_t node_bounds(std::uint32_t node, float* out) override;
    void update_dirty_nodes() override;
    // The damage tint: the node's fog override in red (1, 0, 0), as strong as
    // the strength; set_tint_on switches it on and off.
    void set_tint(std::uint32_t node, float strength) override;
    void set_tint_on(std::uint32_t node, std::int32_t flag) override;
    // The model's texture scroll on, with speeds 10 and 0.
    void start_texture_scroll(std::uint32_t model) override;
    void node_world_position(std::uint32_t node, float* out) override;
    void set_node_matrix(std::uint32_t node, std::uint32_t matrix) override;
    // HUD icons: 2D images, deleted through the handle.
    std::uint32_t load_hud_icon(const char* name) override;
    void free_object(std::uint32_t h) override;
    std::uint32_t world_node() override;
    void scroll_textures(std::uint32_t model) override;
    void attach_node(std::uint32_t entity, std::uint32_t node, std::uint32_t* target,
                     std::uint32_t* centroid) override;

    // The matrix stack.
    void matrix_push() override;
    void matrix_identity() override;
    void matrix_apply_node(std::uint32_t node) override;
    void matrix_transform_point(float* point) override;
    void matrix_rotate_vector(float* vector) override;
    void matrix_pop() override;

    // Effect animations and sounds.
    std::uint32_t anim_by_name(const char* name) override;
    void anim_reset_on(std::uint32_t anim, std::uint32_t node) override;
    void anim_play_dir(std::uint32_t anim, std::uint32_t node) override;
    // The turret becomes the animation's owner unless another owns it: the
    // animation's callback events then reach Turret::on_command as commands.
    void set_anim_owner(std::uint32_t entity, std::uint32_t anim) override;
    std::uint32_t find_sound(const char* name) override;
    void play_sound_at(std::uint32_t sound, const float* position) override;

    // Weapons, beams and hits.
    std::uint32_t weapon_by_name(const char* name) override;
    float weapon_range(std::uint32_t weapon) override;
    std::uint32_t weapon_flags(std::uint32_t weapon) override;
    // The flags of the definition's fire effect (2: the muzzle animation
    // follows a set origin).
    std::uint32_t weapon_kind_flags(std::uint32_t weapon) override;
    float weapon_arc(std::uint32_t weapon) override;
    std::uint32_t create_beam(std::uint32_t weapon, std::uint32_t node, std::uint32_t gun,
                              const float* muzzle, const float* direction) override;
    std::uint32_t free_beam(std::uint32_t beam) override;
    void stop_beam(std::uint32_t beam) override;
    void start_beam(std::uint32_t beam) override;
    bool set_hit_callback(std::uint32_t entity, std::uint32_t node) override;
    void clear_hit_callback(std::uint32_t node) override;
    std::uint32_t hit_shooter() override;
    // The record that owns the node by its owner marks (the node that fired
    // stands for its mech or vehicle).
    std::uint32_t entity_node(std::uint32_t node) override;
    // A mech attacker takes the destroyed turret into its kill credit;
    // anything else is left alone.
    void credit_attacker(std::uint32_t attacker, std::uint32_t entity) override;
    void report_destroyed() override;
    void report_health(float health) override;
    void go_off(std::uint32_t weapon, const float* position) override;
    float arc_lift(std::uint32_t weapon, const float* muzzle, std::uint32_t aim_point) override;
    void set_weapon_origin(std::uint32_t weapon, std::uint32_t node) override;
    void fire_weapon(std::uint32_t weapon, std::uint32_t node, const float* muzzle, const float* direction,
                     const float* extra, bool enemy) override;
    std::uint32_t ams_target(AntiMissile* ams) override;

    // Teams and candidates.
    std::uint32_t team_of(std::uint32_t entity) override;
    std::uint32_t team_word(std::uint32_t h) override;
    std::uint32_t candidate_handle(ai::Candidate* candidate) override;
    // 1 when the entity is a mech or a live registered vehicle whose zone list
    // meets the turret's; 0 otherwise.
    std::int32_t zones_meet(std::uint32_t entity, const Turret* turret) override;
    // The target code's line of sight from the turret to the candidate.
    bool can_see(std::uint32_t entity, ai::Candidate* candidate) override;

    // Raw floats of an object.
    float object_float(std::uint32_t object, std::int32_t index) override;
    void set_object_float(std::uint32_t object, std::int32_t index, float value) override;

    // Emptied before each build.
    void clear();
    // The aim points go at the mission's end.
    void clear_aim_points() { aim_points_.clear(); }
    const std::set<Turret*>& live() const { return live_; }
    // The turret record a handle names; null for 0 or anything unknown.
    Turret* turret_of(std::uint32_t entity) { return record_of(entity); }
    const std::map<Turret*, FireContext>& fire_contexts() const { return fire_; }
    // The stored aim point behind a handle aim_point gave.
    const std::array<float, 3>* aim_point_of(std::uint32_t handle) const;

private:
    Turret* record_of(std::uint32_t entity);
    void forget_fire_context(Turret* turret);
    void* object(std::uint32_t handle);
    template <class T>
    T* as(std::uint32_t handle) {
        return static_cast<T*>(object(handle));
    }

    TurretCalls calls_;
    std::FILE* log_;
    std::set<Turret*> live_;
    std::map<Turret*, FireContext> fire_;
    std::map<std::uint32_t, std::array<float, 3>> aim_points_;
    // The named nodes of the current search, in list order, and the next one.
    std::vector<std::uint32_t> search_;
    std::size_t search_next_ = 0;
    // The storage of the pushed matrices, one a push (stable addresses).
    std::deque<qmath::Matrix43> pushed_;
};

// The turret module's wiring: with a record, the module keeps a copy of its
// entries in a new WiredTurrets and makes it the current turret hooks; with
// null it puts the default hooks back and drops its object (and with it the
// live set and both maps).
void wire_turrets(const TurretCalls* calls);
// The object wire_turrets made current; null while unwired.
WiredTurrets* wired_turrets();

}  // namespace korv3::tur

namespace korv3 {

struct EngineLink;

// The registry of the mission's live turrets over the wired turret hooks
// (every answer none, every step nothing, while unwired).
// The registered turret an object is; null for anything else.
tur::Turret* live_turret(const void* object);
// The registered turret of a handle; null for 0 or once the turret is gone.
tur::Turret* turret_of_handle(std::uint32_t handle);
// Empties the live set and both maps, then builds the mission's turrets.
bool turrets_create(const char* file, std::int32_t value);
// A registered turret leaves the set, both maps and the turret list, and is
// deleted (the engine is told); true when it was one.
bool turret_remove(tur::Turret* turret);
// The command of an animation the turret owns (wake, sleep, shut down or
// passed on); false when the handle names no live turret.
bool turret_command(std::uint32_t handle, std::int32_t code);
// The mission's end: the build's icons and definitions go, and the aim points.
void turrets_mission_end();

// The game's wiring of the turret module over the engine link (the engine,
// its report, the old-global read, the handle of an object, the object of a
// handle and the forgetting of a handle); null unwires. The program hands it
// to the engine wiring (add_game_module_wiring), as the turret module lies
// above the engine's library.
void wire_turret_module(const EngineLink* link);

}  // namespace korv3
