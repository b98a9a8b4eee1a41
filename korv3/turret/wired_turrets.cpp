#include "korv3/turret/wired_turrets.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qmodel/view.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/ai/anim_owner_links.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/vehicles/kill_credit.h"
#include "korv3/turret/turret.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3::tur {

std::int64_t WiredTurrets::unported(const char* name, qgame::UnportedArgs args) {
    return calls_.unported != nullptr ? calls_.unported(calls_.engine, name, args) : 0;
}

std::uint32_t WiredTurrets::handle_of(void* object) {
    return object != nullptr && calls_.handle_for != nullptr ? calls_.handle_for(calls_.engine, object) : 0;
}

// A new record may stand where a freed object stood whose handle was never
// dropped: the record must not inherit that older handle. The sensors order
// the entities by handle, so an inherited one put the turret before the
// mission's mechs in some runs and after them in others.
Turret* WiredTurrets::new_turret() {
    auto* record = new Turret;
    if (calls_.drop_handle != nullptr) calls_.drop_handle(calls_.engine, record);
    return record;
}

void WiredTurrets::free_turret(Turret* record) {
    if (record == nullptr) return;
    live_.erase(record);
    forget_fire_context(record);
    aim_points_.erase(record->entity);
    Turret::release(record);
    if (calls_.turret_destroyed != nullptr) calls_.turret_destroyed(calls_.engine, record);
    delete record;
}

void WiredTurrets::report(std::int32_t line, const char* format, const char* text) {
    const std::string out = turret_report_line(line, format, text);
    std::fputs(out.c_str(), log_);
}

std::uint32_t WiredTurrets::player_entity() {
    if (calls_.old_read == nullptr) return 0;
    const std::uint32_t game = calls_.old_read(calls_.engine, kOldMissionStartWord);
    return game != 0 ? calls_.old_read(calls_.engine, game + 0x14) : 0;
}

Turret* WiredTurrets::record_of(std::uint32_t entity) {
    return entity != 0 && calls_.resolve != nullptr
               ? static_cast<Turret*>(calls_.resolve(calls_.engine, entity))
               : nullptr;
}

void* WiredTurrets::object(std::uint32_t handle) {
    return handle != 0 && calls_.resolve != nullptr ? calls_.resolve(calls_.engine, handle) : nullptr;
}

void WiredTurrets::register_turret(std::uint32_t entity) {
    if (entity == 0) return;
    ai::sensor_entities().push_back(entity);
    if (Turret* t = record_of(entity)) live_.insert(t);
}

void WiredTurrets::unregister_turret(std::uint32_t entity) {
    if (entity == 0) return;
    std::erase(ai::sensor_entities(), entity);
    if (Turret* t = record_of(entity)) {
        live_.erase(t);
        forget_fire_context(t);
    }
}

// A lock that would outlive its entry is taken back first.
void WiredTurrets::forget_fire_context(Turret* turret) {
    auto it = fire_.find(turret);
    if (it == fire_.end()) return;
    if (shot_spawn_params().lock == &it->second) set_spawn_lock(nullptr, nullptr);
    fire_.erase(it);
}

namespace {
// The zone a turret's node is drawn in: the first of its zones that the
// active camera's zone list holds too, when there is a camera and they share
// one; else the second byte of its zone list.
std::int32_t node_zone_id(const std::uint8_t* zones) {
    const korv3::CameraControl* control = korv3::camera_control();
    const qcls::CameraData* data =
        control != nullptr && control->camera != nullptr ? qcls::camera_data(control->camera) : nullptr;
    if (data != nullptr) {
        const std::uint8_t* seen = data->zones;
        for (int i = 1; i <= zones[0] && i < 4; ++i) {
            for (int k = 1; k <= seen[0] && k < 4; ++k) {
                if (seen[k] == zones[i]) return zones[i];
            }
        }
    }
    return zones[1];
}
}  // namespace

