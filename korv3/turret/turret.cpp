/*
 * Turns the TURRET blocks of a definition file into live turret records, then runs each record
 * step by step until it is shut down and released. build_turrets makes a record for every matching
 * scene node and hands it to Turret::setup, which reads the block in read_definition. After that
 * Turret::update drives a step: find_target picks the aim point, aim_at turns the parts towards
 * it, and fire shoots once the aim is good. The turret count and a scan rotation are shared by all
 * turrets and spread their searches over time. The engine is reached through the global hooks,
 * which must be set before any of this runs.
 */
#include "korv3/turret/turret.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "draxel/qmath/decay.h"
#include "draxel/qreader/lookup.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/targets.h"
#include "korv3/weapon/weapon.h"

namespace korv3::tur {
namespace {

constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;
constexpr double kDegrees = 0.01745329251994;
// About a quarter turn, so with it as both pitch limits the sines come out near -1 and 1 and pitch
// is hardly restricted.
constexpr float kPitchLimit = 1.570796f;
constexpr std::uint32_t kActive = 4;
// Tested against weapon_flags, whereas kSetOriginBit is tested against weapon_kind_flags; the two
// share the value 2 but belong to different words.
constexpr std::uint32_t kBeamBit = 2;
constexpr std::uint32_t kGoesOffBit = 0x4000;
constexpr std::uint32_t kSetOriginBit = 2;

// State shared by all turrets. The counter is both the next serial to hand out and the number of
// turns in a search round; the tree is held until release_turret_build frees it.
struct BuildState {
    std::vector<Turret*> list;
    std::uint32_t counter = 0;
    std::uint32_t rotation = 0;
    std::uint32_t icons[3] = {0, 0, 0};
    qrdr::Node* tree = nullptr;
};

BuildState& state() {
    static BuildState s;
    return s;
}

TurretHooks* hooks() {
    return turret_hooks;
}

bool is_list(const qrdr::Node* n) {
    return n != nullptr && n->type == qrdr::kList && n->value.list != nullptr;
}
// Item 0 of a list holds a count that includes itself, so a stored 4 means three items, at indexes
// 1 to 3. A null or a non-list counts as empty.
std::int32_t items(const qrdr::Node* n) {
    return is_list(n) ? n->value.list[0].value.i - 1 : 0;
}
// Does no range check; callers first test the index against items().
const qrdr::Node* item(const qrdr::Node* n, std::int32_t i) {
    return n->value.list + i;
}
const char* text_of(const qrdr::Node* n) {
    return n != nullptr && n->type == qrdr::kText ? n->value.text : nullptr;
}
// A key of a type's block, sought among the block's own items only, so a key
// of a nested block (a WEAPON's NAME) never answers for the type.
const qrdr::Node* key(const qrdr::Node* block, const char* name) {
    return is_list(block) ? qrdr::find_in_list(block, name, 1) : nullptr;
}
// A value or the first item of a list value.
const qrdr::Node* first(const qrdr::Node* v) {
    // An empty list gives null, which float_of, int_of and text_of all take as no value.
    if (is_list(v)) return items(v) >= 1 ? item(v, 1) : nullptr;
    return v;
}
// Leaves the output untouched on failure, so a default the caller has put there stands. Whole
// numbers are converted.
bool float_of(const qrdr::Node* v, float* out) {
    v = first(v);
    if (v == nullptr) return false;
    if (v->type == qrdr::kWhole) {
        *out = static_cast<float>(v->value.i);
        return true;
    }
    if (v->type == qrdr::kDecimal) {
        *out = v->value.f;
        return true;
    }
    return false;
}
// Accepts whole numbers only; a decimal is refused rather than rounded, and the output keeps its
// default.
bool int_of(const qrdr::Node* v, std::int32_t* out) {
    v = first(v);
    if (v == nullptr || v->type != qrdr::kWhole) return false;
    *out = v->value.i;
    return true;
}
// An item's 32-bit value taken as a float without conversion.
float raw_float(const qrdr::Node* list, std::int32_t i) {
    // An item past the end reads as 0. Because the bits are not converted, a whole 2 would come
    // out as about 2.8e-45, not 2.0.
    if (i > items(list)) return 0.0f;
    return std::bit_cast<float>(item(list, i)->value.i);
}

// Appends the animations named in a list, in file order, skipping items that are not text or that
// no animation answers to. With owned set, each one is also tied to the turret's entity, so the
// entity must already be stored in the record.
void read_anim_list(Turret* t, const qrdr::Node* block, const char* name, std::vector<std::uint32_t>* out,
                    bool owned) {
    const qrdr::Node* v = key(block, name);
    if (!is_list(v)) return;
    for (std::int32_t i = 1; i <= items(v); ++i) {
        const char* n = text_of(item(v, i));
        if (n == nullptr) continue;
        const std::uint32_t anim = hooks()->anim_by_name(n);
        if (anim == 0) continue;
        out->push_back(anim);
        if (owned) hooks()->set_anim_owner(t->entity, anim);
    }
}

// Scales to unit length and returns the length from before; aim_at uses that as the distance. A
// zero vector is left as it is and gives 0, which avoids a division by zero.
float normalise(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len != 0.0f) {
        for (int i = 0; i < 3; ++i) v[i] /= len;
    }
    return len;
}

bool fixed_clock_in_force() {
    return switches().fixed_clock != 0 && fixes_switch();
}

void fire(Turret* t, float now);

}  // namespace

