/*
 * Turns a mech's reader tree into a MechDefinition and keeps the result in a cache slot that is
 * filled on first request. A request runs from mech_definition through read_dfn to read_dfn_tree,
 * which reads the header, the firepoints, the parts and then the configurations. That order
 * matters: the configurations use the tech and motion values the header leaves behind, and they
 * look up weapon mounts among the firepoints, adding new ones. The player's saved configurations
 * join the list last, and its length is noted then. Freeing a definition compares against that
 * length to decide whether to write the list back. Cache, hooks and the record of missing mechs
 * are globals without a lock.
 */
#include "korv3/mechdef/mech_definition.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>

#include "draxel/qerror/qerr.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/compat.h"
#include "draxel/qutil/freed_notice.h"
#include "draxel/switches/switches.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {
namespace {

constexpr std::int32_t kMaxWeapons = 16;

// Both slots start null, which selects the chassis files for loading and saving.
ChassisConfigHooks g_hooks;
// Holds definitions by pointer, so growing the vector does not move a definition that a caller
// already uses.
std::vector<std::unique_ptr<MechDefinition>> g_cache(19);
// One flag per mech index, grown when needed. Freeing definitions does not clear it, so a mod mech
// is reported once per run.
std::vector<bool> g_told_missing;

// Items 1 to C - 1 of a list node; empty for anything else.
std::int32_t item_count(const qrdr::Node* node) {
    // Item 0 of a list holds a count that includes item 0 itself: a list of two values has 3
    // there, and this returns 2.
    if (!node || node->type != qrdr::kList || !node->value.list) return 0;
    const std::int32_t c = node->value.list[0].value.i;
    return c > 1 ? c - 1 : 0;
}
// There is no range check: the node must be a list and i must lie between 1 and item_count(node).
const qrdr::Node* item(const qrdr::Node* node, std::int32_t i) {
    return &node->value.list[i];
}
// Accepts a bare text or a list whose first item is text, so an entry may be written either way.
// The pointer leads into the tree and lasts only as long as the tree does.
const char* text_of(const qrdr::Node* node) {
    if (!node) return nullptr;
    if (node->type == qrdr::kText) return node->value.text;
    if (node->type == qrdr::kList && item_count(node) > 0 && item(node, 1)->type == qrdr::kText)
        return item(node, 1)->value.text;
    return nullptr;
}
// Unwraps a list to its first item as text_of does. On failure *out is not written, so the
// caller's starting value stands.
bool int_of(const qrdr::Node* node, std::int32_t* out) {
    if (!node) return false;
    if (node->type == qrdr::kList && item_count(node) > 0) node = item(node, 1);
    if (node->type != qrdr::kWhole) return false;
    *out = node->value.i;
    return true;
}

// The file gives degrees and the field holds radians. The field is written only when the key was
// read, so the constructor's default survives a missing key.
void degrees(const qrdr::Node* root, const char* key, float& field) {
    float v = 0.0f;
    if (qrdr::get_float(root, key, &v)) field = v * kDegrees;
}

}  // namespace

// The hooks are consulted both when a definition is read and when it is freed, so a change in
// between affects the saving of lists that are already loaded.
void set_chassis_config_hooks(const ChassisConfigHooks& hooks) {
    g_hooks = hooks;
}

// Takes ownership of the tree at once. Angles are stored in radians; recoil_bend is already a
// sine, and 0.5 stands for 30 degrees.
MechDefinition::MechDefinition(std::int32_t index, qrdr::Node* t)
    : lean_angle(25.0f * kDegrees),
      shake_pitch(28.0f * kDegrees),
      shake_yaw(25.0f * kDegrees),
      shake_roll(12.6f * kDegrees),
      recoil_bend(0.5f),
      recoil_twist(20.0f * kDegrees),
      aim_min_pitch(-80.0f * kDegrees),
      aim_max_pitch(70.0f * kDegrees),
      aim_min_yaw(-80.0f * kDegrees),
      aim_max_yaw(80.0f * kDegrees),
      mech_index(index),
      tree(t) {}

