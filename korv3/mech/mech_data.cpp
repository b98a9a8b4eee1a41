#include "korv3/mech/mech_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/sound_banks.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mech/node_copy.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechanim/motion_archive.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {

const char* const kMotionNames[kMotionCount] = {"limp",    "limp",    "stand",   "step",    "walk",
                                                "trot",    "run",     "unknown", "unknown", "unknown",
                                                "unknown", "unknown", "stand"};
const char* const kFallNames[kFallCount] = {"",       "fallf",  "fallb",     "landf",    "landb",
                                            "getupf", "getupb", "collapsel", "collapser"};
const char* const kMechSoundNames[kChassisSoundCount] = {"mech_engine",
                                                      "mech_engine_water",
                                                      "mech_limp",
                                                      "mech_jumpjet",
                                                      "mech_servo",
                                                      "mech_heat_warning",
                                                      "mech_heat_warning1",
                                                      "mech_engine_up",
                                                      "mech_engine_down",
                                                      "mech_lockon_warning",
                                                      "mech_eject",
                                                      "mech_crouch",
                                                      "mech_landing",
                                                      "mech_collide",
                                                      "mech_jumpjet_start",
                                                      "mech_jumpjet_stop",
                                                      "radar_up",
                                                      "radar_down",
                                                      "mech_falling",
                                                      "mech_fall",
                                                      "mech_shutdown_warning",
                                                      "mech_shutdown",
                                                      "mech_shutdown_off",
                                                      "mech_zoom",
                                                      nullptr};

