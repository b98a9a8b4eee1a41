/*
 * Creates, places, damages, destroys and frees vehicles, reaching the engine through a replaceable
 * hooks object whose default bodies stand here too. Creation ties a scene node, a controls object
 * and the vehicle together; the controls carry health, speeds and angles, while the vehicle
 * carries its position, zones, weapons and alive flag. A hit passes through the take_hit hook to
 * the damage sums and, once health is gone, through the destroy_vehicle hook to the death routine,
 * so a replacement can step in at either point. Engine sounds live in one list shared between
 * vehicles. Release takes apart what creation joined and has to run before the vehicle's memory
 * goes.
 */
#include "korv3/veh_basic/veh_basic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "korv3/options/detail_options.h"
#include "korv3/veh_basic/camera_mode.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {
namespace {

// The list of operations is read twice: through this table code, which the count check below
// relies on, and again further down with other macros to produce the default bodies.
#define KV3_HOOK_TABLE "korv3/veh_basic/veh_basic_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Adding or dropping an operation in the list stops the build here until the number is changed to
// match.
static_assert(kOperationCount == 99, "the basic vehicle hooks carry 99 operations after the two inherited");

// Both objects are initialised at compile time, so a vehicle made from another file's static
// constructor already finds the default hooks in the slot.
constinit VehBasicHooks g_default;
constinit qgame::HookSlot<VehBasicHooks> g_hooks{&g_default};

// The slot is read when a function runs and the pointer is not kept between calls, so newly
// installed hooks take effect from the next call on.
VehBasicHooks* hooks() {
    return g_hooks.get();
}

// Entries are held by pointer because vehicles keep the address of an EngineSound; a growing
// vector may move its elements, but the objects they point to stay where they are.
std::vector<std::unique_ptr<EngineSound>>& sound_list() {
    static std::vector<std::unique_ptr<EngineSound>> list;
    return list;
}

// Compared with the raw damage, before the mass is taken into account. A hit of exactly 5 does not
// push the vehicle.
constexpr float kPushThreshold = 5.0f;

}  // namespace

VehBasicHooks* veh_basic_hooks() {
    return g_hooks.get();
}
void set_veh_basic_hooks(VehBasicHooks* h) {
    g_hooks.install(h);
}

// An entry written as KV3_HOOK gets a generated body. KV3_HOOK_OWN expands to nothing here, so
// such an entry needs a handwritten body below; changing an entry from one kind to the other means
// adding or removing that body.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(VehBasicHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/veh_basic/veh_basic_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