float approx_sqrt(float v) {
    const auto bits = std::bit_cast<std::int32_t>(v);
    return std::bit_cast<float>(static_cast<std::int32_t>((bits >> 1) + 0x1FC00000));
}

// Returned by reference, like the counter and the rotation below, so a caller's changes act on the
// shared state.
std::vector<Turret*>& turret_list() {
    return state().list;
}
std::uint32_t& turret_counter() {
    return state().counter;
}
std::uint32_t& search_rotation() {
    return state().rotation;
}
std::uint32_t hud_icon(std::int32_t index) {
    return index >= 0 && index < 3 ? state().icons[index] : 0;
}
// Holds bare pointers, so the text behind them has to outlive its place in the list.
std::vector<const char*>& turret_tick_lists() {
    static std::vector<const char*> lists;
    return lists;
}

// Frees the icons and the definition tree and zeroes them, so a second call passes only zeros and
// null. The turret records are not touched; they go through Turret::release.
void release_turret_build() {
    BuildState& s = state();
    for (std::uint32_t& icon : s.icons) {
        hooks()->free_object(icon);
        icon = 0;
    }
    hooks()->free_definition(s.tree);
    s.tree = nullptr;
}

// Returns false only when the file can't be read; a file with no TURRET list still counts as
// success. The icons are loaded first, so they are held even after a failure.
bool build_turrets(const char* file, std::int32_t flag) {
    BuildState& s = state();
    s.icons[0] = hooks()->load_hud_icon("hud_turret_ally_sm");
    s.icons[1] = hooks()->load_hud_icon("hud_turret_enemy_sm");
    s.icons[2] = hooks()->load_hud_icon("hud_turret_other_sm");
    // With the switch on, serials begin at 0 for each build; otherwise they carry on from the last
    // one, and the count used for search turns grows with them.
    if (fixes_switch()) {
        s.counter = 0;
        s.rotation = 0;
    }
    qrdr::Node* tree = hooks()->load_definition(file);
    if (tree == nullptr) {
        hooks()->report(kLineReadFailed, "Failed to read %s", file);
        return false;
    }
    s.tree = tree;
    std::uint32_t generic = 0;
    if (const char* name = qrdr::get_text(tree, "GENERIC_DESTROY_ANIM"))
        generic = hooks()->anim_by_name(name);
    const qrdr::Node* types = qrdr::find_value(tree, "TURRET");
    if (!is_list(types)) return true;
    // The list alternates type name and block, so with two types the names are items 1 and 3.
    for (std::int32_t i = 1; i <= items(types); i += 2) {
        const char* type = text_of(item(types, i));
        if (type == nullptr) continue;
        // Of two entries with one name, the first block serves both.
        const qrdr::Node* block = qrdr::find_in_list(types, type, 1);
        hooks()->begin_node_search(type);
        for (std::uint32_t node = hooks()->next_node(); node != 0; node = hooks()->next_node()) {
            const std::uint32_t healthy = hooks()->find_in_tree(node, "healthy");
            // Nodes without a "healthy" part, or whose part is not active at this moment, get no
            // turret.
            if (healthy == 0 || (hooks()->node_flags(healthy) & kActive) == 0) continue;
            Turret* record = hooks()->new_turret();
            // The handle is taken before setup because setup stores it and passes it to nearly
            // every hook.
            const std::uint32_t entity = hooks()->handle_of(record);
            Turret::setup(record, entity, node, generic, block);
            s.list.push_back(record);
            hooks()->init_zone(entity, hooks()->world_node(), flag);
            for (std::uint32_t anim : record->aux_anims) hooks()->anim_reset_on(anim, node);
        }
    }
    return true;
}

// Fills a new record. The limits are first set to a full circle, then worked out from the record's
// own yaw range, and read_definition may replace them again from LIMITS.
Turret* Turret::setup(Turret* t, std::uint32_t entity, std::uint32_t node, std::uint32_t default_destroy,
                      const qrdr::Node* block) {
    t->entity = entity;
    hooks()->turret_created(entity);
    set_team_masks(t, 0);
    t->limits.kind = YawKind::kFull;
    t->limits.sin_min = static_cast<float>(std::sin(-1.5707964));
    t->limits.cos_min = static_cast<float>(std::cos(-1.5707964));
    t->limits.sin_max = static_cast<float>(std::sin(1.5707964));
    t->limits.cos_max = static_cast<float>(std::cos(1.5707964));
    set_team_masks(t, 2);
    // Serials run from 0 up to one below the counter, so each turret has its own turn in
    // find_target.
    t->serial = static_cast<std::int32_t>(state().counter);
    ++state().counter;
    set_aim_limits(&t->limits, -kPitchLimit, kPitchLimit, t->yaw_min, t->yaw_max);
    // Must come before read_definition, which places the target and centroid nodes handed out here
    // and looks up parts below the node.
    if (node != 0) {
        hooks()->attach_node(entity, node, &t->target_node, &t->centroid_node);
        t->node = node;
        hooks()->register_turret(entity);
    }
    read_definition(t, default_destroy, block);
    return t;
}