namespace {

#define KV3_HOOK_TABLE "korv3/mech/mech_data_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 30, "the mech data hooks have 32 slots");

constinit MechDataHooks g_default_hooks;
constinit qgame::HookSlot<MechDataHooks> g_hooks{&g_default_hooks};

std::vector<MechData*> g_list;
std::vector<qcls::Node*> g_effect_nodes;
float g_detail_scale = 1.0f;

constexpr const char* kSoilNames[kSoilCount] = {"default", "water", "grass", "dirt", "mud",   "concrete",
                                                "snow",    "mech",  "lava",  "silt", "noslip"};

constexpr float kDefaultBands[kMotionCount][2] = {
    {0, 0}, {0, 0}, {0, 0.01f}, {0, 0.05f}, {0.02f, 0.45f}, {0.41f, 0.85f}, {0.75f, 1.0f},
    {0, 0}, {0, 0}, {0, 0},     {0, 0},     {0, 0},         {0, 0}};

void compute_distances(MechData& d, const MechDefinition* def) {
    if (def == nullptr) return;
    for (int i = 0; i < 2; ++i) {
        const float v = g_detail_scale * def->lod_range[i];
        d.switch_distances[i] = v * v;
    }
}

float first_loadout_speed(const MechDefinition* def, std::int32_t chassis) {
    if (def == nullptr || def->configs == nullptr || def->configs->configs.empty()) return 0.0f;
    return top_speed(def->configs->configs[0]->engine_index, mech_mass(chassis));
}

void band_report(MechData& d, std::int32_t line, const char* format, const char* a, float x, const char* b,
                 float y) {
    char text[256];
    if (b == nullptr)
        std::snprintf(text, sizeof text, format, d.key.c_str(), a, static_cast<double>(x),
                      static_cast<double>(y));
    else
        std::snprintf(text, sizeof text, format, d.key.c_str(), a, static_cast<double>(x), b,
                      static_cast<double>(y));
    mech_data_hooks()->report_error(512, kMechDataSource, line, text);
}

void check_bands(MechData& d) {
    static constexpr const char* kMin = "AnimTransition ( %s ): [%s]  min = %.3f > max = %.3f";
    static constexpr const char* kPair = "AnimTransition ( %s ): [%s max = %.3f] < [%s max = %.3f]";
    if (!(d.bands[2][0] < 0.01f)) band_report(d, 795, kMin, "stand", d.bands[2][0], nullptr, 0.01f);
    for (int k = 3; k <= 6; ++k) {
        if (!(d.bands[k][0] < d.bands[k][1]))
            band_report(d, 795, kMin, kMotionNames[k], d.bands[k][0], nullptr, d.bands[k][1]);
    }
    for (int k = 3; k <= 5; ++k) {
        if (!(d.bands[k][1] > d.bands[k + 1][0]))
            band_report(d, 800, kPair, kMotionNames[k], d.bands[k][1], kMotionNames[k + 1],
                        d.bands[k + 1][0]);
    }
}

void phase_step_with_walk(MechData& d) {
    MechAnim* step = d.motions[3].get();
    MechAnim* walk = d.motions[4].get();
    find_walk_phases(*walk);
    find_walk_phases(*step);
    walk->seek(walk->phases[0], true);
    step->seek(step->phases[0], true);
    const std::int32_t delta = walk->first_key - step->first_key;
    const std::uint32_t k = delta >= 1 ? step->frame_count - static_cast<std::uint32_t>(delta)
                                       : static_cast<std::uint32_t>(-delta);
    step->rotate_start(k);
    find_walk_phases(*step);
}

std::string capitalised(const char* name) {
    std::string s = name;
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

void canned_effects_load(MechData& d, const qrdr::Node* anims) {
    MechDataHooks* h = mech_data_hooks();
    const qrdr::Node* canned = anims != nullptr ? h->find_value(anims, "canned") : nullptr;
    if (canned == nullptr) return;
    static constexpr const char* kCanned[3] = {"eject", "jumpjets", "narc"};
    for (int i = 0; i < 3; ++i) {
        const qrdr::Node* c = h->find_value(canned, kCanned[i]);
        if (c == nullptr) continue;
        CannedEffect& e = d.canned[i];
        e = CannedEffect{};
        if (const char* name = h->first_text(c)) e.effect = h->effect_by_name(name);
        h->get_vec3(c, "ofs", e.offset);
        if (const char* node = h->get_text(c, "node")) e.node = h->node_in_list(6, node);
    }
}

const qrdr::Node* animations_of(const MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    const MechDefinition* def = h->mech_definition(d.chassis);
    return def != nullptr && def->tree != nullptr ? h->find_value(def->tree, "animations") : nullptr;
}

}  // namespace

// ---- Hook defaults.

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(MechDataHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mech/mech_data_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

void* MechDataHooks::identity(void* object) {
    return object;
}
void MechDataHooks::nothing() {}
qcls::Node* MechDataHooks::model_file(std::int32_t chassis, std::int32_t variant) {
    return mech_model(chassis, variant);
}
void MechDataHooks::set_intersect(qcls::Node* node, std::int32_t on) {
    if (node != nullptr) qcls::node_set_intersect(node, on);
}
MechDefinition* MechDataHooks::mech_definition(std::int32_t chassis) {
    return korv3::mech_definition(chassis);
}
void MechDataHooks::motion_release(void*, void*) {}
// Differs from the old game: the default deletes the record too, so a release unwired leaks nothing.
void MechDataHooks::release_object(MechData* data) {
    ::qgame::Report<void>{this, kLabel_release_object}(data != nullptr);
    delete data;
}
// The effect plays on the node, moving with the motion vector (none: still).
void* MechDataHooks::effect_play_at(void* effect, qcls::Node* node, const float* motion) {
    return qeff::anim_play_at(static_cast<qeff::AnimEntry*>(effect), node, nullptr, nullptr, motion);
}
// The effect plays on no object, at the position with the rotation.
void* MechDataHooks::effect_play(void* effect, const float* position, const float* rotation) {
    return qeff::anim_play_at(static_cast<qeff::AnimEntry*>(effect), nullptr, position, rotation, nullptr);
}
void* MechDataHooks::sound_by_name(const char* name) {
    return qsnd::find_sound(name);
}
qcls::Node* MechDataHooks::node_in_list(std::int32_t list, const char* name) {
    return qcls::list_find(list, name);
}
void MechDataHooks::motions_load(MechData* data) {
    if (data != nullptr && motions_open("qbd/motion.qbd")) mech_motions_load(*data);
}
qrdr::Node* MechDataHooks::find_value(const qrdr::Node* node, const char* key) {
    return qrdr::find_value(node, key);
}
bool MechDataHooks::get_vec3(const qrdr::Node* node, const char* key, float* out) {
    return qrdr::get_vec3(node, key, out);
}
const char* MechDataHooks::get_text(const qrdr::Node* node, const char* key) {
    return qrdr::get_text(node, key);
}
const char* MechDataHooks::first_text(const qrdr::Node* value) {
    if (value == nullptr) return nullptr;
    if (value->type == qrdr::kText) return value->value.text;
    if (value->type == qrdr::kList && value->value.list != nullptr && value->value.list[0].value.i > 1 &&
        value->value.list[1].type == qrdr::kText)
        return value->value.list[1].value.text;
    return nullptr;
}
qcls::Node* MechDataHooks::copy_tree_plain(qcls::Node* node) {
    return node_tree_copy(node, false, false);
}
void MechDataHooks::set_translate(qcls::Node* node, float x, float y, float z) {
    if (node != nullptr) qcls::object3d_set_translate(node, x, y, z);
}
std::int32_t MechDataHooks::delete_tree(qcls::Node* node) {
    if (node == nullptr) return 5;
    while (node->parent_count > 0) qcls::node_remove_child(node->parents[0], node);
    return qcls::node_delete_tree(node);
}
qcls::Node* MechDataHooks::hud_model(std::int32_t chassis) {
    return mech_hud_model(chassis);
}
qcls::Node* MechDataHooks::new_object3d() {
    return qcls::object3d_create();
}
void MechDataHooks::set_name(qcls::Node* node, const char* name) {
    if (node != nullptr) qcls::node_set_name(node, name);
}
void MechDataHooks::set_altitude_surface(qcls::Node* node, std::int32_t on) {
    if (node != nullptr) qcls::node_set_altitude_surface(node, on);
}

void set_mech_data_hooks(MechDataHooks* hooks) {
    g_hooks.install(hooks);
}
MechDataHooks* mech_data_hooks() {
    return g_hooks.get();
}

// ---- Records.

MechData::MechData() {
    std::memcpy(bands, kDefaultBands, sizeof bands);
}
MechData::~MechData() = default;

const std::vector<MechData*>& mech_data_list() {
    return g_list;
}

MechData* mech_data_find(std::int32_t chassis, bool make) {
    for (MechData* d : g_list) {
        if (d->chassis != chassis) continue;
        if (!d->usable) return nullptr;
        ++d->references;
        return d;
    }
    if (!make) return nullptr;
    MechData* d = mech_data_new(chassis);
    if (d == nullptr || !d->usable) return nullptr;
    ++d->references;
    return d;
}

MechData* mech_data_new(std::int32_t chassis) {
    auto* d = new MechData;
    mech_build_hooks()->note_object(564, d);
    d->chassis = chassis;
    d->key = mech_key(chassis);
    mech_data_setup(*d);
    g_list.push_back(d);
    return d;
}

bool mech_data_setup(MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    d.usable = 0;
    d.reported = 0;
    d.trees[0] = h->model_file(d.chassis, 0);
    d.trees[1] = h->model_file(d.chassis, 1);
    for (qcls::Node* t : d.trees) h->set_intersect(t, 1);
    d.build_tree = d.trees[0];
    if (d.build_tree == nullptr) {
        h->show_message(0, 480, 3884, d.key.c_str());
        return false;
    }
    MechDefinition* def = h->mech_definition(d.chassis);
    if (def == nullptr) {
        char text[160];
        std::snprintf(text, sizeof text, "Unable to setup (%s): invalid data file", d.key.c_str());
        h->report_error(2048, kMechDataSource, 226, text);
        return false;
    }
    d.usable = 1;
    if (SkinTable* skins = definition_skins(def)) skin_apply_default(skins, d.build_tree);
    std::memset(d.part_effects, 0, sizeof d.part_effects);
    std::memset(d.wreck_effects, 0, sizeof d.wreck_effects);
    compute_distances(d, def);
    if (d.usable) d.cameras = h->cameras_new(&d);
    if (d.usable) mech_sounds_load(d);
    if (d.usable) h->motions_load(&d);
    if (d.usable) mech_damage_names_load(d);
    mech_soils_load(d);
    if (d.usable) return true;
    if (!d.reported) h->show_message(0, 480, 3885, "");
    return false;
}

void mech_data_free(MechData* d) {
    if (d == nullptr) return;
    g_list.erase(std::remove(g_list.begin(), g_list.end(), d), g_list.end());
    MechDataHooks* h = mech_data_hooks();
    if (d->cameras != nullptr) h->cameras_free(d->cameras);
    if (d->hud_cage != nullptr && d->hud_cage->node != nullptr && d->hud_cage->node->parent_count == 0 &&
        std::strcmp(d->hud_cage->node->name, "null_hud_cage") == 0)
        qcls::node_delete_tree(d->hud_cage->node);
    h->release_object(d);
}

void mech_data_release(MechData* d) {
    if (d == nullptr) return;
    if (--d->references <= 0) mech_data_free(d);
}

void mech_data_free_all() {
    while (!g_list.empty()) mech_data_free(g_list.back());
    mech_data_free_effect_nodes();
}

void mech_data_free_effect_nodes() {
    for (qcls::Node* n : g_effect_nodes) mech_data_hooks()->delete_tree(n);
    g_effect_nodes.clear();
}

void mech_data_reload_effects() {
    for (MechData* d : g_list) {
        d->soils.reset();
        canned_effects_load(*d, animations_of(*d));
        mech_sounds_load(*d);
        mech_soils_load(*d);
    }
}

void mech_data_set_detail_scale(float scale) {
    g_detail_scale = scale;
    for (MechData* d : g_list) compute_distances(*d, mech_data_hooks()->mech_definition(d->chassis));
}

void mech_sounds_load(MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    for (int i = 0; i < kChassisSoundCount - 1; ++i)
        d.sounds[static_cast<std::size_t>(i)] = h->sound_by_name(kMechSoundNames[i]);
    const std::string own = "mech_" + d.key;
    d.sounds[kChassisSoundCount - 1] = h->sound_by_name(own.c_str());
}

void mech_damage_names_load(MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    const bool m = (h->is_multiplayer() || h->is_instant_action()) && d.chassis != 7;
    const char* key = d.key.c_str();
    auto effect = [&](const std::string& name) { return h->effect_by_name(name.c_str()); };
    auto with_key = [&](const char* plain, const char* mform) {
        char text[192];
        std::snprintf(text, sizeof text, m ? mform : plain, key);
        return effect(text);
    };
    d.wreck_effects[0] = with_key("%s_disable", "%s_mdisable");
    d.wreck_effects[1] = with_key("%s_destroy", "%s_mdestroy");
    d.wreck_effects[2] = with_key("%s_fwd_disable", "%s_fwd_mdisable");
    d.wreck_effects[3] = with_key("%s_back_disable", "%s_back_mdisable");
    d.wreck_effects[6] = with_key("%s_landing_effects", "%s_landing_effects");
    d.wreck_effects[7] = effect("mech_splash");
    d.wreck_effects[8] = effect("nuke_splash");
    static constexpr const char* kParts[4] = {"lthigh", "rthigh", "larm", "rarm"};
    static constexpr int kPartType[4] = {4, 5, 2, 3};
    static constexpr const char* kKinds[3] = {"destroy", "detach", "stub"};
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < 3; ++k) {
            char format[64];
            std::snprintf(format, sizeof format, "%%s_%s_%s%s", kParts[p], m ? "m" : "", kKinds[k]);
            char text[192];
            std::snprintf(text, sizeof text, format, key);
            d.part_effects[kPartType[p] - 2][k] = effect(text);
        }
    }
    d.wreck_effects[12] = h->node_in_list(6, "lleg_stub01.flt");
    d.wreck_effects[13] = h->node_in_list(6, "rleg_stub01.flt");
    d.wreck_effects[10] = h->node_in_list(6, "larm_stub01.flt");
    d.wreck_effects[11] = h->node_in_list(6, "rarm_stub01.flt");
    d.wreck_effects[5] = effect("cpit_effects_explosion");
}