const void* VehBasicHooks::mark(const void* object) {
    return object;
}
std::int32_t VehBasicHooks::note_new_object(void*, std::int32_t) {
    return 0;
}
// Differs from the old game: the defaults of the hand-over, the release and
// the start of the controls do their work rather than only reporting, so a
// vehicle made before the game's hooks are in place owns working controls.
void VehBasicHooks::give_vehicle(VehicleControls* controls, BasicVehicle* vehicle) {
    if (controls == nullptr) return;
    controls->vehicle = vehicle;
    // Controls made before their vehicle (the AI's) know it from here on as
    // the item they drive: their brain names the vehicle by it.
    if (controls->vehicle_item == nullptr) controls->vehicle_item = vehicle;
}
// The vehicle owns its controls, including those handed to it by a caller, so they must come from
// new. Null is accepted, and the caller clears its own pointer afterwards.
void VehBasicHooks::release_controls(VehicleControls* controls) {
    delete controls;
}
// The list is filled on the first request; later requests find it made and only return it.
CameraModes* VehBasicHooks::camera_modes() {
    make_vehicle_camera_modes();
    return &vehicle_camera_modes();
}
void VehBasicHooks::prepare_type(const char*, const char*) {}
// Stores the node as well as reporting, because attaching and releasing a vehicle rely on v->node
// having changed afterwards. A null node detaches.
void VehBasicHooks::attach_node(BasicVehicle* vehicle, qcls::Node* node) {
    qgame::Report<void>{this, kLabel_attach_node}(0, 0, 0);
    if (vehicle != nullptr) vehicle->node = node;
}
void VehBasicHooks::store_node(BasicVehicle* vehicle, qcls::Node* node) {
    qgame::Report<void>{this, kLabel_store_node}(0, 0, 0);
    if (vehicle != nullptr) vehicle->node = node;
}
// The cast back to the real type is needed for the destructor to run, so the list must have been
// made with new as a WeaponGroups.
void VehBasicHooks::free_weapon_list(void* list) {
    delete static_cast<WeaponGroups*>(list);
}
void* VehBasicHooks::find_sound(const char* name) {
    return name != nullptr ? qsnd::find_sound(name) : nullptr;
}
// The name sits in the derived types, not in the common head, so kind has to be read first to
// choose the cast. Whatever is not a group is read as a single sound.
const char* VehBasicHooks::sound_name(void* sound) {
    const auto* p = static_cast<const qsnd::Playable*>(sound);
    if (p == nullptr) return nullptr;
    return p->kind == qsnd::kKindGroup ? static_cast<const qsnd::Group*>(p)->name
                                       : static_cast<const qsnd::Sound*>(p)->name;
}
// A started engine sound is held, so that it stays to be moved with its
// vehicle; letting go of it gives it back to the sound module.
bool VehBasicHooks::clear_request(void* sound) {
    return qsnd::unreserve_instance(static_cast<qsnd::InstanceHead*>(sound)) != 0;
}
bool VehBasicHooks::start_source(void* source) {
    return qsnd::reserve_instance(static_cast<qsnd::InstanceHead*>(source)) != 0;
}
std::int32_t VehBasicHooks::stop_sound(void* sound) {
    return qsnd::stop(static_cast<qsnd::InstanceHead*>(sound));
}
std::int32_t VehBasicHooks::update_source(void* source, const float* position, const float* velocity,
                                          std::int32_t flag) {
    return qsnd::update_3d(static_cast<qsnd::InstanceHead*>(source), position, velocity, flag);
}
void* VehBasicHooks::play_at(void* sound, const float* position, float volume, const float* velocity) {
    return qsnd::play_at(static_cast<qsnd::Playable*>(sound), position, volume, velocity);
}
qeff::AnimEntry* VehBasicHooks::anim_by_name(const char* name) {
    return name != nullptr ? qeff::anim_by_name(name) : nullptr;
}
void VehBasicHooks::report(std::uint32_t kind, const char* file, std::int32_t line, const char* text) {
    qerr::report(kind, file, line, text);
}
const qrdr::Node* VehBasicHooks::find_value(const qrdr::Node* block, const char* key) {
    return qrdr::find_value(block, key);
}
// Copies the bytes instead of reading through a cast pointer, which avoids alignment and aliasing
// trouble. Null reads as 0. The sound reader uses it to get a node's type.
std::int32_t VehBasicHooks::first_word(const void* pointer) {
    std::int32_t v = 0;
    if (pointer != nullptr) std::memcpy(&v, pointer, sizeof v);
    return v;
}
char* VehBasicHooks::get_text(const qrdr::Node* block, const char* key) {
    return qrdr::get_text(block, key);
}
bool VehBasicHooks::key_text(const qrdr::Node* block, const char* key, char** out) {
    return qrdr::node_text(qrdr::find_value(block, key), out);
}
void VehBasicHooks::controls_start(VehicleControls* controls, const qrdr::Node* block) {
    if (controls != nullptr) controls->start(block);
}
// The default reaches no world: nothing is found.
std::int32_t VehBasicHooks::locate_point(float, float, float, LocateResults* results) {
    if (results != nullptr) results->count = 0;
    return 1;
}
void VehBasicHooks::test_points(const float*, std::int32_t, float, void*) {}
// Only reports the three coordinates, so point must not be null. The vehicle's own position is
// written by veh_basic_place, not here.
void VehBasicHooks::set_position(BasicVehicle*, const float* point) {
    qgame::Report<void>{this, kLabel_set_position}(point[0], point[1], point[2]);
}
void VehBasicHooks::destroy_vehicle(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) {
    veh_basic_die(vehicle, a, b);
}
// The zone number is dropped, so by default the same damage counts wherever on the vehicle the hit
// landed.
std::int32_t VehBasicHooks::take_hit(BasicVehicle* vehicle, WeaponDefinition* weapon, std::int32_t,
                                     float damage) {
    return veh_basic_take_hit(vehicle, weapon, damage);
}
std::uint32_t VehBasicHooks::weapon_flags(WeaponDefinition* weapon) {
    return weapon != nullptr ? weapon->flags : 0;
}
// Null counts as dead. The hit code depends on this: after asking here it uses the controls
// without testing them again, so a replacement must also answer true for null.
bool VehBasicHooks::controls_dead(VehicleControls* controls) {
    return controls == nullptr || controls->is_dead();
}
void VehBasicHooks::controls_death(VehicleControls* controls, std::int32_t a, std::int32_t b) {
    if (controls != nullptr) controls->notify_death(a, b);
}
void VehBasicHooks::brain_detached(BasicVehicle*, std::int32_t) {}
std::int32_t VehBasicHooks::thermal_glow_apply(ThermalGlow* glow, qcls::Node* node, WeaponDefinition* weapon,
                                               float amount) {
    // The full qualification picks the free function; the bare name would find this member and
    // call itself without end. The release below needs it for the same reason.
    return ::korv3::thermal_glow_apply(glow, node, weapon, amount);
}
void VehBasicHooks::thermal_glow_release(ThermalGlow* glow, qcls::Node* node) {
    ::korv3::thermal_glow_release(glow, node);
}
// The segment of the hit being delivered: where the shot came from, then
// where it hit.
void VehBasicHooks::shot_segment(float* first, float* second) {
    const ProjectileState& p = projectile_state();
    std::memcpy(first, p.from_point, sizeof p.from_point);
    std::memcpy(second, p.hit_point, sizeof p.hit_point);
}
std::int32_t VehBasicHooks::game_intensity() {
    return intensity();
}
std::int32_t VehBasicHooks::controls_dynamics_layer(VehicleControls* controls) {
    return controls != nullptr ? controls->has_dynamics_layer() : 0;
}
bool VehBasicHooks::controls_ai_driven(VehicleControls* controls) {
    return controls != nullptr && controls->is_ai_driven();
}
std::int32_t VehBasicHooks::controls_goal_node(VehicleControls* controls) {
    return controls != nullptr ? controls->goal_node() : 0;
}
std::int32_t VehBasicHooks::controls_ai_mode(VehicleControls* controls) {
    return controls != nullptr ? controls->ai_mode() : -1;
}
// A scene node's name is its first field.
const char* VehBasicHooks::node_name(qcls::Node* node) {
    return node != nullptr ? node->name : nullptr;
}
void VehBasicHooks::world_position(BasicVehicle* vehicle, float* out) {
    std::memcpy(out, vehicle->position, sizeof vehicle->position);
}
// The default knows no camera.
const std::uint8_t* VehBasicHooks::camera_zones() {
    return nullptr;
}
std::int32_t VehBasicHooks::altitude_flag(qcls::Node* node) {
    std::uint32_t flag = 0;
    qcls::node_get_altitude_surface(node, &flag);
    return static_cast<std::int32_t>(flag);
}
void VehBasicHooks::set_altitude_flag(qcls::Node* node, std::int32_t flag) {
    qcls::node_set_altitude_surface(node, flag);
}
void VehBasicHooks::set_zone(qcls::Node* node, std::int32_t zone) {
    qcls::node_set_zone(node, zone);
}
void VehBasicHooks::set_node_active(qcls::Node* node, std::int32_t active) {
    gwNodeSetActive(node, static_cast<std::uint32_t>(active));
}
void VehBasicHooks::set_rotation(qcls::Node* node, float x, float y, float z) {
    qcls::object3d_set_rotate(node, x, y, z);
}
void VehBasicHooks::update_node(qcls::Node* node) {
    gwNodeUpdate(node);
}
void* VehBasicHooks::node_model(qcls::Node* node) {
    return node != nullptr ? static_cast<void*>(node->model) : nullptr;
}
float VehBasicHooks::texture_scroll(void* /*model*/, float speed_a, float speed_b) {
    qgame::Report<void>{this, kLabel_texture_scroll}(1, speed_a, speed_b);
    qgame::Report<void>{this, "0x00541ad0"}();
    return 0.0f;
}
std::int32_t VehBasicHooks::refresh_scene() {
    return 0;
}
void VehBasicHooks::test_point_list(const void*, std::int32_t, void*) {}
void VehBasicHooks::set_intersect(qcls::Node* node, std::int32_t on) {
    qcls::node_set_intersect(node, on);
}
std::uint32_t VehBasicHooks::frame_counter() {
    return qcls::frame_counter();
}
// The game step the engine last set.
float VehBasicHooks::frame_step() {
    return projectile_state().step;
}
// The reciprocal of this object's frame step; a zero step gives 10000 rather
// than a division by zero.
float VehBasicHooks::inverse_frame_step() {
    const float step = frame_step();
    return step == 0.0f ? 10000.0f : 1.0f / step;
}
KV3_HOOK_DEFAULTS_END