// The length test catches additions and removals: a list loaded with 6 entries and now holding 5
// is saved. Swapping one entry for another leaves 6, so an editor has to set changed for that. A
// definition refused at its header has no list and saves nothing.
MechDefinition::~MechDefinition() {
    // The list of configurations is freed with it.
    qutil::tell_freed(this);
    qutil::tell_freed(configs.get());
    // Differs from the old game: the chassis's configurations are written back
    // only when the list changed and its load was not refused, so a refused or
    // untouched file is never overwritten.
    if (configs && configs->load_ok &&
        (configs->changed || configs->configs.size() != configs->loaded_count)) {
        if (g_hooks.save) {
            g_hooks.save(*configs);
        } else {
            (void)chassis_configs_save(*configs);
        }
    }
    configs.reset();
    // Node pointers that others took from the tree end here. The remaining members, skins among
    // them, are destroyed afterwards, so their cleanup must not read the tree.
    qrdr::free_node(tree);
}

// Only a missing version or one other than 2 refuses the definition; the results of the later
// reads never do. Besides the public fields it fills tech_ and motion_, which read_configurations
// needs.
bool MechDefinition::read_header() {
    tech_ = mech_tech(mech_index);
    if (!qrdr::get_int(tree, "version", &version) || version != 2) return false;
    qrdr::get_bool(tree, "chicken", &chicken);
    qrdr::get_float(tree, "max_turn_rate", &motion_[0]);
    qrdr::get_float(tree, "accel_rate", &motion_[1]);
    qrdr::get_float(tree, "decel_rate", &motion_[2]);
    qrdr::get_float(tree, "turn_accel_factor", &motion_[3]);
    qrdr::get_float(tree, "crouch_height", &crouch_height);
    qrdr::get_int(tree, "engine_minmax", &engine_min);
    engine_max = 400;
    float limits[3];
    // The three numbers are greatest yaw, least pitch and greatest pitch, in degrees: 90, -20, 30
    // become about 1.571, -0.349 and 0.524.
    if (qrdr::get_vec3(tree, "torso_limits", limits)) {
        torso_max_yaw = limits[0] * kDegrees;
        torso_min_pitch = limits[1] * kDegrees;
        torso_max_pitch = limits[2] * kDegrees;
    }
    // These keys are looked up inside the shake block, not at the top of the tree. The two
    // frequencies are not angles and stay unconverted.
    if (const qrdr::Node* shake = qrdr::find_value(tree, "torso_shake")) {
        degrees(shake, "pitch_amp", shake_pitch);
        degrees(shake, "yaw_amp", shake_yaw);
        degrees(shake, "roll_amp", shake_roll);
        qrdr::get_float(shake, "freq", &shake_freq);
        qrdr::get_float(shake, "damp_freq", &shake_damp_freq);
    }
    qrdr::get_vec2(tree, "lod_range", lod_range);
    degrees(tree, "lean_angle", lean_angle);
    qrdr::get_float(tree, "lean_factor", &lean_factor);
    qrdr::get_float(tree, "lean_speed", &lean_speed);
    float bend = 0.0f;
    // Stored as the sine of the angle, not the angle: 30 in the file gives 0.5, the same as the
    // default.
    if (qrdr::get_float(tree, "recoil_bend", &bend)) recoil_bend = std::sin(bend * kDegrees);
    // With small fixes on, a slide that cannot be read as a number may still be a list of two or
    // more items starting with text. strtof takes the number at the front of that text, or 0 when
    // there is none.
    if (!qrdr::get_float(tree, "recoil_slide", &recoil_slide) && small_fixes_switch()) {
        const qrdr::Node* slide = qrdr::find_value(tree, "recoil_slide");
        if (item_count(slide) > 1 && item(slide, 1)->type == qrdr::kText) {
            recoil_slide = std::strtof(item(slide, 1)->value.text, nullptr);
        }
    }
    degrees(tree, "recoil_twist", recoil_twist);
    qrdr::get_float(tree, "aim_slerp_freq", &aim_slerp_freq);
    degrees(tree, "aim_min_pitch", aim_min_pitch);
    degrees(tree, "aim_max_pitch", aim_max_pitch);
    degrees(tree, "aim_min_yaw", aim_min_yaw);
    degrees(tree, "aim_max_yaw", aim_max_yaw);
    qrdr::get_float(tree, "aim_arm_pitch_factor", &aim_arm_pitch_factor);
    qrdr::get_bool(tree, "aim_ignore_arms", &ignore_arms);
    // Comes after the read, so the default is halved too: 1.2566369 becomes about 0.628. A
    // max_turn_rate in a configuration's engine block later replaces this value without halving.
    motion_[0] *= 0.5f;
    return true;
}

