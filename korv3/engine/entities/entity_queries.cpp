/*
 * Reads figures out of mech records for reports, damage diagrams, salvage and AI steering, and
 * runs the shadow pass of a frame. The readers check their pointers and fall back to a neutral
 * value; mech_snapshot, player_mech_summary and mech_status build a local record and copy it out
 * only on success. collect_salvage and update_entity_shadows walk the sensors' handle list and
 * resolve handles through the game link. The shadow pass keeps state between frames, a map from
 * entity address to model shadow number, which the release and reset functions empty.
 */
#include "korv3/engine/entities/entity_queries.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/ai_records/brain_facts.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/salvage.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/model_shadows.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

// The hip and the part types of the torso, arms, legs, head, hands, lower
// legs and feet.
constexpr std::int32_t kCountedPartTypes[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};

bool present(const MechPart* part) {
    return part != nullptr && part->node != nullptr;
}

}  // namespace

bool mech_snapshot(const VehicleRecord* entity, MechSnapshot* out) {
    if (out == nullptr || !is_mech(entity)) return false;
    MechSnapshot s = *out;
    s.chassis_index = entity->data != nullptr ? entity->data->chassis : -1;
    // The hip is read from its own field and the other parts by type, so a complete mech counts
    // 13: the hip and twelve typed parts. A part that has lost its scene node is not counted.
    s.parts = present(entity->hip) ? 1 : 0;
    for (const std::int32_t type : kCountedPartTypes)
        if (present(entity->part(type))) ++s.parts;
    // This is the number of slots, so an empty slot in the set counts too.
    s.weapons = entity->weapon_groups != nullptr
                    ? static_cast<std::int32_t>(entity->weapon_groups->weapons.size())
                    : 0;
    s.heat_sinks = entity->heat_sinks;
    s.height = entity->block.height;
    s.top_speed = entity->max_speed;
    s.config = entity->config;
    *out = s;
    return true;
}

bool player_mech_summary(PlayerMechSummary* out) {
    MechSnapshot snapshot;
    if (out == nullptr || !mech_snapshot(mech_player_refs().vehicle, &snapshot)) return false;
    PlayerMechSummary m;
    m.weapons = snapshot.weapons;
    m.heat_sinks = snapshot.heat_sinks;
    m.speed = snapshot.top_speed;
    // Without a configuration the engine and armour keep their default of -1, which tells
    // "unknown" apart from a real 0.
    if (snapshot.config != nullptr) {
        m.engine = engine_rating(static_cast<std::uint32_t>(snapshot.config->engine_index));
        // Armour place 0: the centre torso's front.
        m.centre_torso_armour = snapshot.config->armor[0];
    }
    *out = m;
    return true;
}

bool fire_probe_values(std::int32_t* trigger, float* reload_sum) {
    constexpr std::size_t kProbedWeapons = 16;
    constexpr float kFiringMark = 100.0f;
    const VehicleRecord* const player = mech_player_refs().vehicle;
    const WeaponGroups* const set = player != nullptr ? player->weapon_groups : nullptr;
    if (set == nullptr || set->weapons.empty()) return false;
    float sum = 0.0f;
    // The mark of 100 lets one number carry both facts: recharges of 0.5, 0 and 2 with one beam on
    // give 102.5. Slots past the sixteenth are ignored.
    for (std::size_t i = 0; i < set->weapons.size() && i < kProbedWeapons; ++i) {
        const Weapon* const weapon = set->weapons[i];
        if (weapon == nullptr) continue;
        sum += weapon->recharge;
        if (weapon->beam_on()) sum += kFiringMark;
    }
    if (trigger != nullptr) *trigger = set->trigger_state;
    if (reload_sum != nullptr) *reload_sum = sum;
    return true;
}

const char* mech_pilot_name(const VehicleRecord* mech) {
    const char* name = nullptr;
    if (mech == nullptr) return "";
    // The player's vehicle does not fall through to its brain: with no current pilot its name is
    // empty, even if a brain is attached.
    if (mech == mech_player_refs().vehicle) {
        const PilotFile* pilot = current_pilot();
        name = pilot != nullptr ? pilot->name().c_str() : nullptr;
    } else if (mech->brain != nullptr && ai::brain_facts().pilot != nullptr) {
        const std::string* pilot = ai::brain_facts().pilot(*mech->brain);
        name = pilot != nullptr ? pilot->c_str() : nullptr;
    }
    return name != nullptr ? name : "";
}