// ---- Creation.

void veh_basic_attach_controls(BasicVehicle* v, VehicleControls* controls, qcls::Node* node) {
    VehBasicHooks* h = hooks();
    if (controls != nullptr) {
        v->controls = controls;
        h->give_vehicle(controls, v);
    } else {
        // Differs from the old game: the AI controls were built inside a raw
        // block of 2,672 bytes (the hooks' allocation); they are made as an
        // object of their own class.
        v->controls = h->make_ai_controls(v);
        if (v->controls != nullptr) v->controls->vehicle = v;
    }
    h->refresh_scene();
    if (node != nullptr) {
        h->attach_node(v, node);
        h->register_vehicle(v);
    }
}

// Uses the node already called node_name if there is one; otherwise copies the template node
// called type, names the copy and adds it to the world. The null returns all come before the
// vehicle is allocated and the controls are handed over, so on failure the caller still owns the
// controls it passed.
BasicVehicle* veh_basic_create(VehicleControls* controls, const char* type, const char* node_name,
                               const char* second) {
    VehBasicHooks* h = hooks();
    qcls::Node* node = h->find_named(node_name);
    if (node == nullptr) {
        qcls::Node* tmpl = h->find_named(type);
        if (tmpl == nullptr) return nullptr;
        node = h->copy_tree(tmpl);
        if (node == nullptr) return nullptr;
        h->name_node(node, node_name);
        if (!h->add_to_world(node)) {
            // Differs from the old game: the refused copy is deleted rather
            // than left as an orphan tree.
            h->delete_tree(node);
            return nullptr;
        }
    }
    auto* v = new BasicVehicle;
    h->note_new_object(v, kBasicVehicleType);
    // Only needed when AI controls are about to be made, and it has to come first because the next
    // call makes them.
    if (controls == nullptr) h->prepare_type(type, node_name);
    veh_basic_attach_controls(v, controls, node);
    if (v->controls != nullptr) v->controls->type_name = second != nullptr ? second : type;
    return v;
}