// The list alternates names and blocks, so 7 items give 3 firepoints and the last name, having no
// block, is ignored. The order matters, because weapons and definition_mount_location refer to
// firepoints by index.
void MechDefinition::read_firepoints() {
    firepoints.clear();
    const qrdr::Node* list = qrdr::find_value(tree, "firepoints");
    const std::int32_t n = item_count(list);
    for (std::int32_t i = 1; i + 1 <= n; i += 2) {
        const char* name = text_of(item(list, i));
        // text_of would also accept a name wrapped in a list; the type test admits bare text only.
        // Skipping still advances by two, which keeps names and blocks paired.
        if (!name || item(list, i)->type != qrdr::kText) continue;
        const qrdr::Node* block = item(list, i + 1);
        Firepoint fp;
        fp.node = name;
        qrdr::get_float(block, "radius", &fp.radius);
        qrdr::get_float(block, "share", &fp.share);
        fp.part = part_id(qrdr::get_text(block, "part"));
        firepoints.push_back(std::move(fp));
    }
}

// A slot's index is its part id. Slots 0, 7, 8, 16 and 17 are not in the table and keep a null
// key, which marks them empty.
void MechDefinition::set_parts() {
    (void)qrdr::find_value(tree, "parts");
    for (auto& slot : parts) slot = MechPartSlot{};
    static constexpr std::int32_t kIds[] = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15};
    for (const std::int32_t id : kIds) {
        parts[id].part = id;
        parts[id].key = part_key(id);
    }
}

namespace {

// An entry is a bare key, or a list of key, part and tech. Without a part the location is -1, and
// without a tech the mech's own is used. Unknown keys are skipped without a message, unlike
// unknown weapons.
void read_equipment(MechConfig& config, const qrdr::Node* block, std::int32_t mech_tech_side) {
    const qrdr::Node* list = qrdr::find_in_list(block, "equipment", 1);
    const std::int32_t n = item_count(list);
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* entry = item(list, i);
        const char* key = text_of(entry);
        if (!key) continue;
        std::int32_t part = -1;
        std::int32_t tech = mech_tech_side;
        if (entry->type == qrdr::kList) {
            if (item_count(entry) >= 2) part = part_id(text_of(item(entry, 2)));
            if (item_count(entry) >= 3) tech = tech_from_word(text_of(item(entry, 3)));
        }
        const std::int32_t index = equipment_index(key);
        if (index < 0) continue;
        if (ConfigItem* added = config.add_equipment(index, tech, 1)) added->location_index = part;
    }
}

// Without an armor block the configuration's armour fields are left alone. A total that does not
// fit the mass is only reported; the values read stay in the configuration.
void read_armor(MechConfig& config, const qrdr::Node* block, const char* mech, std::int32_t tech) {
    const qrdr::Node* armor = qrdr::find_in_list(block, "armor", 1);
    if (!armor) return;
    std::uint8_t ferro = 0;
    float mass = 0.0f;
    qrdr::get_bool(armor, "ferro-fibrous", &ferro);
    qrdr::get_float(armor, "mass", &mass);
    // A mass too large for an integer (or not a number) converts as the old
    // program's 64-bit conversion did, keeping the low 32 bits.
    const auto half_tons = static_cast<std::int32_t>(compat::trunc_to_i64(std::floor(mass * 2.0 + 0.5)));
    config.ferro = ferro;
    config.armor_tech = tech;
    // The tonnage is the mass rounded to the nearest half ton, with ties going up: 7.25 gives 15
    // half tons and so 7.5, while 7.2 gives 14 and so 7.0.
    config.armor_tons = static_cast<float>(half_tons) * 0.5f;
    std::int32_t legs = 0, arms = 0, head = 0;
    std::int32_t torso[2] = {0, 0}, torsolr[2] = {0, 0};
    qrdr::get_int(armor, "legs", &legs);
    qrdr::get_int(armor, "arms", &arms);
    qrdr::get_int(armor, "head", &head);
    qrdr::get_int2(armor, "torso", torso);
    qrdr::get_int2(armor, "torsolr", torsolr);
    // The file gives one number for each left and right pair, and it is written to both places.
    // Fronts come first, then rears, then the head at index 6, the arms and the legs. Code that
    // indexes config.armor depends on this order.
    const std::int32_t places[11] = {torso[0], torsolr[0], torsolr[0], torso[1], torsolr[1], torsolr[1],
                                     head,     arms,       arms,       legs,     legs};
    std::memcpy(config.armor, places, sizeof places);
    const std::int32_t due = armor_points(tech, ferro != 0, config.armor_tons);
    // Summed in 64 bits so that large numbers from the file cannot overflow. Pairs count twice:
    // head 9, torso 20 and 8, sides 15 and 5, arms 12 and legs 18 make 137.
    const std::int64_t placed = static_cast<std::int64_t>(head) + torso[0] + torso[1] + 2LL * torsolr[0] +
                                2LL * torsolr[1] + 2LL * arms + 2LL * legs;
    // Written as a negated comparison so that a mass that is not a number is reported as well as
    // zero and negative ones.
    if (!(mass > 0.0f) || placed != due) {
        qerr::reportf(1024, kDfnSource, 362,
                      "***ARMOR ALLOCATION ERROR***\n  Armor Allocation Error (%s: %s configuration)\n  Mass %.2f "
                      "tons of %s armor\n  Computed Factor (%d), Assigned Factor (%d)\n    Head               :  "
                      "%d\n    Center Torso       :  %d\n    Center Torso (rear):  %d\n    R/L Torso          :  "
                      "%d\n    R/L Torso (rear)   :  %d\n    R/L Arm            :  %d\n    R/L Leg            :  %d",
                      mech, config.name.c_str(), static_cast<double>(mass), ferro ? "ferro-fibrous" : "standard",
                      due, static_cast<int>(placed), head, torso[0], torso[1], torsolr[0], torsolr[1], arms, legs);
    }
}