const char* soil_name(std::int32_t soil) {
    return soil >= 0 && soil < kSoilCount ? kSoilNames[soil] : "unknown";
}

void mech_soils_load(MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    d.soils = std::make_unique<SoilRecord>();
    mech_build_hooks()->note_object(176, d.soils.get());
    for (int s = 0; s < kSoilCount; ++s) {
        const std::string name = capitalised(kSoilNames[s]);
        const std::string own = d.key + name;
        const std::string common = "soil" + name;
        void* sound = h->sound_by_name(own.c_str());
        void* effect = h->effect_by_name(own.c_str());
        if (sound == nullptr) sound = h->sound_by_name(common.c_str());
        if (effect == nullptr) effect = h->effect_by_name(common.c_str());
        d.soils->sounds[static_cast<std::size_t>(s)] = sound;
        d.soils->effects[static_cast<std::size_t>(s)] = effect;
        d.soils->factors[static_cast<std::size_t>(s)] = s == 2 ? 0.9f : 1.0f;
    }
}

bool mech_motion_load(MechData& d, const qrdr::Node* node, std::int32_t k) {
    MechDataHooks* h = mech_data_hooks();
    char file[128];
    const char* anim = node != nullptr ? h->get_text(node, "anim") : nullptr;
    if (anim != nullptr)
        std::snprintf(file, sizeof file, "%s", anim);
    else
        std::snprintf(file, sizeof file, "%s_%s", d.key.c_str(), kMotionNames[k]);
    if (node != nullptr) {
        const qrdr::Node* trans = h->find_value(node, "trans");
        if (trans != nullptr && trans->type == qrdr::kList && trans->value.list != nullptr &&
            trans->value.list[0].value.i >= 3) {
            const qrdr::Node* l = trans->value.list;
            float two[2];
            if (qrdr::node_float(&l[1], &two[0]) && qrdr::node_float(&l[2], &two[1])) {
                d.bands[k][0] = two[0];
                d.bands[k][1] = two[1];
            }
        }
    }
    float reference;
    if (k == 2 || k == 3 || k == 12)
        reference = 0.0f;
    else if (k == 0 || k == 1)
        reference = d.limp_speed;
    else
        reference = first_loadout_speed(h->mech_definition(d.chassis), d.chassis);
    d.motions[static_cast<std::size_t>(k)] = MechAnim::create(file, reference, 60);
    if (d.motions[static_cast<std::size_t>(k)] == nullptr) return false;
    if (k == 1) d.motions[1]->mirror(d.limp_speed, 60);
    return true;
}