// Does more than its name says: it also sets the motion animation and finally starts the controls
// from the same block. The controls should therefore be attached before this is called.
void veh_basic_read_sounds(BasicVehicle* v, const qrdr::Node* block, const char* /*name*/,
                           std::int32_t /*flag*/) {
    VehBasicHooks* h = hooks();
    const qrdr::Node* sounds = h->find_value(block, "sounds");
    // The first word of a parsed node is its type. A "sounds" key holding a plain value instead of
    // a list is passed over, and the engine sound stays as it was.
    if (sounds != nullptr && h->first_word(sounds) == static_cast<std::int32_t>(qrdr::kList)) {
        char* engine = nullptr;
        if (h->key_text(sounds, "engine", &engine) && engine != nullptr)
            v->engine_sound = engine_sound_find(engine);
    }
    char* motion = nullptr;
    if (h->key_text(block, "motion_anim", &motion) && motion != nullptr) {
        // The running effect belongs to the earlier animation, so it is stopped and its handle
        // cleared before the new animation is set. A block without the key leaves both alone.
        h->stop_effect(v->motion_effect);
        v->motion_effect = nullptr;
        v->motion_anim = h->anim_by_name(motion);
    }
    h->controls_start(v->controls, block);
}

// ---- The engine sound list.

EngineSound* engine_sound_find(const char* name) {
    if (name == nullptr) return nullptr;
    VehBasicHooks* h = hooks();
    for (auto& e : sound_list()) {
        const char* n = h->sound_name(e->sound);
        if (n != nullptr && std::strcmp(n, name) == 0) return e.get();
    }
    void* sound = h->find_sound(name);
    if (sound == nullptr) return nullptr;
    // Tested only after the search, so a full list still serves the sounds it already has; only a
    // new one is refused, with a report.
    if (sound_list().size() >= kEngineSoundLimit) {
        h->report(512, kVehBasicSource, kLineSoundListFull, "CQEngineSoundList is too small");
        return nullptr;
    }
    sound_list().push_back(std::make_unique<EngineSound>(EngineSound{nullptr, sound, nullptr}));
    return sound_list().back().get();
}

// The slot is the address of the vehicle's own pointer and doubles as the owner's identity, so it
// must not move while the claim lasts. The first call claims the entry and starts the sound, and
// returns -1 even when the start succeeds; later calls from that slot move the playing instance
// and return the update's result.
std::int32_t engine_sound_play(EngineSound** slot, const float* position, const float* velocity,
                               std::int32_t flag) {
    EngineSound* e = slot != nullptr ? *slot : nullptr;
    if (e == nullptr) return -1;
    // One entry plays for one vehicle at a time. If vehicle A has claimed it, a call with B's slot
    // gets -1 and changes nothing until the claim is given up.
    if (e->owner != nullptr && e->owner != slot) return -1;
    e->owner = slot;
    VehBasicHooks* h = hooks();
    if (e->playing != nullptr) return h->update_source(e->playing, position, velocity, flag);
    if (void* source = h->play_at(e->sound, position, 1.0f, velocity)) {
        e->playing = source;
        h->start_source(source);
    }
    return -1;
}

// Gives up the claim but keeps the playing instance, set to the origin without a velocity. The
// next slot to call engine_sound_play then takes that instance over by an update instead of
// starting another. The slot itself is not cleared; the caller does that.
void engine_sound_release(EngineSound** slot) {
    EngineSound* e = slot != nullptr ? *slot : nullptr;
    if (e == nullptr || e->owner == nullptr) return;
    e->owner = nullptr;
    if (e->playing != nullptr) {
        static const float rest[3] = {0, 0, 0};
        hooks()->update_source(e->playing, rest, nullptr, 0);
    }
}

// Each playing instance is first let go and then stopped. Clearing the list destroys the entries,
// so pointers obtained from engine_sound_find must not be used after this and have to be looked up
// again.
void engine_sounds_stop_all() {
    VehBasicHooks* h = hooks();
    for (auto& e : sound_list()) {
        if (e->playing != nullptr) {
            h->clear_request(e->playing);
            h->stop_sound(e->playing);
        }
        *e = EngineSound{};
    }
    sound_list().clear();
}

std::size_t engine_sound_count() {
    return sound_list().size();
}

// ---- Placing.

