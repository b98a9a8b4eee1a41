/*
 * Reads a weapon file's node tree into the shared array of weapon definitions and sizes the pool
 * of shots from them. A load checks the tree first, frees what the last load made, reads each
 * definition, derives its remaining values and then links the shots into a free list. Sounds,
 * models, animations, translation and error reports go through a table of optional calls, which is
 * why they are tested for null before use. Definitions hold pointers taken from the tree, so the
 * tree is kept until they are cleared. Pointers into the definitions or shots last until the
 * generation number changes.
 */
#include "korv3/weapon/weapon_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "draxel/qreader/entries.h"
#include "draxel/switches/switches.h"
#include "korv3/weapon/weapon_keys.h"
#include "korv3/weapon/weapon_values.h"

namespace korv3 {

using namespace weapon_values;
using qrdr::Node;

WeaponDefinition::WeaponDefinition() = default;
WeaponDefinition::~WeaponDefinition() = default;
WeaponDefinition::WeaponDefinition(WeaponDefinition&&) noexcept = default;
WeaponDefinition& WeaponDefinition::operator=(WeaponDefinition&&) noexcept = default;

// The table is made on the first call and shared from then on. Calls that matter to a load must be
// filled in before it, since handles are looked up while the file is read.
WeaponFileCalls& weapon_file_calls() {
    static WeaponFileCalls calls;
    return calls;
}

WeaponsState& weapons_state() {
    static WeaponsState state;
    return state;
}

// Goes up whenever the loaded arrays are freed. A holder can keep the number beside a pointer and
// look the pointer up again once the two differ.
std::uint64_t weapons_generation() {
    return weapons_state().generation;
}

namespace {

// The order matters: entry 0 is the kind the others fall back to, and a kind's place here is its
// index in a definition's impacts.
std::vector<std::string>& material_kinds() {
    static std::vector<std::string> kinds;
    return kinds;
}

void report(std::uint32_t kind, std::int32_t line, const char* message) {
    if (weapon_file_calls().report != nullptr) weapon_file_calls().report(kind, line, message);
}

// A null answer means no name, no lookup call or an unknown name; the caller cannot tell these
// apart.
void* find_sound(const char* name) {
    if (name == nullptr || weapon_file_calls().find_sound == nullptr) return nullptr;
    return weapon_file_calls().find_sound(name);
}

void* find_animation(const char* name) {
    if (name == nullptr || weapon_file_calls().find_animation == nullptr) return nullptr;
    return weapon_file_calls().find_animation(name);
}

// A switch key sets or clears `bit`; a value that does not read leaves it.
void read_switch(const Node* node, const char* key, std::uint32_t* flags, std::uint32_t bit) {
    std::int32_t on = 0;
    if (!qrdr::get_bool_int(node, key, &on)) return;
    if (on != 0) {
        *flags |= bit;
    } else {
        *flags &= ~bit;
    }
}

// The animation named by a key's first item.
void read_animation(const Node* node, const char* key, void** out) {
    // With no text under the key, the handle already in *out stays. A name that is not found
    // replaces it with null.
    const char* name = text_of(first(qrdr::find_value(node, key)));
    if (name != nullptr) *out = find_animation(name);
}

// An absent key gives the fallback, but a text that is present and has no translation gives an
// empty optional, not the fallback or the raw text.
std::optional<std::string> translated_copy(const Node* block, const char* key, const char* fallback) {
    const char* text = qrdr::get_text(block, key);
    if (text == nullptr) {
        if (fallback == nullptr) return std::nullopt;
        return std::string(fallback);
    }
    const char* translated = weapon_file_calls().translate != nullptr ? weapon_file_calls().translate(text) : nullptr;
    if (translated == nullptr) return std::nullopt;
    return std::string(translated);
}

// Up to four sound handles of a list of names; the count is the list's length.
void read_sounds(const Node* list, std::int32_t* count, void* sounds[4], bool fix_names) {
    *count = list_count(list) > 0 ? list_count(list) - 1 : 0;
    // The stored count can exceed the four handles: a list_count of 7 gives a count of 6 with four
    // sounds filled. Whoever picks a sound by the count must also stop at 4. Names start at item
    // 1.
    for (std::int32_t i = 0; i < 4 && i < *count; ++i) {
        const char* name = text_of(item(list, i + 1));
        sounds[i] = find_sound(name);
        // The swapped spelling is tried after the lookup has failed, so data that does hold a
        // sound under the first name keeps it.
        if (sounds[i] == nullptr && name != nullptr && fix_names && korv3::fixes_switch()) {
            // The old data names two fire sounds the wrong way round.
            if (std::strcmp(name, "wep_slaser_fire_medium") == 0) {
                sounds[i] = find_sound("wep_slaser_medium_fire");
            } else if (std::strcmp(name, "wep_slaser_fire_small") == 0) {
                sounds[i] = find_sound("wep_slaser_small_fire");
            }
        }
    }
}

// Runs last in read_definition, so what it writes replaces values set by earlier keys. It also
// reads keys that stand beside IMPACT in the block, not inside it.
void read_impacts(WeaponDefinition& d, const Node* key_block) {
    const Node* impact = qrdr::find_value(key_block, "IMPACT");
    if (impact != nullptr && !d.impacts.empty()) {
        const auto& kinds = material_kinds();
        // The impacts were sized from the list of kinds at load, so a non-empty array means that
        // kinds[0] exists. Kind 0 must be read first because the loop copies from it.
        read_weapon_effect(impact, &d.impacts[0], kinds[0].c_str());
        for (std::size_t k = 1; k < kinds.size(); ++k) {
            // A kind with a block of its own inherits just the minimum range animation from kind
            // 0; its other fields keep their defaults where the block is silent. A kind without a
            // block becomes a full copy of kind 0.
            if (qrdr::find_value(impact, kinds[k].c_str()) != nullptr) {
                read_weapon_effect(impact, &d.impacts[k], kinds[k].c_str());
                if (d.impacts[k].min_range_animation == nullptr) {
                    d.impacts[k].min_range_animation = d.impacts[0].min_range_animation;
                }
            } else {
                d.impacts[k] = d.impacts[0];
            }
        }
    }
    if (qrdr::find_value(key_block, "ANIMATION_ALWAYS") != nullptr) d.flags |= kWeaponAnimationAlways;

    const auto six = [&](const char* key) -> const Node* {
        const Node* v = qrdr::find_value(key_block, key);
        // The list count includes item 0, so six values need a count of 7. A shorter list is
        // treated as if the key were absent.
        return list_count(v) >= 7 ? v : nullptr;
    };
    // FREEZE, HEAT and DESIGNATE fill the same impact words. They are read in this order, so when
    // several are present the words of the last one remain.
    if (const Node* freeze = six("FREEZE")) {
        for (int i = 0; i < 5; ++i) d.impact_values[i] = raw_word(item(freeze, i + 1));
        d.impact_sixth = raw_word(item(freeze, 6));
        d.flags |= kWeaponImpactFreeze | kWeaponImpactValues;
    }
    if (const Node* heat = six("HEAT")) {
        for (int i = 0; i < 5; ++i) d.impact_values[i] = raw_word(item(heat, i + 1));
        d.impact_sixth = raw_word(item(heat, 6));
        d.flags |= kWeaponImpactHeat | kWeaponImpactValues;
    }
    // A designator has no third impact word, so it is set to 0 and file items 3, 4 and 5 go one
    // place further on. Item 6 replaces the detonation distance that DETONATION_DISTANCE may have
    // set.
    if (const Node* designate = six("DESIGNATE")) {
        d.impact_values[0] = raw_word(item(designate, 1));
        d.impact_values[1] = raw_word(item(designate, 2));
        d.impact_values[2] = 0;
        d.impact_values[3] = raw_word(item(designate, 3));
        d.impact_values[4] = raw_word(item(designate, 4));
        d.impact_sixth = raw_word(item(designate, 5));
        d.flags = (d.flags & ~(kWeaponImpactHeat | kWeaponImpactValues)) | kWeaponDesignator;
        raw_float(item(designate, 6), &d.detonation_distance_squared);
    }
    read_animation(key_block, "KILL_ANIMATION", &d.kill_animation);
    // A single animation is stored as a one-entry table with threshold 1, so users of the table
    // need no separate case for it.
    if (const char* name = text_of(first(qrdr::find_value(key_block, "DAMAGE_ANIMATION")))) {
        d.damage_animation_count = 1;
        d.damage_animations[0].threshold = 1.0f;
        d.damage_animations[0].animation = find_animation(name);
    }
    const Node* by_health = qrdr::find_value(key_block, "DAMAGE_ANIM_ON_HEALTH");
    // When switched on, the table by health takes the place of the single animation set just
    // above, because it is read after it and resets the count.
    if (weapon_file_calls().damage_by_health == 1 && by_health != nullptr) {
        const std::int32_t items = list_count(by_health) > 0 ? list_count(by_health) - 1 : 0;
        d.damage_animation_count = items < 4 ? items : 4;
        for (std::int32_t i = 0; i < d.damage_animation_count; ++i) {
            const Node* pair = item(by_health, i + 1);
            // An incomplete pair is skipped but still counted, so its entry keeps what it held
            // before.
            if (list_count(pair) < 3) continue;
            raw_float(item(pair, 1), &d.damage_animations[i].threshold);
            d.damage_animations[i].animation = find_animation(text_of(item(pair, 2)));
        }
    }
}

// The order of keys matters in places: BEAM comes before VELOCITY, CRATER before QUICKSAND, and
// FLYOUT before FLYOUT_HEALTH, because the later one tests what the earlier one left.
void read_definition(WeaponDefinition& d, Node* kb, WeaponKeysReader keys_reader) {
    WeaponFileCalls& calls = weapon_file_calls();
    d.display_name = d.key;
    if (const char* name = qrdr::get_text(kb, "NAME")) d.display_name = name;
    d.description = translated_copy(kb, "DESC", d.key);
    d.military_name = translated_copy(kb, "MILITARY_NAME", d.key);

    qrdr::get_float(kb, "ACCELERATION", &d.acceleration);
    qrdr::get_float(kb, "AMMO_LIMIT", &d.ammo_limit);

    // The beam defaults are written before the block's own keys are read, so a key that is missing
    // leaves its default standing.
    if (const Node* beam = qrdr::find_value(kb, "BEAM")) {
        d.flags |= kWeaponBeam | kWeaponTimedDamage;
        d.velocity = 10000.0f;
        d.damage_at_max_range = 0.25f;
        d.beam_energy = 1.0f;
        d.pulse_b = 0.5f;
        d.pulse_c = 0.75f;
        d.pulse_rate = 1.0f;
        read_switch(beam, "BOUNCES", &d.flags, kWeaponBounces);
        read_switch(beam, "TIMED_DAMAGE", &d.flags, kWeaponTimedDamage);
        qrdr::get_float(beam, "ENERGY", &d.beam_energy);
        float t = 0;
        // A time of 0.5 to full range gives a velocity of 2. Zero or a negative time cannot be
        // inverted and falls back to 10000.
        if (qrdr::get_float(beam, "TIME_TO_MAX_RANGE", &t)) d.velocity = t > 0 ? 1.0f / t : 10000.0f;
        qrdr::get_float(beam, "DAMAGE_AT_MAX_RANGE", &d.damage_at_max_range);
        const Node* pulse = qrdr::find_value(beam, "PULSE");
        if (list_count(pulse) >= 4) {
            float a = 0;
            raw_float(item(pulse, 1), &a);
            // The first pulse item is a period, stored as its reciprocal: 0.25 becomes a rate of
            // 4. A period that is not positive gives 0.125.
            d.pulse_rate = a > 0 ? 1.0f / a : 0.125f;
            raw_float(item(pulse, 2), &d.pulse_b);
            raw_float(item(pulse, 3), &d.pulse_c);
        }
    }

    read_switch(kb, "CATCHES_FIRE", &d.flags, kWeaponCatchesFire);
    if (const Node* crater = qrdr::find_value(kb, "CRATER")) {
        d.flags |= kWeaponCrater;
        read_crater_shape(&d, crater);
    } else {
        d.flags &= ~kWeaponCrater;
    }

    qrdr::get_float(kb, "DAMAGE", &d.damage);
    float v = 0;
    // Kept as a square: a distance of 3 is stored as 9.
    if (get_raw_float(kb, "DETONATION_DISTANCE", &v)) d.detonation_distance_squared = v * v;
    read_switch(kb, "DETONATE_AT_RANGE", &d.flags, kWeaponDetonateAtRange);
    read_switch(kb, "DETONATE_ON_WATER", &d.flags, kWeaponDetonateOnWater);
    read_animation(kb, "DESTROY_ANIMATION", &d.destroy_animation);

    read_switch(kb, "RANDOM_DEVIATION", &d.flags, kWeaponRandomDeviation);
    read_switch(kb, "EXPIRES", &d.flags, kWeaponExpires);
    // The file gives a rate and the definition keeps the period: 4 becomes 0.25. A rate of 0 gives
    // an infinite period, which weapon_shot_share turns into a share of one shot.
    if (get_raw_float(kb, "FIRE_RATE", &v)) d.fire_period = 1.0f / v;
    read_switch(kb, "FIXED_ROTATE", &d.flags, kWeaponFixedRotate);
    get_raw_float(kb, "GRAVITY", &d.gravity);
    read_switch(kb, "HIT_OWNER", &d.flags, kWeaponHitOwner);
    if (get_raw_float(kb, "IMPACT_PROXIMITY", &v)) {
        d.impact_proximity = v;
        d.impact_proximity_squared = v * v;
    }
    qrdr::get_int(kb, "IMPACT_TYPE", &d.impact_type);
    read_switch(kb, "INSTANT", &d.flags, kWeaponInstant);

    // The flag needs a readable number here, whereas LOCK_ON_LEAD below sets its flag by being
    // present, with or without values.
    if (get_raw_float(kb, "LOCK_ON", &d.lock_on_time)) d.flags |= kWeaponLockOn;
    if (const Node* lead = qrdr::find_value(kb, "LOCK_ON_LEAD")) {
        d.flags |= kWeaponLockOnLead;
        if (list_count(lead) >= 2) raw_float(item(lead, 1), &d.lead_start);
        if (list_count(lead) >= 3) raw_float(item(lead, 2), &d.lead_full);
        // The start is pulled down to the end when the two are reversed. Equal ends leave the
        // reciprocal alone, which avoids a division by zero; a start of 2 and an end of 6 give
        // 0.25.
        if (d.lead_start > d.lead_full) d.lead_start = d.lead_full;
        if (d.lead_start != d.lead_full) d.lead_reciprocal = 1.0f / (d.lead_full - d.lead_start);
    }

    read_switch(kb, "MINE", &d.flags, kWeaponMine);
    read_switch(kb, "MULTI_TARGET", &d.flags, kWeaponMultiTarget);
    if (const Node* quicksand = qrdr::find_value(kb, "QUICKSAND")) {
        d.flags |= kWeaponQuicksand;
        // Quicksand needs a crater shape, and one read from CRATER has precedence. This test works
        // because CRATER was handled earlier and cleared the flag if absent.
        if ((d.flags & kWeaponCrater) == 0) {
            d.flags |= kWeaponCrater;
            read_crater_shape(&d, quicksand);
        }
    }
    if (get_raw_float(kb, "RANGE", &v)) {
        d.range = v;
        d.range_squared = v * v;
    }
    if (const Node* minimum = qrdr::find_value(kb, "RANGE_MINIMUM")) {
        // The flag is set just when the first value reads. The second value is optional and counts
        // as 0 when the list has none.
        if (raw_float(first(minimum), &d.minimum_range[0])) {
            d.minimum_range[1] = 0;
            raw_float(item(minimum, 2), &d.minimum_range[1]);
            d.flags |= kWeaponRangeMinimum;
        }
    }

    read_switch(kb, "RELATIVE_SPEED", &d.flags, kWeaponRelativeSpeed);
    read_switch(kb, "REMOTE_DETONATE", &d.flags, kWeaponRemoteDetonate);
    read_switch(kb, "TETHER_GUIDED", &d.flags, kWeaponTetherGuided);
    qrdr::get_float(kb, "TURN_RATE", &d.turn_rate);
    qrdr::get_float(kb, "TURN_SUSPEND_TIME", &d.turn_suspend_time);
    qrdr::get_float(kb, "PITCH_RATE", &d.pitch_rate);
    // A beam already has its velocity from TIME_TO_MAX_RANGE or the default, so a VELOCITY key
    // must not overwrite it.
    if ((d.flags & kWeaponBeam) == 0) get_raw_float(kb, "VELOCITY", &d.velocity);
    read_switch(kb, "RELOAD", &d.flags, kWeaponReload);

    // The keys reader is handed the definition with the values read so far; the fire, flyout and
    // impact effects are still to come.
    d.keys.reset();
    if (keys_reader != nullptr) keys_reader(kb, &d);

    read_weapon_effect(kb, &d.fire, "FIRE");
    read_weapon_effect(kb, &d.flyout, "FLYOUT");
    std::int32_t health = 0;
    if (qrdr::get_int(kb, "FLYOUT_HEALTH", &health)) {
        d.flags |= kWeaponFlyoutHealth;
        d.flyout_health = static_cast<float>(health);
        // The flyout model must have been read by now for this call to happen.
        if (d.flyout.model != nullptr && calls.set_intersect != nullptr) calls.set_intersect(d.flyout.model, 0);
    } else {
        // A health of -1 marks a flyout for which the file gives none.
        d.flyout_health = -1.0f;
    }
    read_switch(kb, "SHOW_ON_RADAR", &d.flags, kWeaponShowOnRadar);
    read_impacts(d, kb);
}

// Steps run for every definition, with or without a key block.
void finish_definition(WeaponDefinition& d) {
    WeaponFileCalls& calls = weapon_file_calls();
    // The apex uses the velocity from the file, v² / 2g, so it must be worked out before the next
    // line replaces that velocity. With velocity 20 and gravity 10 the apex is 20; a range of 50
    // then makes the velocity the approximate root of 1000, which is 31.625. Zero gravity skips
    // both, as it would divide by zero.
    if (d.gravity != 0) {
        d.ballistic_apex = d.velocity * d.velocity / (2.0f * d.gravity);
        d.velocity = bit_halving_sqrt(2.0f * d.gravity * d.range);
    }
    // The weapon file names no key of its own for turning the flyout model;
    // "FIXED_ROTATE" (the shot keeps its rotation in flight) is the one that
    // speaks of it: such a model is turned to the direction it is fired in and
    // keeps that, rather than pointing the same way whatever the aim. Without
    // it the model is not turned at the spawn.
    d.flyout_turns = d.flyout.model != nullptr && (d.flags & kWeaponFixedRotate) != 0;
    if (d.flyout.model != nullptr) {
        if (calls.set_active != nullptr) calls.set_active(d.flyout.model, 1);
        // With no test call the model counts as failed, the same as when the test answers 0.
        if (calls.test_model == nullptr || calls.test_model(d.flyout.model) == 0) {
            d.flags |= kWeaponModelFailed;
        } else {
            d.flags &= ~kWeaponModelFailed;
        }
    }
}

// Frees what a load made (definitions with their keys and texts, the node
// tree, the tick node) and tells holders that the array changed.
void free_loaded(WeaponRelease release) {
    WeaponsState& st = weapons_state();
    // The release call sees the definitions while their texts and the tree still exist.
    for (WeaponDefinition& d : st.definitions) {
        if (release != nullptr) release(&d);
    }
    st.definitions.clear();
    st.shots.clear();
    // The free list points into the shots just cleared, so it has to go with them.
    st.free_shots = nullptr;
    // Freed after the definitions, which hold pointers got from it.
    qrdr::free_node(st.tree);
    st.tree = nullptr;
    if (st.tick_node != nullptr && weapon_file_calls().delete_node != nullptr) {
        weapon_file_calls().delete_node(st.tick_node);
    }
    st.tick_node = nullptr;
    ++st.generation;
}

}  // namespace

// Call before a load: the impacts of definitions already loaded keep the size and order of the old
// list.
void set_weapon_material_kinds(std::vector<std::string> kinds) {
    material_kinds() = std::move(kinds);
}

const std::vector<std::string>& weapon_material_kinds() {
    return material_kinds();
}

// Approximates a square root by halving the float's bit pattern, and so its exponent, then adding
// back half the exponent bias. 4 gives exactly 2, but 2 gives 1.5 where the true root is about
// 1.414. Zero gives a tiny positive number, not 0.
float bit_halving_sqrt(float x) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &x, 4);
    // Arithmetic shift as the old code did it, with the add done unsigned so
    // that a negative pattern wraps instead of overflowing.
    const std::uint32_t result = static_cast<std::uint32_t>(bits >> 1) + 0x1FC00000u;
    float out = 0;
    std::memcpy(&out, &result, 4);
    return out;
}