void mech_motions_load(MechData& d) {
    MechDataHooks* h = mech_data_hooks();
    const qrdr::Node* anims = animations_of(d);
    canned_effects_load(d, anims);
    const qrdr::Node* motion = anims != nullptr ? h->find_value(anims, "motion") : nullptr;
    for (const int k : {2, 3, 4, 5, 6, 0, 1}) {
        const qrdr::Node* node = motion != nullptr ? h->find_value(motion, kMotionNames[k]) : nullptr;
        mech_motion_load(d, node, k);
    }
    for (const int k : {0, 1, 2, 3, 4, 5, 6}) {
        if (d.motions[static_cast<std::size_t>(k)] != nullptr) continue;
        char file[128];
        const qrdr::Node* node = motion != nullptr ? h->find_value(motion, kMotionNames[k]) : nullptr;
        const char* anim = node != nullptr ? h->get_text(node, "anim") : nullptr;
        if (anim != nullptr)
            std::snprintf(file, sizeof file, "%s", anim);
        else
            std::snprintf(file, sizeof file, "%s_%s", d.key.c_str(), kMotionNames[k]);
        const bool broken = motion_is_broken(file);
        if (k != 3 && k != 4 && !broken) continue;
        std::fprintf(stderr, "kv3: the mech %s cannot be used: its motion %s is %s\n", d.key.c_str(), file,
                     broken ? "broken and no copy of motion.qbd has it whole" : "in no copy of motion.qbd");
        d.usable = 0;
        d.reported = 1;
        return;
    }
    d.bands[2][1] = 0.01f;
    d.bands[3][0] = 0.0f;
    d.bands[3][1] = 0.05f;
    d.bands[4][0] = 0.02f;
    check_bands(d);
    phase_step_with_walk(d);
    for (const int k : {2, 1, 6, 5, 4, 3, 7, 8}) mech_fall_load(d, k);
}