void veh_basic_place(BasicVehicle* v, const float* position, float heading) {
    VehBasicHooks* h = hooks();
    float p[3] = {position[0], position[1], position[2]};
    LocateResults results;
    // Asks from 10 above the wanted height and stands the vehicle 0.1 above the first surface
    // returned. For a height of 20 with that surface at 18.5, the query uses 30 and the vehicle
    // ends at 18.6. Without a surface it stays at 20.
    if (h->locate_point(p[0], p[1] + 10.0f, p[2], &results) == 0 && results.count >= 1) {
        p[1] = results.heights[0] + 0.1f;
    }
    h->set_position(v, p);
    // Written here as well because the hook need not store the point; the default one only reports
    // it.
    std::memcpy(v->position, p, sizeof p);
    VehicleControls* c = v->controls;
    if (c != nullptr) {
        // The heading is in radians and replaces only this angle; angles[0] and angles[2] are not
        // set here. It is in place before the resync below.
        c->angles[1] = heading;
        c->clear_input();
    }
    h->resync_vehicle(v);
    if (c == nullptr) return;
    c->side_speed = c->vertical_speed = c->speed = 0;
    // The count is held against the array size as well, so a count larger than kSupportPoints
    // cannot write past the end. The collision loops use the same double limit.
    for (std::int32_t i = 0; i < c->support_count && i < kSupportPoints; ++i) c->support_speeds[i] = 0;
    c->airborne = 0;
    if (c->serial != 0) {
        for (std::int32_t i = 0; i < c->collision_count && i < kCollisionPoints; ++i) {
            // The previous points all take the new place itself, without their offsets, so nothing
            // of the old place remains in them to be compared with after the jump.
            std::memcpy(c->collision_points_previous[i], p, sizeof p);
        }
    }
}

// ---- Hits and death.

std::int32_t veh_basic_take_hit(BasicVehicle* v, WeaponDefinition* weapon, float damage) {
    VehBasicHooks* h = hooks();
    VehicleControls* c = v->controls;
    if (h->controls_dead(c)) {
        v->alive = 0;
        v->engine_sound = nullptr;
        return 0;
    }
    const std::uint32_t flags = weapon != nullptr ? h->weapon_flags(weapon) : 0;
    bool destroyed = false;
    if (weapon != nullptr && (flags & kImpactBit) != 0) {
        if ((flags & kFreezeBit) != 0) {
            // A freezing hit takes no health: 40 damage adds 0.4 to the glow. A result of 2 stops
            // the vehicle's motion and ends the hit here; other results go on to the glow update
            // below.
            if (h->thermal_glow_apply(&c->thermal, v->node, weapon, 0.01f * damage) == 2) {
                c->motion_off = 1;
                return 0;
            }
        } else {
            c->health -= damage;
        }
        // The amount is the share of health lost. From 150 of 200, a hit of 50 leaves 100 and
        // passes 0.5.
        h->thermal_glow_apply(&c->thermal, v->node, weapon, 1.0f - c->health / c->health_start);
        destroyed = c->health <= 0.0f;
    } else {
        if (c->motion_off != 0) {
            // A vehicle whose motion is off also loses a share of its remaining health set by the
            // thermal level. With health 80, level 0.5 and damage 10 it drops by 50 to 30, where
            // it would otherwise keep 70.
            c->health -= c->thermal.level * c->health + damage;
        } else {
            c->health -= damage;
        }
        if (c->health <= 0.0f) {
            // Without a weapon there is nobody to credit, so the vehicle is destroyed directly.
            if (weapon == nullptr) {
                h->destroy_vehicle(v, 0, 0);
                return 1;
            }
            destroyed = true;
        }
    }
    if (destroyed) {
        // The credit is given before the vehicle is destroyed, while it is still alive and has its
        // weapons. A shot without an attacker, or an attacker without an entity, credits nobody.
        if (void* attacker = h->shot_attacker()) {
            if (void* owner = h->attacker_entity(attacker)) h->credit_kill(owner, v);
        }
        h->report_destroyed();
        h->destroy_vehicle(v, 0, 0);
        return 0;
    }
    h->report_health(c->health / c->health_start);
    // Only a survived weapon hit without the impact bit pushes the vehicle, and it must do more
    // than 5 damage. The push scales with damage times inverse mass, so 20 damage at an inverse
    // mass of 0.1 gives d = 2.
    if (weapon != nullptr && (flags & kImpactBit) == 0 && damage > kPushThreshold) {
        const float d = damage * c->inverse_mass;
        float first[3] = {0, 0, 0}, second[3] = {0, 0, 0};
        h->shot_segment(first, second);
        // Points from the hit back towards where the shot came from, which is why the speeds below
        // are reduced by it.
        float dir[3] = {first[0] - second[0], first[1] - second[1], first[2] - second[2]};
        normalize3(dir);
        // The node's side and back rows.
        float x_axis[3] = {1, 0, 0}, z_axis[3] = {0, 0, 1};
        // The matrix holds rows of three floats, so the third row starts at index 6. Without a
        // matrix the world's x and z axes stand in.
        if (const float* m = h->node_matrix(v->node)) {
            std::memcpy(x_axis, m, sizeof x_axis);
            std::memcpy(z_axis, m + 6, sizeof z_axis);
        }
        const float along_z = dir[0] * z_axis[0] + dir[1] * z_axis[1] + dir[2] * z_axis[2];
        const float along_x = dir[0] * x_axis[0] + dir[1] * x_axis[1] + dir[2] * x_axis[2];
        // For d = 2 and a shot straight along the positive z row, along_z is 1: angles[0] falls by
        // 0.05 and speed by 3.334. A sideways shot changes angles[2] and side_speed by the same
        // amounts, but the angle rises.
        c->angles[0] -= 0.025f * d * along_z;
        c->angles[2] += 0.025f * d * along_x;
        c->side_speed -= 1.667f * d * along_x;
        c->speed -= 1.667f * d * along_z;
    }
    return 0;
}