// Estimates how many shots of one weapon can be in flight: flight time divided by the firing
// period, plus one. Range 1000, velocity 200 and period 0.5 give 5 / 0.5 = 10, so 11 shots. Beams
// take none from the pool.
std::int64_t weapon_shot_share(const WeaponDefinition& d) {
    if ((d.flags & kWeaponBeam) != 0) return 0;
    const float q = d.range / d.velocity / d.fire_period;
    // Differs from the old game: an infinite, NaN or negative quotient adds
    // nothing (its conversion was undefined) and one weapon adds a bounded share.
    if (!std::isfinite(q) || q < 0) return 1;
    // The limit is applied before the conversion, since a float too large for the integer type has
    // no defined result.
    const std::int64_t whole = q >= static_cast<float>(kMaxShotsPerWeapon) ? kMaxShotsPerWeapon
                                                                           : static_cast<std::int64_t>(q);
    return whole + 1;
}

// Returns 0 on success and -1 when the entry cannot be read or its version is missing or wrong.
// Those failures come before free_loaded, so the earlier definitions, shots and generation survive
// them; the engine item has been replaced by then and before_load has run.
std::int32_t weapon_file_load(void* engine_item, const char* entry, std::int32_t value,
                              WeaponKeysReader keys_reader) {
    WeaponsState& st = weapons_state();
    WeaponFileCalls& calls = weapon_file_calls();
    st.engine_item = engine_item;
    if (calls.before_load != nullptr) {
        calls.before_load(engine_item, entry, value, reinterpret_cast<void*>(keys_reader));
    }
    Node* tree = entry != nullptr ? qrdr::load_entry(entry) : nullptr;
    if (tree == nullptr) {
        std::string message = std::string("Failed to read ") + (entry != nullptr ? entry : "(null)");
        report(0x200, 205, message.c_str());
        return -1;
    }
    const Node* version = qrdr::find_value(tree, "VERSION");
    if (version == nullptr) {
        qrdr::free_node(tree);
        report(0x400, 226, "No QWEP version found");
        return -1;
    }
    const std::int32_t found = raw_word(first(version));
    // Just version 2 is accepted. As on the other early returns, the tree is not yet in the state
    // and must be freed here.
    if (found != 2) {
        qrdr::free_node(tree);
        char message[64];
        std::snprintf(message, sizeof message, "Incorrect QWEP version (found %d, wanted %d)", found, 2);
        report(0x400, 218, message);
        return -1;
    }

    // Differs from the old game: a second load frees the first one's
    // definitions, texts and tree instead of leaving them leaked and dangling.
    free_loaded(nullptr);
    // From here the state owns the tree, and free_loaded will release it.
    st.tree = tree;
    st.value = value;

    const std::pair<const char*, void**> sounds[] = {{"LOCK_ON_WARNING", &st.lock_on_warning},
                                                     {"NO_AMMO_WARNING", &st.no_ammo_warning},
                                                     {"TRIGGER_INACTIVE", &st.trigger_inactive},
                                                     {"WEAPON_INACTIVE", &st.weapon_inactive}};
    for (const auto& [key, slot] : sounds) {
        const Node* v = qrdr::find_value(tree, key);
        // An absent key leaves the slot as it was; a key with an unknown name sets it to null.
        if (v != nullptr) *slot = find_sound(text_of(first(v)));
    }
    qrdr::get_float(tree, "MAX_CRATER_RADIUS", &st.largest_crater_radius);

    std::int64_t shot_count = 0;
    const Node* ballistics = qrdr::find_value(tree, "BALLISTICS");
    if (ballistics != nullptr) {
        // The list holds name and block pairs after item 0: a count of 7 gives (7 - 1) / 2 = 3
        // weapons. A lone name at the end, making the count 8, still gives 3.
        const std::int32_t count = list_count(ballistics) > 0 ? (list_count(ballistics) - 1) / 2 : 0;
        // Sized once before the loop, so the addresses of definitions hold still while they are
        // filled.
        st.definitions.resize(static_cast<std::size_t>(count));
        for (std::int32_t k = 0; k < count; ++k) {
            WeaponDefinition& d = st.definitions[static_cast<std::size_t>(k)];
            // Names stand at items 1, 3, 5 and so on. The pointer is kept as it is, not copied
            // into a string.
            d.key = text_of(item(ballistics, 2 * k + 1));
            Node* key_block = d.key != nullptr ? qrdr::find_in_list(ballistics, d.key, 1) : nullptr;
            // A name followed by anything but a block (or by nothing) has no key block.
            if (key_block != nullptr && key_block->type != qrdr::kList) key_block = nullptr;
            // On by default, and set before the block is read so that DETONATE_ON_WATER can switch
            // it off.
            d.flags |= kWeaponDetonateOnWater;
            d.index = static_cast<std::int16_t>(k);
            // Must come before read_definition, which skips the IMPACT block when this array is
            // empty.
            d.impacts.assign(material_kinds().size(), WeaponEffect{});
            if (key_block != nullptr) read_definition(d, key_block, keys_reader);
            // Must precede weapon_shot_share: gravity changes the velocity that the share is
            // worked out from.
            finish_definition(d);
            shot_count += weapon_shot_share(d);
            if (shot_count > kMaxShots) shot_count = kMaxShots;
        }
    }

    // The pool gets its final size here. The links below are plain pointers into the vector, so
    // growing it later would break them.
    st.shots.assign(static_cast<std::size_t>(shot_count), Shot{});
    Shot* previous = nullptr;
    for (Shot& shot : st.shots) {
        // Links backwards: with three shots the list runs from shot 2 to 1 to 0, whose next is
        // null. With no shots the head is null.
        shot.next = previous;
        previous = &shot;
    }
    st.free_shots = previous;

    if (calls.shot_pools != nullptr) calls.shot_pools(1, 0, 0, 0);
    void* node = calls.new_tick_node != nullptr ? calls.new_tick_node() : nullptr;
    // A missing tick node is reported, yet the load still returns 0 and the definitions stay
    // usable; tick_node is then null, as free_loaded left it.
    if (node != nullptr) {
        st.tick_node = node;
        if (calls.set_priority != nullptr) calls.set_priority(node, 3);
        if (calls.set_tick != nullptr) calls.set_tick(node);
    } else {
        report(0x400, 808, "Error allocating weapon_tick callback");
    }
    return 0;
}