// A weapon's location_index is an index into firepoints, while its ammunition's is a body part.
// The firepoint list belongs to the definition and may grow here, so a mount added for one loadout
// is found again by the next.
void read_weapons(MechConfig& config, const qrdr::Node* block, const char* mech, std::int32_t tech,
                  std::vector<Firepoint>& firepoints) {
    const qrdr::Node* list = qrdr::find_in_list(block, "weapons", 1);
    std::int32_t n = item_count(list);
    if (n > kMaxWeapons) {
        qerr::reportf(1024, kDfnSource, 392, "Too Many Weapons (%d>%d) in (%s:%s)", n, kMaxWeapons, mech,
                      config.name.c_str());
        // The message above needs the full count, so the cut comes after it. The first 16 entries
        // are kept.
        n = kMaxWeapons;
    }
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* entry = item(list, i);
        const char* key = text_of(entry);
        const std::int32_t weapon = key ? weapon_index(key) : -1;
        if (weapon < 0) {
            qerr::reportf(512, kDfnSource, 400, "Unrecognized Weapon (%s)", key ? key : "");
            continue;
        }
        const char* node = item_count(entry) >= 2 ? text_of(item(entry, 2)) : nullptr;
        // std::string can be neither compared with nor assigned from a null pointer, so a missing
        // mount name is replaced before the search.
        if (!node) node = "";
        std::int32_t fp = -1;
        for (std::size_t f = 0; f < firepoints.size(); ++f) {
            if (firepoints[f].node == node) {
                fp = static_cast<std::int32_t>(f);
                break;
            }
        }
        if (fp < 0) {
            Firepoint added;
            added.node = node;
            // A listed firepoint starts with a share of 0, so -1 sets apart one made here. Its
            // part also stays -1, and definition_mount_location then answers -1 for it.
            added.share = -1.0f;
            firepoints.push_back(std::move(added));
            fp = static_cast<std::int32_t>(firepoints.size() - 1);
        }
        std::int32_t shots = 0;
        std::int32_t part = -1;
        std::int32_t bins[3] = {0, 0, 0};
        const qrdr::Node* extra = nullptr;
        if (const qrdr::Node* ammo = qrdr::find_in_list(entry, "ammo", 1)) {
            int_of(ammo, &shots);
            part = part_id(text_of(qrdr::find_in_list(ammo, "part", 1)));
            extra = qrdr::find_in_list(ammo, "extra", 1);
        }
        // With small fixes on, the extra bins may also stand beside the ammo block instead of
        // inside it.
        if (!extra && small_fixes_switch()) extra = qrdr::find_in_list(entry, "extra", 1);
        // At most three bins are read. An item that is not a whole number leaves its bin at 0,
        // which is skipped below, and a missing list has a count of 0.
        for (std::int32_t b = 0; b < 3 && b < item_count(extra); ++b) {
            if (item(extra, b + 1)->type == qrdr::kWhole) bins[b] = item(extra, b + 1)->value.i;
        }
        std::int32_t group = 0;
        qrdr::get_int(entry, "group", &group);
        // Groups count from 1 in the file and from 0 in the item, held to 0 through 4: 3 becomes
        // 2, 9 becomes 4, and 0 or less becomes 0.
        group = group <= 1 ? 0 : (group >= 5 ? 4 : group - 1);
        std::unique_ptr<ConfigItem> probe = make_item(1);
        probe->set_type(weapon);
        probe->variant = tech;
        probe->group = group;
        probe->count = 1;
        // The probe is still owned here and is freed at the end of the pass, so the location goes
        // on the item the configuration returns.
        if (ConfigItem* added = config.add_copy(probe.get(), 1)) added->location_index = fp;
        // Shots of 20 with extra bins 10, 0 and 5 make three add_ammo calls, for 20, 10 and 5, all
        // placed in the same part. With no shots the extra bins are not added either.
        if (shots != 0) {
            if (ConfigItem* a = config.add_ammo(weapon, shots)) a->location_index = part;
            for (const std::int32_t bin : bins) {
                if (bin == 0) continue;
                if (ConfigItem* a = config.add_ammo(weapon, bin)) a->location_index = part;
            }
        }
    }
}

}  // namespace