// Intensity 2 halves the damage and 0 doubles it, so 10 becomes 5 or 20; other values leave it
// alone. The scaled figure goes through the hook, so a replacement take_hit must not scale it
// again.
void veh_basic_hit_zone_damage(BasicVehicle* v, WeaponDefinition* weapon, std::int32_t zone, float damage) {
    const std::int32_t kind = hooks()->game_intensity();
    if (kind == 2) damage *= 0.5f;
    if (kind == 0) damage *= 2.0f;
    hooks()->take_hit(v, weapon, zone, damage);
}

// Runs its steps only while alive is exactly 1, so a second call for the same vehicle does
// nothing.
void veh_basic_die(BasicVehicle* v, std::int32_t a, std::int32_t b) {
    if (v->alive != 1) return;
    VehBasicHooks* h = hooks();
    VehicleControls* c = v->controls;
    // Cleared before the hooks are told, so a hook that leads back into this function returns at
    // once instead of repeating the death.
    v->alive = 0;
    v->engine_sound = nullptr;
    if (c != nullptr) {
        c->health = 0;
        c->drive_state = 4;
        h->controls_death(c, a, b);
    }
    h->death_notice(v);
    if (c != nullptr) h->anim_play(c->destroy_anim, v->node);
    if (c != nullptr && c->beam_on != 0) {
        c->beam_on = 0;
        if (c->current_slot != nullptr) h->stop_beam(c->current_slot->beam);
    }
    if (c != nullptr) h->thermal_glow_release(&c->thermal, v->node);
    // The teardown works on the list, so it comes before the list is freed. The pointer is then
    // cleared because veh_basic_release frees v->weapons again, and null makes that harmless.
    h->weapon_list_teardown(v->weapons);
    h->free_weapon_list(v->weapons);
    v->weapons = nullptr;
    h->report_destroyed();
}

// ---- Zone, motion reset, tint, gun limits and HUD icons.

float pick_by_distance(const LocateResults& results, float a, float b, std::int32_t& index,
                       std::int32_t skip_kind1, std::int32_t& in_band, float& kind1_value) {
    PickHit hits[kLocateResults];
    const std::int32_t count = std::clamp(results.count, 0, kLocateResults);
    for (std::int32_t i = 0; i < count; ++i) hits[i] = {results.heights[i], results.kinds[i] == 1};
    return pick_by_distance(hits, count, a, b, index, skip_kind1, in_band, kind1_value);
}

// One shared set of calls for the whole program. An entry may stay null; release and free test
// each one before using it.
VehicleEntityRelease& vehicle_entity_release() {
    static VehicleEntityRelease calls;
    return calls;
}

void veh_basic_update_zone(BasicVehicle* v) {
    VehBasicHooks* h = hooks();
    const std::int32_t flag = h->altitude_flag(v->node);
    // The node's own altitude flag is off during the query, so the vehicle is not found as a
    // surface beneath itself. It is put back right after the query, before the early return can
    // skip it.
    h->set_altitude_flag(v->node, 0);
    // The highest surface not above the vehicle's height + 4, through the
    // vertical line at (x, 500, z).
    LocateResults results;
    const std::int32_t failed = h->locate_point(v->position[0], 500.0f, v->position[2], &results);
    h->set_altitude_flag(v->node, flag);
    std::int32_t pick = 0, in_band = 0;
    float kind1_value = 0.0f;
    (void)pick_by_distance(results, v->position[1], 4.0f, pick, 1, in_band, kind1_value);
    // A failed or empty query leaves the earlier zones in place. The pick must not index the
    // results before this test, since it also reads 0 when there is nothing to pick.
    if (failed != 0 || results.count < 1) return;
    const std::uint8_t* zones = results.zones[pick];
    std::memcpy(v->zones, zones, sizeof v->zones);
    // Entry 0 is the count and up to three zone numbers follow. The first is the fallback, and a
    // different later zone that the camera is also in replaces it and ends the search. Vehicle
    // zones {2, 5, 8} with camera zones {1, 8} give 8; with {1, 9} they give 5.
    std::int32_t zone = zones[1];
    if (const std::uint8_t* camera = h->camera_zones()) {
        for (int i = 1; i <= zones[0] && i < 4 && zone == zones[1]; ++i) {
            for (int k = 1; k <= camera[0] && k < 4; ++k) {
                if (camera[k] == zones[i]) {
                    zone = zones[i];
                    break;
                }
            }
        }
    } else {
        // Without camera zones there is nothing to match, so the node gets 255, though v->zones
        // has already been updated.
        zone = 255;
    }
    h->set_zone(v->node, zone);
}