// The pools are told first, while the shots still exist. After this the generation has changed, so
// pointers into the definitions or shots must be dropped.
void weapon_file_unload(WeaponRelease release, std::int32_t a, std::int32_t b, std::int32_t c) {
    if (weapon_file_calls().shot_pools != nullptr) weapon_file_calls().shot_pools(0, a, b, c);
    free_loaded(release);
    WeaponsState& st = weapons_state();
    st.engine_item = nullptr;
    st.hit_count = 0;
}

void read_weapon_effect(const Node* node, WeaponEffect* e, const char* key) {
    WeaponFileCalls& calls = weapon_file_calls();
    // Reset even when the block is missing; the other fields then keep what they held.
    e->runtime_value = 0;
    const Node* block = key != nullptr ? qrdr::find_value(node, key) : nullptr;
    if (block == nullptr) return;

    const Node* effect = qrdr::find_value(block, "EFFECT");
    if (list_count(effect) >= 2) {
        const char* name = text_of(item(effect, 1));
        // With a lookup call, an unreadable name gives -1; with no lookup call the index is 0.
        // MODEL is read just when EFFECT has no value.
        e->effect_index = calls.find_effect != nullptr && name != nullptr ? calls.find_effect(name)
                          : calls.find_effect != nullptr                 ? -1
                                                                         : 0;
    } else {
        const Node* model = qrdr::find_value(block, "MODEL");
        const char* name = list_count(model) >= 2 ? text_of(item(model, 1)) : nullptr;
        if (name != nullptr && calls.find_model != nullptr) e->model = calls.find_model(6, name);
    }
    const std::pair<const char*, void**> names[] = {{"ANIMATION_ATTACHED", &e->attached_animation},
                                                    {"ANIMATION_MIN_RANGE", &e->min_range_animation},
                                                    {"MODEL_ANIMATION", &e->model_animation},
                                                    {"SURFACE_ANIMATION", &e->surface_animation}};
    for (const auto& [k, slot] : names) {
        const Node* v = qrdr::find_value(block, k);
        if (list_count(v) >= 2) *slot = find_animation(text_of(item(v, 1)));
    }
    const Node* animation = qrdr::find_value(block, "ANIMATION");
    if (list_count(animation) >= 2) {
        const char* name = text_of(item(animation, 1));
        e->animation = find_animation(name);
        if (e->animation == nullptr && korv3::fixes_switch() && name != nullptr &&
            std::strcmp(name, "plaser_blue_muz.flt") == 0) {
            e->animation = find_animation("laser_blue_muz.flt");
        }
        // The optional second value sets or clears flag 0x2 by its lowest bit alone, so 3 sets it
        // and 2 clears it. Without that value the flag keeps its state.
        if (list_count(animation) >= 3) {
            e->flags = (e->flags & ~0x2u) | ((raw_word(item(animation, 2)) & 1) != 0 ? 0x2u : 0u);
        }
    }
    const Node* rotate = qrdr::find_value(block, "RANDOM_ROTATE");
    if (rotate != nullptr) e->flags = (e->flags & ~0x1u) | ((raw_word(first(rotate)) & 1) != 0 ? 0x1u : 0u);
    const Node* sound = qrdr::find_value(block, "SOUND");
    // The spelling correction applies to these sounds and not to the bounce sounds.
    if (sound != nullptr) read_sounds(sound, &e->sound_count, e->sounds, true);
    const Node* bounce = qrdr::find_value(block, "BOUNCE_SOUND");
    if (bounce != nullptr) read_sounds(bounce, &e->bounce_sound_count, e->bounce_sounds, false);
}