bool mech_fall_load(MechData& d, std::int32_t k) {
    const std::int32_t entry = k == 7 ? 8 : k;
    char name[128];
    std::snprintf(name, sizeof name, "%s_%s", d.key.c_str(), kFallNames[entry]);
    std::unique_ptr<MechAction> action = MechAction::create(name, 20);
    if (action != nullptr) {
        action->set_frame_rate(k == 7 || k == 8 ? 15.0f : 20.0f);
    } else if (k == 7 || k == 8) {
        std::snprintf(name, sizeof name, "%s_fallb", d.key.c_str());
        action = MechAction::create(name, 20);
        if (action != nullptr) action->set_frame_rate(20.0f);
    }
    if (action != nullptr && k == 7) action->mirror(0.0f, action->frame_count);
    d.actions[static_cast<std::size_t>(k)] = std::move(action);
    return d.usable != 0;
}

void mech_hud_cage_make(MechData& d, std::int32_t, std::int32_t) {
    MechDataHooks* h = mech_data_hooks();
    if (d.hud_cage == nullptr) d.hud_cage = std::make_unique<HudCage>();
    qcls::Node* model = h->hud_model(d.chassis);
    if (model == nullptr) {
        d.hud_cage->node = h->new_object3d();
        h->set_name(d.hud_cage->node, "null_hud_cage");
        return;
    }
    d.hud_cage->node = model;
    const MechDefinition* def = h->mech_definition(d.chassis);
    if (def != nullptr && def->tree != nullptr && h->find_value(def->tree, "hud") != nullptr) {
        h->set_translate(model, 0.0f, 0.0f, 0.0f);
        h->set_intersect(model, 0);
        h->set_altitude_surface(model, 0);
        if (d.wreck_effects[5] != nullptr) h->effect_play_at(d.wreck_effects[5], model, nullptr);
    }
}