void veh_basic_reset_motion(BasicVehicle* v, float gravity) {
    VehicleControls* c = v->controls;
    if (c == nullptr) return;
    c->reset_drive(gravity);
    float at[3];
    hooks()->world_position(v, at);
    for (std::int32_t i = 0; i < c->collision_count && i < kCollisionPoints; ++i) {
        // The offsets are added without turning them: a vehicle at (10, 0, 5) with a point at (1,
        // 0, -2) gets (11, 0, 3).
        for (int k = 0; k < 3; ++k) c->collision_points_world[i][k] = at[k] + c->collision_points[i][k];
    }
    veh_basic_update_zone(v);
}

void veh_basic_show_damage_tint(BasicVehicle* v, bool on) {
    VehicleControls* c = v->controls;
    if (on && c != nullptr && c->health_start != 0.0f) {
        // The tint grows with the health lost, up to 0.6 at zero health: 50 of 200 left gives 0.75
        // * 0.6 = 0.45. A zero starting health skips this to avoid dividing by it, but the tint is
        // still switched on.
        hooks()->set_tint(v->node, (1.0f - c->health / c->health_start) * 0.6f);
    }
    hooks()->set_tint_on(v->node, on ? 1 : 0);
}

// Turns the direction by the nine floats of orientation, each component scaling one row, and tests
// the result against the controls' limits. With rows (0, 0, -1), (0, 1, 0), (1, 0, 0), the
// direction (0, 0, -1) becomes (-1, 0, 0). A vehicle without controls is never within limits.
bool veh_basic_in_gun_limits(BasicVehicle* v, const float* direction, const float* orientation) {
    VehicleControls* c = v->controls;
    if (c == nullptr) return false;
    const float* m = orientation;
    float d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = direction[0] * m[i] + direction[1] * m[3 + i] + direction[2] * m[6 + i];
    return c->limits.accepts(d);
}

CameraModes& vehicle_camera_modes() {
    static CameraModes list;
    return list;
}

void make_vehicle_camera_modes() {
    static bool made = false;
    // The modes are appended, so a second pass would put each id in the list twice.
    if (made) return;
    made = true;
    CameraModes& list = vehicle_camera_modes();
    // Behind and a little above, tipped down slightly.
    CameraMode behind;
    // The tilt of -0.06 radians is about 3.4 degrees.
    behind.id = 0;
    (void)math3d::quat_about_x(-0.06f, &behind.rotation);
    behind.values[1] = 0.43f;
    behind.values[2] = 1.0f;
    behind.values[3] = 1.0f;
    list.modes.push_back(behind);
    // Close in, unturned.
    CameraMode close;
    close.id = 1;
    close.values[1] = 1.0f;
    close.distance = 1.0f;
    list.modes.push_back(close);
    // Straight down from high above.
    CameraMode above;
    above.id = 3;
    (void)math3d::quat_about_x(-1.570796f, &above.rotation);
    above.values[1] = 1.0f;
    above.distance = 150.0f;
    above.near_values[0] = 0.0f;
    above.near_values[1] = 0.0f;
    list.modes.push_back(above);
}

void veh_basic_set_camera_mode(BasicVehicle* vehicle) {
    CameraMode* mode = CameraModes::find(hooks()->camera_modes(), hooks()->camera_mode_id());
    // Differs from the old game: a current id with no vehicle mode hands over
    // nothing instead of an empty mode the camera would read through.
    if (mode == nullptr) return;
    hooks()->give_camera_mode(vehicle, mode);
}

namespace {
// The order is ally, enemy, other. veh_hud_icons returns this very array, so its users index by
// that order and see the zeros once the icons are freed.
std::uint32_t g_icons[3] = {0, 0, 0};
}

void load_veh_hud_icons() {
    g_icons[0] = hooks()->load_icon("hud_veh_ally_sm");
    g_icons[1] = hooks()->load_icon("hud_veh_enemy_sm");
    g_icons[2] = hooks()->load_icon("hud_veh_other_sm");
}

void free_veh_hud_icons() {
    // Each handle is zeroed after it is freed, so an old handle is not used again. Loading
    // overwrites the handles, so free them before loading a second time.
    for (std::uint32_t& icon : g_icons) {
        hooks()->free_icon(icon);
        icon = 0;
    }
}