bool mech_status(const VehicleRecord* mech, MechStatusRecord* out) {
    if (mech == nullptr || out == nullptr || mech->data == nullptr) return false;
    MechStatusRecord r;
    r.chassis = mech->data->chassis;
    if (mech->config != nullptr)
        for (std::size_t k = 0; k < r.full.size(); ++k) r.full[k] = mech->config->armor[k];
    std::size_t k = 0;
    if (MechPart* torso = mech->part(1); torso != nullptr) {
        for (std::int32_t face = 0; face < 6; ++face) r.fraction[k + static_cast<std::size_t>(face)] = torso->armour(face);
    }
    // Set outright rather than counted on, so the head stays at place 6 when the torso is missing
    // and places 0 to 5 keep their 0. The arms and legs then take 7 to 10, in step with the armour
    // places copied into full.
    k = 6;
    for (const std::int32_t type : {6, 2, 3, 4, 5}) {
        MechPart* part = mech->part(type);
        r.fraction[k++] = part != nullptr ? part->armour(0) : 0.0f;
    }
    *out = r;
    return true;
}

void mech_state_record(SalvageMech* out, const VehicleRecord* mech) {
    if (out == nullptr || mech == nullptr) return;
    SalvageMech& r = *out;
    // The reset has to come before copy_weapon_list, which appends to weapons and ammo and returns
    // early for a null set; a reused record would otherwise keep the previous mech's weapons. Tech
    // 3 stands unless a chassis record supplies another.
    r.tech = 3;
    r.torso_state = r.head_state = r.leg_state_4 = r.leg_state_5 = 0;
    r.has_weapons = 0;
    r.weapons.clear();
    r.ammo.clear();
    r.config = nullptr;
    for (std::uint8_t& state : r.part_states) state = 0;
    r.sources.clear();
    r.is_mech = mech->data != nullptr ? 1 : 0;
    r.chassis_index = mech->data != nullptr ? mech->data->chassis : -1;
    if (mech->data != nullptr) r.tech = mech_tech(r.chassis_index);
    const auto state_of = [mech](std::int32_t type) -> std::uint8_t {
        const MechPart* part = mech->part(type);
        return part != nullptr ? part->destroyed : 0;
    };
    // These four hold the part's destroyed byte as it is, so a missing part reads 0 just like a
    // whole one; part_states below tells the two apart.
    r.torso_state = state_of(1);
    r.head_state = state_of(6);
    r.leg_state_4 = state_of(4);
    r.leg_state_5 = state_of(5);
    copy_weapon_list(mech->weapon_groups, &r);
    r.config = mech->config;
    for (std::int32_t type = 0; type < 16; ++type) {
        const MechPart* part = mech->part(type);
        r.part_states[type] =
            part != nullptr ? static_cast<std::uint8_t>(1 + (part->destroyed != 0 ? 1 : 0)) : 0;
    }
    r.heat_sink_tech = mech->tech;
    r.heat_sinks = mech->heat_sinks;
    r.heat_sink_kind = mech->double_sinks;
}

void collect_salvage(Store& game_store, bool whole) {
    const std::vector<std::uint32_t>* list = command_target_env().sensor_entities;
    if (list == nullptr) return;
    const EngineLink& link = game_link();
    const VehicleRecord* player = mech_player_refs().mech;
    std::vector<SalvageEntry> entries;
    entries.reserve(list->size());
    for (const std::uint32_t handle : *list) {
        // The entry is added before the handle is resolved, so entries line up with the sensors'
        // list; a handle that is not a mech leaves its entry at the defaults.
        SalvageEntry& entry = entries.emplace_back();
        void* object =
            link.object_for_handle != nullptr ? link.object_for_handle(link.engine, handle) : nullptr;
        const VehicleRecord* mech = mech_entity(object);
        if (mech == nullptr) continue;
        entry.present = 1;
        entry.other_side = mech == player ? 1 : 0;
        entry.side_mask = mech->block.side;
        mech_state_record(&entry.mech, mech);
    }
    // Without a simulated player mech the friends mask is 0, so no side mask can share a bit with
    // it.
    const std::uint32_t friends = player != nullptr ? player->block.friends : 0;
    salvage_list(salvage_store(), game_store, entries, friends, whole, salvage_calls());
}

