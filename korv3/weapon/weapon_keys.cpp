/*
 * Turns a weapon's key block into a WeaponKeys object owned by its definition, and supplies the
 * hooks that act when a shot of that weapon lands. The constructor reads the keys in an order that
 * matters, because later values build on earlier ones, and puts at most one hook in the
 * definition's impact filter. The hooks find their settings again through `definition->keys` and
 * reach the rest of the game through the optional callbacks in `weapon_key_calls()`. The remaining
 * functions answer ammunition and readiness queries, save and load the hit count, and reset the
 * shared weapons state.
 */
#include "korv3/weapon/weapon_keys.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qreader/lookup.h"
#include "draxel/qsave/save_archive.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3 {

using namespace weapon_values;
using qrdr::Node;

// The function-local static is built on the first call, so code running during start-up can use it
// whatever the initialisation order. The accessors below work the same way.
WeaponKeyNames& weapon_key_names() {
    static WeaponKeyNames names;
    return names;
}

WeaponKeyCalls& weapon_key_calls() {
    static WeaponKeyCalls calls;
    return calls;
}

WeaponPlayerRefs& weapon_player_refs() {
    static WeaponPlayerRefs refs;
    return refs;
}

// Off by default; `weapons_reset` reads it, so it must be set before the reset to have the save
// section registered.
std::int32_t& weapons_save_switch() {
    static std::int32_t on = 0;
    return on;
}

namespace {

// Gives null for a missing name or an uninstalled lookup, so the constructor can pass an absent
// key's text straight in.
void* find_sound(const char* name) {
    if (name == nullptr || weapon_file_calls().find_sound == nullptr) return nullptr;
    return weapon_file_calls().find_sound(name);
}

// One line when the old game's key text is missing, the first time it is needed.
void note_missing_homing_key() {
    static bool told = false;
    if (told) return;
    told = true;
    std::fprintf(stderr, "kv3: weapon keys: the homing-beacon switch key is not known; no weapon reads it\n");
}

// Scales a draw so that 32767 gives 1; 16384 gives about 0.5.
float draw_unit() {
    return static_cast<float>(game_rand()) * (1.0f / 32767.0f);
}

// A zero vector is left as it is, which avoids dividing by zero; the caller then gets zero, not a
// unit vector.
void normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

}  // namespace