// Reads a type's block into the record, then readies the node. Order matters: parts are found
// before their matrices are fetched, the weapon before its range and beam, and the detection range
// is settled before set_range_direct.
void Turret::read_definition(Turret* t, std::uint32_t default_destroy, const qrdr::Node* block) {
    TurretHooks* h = hooks();
    const char* node_name = h->node_name(t->node);
    // The destroy animation comes from the block's DESTROY_ANIM if that has a text value, else
    // from one named like the node, else from the default. A DESTROY_ANIM name that isn't found
    // gives 0 and does not fall back.
    std::uint32_t destroy = node_name != nullptr ? h->anim_by_name(node_name) : 0;
    if (destroy == 0) destroy = default_destroy;

    t->healthy = h->find_in_tree(t->node, "healthy");
    t->alive = t->healthy != 0 ? 1 : 0;
    if (const qrdr::Node* parts = key(block, "PARTS"); is_list(parts) && t->healthy != 0) {
        const std::int32_t n = items(parts);
        std::uint32_t found[4] = {0, 0, 0, 0};
        for (std::int32_t i = 1; i <= n && i <= 4; ++i) {
            const char* name = text_of(item(parts, i));
            found[i - 1] = name != nullptr ? h->find_in_tree(t->node, name) : 0;
        }
        // The number of names decides their meaning: two are gun and firepoint, three put a yaw
        // part in front, and four add a second firepoint. Any other count leaves the parts as they
        // were.
        if (n == 2) {
            t->gun = found[0];
            t->firepoint[0] = found[1];
            t->parts_kind = 1;
        } else if (n == 3) {
            t->yaw_part = found[0];
            t->gun = found[1];
            t->firepoint[0] = found[2];
            t->parts_kind = 1;
        } else if (n == 4) {
            t->yaw_part = found[0];
            t->gun = found[1];
            t->firepoint[0] = found[2];
            t->firepoint[1] = found[3];
            t->parts_kind = 2;
        }
    }
    // The names form a path: the first is sought among all named nodes and each later one below
    // the node just found. An item that is not text ends the path, and the node reached so far is
    // used.
    if (const qrdr::Node* v = key(block, "DEACTIVATE"); is_list(v) && items(v) >= 1) {
        std::uint32_t n = 0;
        for (std::int32_t i = 1; i <= items(v); ++i) {
            const char* name = text_of(item(v, i));
            if (name == nullptr) break;
            n = i == 1 ? h->find_named_node(name) : h->find_below(n, name);
        }
        t->deactivate_node = n;
    }
    if (const qrdr::Node* v = key(block, "EFFECT"); is_list(v) && items(v) >= 1) {
        if (const char* name = text_of(item(v, 1))) t->effect_node = h->find_in_tree(t->node, name);
        t->effect_time = raw_float(v, 2);
        if (t->effect_node != 0) h->start_texture_scroll(h->node_model(t->effect_node));
    }
    // Damage is scaled instead of health. With HEALTH 50 the factor is 0.02, so a hit of 10 takes
    // 0.2 from health.
    if (float health = 0; float_of(key(block, "HEALTH"), &health)) t->damage_factor = 1.0f / health;
    if (const qrdr::Node* v = key(block, "DESTROY_ANIM"); v != nullptr) {
        if (const char* name = text_of(first(v))) destroy = h->anim_by_name(name);
    }
    read_anim_list(t, block, "ONFIRE_ANIM", &t->onfire_anims, false);
    read_anim_list(t, block, "WAKEUP_ANIM", &t->wakeup_anims, false);
    read_anim_list(t, block, "SLEEP_ANIM", &t->sleep_anims, false);
    read_anim_list(t, block, "AUX_ANIM", &t->aux_anims, true);
    if (std::int32_t idle = 0; qrdr::node_bool(first(key(block, "IS_IDLE")), &idle))
        t->idle = idle != 0 ? 1 : 0;
    if (const qrdr::Node* sounds = key(block, "SOUNDS"); is_list(sounds)) {
        if (const char* name = text_of(first(key(sounds, "FIRE")))) t->fire_sound = h->find_sound(name);
    }
    if (const qrdr::Node* limits = key(block, "LIMITS"); is_list(limits)) {
        const qrdr::Node* yaw = key(limits, "YAW");
        float lo = 0, hi = 0;
        // Both bounds must be numbers, or the earlier yaw range stays. They are given in degrees:
        // -45 and 45 become about -0.785 and 0.785.
        if (items(yaw) >= 2 && float_of(item(yaw, 1), &lo) && float_of(item(yaw, 2), &hi)) {
            t->yaw_min = static_cast<float>(lo * kDegrees);
            t->yaw_max = static_cast<float>(hi * kDegrees);
            set_aim_limits(&t->limits, -kPitchLimit, kPitchLimit, t->yaw_min, t->yaw_max);
        }
    }
    std::int32_t bbox = 1;
    int_of(key(block, "BBOX"), &bbox);
    if (const qrdr::Node* weapon = key(block, "WEAPON"); is_list(weapon)) {
        const qrdr::Node* name = key(weapon, "NAME");
        if (items(name) == 1 && text_of(item(name, 1)) != nullptr) {
            t->weapon = h->weapon_by_name(text_of(item(name, 1)));
        }
        int_of(key(weapon, "AMMO"), &t->ammo);
        // The weapon's own range is only a fallback, for a block without a usable DETECTION_RANGE.
        if (!float_of(key(weapon, "DETECTION_RANGE"), &t->detection_range) && t->weapon != 0) {
            t->detection_range = h->weapon_range(t->weapon);
        }
        if (const qrdr::Node* limits = key(weapon, "FIRE_LIMITS"); is_list(limits)) {
            t->burst_length = raw_float(limits, 1);
            t->burst_pause = raw_float(limits, 2);
        }
        float_of(key(weapon, "FIRE_RATE"), &t->fire_rate);
    }
    if (float range = 0; float_of(key(block, "AMS_RANGE"), &range)) {
        t->has_ams = 1;
        // Drops any object from an earlier read, as the record owns this one and release deletes
        // it.
        delete t->ams;
        t->ams = new AntiMissile;
        t->ams->init(range, 0.0f, 100);
    }
    float turret_height = 0;
    const bool has_height = float_of(key(block, "TURRET_HEIGHT"), &turret_height);

    // 1 to 3: where it stands and its parts' matrices.
    h->node_point_to_world(t->node, t->position);
    h->node_rotation(t->node, t->aim);
    normalise(t->aim);
    if (t->yaw_part != 0) t->yaw_part_matrix = h->node_matrix(t->yaw_part);
    if (t->gun != 0) t->gun_matrix = h->node_matrix(t->gun);
    for (int i = 0; i < 2; ++i) {
        // Each firepoint's offset is kept untransformed; fire carries it to the muzzle position
        // through the gun's matrix at each shot.
        if (t->firepoint[i] != 0) h->node_translation(t->firepoint[i], t->firepoint_offset[i]);
    }
    // The effect starts hidden; update shows it as the warm-up before a shot.
    if (t->effect_node != 0) h->set_node_active(t->effect_node, 0);
    // 4 and 5.
    h->set_box_hits(t->healthy, bbox);
    if (t->weapon != 0 && (h->weapon_flags(t->weapon) & kBeamBit) != 0) {
        t->beam = h->create_beam(t->weapon, t->node, t->gun, t->muzzle, t->fire_direction);
        // For a beam the burst length replaces any FIRE_RATE read above.
        t->fire_rate = t->burst_length;
    }
    // 6: the destroy animation and the hit callback.
    const char* name = h->node_name(t->node);
    if (destroy != 0) {
        t->destroy_anim = destroy;
        h->anim_reset_on(destroy, t->node);
        if (const std::uint32_t destroyed = h->find_in_tree(t->node, "destroyed"); destroyed != 0) {
            h->set_node_active(destroyed, 0);
        }
        // The hit callback is installed only for a turret that has a destroy animation and some
        // health left.
        if (t->health > 0.0f && !h->set_hit_callback(t->entity, t->node)) {
            h->report(kLineNoHitCallback, "Failed to install weapons callback for (%s)", name);
        }
    } else {
        h->report(kLineNoDestroyAnim, "No destroy animation for (%s)", name);
    }
    // 7 to 10: the size, the centroid and target nodes, the height and range.
    h->update_dirty_nodes();
    float bounds[6] = {0, 0, 0, 0, 0, 0};
    float width = 4.0f, height = 8.0f;
    // A return of 0 means the bounds were filled in, low corner first and then high. Otherwise the
    // size stays at 4 wide and 8 high.
    if (h->node_bounds(t->node, bounds) == 0) {
        width = bounds[3] - bounds[0];
        height = bounds[4] - bounds[1];
    }
    // The centroid sits at half the height and the target node at 0.65 of it: for a height of 8,
    // at 4 and 5.2.
    h->set_node_translation(t->centroid_node, 0.0f, 0.5f * height, 0.0f);
    h->turret_placed(t->entity);
    h->set_node_translation(t->target_node, 0.0f, 0.65f * height, 0.0f);
    h->turret_placed(t->entity);
    // A TURRET_HEIGHT in the block wins, even if it is 0. Otherwise 4 wide and 8 high gives 9.2.
    t->height = has_height ? turret_height : 1.15f * std::max(height, width);
    set_range_direct(t, t->detection_range);
    h->turret_ready(t->entity);
}