float shadow_strength(float d2) {
    if (d2 >= 10000.0f) return 0.0f;
    // Works on the squared distance, which saves a root: full up to 50 units away, gone from 100.
    // A d2 of 6250 gives 3750 / 7500 = 0.5, and the slope meets 1.0 at 2500 without a step.
    if (d2 > 2500.0f) return (10000.0f - d2) / 7500.0f;
    return 1.0f;
}

namespace {

// The shadow number each entity's object holds; released when the entity
// loses its strength and at every mission load.
std::unordered_map<const void*, std::int32_t>& entity_shadows() {
    // The key is the bare address and nothing here owns the entity. Its shadow must be released
    // before the object is freed, or a later object at the same address would inherit the number.
    static std::unordered_map<const void*, std::int32_t> shadows;
    return shadows;
}

void release_entity_shadow(const void* entity) {
    auto& shadows = entity_shadows();
    const auto it = shadows.find(entity);
    if (it == shadows.end()) return;
    model_shadow_free(it->second);
    shadows.erase(it);
}

// A node the shadows can hang from: of the object3d class with its class
// data, its matrix rebuilt when it is marked dirty.
qcls::Node* positioned(qcls::Node* node) {
    // Callers read the world position straight after this, so the matrix has to be rebuilt first
    // or a moved node would report its old place.
    if (!qcls::is_object3d(node)) return nullptr;
    (void)qcls::node_update_dirty(node);
    return node;
}

}  // namespace

std::int32_t entity_shadow_shade(float strength, float ground, const ShadowSun& sun) {
    const float a = ground * sun.factors[0];
    const float b = ground * sun.factors[1];
    const float c = sun.factors[2];
    float q = 0.0f;
    if (a != 0.0f) {
        // The denominator can reach 0 when the factors cancel, so 1 is put in its place to avoid
        // dividing by zero.
        const float denominator = a - b * c;
        q = a / (denominator != 0.0f ? denominator : 1.0f);
    }
    // A higher value is a lighter shadow; 255.5 is 255 plus a half for rounding. With ground 1 and
    // factors 0.5, 0.5, -1, q is 0.5 / 1 = 0.5, so strength 1 gives 128 and strength 0.5 gives
    // 191. A q above 1 would pass 255, hence the clamp.
    const auto t = static_cast<std::int32_t>(strength * (1.0f - q) * -255.0f + 255.5f);
    return t < 0 ? 0 : t > 255 ? 255 : t;
}

std::int32_t entity_shadow_of(const void* entity) {
    const auto& shadows = entity_shadows();
    const auto it = shadows.find(entity);
    return it != shadows.end() ? it->second : 0;
}

void forget_entity_shadow(const void* entity) {
    release_entity_shadow(entity);
}

void reset_entity_shadows() {
    // The numbers are freed before the map is cleared, since the map is the record here of which
    // shadows the entities hold.
    for (const auto& [entity, number] : entity_shadows()) model_shadow_free(number);
    entity_shadows().clear();
}