// Keeps `key_block` as a borrowed pointer into the node tree, so the tree has to outlive this
// object. It also changes the definition it is given: the impact filter and the flags may be set
// here.
WeaponKeys::WeaponKeys(const Node* kb, WeaponDefinition* d) : definition(d), key_block(kb) {
    // The lock points at this object's own array, so a plain copy or move to another address would
    // leave it aimed at the old object.
    lock.point = airstrike_point;
    const WeaponKeyCalls& calls = weapon_key_calls();
    if (calls.weapon_index != nullptr && d->display_name != nullptr) stock_index = calls.weapon_index(d->display_name);
    effective_range = d->range;
    half_range = d->range * 0.5f;
    effective_range_squared = effective_range * effective_range;
    half_range_squared = half_range * half_range;

    const Node* heat_list = qrdr::find_value(kb, "HEAT");
    raw_float(item(heat_list, 1), &heat);
    raw_float(item(heat_list, 2), &heat_second);

    const Node* radar = first(qrdr::find_value(kb, "SHOW_ON_RADAR"));
    if (list_count(qrdr::find_value(kb, "SHOW_ON_RADAR")) >= 2 && radar->type == qrdr::kWhole) {
        shown_on_radar = radar->value.i != 0 ? 1 : 0;
    }

    const Node* zaps = qrdr::find_value(kb, "ZAPS_HUD");
    if (list_count(zaps) >= 2) qrdr::node_float(item(zaps, 1), &hud_interference_a);
    if (list_count(zaps) >= 3) qrdr::node_float(item(zaps, korv3::fixes_switch() ? 2 : 1), &hud_interference_b);

    if (const Node* salvo = qrdr::find_value(kb, "SALVO")) {
        salvo_count = 1;
        salvo_delta = 0.1f;
        salvo_true_count = 1;
        float radius = 0;
        qrdr::get_int(salvo, "count", &salvo_count);
        qrdr::get_float(salvo, "delta", &salvo_delta);
        qrdr::get_float(salvo, "radius", &radius);
        qrdr::get_float(salvo, "delay", &salvo_delay);
        // Without a "truecount" the salvo's count stands in for it, so this has to follow the
        // reading of "count".
        if (!qrdr::get_int(salvo, "truecount", &salvo_true_count)) salvo_true_count = salvo_count;
        salvo_radius_squared = radius * radius;
        // The merging hook goes in only when both radius and delay are positive. A BURST with a
        // known weapon or an airstrike key further down replaces it, since there is one filter
        // slot.
        if (salvo_radius_squared > 0 && salvo_delay > 0) d->impact_filter = salvo_impact_hook;
    }

    if (const Node* mass_block = qrdr::find_value(kb, "MASS")) {
        for (int i = 0; i < 2; ++i) {
            float pair[2] = {0, 0};
            // A short or absent list skips the entry and leaves `present` unset, so it can be told
            // from a mass of zero.
            if (list_count(qrdr::find_value(mass_block, kMassKeys[i])) < 3) continue;
            qrdr::get_vec2(mass_block, kMassKeys[i], pair);
            mass[i].mass = pair[0];
            mass[i].second = trunc_to_int(pair[1]);
            mass[i].present = 1;
        }
        // Scaled by the salvo, which is why SALVO is read before MASS: "ammo" 10 with a true count
        // of 4 becomes 40. The product is formed in 64 bits and then narrowed.
        if (qrdr::get_int(mass_block, "ammo", &ammo_per_unit)) {
            if (salvo_count != 0) {
                ammo_per_unit = static_cast<std::int32_t>(static_cast<std::int64_t>(ammo_per_unit) * salvo_true_count);
            }
        }
        // Zero stands for "no ammunition value" and keeps the division from running on zero.
        ammo_reciprocal = ammo_per_unit != 0 ? 1.0f / static_cast<float>(ammo_per_unit) : 0.0f;
    }

    if (const Node* burst = qrdr::find_value(kb, "BURST")) {
        const char* wep = qrdr::get_text(burst, "wep");
        qrdr::get_int(burst, "count", &burst_count);
        qrdr::get_float(burst, "radius", &burst_radius);
        if (WeaponDefinition* weapon = weapon_definition_by_name(wep)) {
            burst_weapon = weapon;
            // The burst weapon's reach is added to the carrier's, while `half_range` keeps the
            // carrier's own figure: ranges of 500 and 200 give an effective range of 700 and a
            // half range of 250.
            effective_range += weapon->range;
            effective_range_squared = effective_range * effective_range;
            d->flags |= kWeaponDetonateAtRange;
            d->impact_filter = burst_impact_hook;
        }
    }

    const std::string& homing_key = weapon_key_names().homing_beacon;
    if (homing_key.empty()) {
        note_missing_homing_key();
    } else {
        std::int32_t on = 0;
        if (qrdr::get_bool_int(kb, homing_key.c_str(), &on)) homing_beacon = on != 0 ? 1 : 0;
    }
    qrdr::get_float(kb, "IMPACT_FORCE", &impact_force);
    if (std::int32_t narc = 0; qrdr::get_bool_int(kb, "ISNARC", &narc)) is_narc = narc != 0 ? 1 : 0;
    qrdr::get_float(kb, "RECOIL", &recoil);
    qrdr::get_float(kb, "U_FIRE_TIME", &fire_time);
    float recharge = 0;
    // Uses `fire_time` from the line above, so that key must be read first. A fire period of 0.5,
    // a fire time of 4 and a recharge time of 2 give a rate of 1.
    if (qrdr::get_float(kb, "U_RECHARGE_TIME", &recharge)) beam_recharge_rate = d->fire_period * fire_time / recharge;

    if (const char* strike = qrdr::get_text(kb, "U_DESIGNATE_AIRSTRIKE")) {
        airstrike_weapon = weapon_definition_by_name(strike);
        // Installed even when the named weapon is not found; the hook then records the aim point
        // and spawns nothing.
        d->impact_filter = airstrike_impact_hook;
    }

    looped_sound = find_sound(qrdr::get_text(kb, "U_LOOPED"));
    recharge_sound = find_sound(qrdr::get_text(kb, "U_RECHARGE_SND"));
    const Node* name_sound_list = qrdr::find_value(kb, "NAMESOUND");
    if (const char* name = text_of(item(name_sound_list, 1))) {
        name_sound = find_sound(name);
        part_damage_sound = find_sound("mech_part_damage");
        part_destroy_sound = find_sound("mech_part_destroy");
    }

    if (stock_index >= 17 && stock_index <= 20) {
        float v = d->velocity;
        // Written as a negated comparison so that a NaN velocity also becomes 100. With an
        // effective range of 1000 and a velocity of 50, the hint is 700 / 100 = 7.
        if (!(v >= 100.0f)) v = 100.0f;
        if (v > 5000.0f) v = 5000.0f;
        const float reach = effective_range * 0.7f;
        flight_time_hint = reach / v;
    }
}

// The definition owns the result, and reading again replaces it, so the returned pointer is good
// only until the next read, a release or a reset.
WeaponKeys* read_weapon_keys(Node* key_block, WeaponDefinition* definition) {
    if (definition == nullptr) return nullptr;
    definition->keys = std::make_unique<WeaponKeys>(key_block, definition);
    return definition->keys.get();
}