// Frees what the record owns and detaches it from its node. The record itself is not deleted here,
// and this function does not take it out of turret_list().
void Turret::release(Turret* t) {
    TurretHooks* h = hooks();
    delete t->ams;
    t->ams = nullptr;
    t->beam = h->free_beam(t->beam);
    // Clearing the node makes a second release skip these steps. Attaching to node 0 is the
    // detach, and the two nodes it hands back are ignored.
    if (t->node != 0) {
        h->clear_hit_callback(t->node);
        std::uint32_t target = 0, centroid = 0;
        h->attach_node(t->entity, 0, &target, &centroid);
        t->node = 0;
        h->unregister_turret(t->entity);
    }
    t->target = nullptr;
    t->tracked1 = nullptr;
    t->tracked2 = nullptr;
    t->tracked3 = nullptr;
    release_attached_object(t);
    h->turret_released(t->entity);
    t->wakeup_anims.clear();
    t->onfire_anims.clear();
    t->aux_anims.clear();
    t->sleep_anims.clear();
    t->contacts.clear();
}

// Takes the pitch range a to b and the yaw range c to d, in radians. Yaw 0 looks along -z, and yaw
// t along (-sin t, -cos t) in x and z. The edge vectors are chosen so that their dot products with
// the aim are sin(t - c) and sin(d - t), each times the aim's horizontal length; aim_at then needs
// only their signs.
void Turret::set_aim_limits(AimLimits* l, float a, float b, float c, float d) {
    const double span = static_cast<double>(d) - c;
    l->sin_min = static_cast<float>(std::sin(static_cast<double>(a)));
    l->cos_min = static_cast<float>(std::cos(static_cast<double>(a)));
    l->sin_max = static_cast<float>(std::sin(static_cast<double>(b)));
    l->cos_max = static_cast<float>(std::cos(static_cast<double>(b)));
    // A reversed range lands here too: 10 to -10 degrees is fixed at 10.
    if (span <= 0.001) {
        l->kind = YawKind::kFixed;
        l->first[0] = std::cos(c);
        l->first[1] = 0;
        l->first[2] = -std::sin(c);
    } else if (span >= kTwoPi) {
        l->kind = YawKind::kFull;
    } else {
        l->first[0] = -std::cos(c);
        l->first[1] = 0;
        l->first[2] = std::sin(c);
        l->second[0] = std::cos(d);
        l->second[1] = 0;
        l->second[2] = -std::sin(d);
        // Below half a turn the aim must be inside both edges; from half a turn up, being inside
        // either one is enough. For -120 to 120, yaw 100 fails the first edge but passes the
        // second, while 180 fails both.
        l->kind = span >= kPi ? YawKind::kWide : YawKind::kNarrow;
    }
}