void* canned_effect_play(MechData& d, std::int32_t i, qcls::Node* node, const float* offset,
                         const float* rotation) {
    if (i < 0 || i > 2) return nullptr;
    MechDataHooks* h = mech_data_hooks();
    CannedEffect& e = d.canned[i];
    if (node == nullptr) {
        node = h->copy_tree_plain(e.node);
        if (node == nullptr) return nullptr;
        g_effect_nodes.push_back(node);
    }
    float at[3] = {e.offset[0], e.offset[1], e.offset[2]};
    if (offset != nullptr) {
        for (int k = 0; k < 3; ++k) at[k] += offset[k];
        h->set_translate(node, at[0], at[1], at[2]);
    }
    static const float kZero[3] = {0.0f, 0.0f, 0.0f};
    return h->effect_play(e.effect, at, rotation != nullptr ? rotation : kZero);
}

float top_speed(std::int32_t engine, float mass) {
    const auto r = static_cast<float>(engine_rating(static_cast<std::uint32_t>(engine)));
    return r / mass * 1.5f * 10.8f * 0.2778f;
}

float lab_speed(std::int32_t engine, float mass, bool running) {
    const auto r = static_cast<float>(engine_rating(static_cast<std::uint32_t>(engine)));
    return r / mass * (running ? 1.5f : 1.0f) * 10.8f;
}

float speed_bands(const MechData& d, float* out, float scale) {
    const float top = first_loadout_speed(mech_data_hooks()->mech_definition(d.chassis), d.chassis);
    float last = 0.0f;
    for (int i = 0; i < 2 * kMotionCount; ++i) {
        last = top / scale * d.bands[i / 2][i % 2];
        out[i] = last;
    }
    return last;
}

std::unique_ptr<MechAnim> motion_copy_of(const MechData& d, std::int32_t k) {
    if (k < 0 || k >= kMotionCount || d.motions[static_cast<std::size_t>(k)] == nullptr) return nullptr;
    auto copy = std::make_unique<MechAnim>();
    copy_motion(*copy, *d.motions[static_cast<std::size_t>(k)]);
    return copy;
}

std::unique_ptr<MechAction> fall_copy_of(const MechData& d, std::int32_t k) {
    if (k < 0 || k >= kFallCount || d.actions[static_cast<std::size_t>(k)] == nullptr) return nullptr;
    auto copy = std::make_unique<MechAction>();
    copy_motion(*copy, *d.actions[static_cast<std::size_t>(k)]);
    copy->bind_leg_roles();
    return copy;
}

MusicCalls& music_calls() {
    static MusicCalls calls;
    return calls;
}

void music_volume_set(std::uint16_t left, std::uint16_t right) {
    static bool silent = false;
    const bool now = static_cast<std::uint16_t>(left | right) < 2048;
    if (now != silent) {
        silent = now;
        if (now && music_calls().stop) music_calls().stop();
        if (!now && music_calls().play_last) music_calls().play_last();
    }
    if (music_calls().set_volume) music_calls().set_volume(left, right);
}

}  // namespace korv3