void update_entity_shadows(const ShadowSun* sun, float (*ground)(const float* point)) {
    const std::vector<std::uint32_t>* list = command_target_env().sensor_entities;
    if (sun == nullptr || list == nullptr) return;
    const EngineLink& link = game_link();
    VehicleRecord* player = mech_player_refs().mech;
    float player_at[3] = {0.0f, 0.0f, 0.0f};
    qcls::Node* player_node = is_mech(player) ? positioned(player->root) : nullptr;
    // A nonzero answer means the position could not be read. The player then counts as absent, and
    // other entities lose their shadows instead of being measured from the origin.
    if (player_node != nullptr && qcls::node_world_position(player_node, player_at) != 0)
        player_node = nullptr;
    for (const std::uint32_t handle : *list) {
        void* object =
            link.object_for_handle != nullptr ? link.object_for_handle(link.engine, handle) : nullptr;
        const void* entity = object;
        qcls::Node* node = nullptr;
        // A mech's shadow is filed under its object. The marker is tried only when the handle is
        // no mech, and is filed under its own address, so callers must pass that same address to
        // look up or forget a shadow.
        if (VehicleRecord* mech = mech_entity(object)) {
            node = mech->root;
        } else if (CommandTarget* marker = ordered_marker(handle)) {
            node = marker->node;
            entity = marker;
        }
        node = positioned(node);
        float at[3];
        // A node that cannot be placed skips the frame but keeps its shadow number for a later
        // one.
        if (node == nullptr || qcls::node_world_position(node, at) != 0) continue;
        // The player's mech skips the distance test, so its shadow is at full strength even when
        // player_node is null.
        const bool own = object != nullptr && object == player;
        float strength = 1.0f;
        if (!own) {
            if (player_node == nullptr) {
                strength = 0.0f;
            } else {
                const float dx = at[0] - player_at[0], dy = at[1] - player_at[1], dz = at[2] - player_at[2];
                strength = shadow_strength(dx * dx + dy * dy + dz * dz);
            }
        }
        // An exact comparison is enough, because shadow_strength returns a literal 0 from its
        // cut-off on. The number is freed here and a new one made if the entity comes back into
        // range.
        if (strength == 0.0f) {
            release_entity_shadow(entity);
            continue;
        }
        std::int32_t number = entity_shadow_of(entity);
        // The stored number is also checked against the shadow store, and a number that no longer
        // resolves is replaced in the map. Size, caster and the active flag are set only here;
        // colour, light and projection are renewed on each pass.
        if (number == 0 || model_shadow(number) == nullptr) {
            number = model_shadow_new();
            const std::int32_t size = own ? 64 : 32;
            model_shadow_set_size(number, size, size);
            model_shadow_set_caster(number, node);
            model_shadow_set_active(number, 1);
            entity_shadows()[entity] = number;
        }
        const float light = ground != nullptr ? ground(at) : 1.0f;
        const auto t = static_cast<std::uint32_t>(entity_shadow_shade(strength, light, *sun));
        model_shadow_set_colour(number, qvid::pack_rgb16(t, t, t));
        model_shadow_set_light(number, sun->direction);
        (void)model_shadow_project(number, at, at[1]);
        model_shadow_draw(number);
    }
}

float speed_for_throttle(const VehicleRecord* mech, float x) {
    return mech != nullptr ? x * mech->max_speed : 0.0f;
}

double throttle_for_speed(const VehicleRecord* mech, float x) {
    // Differs from the old game: a gait factor of 0 gives 0, not an endless stop distance.
    if (mech == nullptr || mech->mech_motion.speed_factor == 0.0f) return 0.0;
    // Divides by the gait's speed factor, whereas speed_for_throttle multiplies by the top speed,
    // so the two are inverses only where those figures are equal.
    return static_cast<double>(x / mech->mech_motion.speed_factor);
}

float speed_fraction(const VehicleRecord* mech, float x) {
    // The zero test keeps the division below defined. With x 2, factor 10 and top speed 40 the
    // result is 0.5; a negative x gives 0.
    if (mech == nullptr || mech->max_speed == 0.0f) return 0.0f;
    return std::clamp(x * mech->mech_motion.speed_factor / mech->max_speed, 0.0f, 1.0f);
}

float current_speed(const VehicleRecord* mech) {
    return mech != nullptr && mech->controls != nullptr ? mech->controls->throttle * mech->max_speed : 0.0f;
}

void mech_heading(const VehicleRecord* mech, float* x, float* z) {
    float flat[3] = {0.0f, 0.0f, 0.0f};
    // From the root's matrix, as the record's own forward is made: a mech
    // that has not moved yet has never had that copied.
    if (mech != nullptr && mech->transform != nullptr) {
        // Forward is the negated third row of the matrix. Its height part is left at 0 before
        // normalizing, so a mech on a slope still gets a level heading of full length.
        flat[0] = -mech->transform[6];
        flat[2] = -mech->transform[8];
        qmath::vec3_normalize(flat);
    }
    if (x != nullptr) *x = flat[0];
    if (z != nullptr) *z = flat[2];
}

void set_view_word(VehicleRecord* mech, std::int32_t value) {
    // The comparison is with the simulated mech, not with the vehicle reference that
    // mech_pilot_name uses. For other mechs the value passed in is ignored.
    if (mech != nullptr) mech->not_player = mech == mech_player_refs().mech ? static_cast<std::uint32_t>(value) : 1u;
}

}  // namespace korv3