// Gives a direction the vertical part s and rescales x and z to keep it near unit length; s must
// lie within -1 to 1. From (0.6, 0, 0.8) with s = 0.6, k is about 0.82, where the exact root is
// 0.8, giving roughly (0.49, 0.6, 0.66).
void Turret::lift_direction(float v[3], float s) {
    const float h = v[0] * v[0] + v[2] * v[2];
    if (h != 0.0f) {
        const float k = approx_sqrt((1.0f - s * s) / h);
        v[0] *= k;
        v[1] = s;
        v[2] *= k;
    } else if (s != 0.0f) {
        // A vertical vector has no heading to keep, so x and z share the horizontal part equally.
        v[0] = v[2] = approx_sqrt((1.0f - s * s) * 0.5f);
        v[1] = s;
    } else {
        v[0] = 0;
        v[1] = 0;
        v[2] = 1;
    }
}

// Runs one step. Health is tested before the idle flag, so a dead turret is shut down even while
// idle; power is tested before any search or shot.
void Turret::update(Turret* t) {
    TurretHooks* h = hooks();
    if (t->health <= 0.0f) {
        shut_down(t, true);
        return;
    }
    if (t->idle != 0) return;
    h->node_world_position(t->node, t->position);
    const std::uint32_t player = h->player_entity();
    // The healthy part, the turret's node and, if there is one, the deactivate node must all be
    // active.
    const bool powered = (h->node_flags(t->healthy) & kActive) != 0 &&
                         (h->node_flags(t->node) & kActive) != 0 &&
                         (t->deactivate_node == 0 || (h->node_flags(t->deactivate_node) & kActive) != 0);
    if (!powered) {
        shut_down(t, false);
        return;
    }
    const float now = h->game_time();
    // Such a weapon is never aimed: as soon as a target is found the turret plays its destroy
    // animation and the weapon goes off where the turret stands.
    if (t->weapon != 0 && (h->weapon_flags(t->weapon) & kGoesOffBit) != 0) {
        if (find_target(t, player)) {
            h->anim_play_dir(t->destroy_anim, t->node);
            h->go_off(t->weapon, t->position);
        }
        return;
    }
    if (t->effect_node != 0 && (h->node_flags(t->effect_node) & kActive) != 0 && now < t->next_fire_time) {
        h->scroll_textures(h->node_model(t->effect_node));
    }
    // find_target also says no on steps that are not this turret's turn, so on_target is cleared
    // then as well.
    if (!find_target(t, player)) {
        t->on_target = 0;
    } else if (aim_at(t, t->aim_point) && t->on_target != 0 && now >= t->next_fire_time) {
        // A shot with an effect takes two stages. With an effect time of 0.5, a turret ready at
        // 10.0 shows the effect and fires on its first good step from 10.5 on; fire hides the
        // effect again, so the next shot warms up anew.
        if (t->effect_node != 0 && (h->node_flags(t->effect_node) & kActive) == 0) {
            h->set_node_active(t->effect_node, 1);
            t->next_fire_time = now + t->effect_time;
        } else {
            fire(t, now);
        }
    }
    if (t->beam != 0 && t->on_target == 0 && t->beam_on != 0) {
        t->beam_on = 0;
        h->stop_beam(t->beam);
    }
}