const std::uint32_t* veh_hud_icons() {
    return g_icons;
}

const char* dynamics_name(std::int32_t mode) {
    static constexpr const char* kNames[] = {"BASIC", "FLY", "SUB", "TRACK", "HOVER", "AMPHIB"};
    // The upper limit is the index of the last name, so a name added to the table needs this
    // number raised. Both -1 and 6 give "UNKNOWN".
    return mode >= 0 && mode <= 5 ? kNames[mode] : "UNKNOWN";
}

void veh_basic_debug_report(BasicVehicle* v) {
    VehBasicHooks* h = hooks();
    VehicleControls* c = v->controls;
    const char* name = h->node_name(v->node);
    if (name == nullptr) name = "";
    char text[512];
    bool first = true;
    // The first test that holds decides the line: dynamics, then AI, then dead.
    if (c != nullptr && h->controls_dynamics_layer(c) == 1) {
        std::snprintf(text, sizeof text, "%s using %s dynamics%s", name, dynamics_name(c->mode),
                      c->airborne != 0 ? " - A" : "");
    } else if (c != nullptr && h->controls_ai_driven(c)) {
        std::snprintf(text, sizeof text, "%s is in mode %d and had goal node %d", name,
                      h->controls_ai_mode(c), h->controls_goal_node(c));
    } else if (c != nullptr && h->controls_dead(c)) {
        std::snprintf(text, sizeof text, "%s is DEAD!", name);
    } else {
        first = false;
    }
    if (first) h->developer_line(1, text);
    float at[3];
    h->world_position(v, at);
    const float heading = c != nullptr ? c->angles[1] : 0.0f;
    // The casts cut towards zero: a heading of 1.5 radians is 85.94 degrees and prints as 85.
    std::snprintf(text, sizeof text, "POS %d %d %d YAW %d", static_cast<int>(at[0]), static_cast<int>(at[1]),
                  static_cast<int>(at[2]), static_cast<int>(heading * 57.29577951308));
    h->developer_line(2, text);
    const auto zone_line = [&](std::int32_t line, const char* title, const std::uint8_t* zones) {
        const int count = zones != nullptr ? zones[0] : 0;
        int n = std::snprintf(text, sizeof text, "%s(%d): ", title, count);
        // At most three zones are printed, even if the count shown is larger. snprintf returns the
        // length it wanted to write, so n is tested against the buffer size before it is used as
        // an offset. Zones {2, 5, 8} print as "VEH ZONES(2): 5 8 ".
        for (int i = 1; i <= count && i <= 3 && n > 0 && n < static_cast<int>(sizeof text); ++i) {
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%d ", zones[i]);
        }
        h->developer_line(line, text);
    };
    zone_line(3, "VEH ZONES", v->zones);
    zone_line(4, "CAM ZONES", h->camera_zones());
}

// Takes the vehicle apart but keeps its memory. Each pointer is cleared once its object has been
// handed back, so a second release finds null there.
void veh_basic_release(BasicVehicle* v) {
    if (v == nullptr) return;
    VehBasicHooks* h = hooks();
    // Differs from the old game: the engine sound is given back, not only
    // forgotten, so that another vehicle of the type can play it later.
    engine_sound_release(&v->engine_sound);
    v->engine_sound = nullptr;
    h->release_controls(v->controls);
    v->controls = nullptr;
    if (v->node != nullptr) {
        // The callbacks and the world entry refer to the node, so both go before the tree is
        // deleted; the detach then drops the dead pointer from the vehicle.
        h->remove_hit_callbacks(v->node);
        h->remove_from_world(v->node);
        h->delete_tree(v->node);
        h->attach_node(v, nullptr);
        h->unregister_vehicle(v);
    }
    h->stop_effect(v->motion_effect);
    v->motion_effect = nullptr;
    h->free_weapon_list(v->weapons);
    v->weapons = nullptr;
    h->release_bump_report(v->contact);
    v->contact = nullptr;
    if (vehicle_entity_release().release_entity != nullptr) vehicle_entity_release().release_entity(v);
    // A node the detach above left in place is let go once more.
    if (v->node != nullptr) {
        h->attach_node(v, nullptr);
        h->unregister_vehicle(v);
    }
    if (v->node != nullptr) h->store_node(v, nullptr);
    // Also runs for a vehicle that had no node or was already taken out above, so
    // unregister_vehicle must accept one that is not registered.
    h->unregister_vehicle(v);
    h->store_node(v, nullptr);
}

// The vehicle must come from new, as veh_basic_create makes it. Its memory goes last because the
// release and the candidates call both still receive the pointer.
void veh_basic_free(BasicVehicle* v) {
    if (v == nullptr) return;
    veh_basic_release(v);
    if (vehicle_entity_release().free_candidates != nullptr) vehicle_entity_release().free_candidates(v);
    delete v;
}

}  // namespace korv3