void release_weapon_keys(WeaponDefinition* definition) {
    if (definition != nullptr) definition->keys.reset();
}

WeaponKeys* weapon_keys_by_name(const char* name) {
    WeaponDefinition* d = weapon_definition_by_name(name);
    return d != nullptr ? d->keys.get() : nullptr;
}

// An unknown weapon steps by the size of the count: 151 gives 100, 150 and 21 give 20, 20 gives 1.
// A known weapon with keys steps by its ammunition per unit but never beyond the count, so 40 per
// unit with 25 left gives 25.
std::int32_t ammo_step(std::int32_t weapon_index, std::int32_t count) {
    const WeaponKeyCalls& calls = weapon_key_calls();
    const char* name = calls.weapon_name != nullptr ? calls.weapon_name(weapon_index) : nullptr;
    const WeaponDefinition* d = weapon_definition_by_name(name);
    if (d == nullptr) {
        if (count > 150) return 100;
        if (count <= 20) return 1;
        return 20;
    }
    if (!d->keys) return 1;
    return d->keys->ammo_per_unit < count ? d->keys->ammo_per_unit : count;
}

void reset_weapon_ready_times() {
    for (WeaponDefinition& d : weapons_state().definitions) {
        if (d.keys) d.keys->ready_time = 0;
    }
}

bool weapon_ready(const WeaponDefinition* definition) {
    if (definition == nullptr || !definition->keys) return false;
    // A ready time equal to the clock counts as ready. This is the mission clock, whereas the
    // salvo hook measures with the weapons clock.
    return !(definition->keys->ready_time > weapon_player_refs().mission_clock);
}

void save_weapon_data(qsave::Section& section, void*) {
    const std::int32_t count = weapons_state().hit_count;
    unsigned char bytes[4];
    // Written low byte first whatever the machine's byte order; 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>((static_cast<std::uint32_t>(count) >> (8 * i)) & 0xFF);
    section.write("WeaponData", bytes, 4);
}