namespace {

// Fires one shot, or starts the beam, at the aim point find_target stored. It relies on update
// having checked the aim and the time.
void fire(Turret* t, float now) {
    TurretHooks* h = hooks();
    // A burst_end of 0 means no burst is running. With length 2 and pause 5, a shot at 10 sets the
    // end to 12; the first shot at or after 12 closes the burst and puts the next one 5 later.
    if (t->burst_length != 0.0f && t->burst_end == 0.0f) t->burst_end = now + t->burst_length;
    if (t->effect_node != 0) h->set_node_active(t->effect_node, 0);
    std::int32_t index = 0;
    if (t->parts_kind == 2) {
        // Two firepoints take turns, the index going 0, 1, 0.
        t->firepoint_index = t->firepoint_index + 1 >= 2 ? 0 : t->firepoint_index + 1;
        index = t->firepoint_index;
    }
    h->matrix_push();
    h->matrix_identity();
    h->matrix_apply_node(t->gun);
    // The offset is copied first because the transform works in place, and the stored offset is
    // needed for later shots.
    std::memcpy(t->muzzle, t->firepoint_offset[index], sizeof t->muzzle);
    h->matrix_transform_point(t->muzzle);
    float target[3] = {0, 0, 0};
    h->entity_position(t->aim_point, target);
    for (int i = 0; i < 3; ++i) t->fire_direction[i] = target[i] - t->muzzle[i];
    normalise(t->fire_direction);
    h->matrix_pop();
    if (h->weapon_arc(t->weapon) != 0.0f) {
        const float s = h->arc_lift(t->weapon, t->muzzle, t->aim_point);
        // A lift of -1 leaves the straight line to the target in use.
        if (s != -1.0f) Turret::lift_direction(t->fire_direction, s);
    }
    if (t->has_ams != 0 && t->ams_has_target != 0) {
        h->ams_fire(t->ams);
        t->ams_has_target = 0;
    }
    if (t->fire_sound != 0) h->play_sound_at(t->fire_sound, t->position);
    if (t->beam != 0) {
        // A beam is started once and stays on over later calls, until update finds the turret off
        // target or shut_down stops it.
        if (t->beam_on == 0) {
            t->beam_on = 1;
            h->set_fire_context(t, true);
            h->start_beam(t->beam);
            h->set_fire_context(t, false);
        }
    } else {
        if ((h->weapon_kind_flags(t->weapon) & kSetOriginBit) != 0)
            h->set_weapon_origin(t->weapon, t->firepoint[index]);
        // The context is switched on just around the shot, so the hooks can tell which turret is
        // firing.
        h->set_fire_context(t, true);
        const bool enemy = (h->team_of(h->player_entity()) & t->hostiles) != 0;
        h->fire_weapon(t->weapon, t->node, t->muzzle, t->fire_direction, t->extra_vector, enemy);
        h->set_fire_context(t, false);
        for (std::uint32_t anim : t->onfire_anims) h->anim_play_dir(anim, t->node);
    }
    t->next_fire_time = now + t->fire_rate;
    if (t->burst_length != 0.0f && now >= t->burst_end) {
        t->burst_end = 0;
        t->on_target = 0;
        t->next_fire_time = now + t->burst_pause;
    }
}

}  // namespace