// Answers false only when there is no configurations list; configs then stays null and
// read_dfn_tree loads no saved configurations. Run it after read_header and read_firepoints.
bool MechDefinition::read_configurations() {
    const qrdr::Node* list = qrdr::find_value(tree, "configurations");
    if (!list) return false;
    configs = std::make_unique<ChassisConfigs>();
    configs->mech = mech_index;
    const std::int32_t n = item_count(list);
    configs->reserved = n / 2;
    const char* mech = mech_key(mech_index);
    for (std::int32_t i = 1; i + 1 <= n; i += 2) {
        if (item(list, i)->type != qrdr::kText) continue;
        const char* key = item(list, i)->value.text;
        const char* shown = qloc::translate(key);
        auto config = std::make_unique<MechConfig>(mech_index, shown ? shown : key);
        // The reference outlives the move on the next line, because moving the unique_ptr leaves
        // the configuration itself where it is.
        MechConfig& c = *config;
        configs->configs.push_back(std::move(config));
        // Must precede the engine block, whose max_turn_rate may replace the first value for this
        // configuration alone.
        std::memcpy(c.motion, motion_, sizeof motion_);
        // Tests the key from the file, not the translated name, so the result does not change with
        // the language.
        if (std::strncmp(key, "train", 5) == 0) c.hidden = 1;
        const qrdr::Node* block = item(list, i + 1);
        read_equipment(c, block, tech_);
        const char* internal = text_of(qrdr::find_in_list(block, "internal", 1));
        if (internal && strcasecmp(internal, "endosteel") == 0) c.endo_steel = 1;
        if (const qrdr::Node* engine = qrdr::find_in_list(block, "engine", 1)) {
            std::int32_t rating = 200;
            std::uint8_t xl = 0;
            qrdr::get_int(engine, "rating", &rating);
            qrdr::get_bool(engine, "xl", &xl);
            qrdr::get_float(engine, "max_turn_rate", &c.motion[0]);
            c.engine_index = static_cast<std::int32_t>(engine_index(rating));
            c.xl = xl;
        } else {
            c.engine_index = static_cast<std::int32_t>(engine_index(200));
        }
        read_armor(c, block, mech, tech_);
        read_weapons(c, block, mech, tech_, firepoints);
    }
    return true;
}

// A loadout matches when its name begins with the one asked for, case included: "Pri" finds
// "Primary". The first match in list order wins, unnamed loadouts are passed over, and a
// zero-length name can only get the fallback. The result still belongs to the list.
MechConfig* ChassisConfigs::find_loadout(const char* name, bool fallback_allowed, const char* mech_key) const {
    if (!name) return nullptr;
    MechConfig* fallback = nullptr;
    MechConfig* prefix = nullptr;
    const std::size_t length = std::strlen(name);
    for (const auto& c : configs) {
        if (c->name.empty()) continue;
        if (!fallback) fallback = c.get();
        if (!prefix && length > 0 && c->name.compare(0, length, name) == 0) prefix = c.get();
    }
    MechConfig* result = prefix ? prefix : (fallback_allowed ? fallback : nullptr);
    if (!result) return nullptr;
    // Shared by every list for the whole run. The line break between key and name keeps "ab" with
    // "c" apart from "a" with "bc".
    static std::set<std::string> told;
    const std::string key = mech_key ? mech_key : "?";
    if (told.insert(key + "\n" + name).second) {
        qrdr::ReaderDefect defect;
        defect.what = std::string("no loadout is called \"") + name + "\", the name the game gives this mech by";
        defect.handling = "gave its loadout \"" + result->name + "\" instead";
        defect.old_game = "does not give the mech at all (a campaign's start or a mission's gift leaves it out)";
        defect.fix = "name its primary loadout MSG_CONFIG_PRIMARY, as the game's own mechs do";
        std::printf("kv3: %s\n", qrdr::explain_defect("the mech " + key + "'s loadouts", defect).c_str());
    }
    return result;
}