void WiredTurrets::init_zone(std::uint32_t entity, std::uint32_t, std::int32_t) {
    Turret* t = record_of(entity);
    if (t == nullptr || t->node == 0) return;
    std::uint8_t zones[4] = {0, 0, 0, 0};
    if (calls_.ground_zones != nullptr && calls_.ground_zones(calls_.engine, t->node, zones)) {
        std::memcpy(t->zones, zones, sizeof zones);
        qcls::node_set_zone(as<qcls::Node>(t->node), node_zone_id(t->zones));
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

// The next shot locks on the turret's target and aim point while its
// target flag is set; off, the next shot takes no lock.
void WiredTurrets::set_fire_context(Turret* turret, bool on) {
    if (!on || turret == nullptr) {
        set_spawn_lock(nullptr, nullptr);
        return;
    }
    FireContext& c = fire_[turret];
    c.target = object(turret->target_entity);
    const auto* point = aim_point_of(turret->aim_point);
    c.point = point != nullptr ? point->data() : nullptr;
    c.velocity = nullptr;
    set_spawn_lock(&turret->target_flag, &c);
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
    while (!fire_.empty()) forget_fire_context(fire_.begin()->first);
    aim_points_.clear();
}

// ---- Scene nodes.

// The walk takes the named nodes whose names begin with the prefix, in the
// list's order, at its start; the first comes from the first next_node.
std::uint32_t WiredTurrets::begin_node_search(const char* prefix) {
    search_.clear();
    search_next_ = 0;
    const std::string_view want = prefix != nullptr ? prefix : "";
    for (qcls::ListEntry* e = qcls::list_head(qcls::kListAll); e != nullptr; e = e->next) {
        if (e->removed != 0 || e->node == nullptr) continue;
        if (std::string_view(e->node->name).starts_with(want)) search_.push_back(handle_of(e->node));
    }
    return 0;
}

std::uint32_t WiredTurrets::next_node() {
    while (search_next_ < search_.size()) {
        const std::uint32_t h = search_[search_next_++];
        if (h != 0) return h;
    }
    return 0;
}

const char* WiredTurrets::node_name(std::uint32_t node) {
    const auto* n = as<qcls::Node>(node);
    return n != nullptr ? n->name : nullptr;
}

std::uint32_t WiredTurrets::node_flags(std::uint32_t node) {
    const auto* n = as<qcls::Node>(node);
    return n != nullptr ? n->flags : 0;
}

std::uint32_t WiredTurrets::node_model(std::uint32_t node) {
    const auto* n = as<qcls::Node>(node);
    return n != nullptr ? handle_of(n->model) : 0;
}

std::uint32_t WiredTurrets::find_in_tree(std::uint32_t node, const char* name) {
    return handle_of(qcls::node_find_in_tree(as<qcls::Node>(node), name));
}

namespace {
// Depth first by exact name: the node, then its children in order.
qcls::Node* find_exact_below(qcls::Node* n, const char* name) {
    if (n == nullptr || name == nullptr) return nullptr;
    if (std::strcmp(n->name, name) == 0) return n;
    for (std::int32_t i = 0; i < n->child_count && n->children != nullptr; ++i) {
        if (qcls::Node* found = find_exact_below(n->children[i], name)) return found;
    }
    return nullptr;
}
}  // namespace

std::uint32_t WiredTurrets::find_below(std::uint32_t node, const char* name) {
    return handle_of(find_exact_below(as<qcls::Node>(node), name));
}

std::uint32_t WiredTurrets::find_named_node(const char* name) {
    return name != nullptr ? handle_of(qcls::list_find(qcls::kListAll, name)) : 0;
}

void WiredTurrets::set_node_active(std::uint32_t node, std::int32_t flag) {
    gwNodeSetActive(as<qcls::Node>(node), static_cast<std::uint32_t>(flag));
}

void WiredTurrets::set_box_hits(std::uint32_t node, std::int32_t flag) {
    qcls::node_set_intersect_bbox(as<qcls::Node>(node), flag);
}

void WiredTurrets::node_point_to_world(std::uint32_t node, float* point) {
    std::memset(point, 0, 3 * sizeof(float));
    qcls::node_point_to_world(as<qcls::Node>(node), point);
}

void WiredTurrets::node_rotation(std::uint32_t node, float* out) {
    std::memset(out, 0, 3 * sizeof(float));
    qcls::object3d_get_rotate(as<qcls::Node>(node), &out[0], &out[1], &out[2]);
}

void WiredTurrets::node_translation(std::uint32_t node, float* out) {
    std::memset(out, 0, 3 * sizeof(float));
    qcls::object3d_get_translate(as<qcls::Node>(node), &out[0], &out[1], &out[2]);
}

std::uint32_t WiredTurrets::node_matrix(std::uint32_t node) {
    return handle_of(qcls::object3d_matrix(as<qcls::Node>(node)));
}

// The translation's y: float 10 of the matrix.
float WiredTurrets::matrix_height(std::uint32_t matrix) {
    const auto* m = as<qmath::Matrix43>(matrix);
    return m != nullptr ? m->m[3][1] : 0.0f;
}

void WiredTurrets::set_node_translation(std::uint32_t node, float x, float y, float z) {
    qcls::object3d_set_translate(as<qcls::Node>(node), x, y, z);
}

// The minimum then the maximum corner; 1 and the output untouched when the
// node has no bounds.
std::int32_t WiredTurrets::node_bounds(std::uint32_t node, float* out) {
    qcls::Node* n = as<qcls::Node>(node);
    const float* bounds = n != nullptr ? qcls::node_bounds(n) : nullptr;
    if (bounds == nullptr) return 1;
    std::memcpy(out, bounds, 6 * sizeof(float));
    return 0;
}

// Every node waiting on the scene's update list is brought up to date.
void WiredTurrets::update_dirty_nodes() {
    qcls::update_pass();
}

void WiredTurrets::set_tint(std::uint32_t node, float strength) {
    static constexpr float kRed[3] = {1.0f, 0.0f, 0.0f};
    if (auto* n = as<qcls::Node>(node)) qcls::object3d_set_fog(n, kRed, strength);
}

void WiredTurrets::set_tint_on(std::uint32_t node, std::int32_t flag) {
    qcls::object3d_set_flag4(as<qcls::Node>(node), flag);
}

void WiredTurrets::node_world_position(std::uint32_t node, float* out) {
    std::memset(out, 0, 3 * sizeof(float));
    qcls::node_world_position(as<qcls::Node>(node), out);
}

// The turret turns its parts by writing their own matrices in place: such a
// matrix is already the node's, which is then only marked moved (its world
// matrix and its children's are built again). Any other matrix is set.
void WiredTurrets::set_node_matrix(std::uint32_t node, std::uint32_t matrix) {
    auto* n = as<qcls::Node>(node);
    const auto* m = as<qmath::Matrix43>(matrix);
    if (n == nullptr || m == nullptr) return;
    if (qcls::is_object3d(n) && m == qcls::object3d_matrix(n)) {
        // Marked as a set matrix, a turned part was no longer drawn (a fault
        // of the scene module's drawing not yet found); marked moved, it is.
        qcls::node_mark_moved(n);
        return;
    }
    qcls::object3d_set_matrix(n, m);
}

// A new image of the picture at (0, 0), centred.
std::uint32_t WiredTurrets::load_hud_icon(const char* name) {
    if (name == nullptr) return 0;
    qtwod::Object2D* image = new qtwod::Image(name, 0, 0, true);
    if (calls_.register_object != nullptr) calls_.register_object(calls_.engine, image, kHudIconObjectType);
    const std::uint32_t h = handle_of(image);
    if (h == 0) delete image;  // nothing could name it
    return h;
}

void WiredTurrets::free_object(std::uint32_t h) {
    auto* object = as<qtwod::Object2D>(h);
    if (object == nullptr) return;
    if (calls_.drop_handle != nullptr) calls_.drop_handle(calls_.engine, object);
    delete object;
}

// The mission's world node, from the world environment.
std::uint32_t WiredTurrets::world_node() {
    return handle_of(qmod::world_env().world);
}

void WiredTurrets::start_texture_scroll(std::uint32_t model) {
    if (auto* m = as<qmod::Model>(model)) qmod::model_set_texture_scroll(m, 1, 10.0f, 0.0f);
}

void WiredTurrets::scroll_textures(std::uint32_t model) {
    if (auto* m = as<qmod::Model>(model)) qmod::model_scroll_textures(m);
}

// The turret's target and centroid nodes: the model's "target" and
// "centroid" nodes under the node, else the node itself; 0 without a node.
void WiredTurrets::attach_node(std::uint32_t, std::uint32_t node, std::uint32_t* target,
                               std::uint32_t* centroid) {
    std::uint32_t t = 0, c = 0;
    if (qcls::Node* n = as<qcls::Node>(node)) {
        t = handle_of(qcls::node_find_in_tree(n, "target"));
        c = handle_of(qcls::node_find_in_tree(n, "centroid"));
        if (t == 0) t = node;
        if (c == 0) c = node;
    }
    if (target != nullptr) *target = t;
    if (centroid != nullptr) *centroid = c;
}

// ---- The matrix stack.

void WiredTurrets::matrix_push() {
    pushed_.emplace_back();
    qmath::matrix_push(&pushed_.back());
}

void WiredTurrets::matrix_identity() {
    qmath::matrix_identity();
}

void WiredTurrets::matrix_apply_node(std::uint32_t node) {
    gwNodeBuildNodeToAncestorMatrix(as<qcls::Node>(node), 3);
}

void WiredTurrets::matrix_transform_point(float* point) {
    qmath::matrix_transform_points(point, 1);
}

// By the transpose of the top matrix's rotation.
void WiredTurrets::matrix_rotate_vector(float* vector) {
    qmath::unrotate_points(vector, 1);
}

void WiredTurrets::matrix_pop() {
    qmath::matrix_pop();
    if (!pushed_.empty()) pushed_.pop_back();
}

// ---- Effect animations and sounds.

std::uint32_t WiredTurrets::anim_by_name(const char* name) {
    return name != nullptr ? handle_of(qeff::anim_by_name(name)) : 0;
}

void WiredTurrets::anim_reset_on(std::uint32_t anim, std::uint32_t node) {
    if (auto* a = as<qeff::AnimEntry>(anim)) qeff::anim_revalidate(a, as<qcls::Node>(node));
}

void WiredTurrets::anim_play_dir(std::uint32_t anim, std::uint32_t node) {
    if (auto* a = as<qeff::AnimEntry>(anim)) qeff::anim_play_dir(a, as<qcls::Node>(node), 0.0f, 0.0f, 0.0f);
}

// The animation is linked to the turret as every mission entity's is: its
// events reach the turret by its handle, not its address, so an event after
// the turret is gone finds nothing rather than a deleted record.
void WiredTurrets::set_anim_owner(std::uint32_t entity, std::uint32_t anim) {
    if (as<qeff::AnimEntry>(anim) == nullptr || record_of(entity) == nullptr) return;
    (void)anim_owner_link(entity, anim);
}

std::uint32_t WiredTurrets::find_sound(const char* name) {
    return name != nullptr ? handle_of(qsnd::find_sound(name)) : 0;
}

void WiredTurrets::play_sound_at(std::uint32_t sound, const float* position) {
    if (auto* s = as<qsnd::Playable>(sound)) qsnd::play_at(s, position, 1.0f, nullptr);
}

// ---- Weapons, beams and hits.

std::uint32_t WiredTurrets::weapon_by_name(const char* name) {
    return name != nullptr ? handle_of(weapon_definition_by_name(name)) : 0;
}

float WiredTurrets::weapon_range(std::uint32_t weapon) {
    const auto* w = as<WeaponDefinition>(weapon);
    return w != nullptr ? w->range : 0.0f;
}

std::uint32_t WiredTurrets::weapon_flags(std::uint32_t weapon) {
    const auto* w = as<WeaponDefinition>(weapon);
    return w != nullptr ? w->flags : 0;
}

std::uint32_t WiredTurrets::weapon_kind_flags(std::uint32_t weapon) {
    const auto* w = as<WeaponDefinition>(weapon);
    return w != nullptr ? w->fire.flags : 0;
}

// The definition's "GRAVITY" value.
float WiredTurrets::weapon_arc(std::uint32_t weapon) {
    const auto* w = as<WeaponDefinition>(weapon);
    return w != nullptr ? w->gravity : 0.0f;
}

std::uint32_t WiredTurrets::create_beam(std::uint32_t weapon, std::uint32_t node, std::uint32_t,
                                        const float* muzzle, const float* direction) {
    auto* w = as<WeaponDefinition>(weapon);
    if (w == nullptr) return 0;
    return handle_of(beam_create(w, object(node), nullptr, muzzle, direction, 2));
}

// 0 once freed; the handle when the beam could not be freed.
std::uint32_t WiredTurrets::free_beam(std::uint32_t beam) {
    auto* b = as<Beam>(beam);
    if (b == nullptr) return beam;
    return ::korv3::beam_free(b) == 0 ? 0 : beam;
}

void WiredTurrets::stop_beam(std::uint32_t beam) {
    if (auto* b = as<Beam>(beam)) beam_stop(b);
}

void WiredTurrets::start_beam(std::uint32_t beam) {
    if (auto* b = as<Beam>(beam)) beam_start(b);
}

namespace {
std::int32_t turret_hit(void* owner, WeaponDefinition*, HitRecord*, float damage) {
    return Turret::take_damage(static_cast<Turret*>(owner), damage);
}
}  // namespace

bool WiredTurrets::set_hit_callback(std::uint32_t entity, std::uint32_t node) {
    Turret* t = record_of(entity);
    void* n = object(node);
    if (t == nullptr || n == nullptr) return false;
    return set_hit_callback_notify(t, n, turret_hit, true) != 0;
}

void WiredTurrets::clear_hit_callback(std::uint32_t node) {
    if (void* n = object(node)) clear_hit_callbacks(n);
}

// The source of the hit being delivered.
std::uint32_t WiredTurrets::hit_shooter() {
    return handle_of(projectile_state().last_damage_source);
}

std::uint32_t WiredTurrets::entity_node(std::uint32_t node) {
    return handle_of(node_owner(as<qcls::Node>(node)));
}

void WiredTurrets::credit_attacker(std::uint32_t attacker, std::uint32_t entity) {
    if (VehicleRecord* mech = mech_entity(object(attacker))) credit_kill(mech, record_of(entity));
}

void WiredTurrets::report_destroyed() {
    ::korv3::report_destroyed(1, nullptr);
}

void WiredTurrets::report_health(float health) {
    projectile_state().health_fraction = health;
}

void WiredTurrets::go_off(std::uint32_t weapon, const float* position) {
    if (auto* w = as<WeaponDefinition>(weapon)) weapon_detonate(w, position, nullptr);
}

// The sine of the elevation for the weapon's arc towards the aim point; -1
// when there is none.
float WiredTurrets::arc_lift(std::uint32_t weapon, const float* muzzle, std::uint32_t aim_point) {
    const auto* w = as<WeaponDefinition>(weapon);
    const auto* at = aim_point_of(aim_point);
    if (w == nullptr || at == nullptr || muzzle == nullptr) return -1.0f;
    return weapon_lob_elevation(w, muzzle, at->data(), nullptr);
}

void WiredTurrets::set_weapon_origin(std::uint32_t weapon, std::uint32_t node) {
    if (auto* w = as<WeaponDefinition>(weapon)) set_fire_attach_node(w, object(node));
}

void WiredTurrets::fire_weapon(std::uint32_t weapon, std::uint32_t node, const float* muzzle,
                               const float* direction, const float* extra, bool enemy) {
    auto* w = as<WeaponDefinition>(weapon);
    if (w == nullptr) return;
    // The flag says the player is among the turret's enemies: such a shot is
    // not the player's side's.
    spawn_shot_tracked(w, object(node), nullptr, muzzle, direction, extra, !enemy);
}

std::uint32_t WiredTurrets::ams_target(AntiMissile* ams) {
    if (ams == nullptr) return 0;
    return handle_of(const_cast<float*>(ams->target_position()));
}

// ---- Teams and candidates.

std::uint32_t WiredTurrets::team_of(std::uint32_t entity) {
    return team_word(entity);
}

// The own team mask of the entity record that the sensors give for the
// handle; 0 when they give none.
std::uint32_t WiredTurrets::team_word(std::uint32_t h) {
    const ai::AiTarget* record = h != 0 ? ai::sensor_hooks()->ai_target(h) : nullptr;
    return record != nullptr ? record->side : 0;
}

std::uint32_t WiredTurrets::candidate_handle(ai::Candidate* candidate) {
    return candidate != nullptr ? candidate->entity : 0;
}

// A mech keeps no zone list of its own: its list is the open one, which
// meets every other.
std::int32_t WiredTurrets::zones_meet(std::uint32_t entity, const Turret* turret) {
    void* e = object(entity);
    if (e == nullptr || turret == nullptr) return 0;
    qmod::ZoneList own;
    if (mech_entity(e) == nullptr) {
        const LiveEntityTest is_live = live_entity_test();
        if (is_live == nullptr || !is_live(e)) return 0;
        std::memcpy(&own, static_cast<const BasicVehicle*>(e)->zones, sizeof own);
    } else {
        qmod::zone_list_clear(&own);
    }
    qmod::ZoneList theirs;
    std::memcpy(&theirs, turret->zones, sizeof theirs);
    return qmod::zone_lists_overlap(&own, &theirs) ? 1 : 0;
}

bool WiredTurrets::can_see(std::uint32_t entity, ai::Candidate* candidate) {
    return candidate != nullptr && line_of_sight_between(entity, candidate->entity, nullptr);
}

// ---- Raw floats of an object.

float WiredTurrets::object_float(std::uint32_t h, std::int32_t index) {
    const auto* f = as<float>(h);
    return f != nullptr && index >= 0 ? f[index] : 0.0f;
}

void WiredTurrets::set_object_float(std::uint32_t h, std::int32_t index, float value) {
    if (auto* f = as<float>(h); f != nullptr && index >= 0) f[index] = value;
}

}  // namespace korv3::tur