// Chooses the aim point and stores it with the player as target entity. Each failure clears
// has_target but leaves the target pointer alone.
bool Turret::find_target(Turret* t, std::uint32_t player) {
    TurretHooks* h = hooks();
    auto fail = [t] {
        t->has_target = 0;
        return false;
    };
    std::uint32_t point = 0;
    if (t->has_ams != 0) {
        // A turret with an anti-missile part takes its aim point from that scan and doesn't wait
        // for a turn.
        t->ams_has_target = h->ams_scan(t->ams, 0, t->position) ? 1 : 0;
        if (t->ams_has_target == 0) return fail();
        point = h->ams_target(t->ams);
        if (point == 0) return fail();
    } else {
        const std::int64_t n = state().counter;
        if (n == 0) return fail();
        if (fixed_clock_in_force()) {
            // On the fixed clock a turret gets one frame in n: with 4 turrets, serial 1 searches
            // on frames 1, 5 and 9.
            if (static_cast<std::int64_t>(h->frame_counter()) % n != t->serial) return fail();
        } else {
            const auto now =
                static_cast<std::int64_t>(std::floor(static_cast<double>(h->game_time()) * 30.0));
            // Without the fixed clock, time is cut into 30 ticks a second, and the ticks since the
            // last call are looked through so that a slow frame can't skip a turn. On the first
            // call, or if the clock has gone back, just the present tick counts.
            const std::int64_t from = t->last_tick < 0 || t->last_tick > now ? now : t->last_tick + 1;
            t->last_tick = now;
            if (from > now) return fail();
            // The first tick from `from` on that belongs to this serial. With n = 4, serial 1 and
            // from = 10, k is 13: no turn while now is 12, a turn at 13. Adding n before the last
            // remainder keeps a negative difference in range.
            const std::int64_t k = from + (((t->serial - from % n) % n) + n) % n;
            if (k > now) return fail();
        }
        state().rotation = static_cast<std::uint32_t>((state().rotation + 1) % n);
        // Differs from the old game: a mission's only turret skipped every
        // scan (its rotation is always back at 0) and never found a target.
        if (state().rotation != 0 || n == 1) {
            // The first hostile contact in view wins, so the order of contacts is the priority. If
            // none qualifies, the target already held stays.
            for (ai::Candidate* c : t->contacts) {
                const std::uint32_t word = h->team_word(h->target_handle(h->candidate_handle(c)));
                if ((word & t->hostiles) != 0 && h->can_see(t->entity, c)) {
                    h->set_target(t, c);
                    break;
                }
            }
        }
        if (t->target == nullptr) return fail();
        const std::uint32_t current = h->candidate_handle(t->target);
        if (current == 0) return fail();
        point = h->aim_point(current);
        if (point == 0) return fail();
    }
    // The aim point found above is kept; only the target pointer moves to the player's contact, or
    // to null if the player is not among the contacts.
    if (t->target == nullptr || h->candidate_handle(t->target) != player) {
        ai::Candidate* found = nullptr;
        for (ai::Candidate* c : t->contacts) {
            if (h->candidate_handle(c) == player) {
                found = c;
                break;
            }
        }
        h->set_target(t, found);
    }
    t->target_entity = player;
    t->has_target = 1;
    t->target_flag = 1;
    t->target_last = 0;
    t->aim_point = point;
    return true;
}

// Turns the aim part of the way to the point, checks it against the limits and writes it to the
// part matrices. Returns false, with nothing moved, if there is no gun matrix or the new aim is
// out of limits.
bool Turret::aim_at(Turret* t, std::uint32_t point) {
    TurretHooks* h = hooks();
    if (t->gun_matrix == 0) return false;
    // Elements 9 to 11 are the gun's position relative to the turret's node; the node's matrix
    // takes it to the world, where the entity's position is given.
    float p[3] = {h->object_float(t->gun_matrix, 9), h->object_float(t->gun_matrix, 10),
                  h->object_float(t->gun_matrix, 11)};
    h->matrix_push();
    h->matrix_identity();
    h->matrix_apply_node(t->node);
    h->matrix_transform_point(p);
    float d[3] = {0, 0, 0};
    h->entity_position(point, d);
    for (int i = 0; i < 3; ++i) d[i] -= p[i];
    const float length = normalise(d);
    h->matrix_rotate_vector(d);
    h->matrix_pop();

    float old[3];
    std::memcpy(old, t->aim, sizeof old);
    const float r = h->frame_step();
    const float f = qmath::frame_decay(r * (t->has_ams != 0 ? 8.0f : 3.0f), r);
    // f is the share of the old aim that is kept: at 0.9 the aim goes a tenth of the way. The
    // blend is shorter than unit length, hence the second normalise.
    for (int i = 0; i < 3; ++i) t->aim[i] = (1.0f - f) * d[i] + f * t->aim[i];
    normalise(t->aim);
    const double dot = static_cast<double>(d[0]) * t->aim[0] + static_cast<double>(d[1]) * t->aim[1] +
                       static_cast<double>(d[2]) * t->aim[2];
    // On target means within detection range and less than about 27 degrees off the direction to
    // the point.
    t->on_target = length < t->detection_range && dot > 0.89 ? 1 : 0;

    const float x = t->aim[0], y = t->aim[1], z = t->aim[2];
    const float hsq = x * x + z * z;
    const float s = approx_sqrt(hsq);
    float c = 1.0f, n = 0.0f;
    // c and n are the cosine and sine of the yaw. For a vertical aim s is tiny but not 0, so the
    // test on s lets both come out 0, while the test on hsq keeps 1 and 0, which is no turn.
    if (small_fixes_switch() ? hsq != 0.0f : s != 0.0f) {
        c = -z / s;
        n = -x / s;
    }
    const AimLimits& l = t->limits;
    // The aim has unit length, so y is the sine of its pitch and compares directly with the stored
    // sines.
    bool ok = y >= l.sin_min && y <= l.sin_max;
    if (ok) {
        const float e1 = x * l.first[0] + z * l.first[2];
        const float e2 = x * l.second[0] + z * l.second[2];
        switch (l.kind) {
            case YawKind::kFixed:
                // Both sides carry the squared horizontal length, so this allows about 0.18
                // degrees from the fixed line at any pitch.
                ok = e1 * e1 < 1e-5f * hsq;
                break;
            case YawKind::kNarrow:
                ok = e1 >= 0.0f && e2 >= 0.0f;
                break;
            case YawKind::kWide:
                ok = e1 >= 0.0f || e2 >= 0.0f;
                break;
            case YawKind::kFull:
                break;
        }
    }
    // Puts back the last allowed aim, so the turret holds still at its limit instead of drifting
    // past it.
    if (!ok) {
        std::memcpy(t->aim, old, sizeof old);
        t->on_target = 0;
        return false;
    }
    // With a yaw part, that part takes the turn and the gun only the pitch; without one, the gun
    // takes the product of both. Aiming along -z gives c = 1, n = 0, s = 1 and y = 0, which is no
    // rotation. Elements not written here keep the values fetched from the node.
    if (t->yaw_part != 0) {
        h->set_object_float(t->yaw_part_matrix, 0, c);
        h->set_object_float(t->yaw_part_matrix, 2, -n);
        h->set_object_float(t->yaw_part_matrix, 6, n);
        h->set_object_float(t->yaw_part_matrix, 8, c);
        h->set_node_matrix(t->yaw_part, t->yaw_part_matrix);
        h->set_object_float(t->gun_matrix, 4, s);
        h->set_object_float(t->gun_matrix, 5, y);
        h->set_object_float(t->gun_matrix, 7, -y);
        h->set_object_float(t->gun_matrix, 8, s);
    } else {
        h->set_object_float(t->gun_matrix, 0, c);
        h->set_object_float(t->gun_matrix, 2, -n);
        h->set_object_float(t->gun_matrix, 3, y * n);
        h->set_object_float(t->gun_matrix, 4, s);
        h->set_object_float(t->gun_matrix, 5, y * c);
        h->set_object_float(t->gun_matrix, 6, n * s);
        h->set_object_float(t->gun_matrix, 7, -y);
        h->set_object_float(t->gun_matrix, 8, s * c);
    }
    h->set_node_matrix(t->gun, t->gun_matrix);
    return true;
}