void load_weapon_data(qsave::Section&, const char* item_name, const void* data, std::uint32_t length, void*) {
    // Any mismatch leaves the current hit count untouched; bytes past the fourth are ignored.
    if (item_name == nullptr || std::strcmp(item_name, "WeaponData") != 0 || length < 4 || data == nullptr) return;
    const auto* b = static_cast<const unsigned char*>(data);
    // The top byte is widened to unsigned before the shift, since a value of 128 or more would not
    // fit a signed int.
    weapons_state().hit_count =
        static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

std::int32_t weapons_reset() {
    WeaponsState& st = weapons_state();
    // Differs from the old game: the definitions (their keys and texts) and
    // the node tree they borrow from are freed, not dropped with the memory
    // leaked and every holder's pointer dangling; holders see the generation move.
    st.definitions.clear();
    // Freed after the definitions, whose keys hold pointers into this tree.
    qrdr::free_node(st.tree);
    st.tree = nullptr;
    st.shots.clear();
    st.free_shots = nullptr;
    st.tick_node = nullptr;
    st.world_root = nullptr;
    st.largest_crater_radius = 30.0f;
    st.hit_count = 0;
    projectile_state_reset();
    ++st.generation;
    if (weapons_save_switch() != 0) {
        qsave::register_section("Weapons", save_weapon_data, load_weapon_data, 1000, nullptr);
    }
    return 0;
}

// Answers 7 for a shot landing near a remembered impact and 0 for one that starts a new entry.
// With radius 10 and delay 0.5, a hit at 2.0 is remembered; one 6 units away at 2.3 matches (36 <
// 100), and one at 2.6 finds the entry expired and is stored itself.
std::uint32_t salvo_impact_hook(WeaponDefinition* definition, ShotHit*, Shot* shot) {
    if (definition == nullptr || !definition->keys || shot == nullptr) return 0;
    WeaponKeys& k = *definition->keys;
    const float now = weapon_player_refs().weapons_clock;
    bool matched = false;
    for (auto it = k.salvo_impacts.begin(); it != k.salvo_impacts.end();) {
        if (it->expiry < now) {
            it = k.salvo_impacts.erase(it);
            continue;
        }
        // The loop goes on after a match so that the remaining expired entries are still dropped.
        if (!matched) {
            const float dx = it->point[0] - shot->position[0];
            const float dy = it->point[1] - shot->position[1];
            const float dz = it->point[2] - shot->position[2];
            matched = dx * dx + dy * dy + dz * dz < k.salvo_radius_squared;
        }
        ++it;
    }
    // A matched shot neither is stored nor extends the entry, so the window runs from the first
    // impact.
    if (matched) return 7;
    SalvoImpact impact;
    std::memcpy(impact.point, shot->position, sizeof impact.point);
    impact.expiry = now + k.salvo_delay;
    k.salvo_impacts.push_back(impact);
    return 0;
}

// Spawns `burst_count` shots that carry on along the carrier's flight, each with a random sideways
// velocity.
std::uint32_t burst_impact_hook(WeaponDefinition* definition, ShotHit*, Shot* shot) {
    if (definition == nullptr || !definition->keys || definition->keys->burst_weapon == nullptr || shot == nullptr) {
        return 0;
    }
    const WeaponKeys& k = *definition->keys;
    const float* d = shot->direction;
    float n[3] = {1, 0, 0};
    // Picks a vector at right angles to the flight: direction (0.6, 0.8, 0) gives about (0.8,
    // -0.6, 0). When the first component is zero, the default (1, 0, 0) is already perpendicular,
    // and skipping the division avoids a zero length.
    if (d[0] != 0) {
        const float s = bit_halving_sqrt(d[0] * d[0] + d[1] * d[1]);
        n[0] = d[1] / s;
        n[1] = -d[0] / s;
        n[2] = 0;
    }
    for (std::int32_t i = 0; i < k.burst_count; ++i) {
        // Rodrigues' rotation of n about the unit axis d.
        const float angle = draw_unit() * 6.2831853f;
        const float c = std::cos(angle);
        const float sn = std::sin(angle);
        const float dot = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
        const float cross[3] = {d[1] * n[2] - d[2] * n[1], d[2] * n[0] - d[0] * n[2], d[0] * n[1] - d[1] * n[0]};
        float r[3];
        for (int a = 0; a < 3; ++a) r[a] = n[a] * c + cross[a] * sn + d[a] * dot * (1 - c);
        // `burst_radius` acts as the largest sideways speed, added to the carrier's forward speed;
        // `w` is the resulting velocity and `u` its unit direction.
        const float s = draw_unit() * k.burst_radius;
        float w[3];
        for (int a = 0; a < 3; ++a) w[a] = s * r[a] + shot->speed * d[a];
        float u[3] = {w[0], w[1], w[2]};
        normalise(u);
        if (weapon_key_calls().spawn_shot != nullptr) {
            weapon_key_calls().spawn_shot(k.burst_weapon, shot->position, u, w, shot->owner);
        }
    }
    return 0;
}

std::uint32_t airstrike_impact_hook(WeaponDefinition* definition, ShotHit* hit, Shot* shot) {
    if (definition == nullptr || !definition->keys || hit == nullptr || shot == nullptr) return 0;
    WeaponKeys& k = *definition->keys;
    const WeaponKeyCalls& calls = weapon_key_calls();
    std::memcpy(k.airstrike_point, hit->point, sizeof k.airstrike_point);
    // Starts from a lock on the hit point alone, so a target from an earlier strike is not carried
    // over; a designated target replaces it only if it has both a target and a point.
    k.lock = AirstrikeLock{nullptr, k.airstrike_point, nullptr};
    if (korv3::small_fixes_switch() && calls.find_designated != nullptr) {
        AirstrikeLock found;
        if (calls.find_designated(hit->node, &found) && found.target != nullptr && found.point != nullptr) {
            k.lock = found;
        }
    }
    if (k.airstrike_weapon == nullptr) return 0;
    const float* d = shot->direction;
    // The start lies 1500 back along the shot's path and 400 up the second axis. A hit at the
    // origin flying along (1, 0, 0) starts at (-1500, 400, 0) and heads along about (0.97, -0.26,
    // 0).
    const float start[3] = {hit->point[0] - 1500.0f * d[0], hit->point[1] - 1500.0f * d[1] + 400.0f,
                            hit->point[2] - 1500.0f * d[2]};
    float u[3] = {hit->point[0] - start[0], hit->point[1] - start[1], hit->point[2] - start[2]};
    normalise(u);
    for (int i = 0; i < 4; ++i) {
        float from[3] = {start[0], start[1], start[2]};
        // Shifts each start by up to 50 either way on the first two axes; the shared direction
        // keeps the four paths parallel at launch.
        from[0] += draw_unit() * 100.0f - 50.0f;
        from[1] += draw_unit() * 100.0f - 50.0f;
        if (calls.set_spawn_lock != nullptr) calls.set_spawn_lock(&k.lock_flag, &k.lock);
        Shot* spawned = calls.spawn_shot != nullptr
                            ? calls.spawn_shot(k.airstrike_weapon, from, u, nullptr, shot->owner)
                            : nullptr;
        if (spawned != nullptr && calls.radar_add != nullptr && k.airstrike_weapon->keys &&
            k.airstrike_weapon->keys->shown_on_radar != 0) {
            calls.radar_add(spawned, false);
        }
    }
    // Clears the spawn lock so that shots spawned later do not pick up this strike's lock.
    if (calls.set_spawn_lock != nullptr) calls.set_spawn_lock(nullptr, nullptr);
    return 0;
}

}  // namespace korv3