// Turns each pair of limits into a least value and a span, the form in which the crater shape is
// kept.
void read_crater_shape(WeaponDefinition* d, const Node* node) {
    CraterShape& c = d->crater;
    if (weapon_file_calls().init_crater != nullptr) {
        // Both halves are initialised, so fields that no key sets have the call's defaults in the
        // span as well as in the base.
        weapon_file_calls().init_crater(&c.base);
        weapon_file_calls().init_crater(&c.span);
    }
    // Both ends start at the default, so a pair that is not read gives that value with a span of
    // 0.
    std::int32_t points[2] = {c.base.points, c.base.points};
    qrdr::get_int2(node, "points", points);
    float radius[2] = {c.base.radius, c.base.radius};
    qrdr::get_vec2(node, "radius", radius);
    float depth[2] = {c.base.depth, c.base.depth};
    qrdr::get_vec2(node, "depth", depth);
    // The file may give the ends in either order: 5 and 2 become a base of 2 and a span of 3.
    const auto least_and_span = [](auto pair[2], auto* base, auto* span) {
        const auto lo = pair[0] < pair[1] ? pair[0] : pair[1];
        const auto hi = pair[0] < pair[1] ? pair[1] : pair[0];
        *base = lo;
        *span = hi - lo;
    };
    // Spans of whole numbers are taken in 64 bits so that extreme pairs wrap
    // instead of overflowing.
    std::int32_t lo = points[0] < points[1] ? points[0] : points[1];
    std::int32_t hi = points[0] < points[1] ? points[1] : points[0];
    c.base.points = lo;
    c.span.points = static_cast<std::int32_t>(static_cast<std::int64_t>(hi) - lo);
    least_and_span(radius, &c.base.radius, &c.span.radius);
    least_and_span(depth, &c.base.depth, &c.span.depth);
}

// Returns a reference to options held elsewhere, so writing through it changes them for other
// users too.
ShadeRequest& shade_request() {
    return qcls::di_options();
}

// Searches in file order with an exact, case-sensitive match, so the first of two equal names
// wins. The pointer is good until the next successful load or unload.
WeaponDefinition* weapon_definition_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (WeaponDefinition& d : weapons_state().definitions) {
        if (d.key != nullptr && std::strcmp(d.key, name) == 0) return &d;
    }
    return nullptr;
}

}  // namespace korv3