std::int32_t Turret::take_damage(Turret* t, float damage) {
    TurretHooks* h = hooks();
    t->health -= damage * t->damage_factor;
    // Stored before the health test because shut_down credits this attacker.
    t->last_attacker = h->entity_node(h->hit_shooter());
    if (t->health > 0.0f) {
        h->report_health(t->health);
    } else {
        shut_down(t, true);
        h->report_destroyed();
    }
    return 0;
}

// Stops the turret, whether destroyed or just without power. It may run on every step, so its
// effects are guarded: the attacker is cleared once credited, and the beam is stopped only while
// it is on.
void Turret::shut_down(Turret* t, bool destroyed) {
    TurretHooks* h = hooks();
    if (t->last_attacker != 0) h->credit_attacker(t->last_attacker, t->entity);
    // Differs from the old game: a dead turret is shut down again on every
    // step, which restarted its destroy animation each time; it plays once.
    if (destroyed && t->destroy_anim != 0 && t->node != 0 && t->destroy_played == 0) {
        h->anim_play_dir(t->destroy_anim, t->node);
        t->destroy_played = 1;
    }
    t->alive = 0;
    if (small_fixes_switch() && t->effect_node != 0 && (h->node_flags(t->effect_node) & kActive) != 0) {
        h->set_node_active(t->effect_node, 0);
    }
    h->clear_hit_callback(t->node);
    if (t->beam_on != 0) {
        t->beam_on = 0;
        h->stop_beam(t->beam);
    }
    t->last_attacker = 0;
}

void Turret::on_command(Turret* t, std::int32_t value, std::int32_t code) {
    switch (code) {
        case kCommandWake:
            t->idle = 0;
            break;
        case kCommandSleep:
            t->idle = 1;
            break;
        case kCommandDestroy:
            shut_down(t, true);
            break;
        default:
            hooks()->pass_command(t->entity, value, code);
            break;
    }
}

void Turret::show_damage_tint(Turret* t, bool on) {
    if (t->alive == 0) return;
    // The tint grows with damage: at health 0.5 it is 0.3, and it nears 0.6 as health runs out.
    if (on) hooks()->set_tint(t->node, 0.6f * (1.0f - t->health));
    hooks()->set_tint_on(t->node, on ? 1 : 0);
}

bool Turret::zone_sees_player(Turret* t) {
    if (t->alive == 0 || t->idle != 0) return false;
    return hooks()->zones_meet(hooks()->player_entity(), t) == 1;
}

bool Turret::contact_in_range(Turret* t) {
    if (t->alive == 0 || t->tracked3 == nullptr) return false;
    // Compares squares, which spares a root. At range 100 a squared distance of 9999 is inside and
    // 10000 is not.
    return t->detection_range * t->detection_range > t->tracked3->dist_sq;
}

}  // namespace korv3::tur