// The definition owns the tree from the first step, so a refused header frees it on return.
std::unique_ptr<MechDefinition> read_dfn_tree(std::int32_t index, qrdr::Node* tree) {
    if (!tree) return nullptr;
    auto def = std::make_unique<MechDefinition>(index, tree);
    if (!def->read_header()) return nullptr;
    def->read_firepoints();
    def->set_parts();
    if (def->read_configurations()) {
        if (g_hooks.load) {
            def->configs->load_ok = g_hooks.load(*def->configs);
        } else {
            // A chassis without a file yet loads nothing and may be saved; one
            // whose file was refused is kept from being written over.
            (void)chassis_configs_load(*def->configs);
            def->configs->load_ok = !def->configs->save_blocked;
        }
    }
    // Counted after the saved configurations are in: 3 stock and 2 saved give 5, so merely loading
    // them does not look like an edit.
    if (def->configs) def->configs->loaded_count = def->configs->configs.size();
    def->loaded = 1;
    return def;
}

std::unique_ptr<MechDefinition> read_dfn(std::int32_t index) {
    char name[64];
    std::snprintf(name, sizeof name, "dfn_%s.qrd", mech_key(index));
    return read_dfn_tree(index, qrdr::load_entry(name));
}

// The cache keeps ownership, so the pointer is good only until one of the free functions reaches
// this index.
MechDefinition* mech_definition(std::int32_t index) {
    if (index < 0 || index == 19 || index >= mech_count()) return nullptr;
    const auto count = static_cast<std::size_t>(mech_count());
    if (g_cache.size() < count) g_cache.resize(count);
    auto& slot = g_cache[static_cast<std::size_t>(index)];
    // slot refers into g_cache during the read, so nothing called from read_dfn may resize the
    // cache. A failed read leaves it null, and the next call tries the file again.
    if (!slot) slot = read_dfn(index);
    if (!slot && index >= kFirstModMech) {
        if (g_told_missing.size() <= static_cast<std::size_t>(index)) g_told_missing.resize(index + 1u);
        if (!g_told_missing[static_cast<std::size_t>(index)]) {
            g_told_missing[static_cast<std::size_t>(index)] = true;
            std::printf("kv3: mech %s: dfn_%s.qrd did not load\n", mech_key(index), mech_key(index));
        }
    }
    return slot.get();
}

// May read the definition file on first use. The negative test has to come before the cast, which
// would turn -1 into a huge index.
std::int32_t definition_mount_location(std::int32_t chassis, std::int32_t mount) {
    const MechDefinition* definition = mech_definition(chassis);
    if (definition == nullptr || mount < 0 || static_cast<std::size_t>(mount) >= definition->firepoints.size())
        return -1;
    const std::int32_t part = definition->firepoints[static_cast<std::size_t>(mount)].part;
    return part < 0 ? -1 : part;
}

// With 22 slots and a start of 19, slots 19 to 21 are freed and the cache shrinks to 19;
// mech_definition grows it again on demand. Each reset may also write that chassis's
// configurations back.
void free_mech_definitions_from(std::int32_t start) {
    if (start < 0) start = 0;
    for (std::size_t i = static_cast<std::size_t>(start); i < g_cache.size(); ++i) g_cache[i].reset();
    if (g_cache.size() > static_cast<std::size_t>(start)) g_cache.resize(static_cast<std::size_t>(start));
}

// Empties the slots but keeps their number. Pointers handed out earlier are dead after this.
void free_mech_definitions() {
    for (auto& slot : g_cache) slot.reset();
}

void mech_definitions_release() {
    free_mech_definitions();
}

}  // namespace korv3
