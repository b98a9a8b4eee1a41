#include "korv3/engine/mission/mission_effects.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_events.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qgeometry/patch.h"
#include "draxel/qgeometry/qgeo_model.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qtwod/image.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/fog.h"
#include "korv3/animevents/anim_event_handlers.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {

// A definition activated by hits takes the weapons' and collisions' damage
// on its anim-root node through these two.
std::int32_t anim_weapons_hit(void* owner, WeaponDefinition* definition, HitRecord*, float damage) {
    return qeff::qEffAnimApplyDestroyDamage(owner, definition, damage);
}

void anim_collide_hit(void* owner, float damage) {
    (void)qeff::qEffAnimApplyCollideDamage(owner, damage);
}

namespace {

// ---- The animation definitions' callbacks.

// A node tree's own copy, its models and materials copied too.
qcls::Node* copy_node_tree(qcls::Node* node) {
    return qcls::node_copy_with(node, 1, 1);
}

void* create_puffer() {
    return qmod::puffer_new();
}

// A static sound's handle is its sound, so that the sound events play it back.
std::uint64_t static_sound_handle(const qeff::AnimStaticSound* sound) {
    if (sound == nullptr) return 0;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(qsnd::find_sound(sound->name)));
}

qsnd::Playable* sound_of(std::uint64_t handle) {
    return reinterpret_cast<qsnd::Playable*>(static_cast<std::uintptr_t>(handle));
}

std::int32_t effect_index(const qeff::AnimEffect* effect) {
    return effect != nullptr ? qeff::effect_index(effect->name) : -1;
}

// ---- The animations' hit callbacks on a definition's anim-root node.

void set_weapon_hit(qeff::AnimEntry* entry, qcls::Node* node, bool notify) {
    (void)set_hit_callback_notify(entry, node, &anim_weapons_hit, notify);
}

void set_collide_hit(qeff::AnimEntry* entry, qcls::Node* node) {
    (void)set_collide_callback(entry, node, &anim_collide_hit);
}

void clear_anim_hits(qcls::Node* node) {
    (void)clear_hit_callbacks(node);
}

bool weapon_freezes(const void* definition) {
    return definition != nullptr &&
           (static_cast<const WeaponDefinition*>(definition)->flags & kWeaponImpactFreeze) != 0;
}

// ---- The animation events' callbacks.

void play_sound(std::uint64_t, std::uint64_t sound, float volume) {
    if (qsnd::Playable* s = sound_of(sound)) (void)qsnd::play(s, volume);
}

void play_sound_at(std::uint64_t, std::uint64_t sound, const float* position, float volume) {
    if (qsnd::Playable* s = sound_of(sound)) (void)qsnd::play_at(s, position, volume, nullptr);
}

// The surfaces on the vertical through the point, as the ground query's list of
// korv3::AnimSurface; nothing without a world or when the query fails.
void ground_query(std::uint64_t, qcls::Node* world, float x, float height, float z, void* result_list) {
    auto* list = static_cast<std::vector<AnimSurface>*>(result_list);
    if (list == nullptr) return;
    list->clear();
    if (world == nullptr) return;
    qcls::DiResults results;
    if (qcls::di_point(world, x, height, z, &results) != 0) return;
    for (int i = 0; i < results.count && i < qcls::kDiMaxHits; ++i) {
        const qcls::DiHit& hit = results.hits[i];
        AnimSurface s;
        s.height = hit.point[1];
        s.ground_kind = hit.node != nullptr ? static_cast<std::int32_t>(hit.node->owner_bits) : 0;
        s.valid = hit.node != nullptr ? 1 : 0;
        list->push_back(s);
    }
}

// The old routines the events reach that are not ported: each reports its
// label with the argument pair {0, 0} through the wired engine.
template <class R>
R report_pair(const char* label, R answer) {
    if (GameEngine* engine = wired_engine()) (void)qgame::Report<std::int64_t>{engine, label}(0u, 0u);
    return answer;
}

std::int32_t condition_query(std::uint64_t, qcls::Node*, const float*, float, std::int32_t*) {
    return report_pair<std::int32_t>("0x00507220", 1);
}
void camera_state(std::uint64_t, qeff::AnimEntry*, std::uint8_t*) {
    report_pair<int>("0x00503c10", 0);
}
std::int32_t camera_from_to(std::uint64_t, qeff::AnimEntry*, qeff::AnimSequence*, std::uint8_t*) {
    return report_pair<std::int32_t>("0x00503d50", 2);
}
void delete_child(std::uint64_t, qeff::AnimEntry*, std::uint8_t*) {
    report_pair<int>("0x004ebb40", 0);
}

// The named weapon's impact at the point; nothing when no weapon has that name.
void detonate_weapon(std::uint64_t, const char* weapon, const float* position) {
    if (weapon == nullptr || position == nullptr) return;
    if (WeaponDefinition* def = weapon_definition_by_name(weapon)) weapon_explode_at(def, position);
}

// ---- The decal client's geometry.

// The patch of the build in progress: made by the clip, applied by the commit.
qgeo::Patch* g_patch = nullptr;

void drop_patch() {
    qgeo::patch_free(g_patch);
    g_patch = nullptr;
}

qcls::Cell* world_cell_at(void* world, float x, float z) {
    auto* node = static_cast<qcls::Node*>(world);
    qcls::WorldData* data =
        node != nullptr && node->class_type == qcls::kClassWorld ? qcls::world_data(node) : nullptr;
    if (data == nullptr || data->grid == nullptr) return nullptr;
    std::int32_t raw_column = 0, raw_row = 0, column = 0, row = 0, inside = 0;
    qcls::world_cell_of_point(node, &raw_column, x, z, &raw_row, &column, &row, &inside);
    return inside != 0 ? qcls::world_cell(data, column, row) : nullptr;
}

// The area cell holding the point, with the decal features it holds and the
// world's most; z runs from the cell's corner towards negative z.
bool cell_at(void* world, float x, float z, qdec::Cell* out) {
    qcls::Cell* cell = world_cell_at(world, x, z);
    if (cell == nullptr) return false;
    const qcls::WorldData* data = qcls::world_data(static_cast<qcls::Node*>(world));
    std::int32_t features = 0;
    for (const qdec::Feature& f : qdec::client().features) features += f.cell == cell ? 1 : 0;
    out->handle = cell;
    out->x0 = cell->corner[0];
    out->z0 = cell->corner[1];
    out->width = data->cell_size[0];
    out->depth = -data->cell_size[1];
    out->features = features;
    out->max_features = data->max_dec_features;
    return true;
}

// Cuts the rim out of the terrain of the centre's cell; the clipped outline,
// which also holds the points where the rim crossed terrain edges, replaces it.
bool clip_patch(void* world, const float centre[3], float radius, std::vector<qdec::Point>* rim) {
    drop_patch();
    qcls::Cell* cell = world_cell_at(world, centre[0], centre[2]);
    if (cell == nullptr || rim == nullptr || rim->size() < 3) return false;
    qgeo::colour_capture_begin(centre[0], centre[1], centre[2], radius);
    std::vector<float> outline;
    for (const qdec::Point& p : *rim) outline.insert(outline.end(), {p.x, p.y, p.z});
    g_patch = qgeo::patch_create();
    if (qgeo::ClipPatch(outline.data(), static_cast<std::int32_t>(rim->size()), cell, g_patch) <= 0 ||
        g_patch->outline_count < 3) {
        drop_patch();
        return false;
    }
    rim->clear();
    for (std::int32_t i = 0; i < g_patch->outline_count; ++i) {
        const float* v = g_patch->outline.data() + 3 * i;
        rim->push_back({v[0], v[1], v[2]});
    }
    return true;
}

// A terrain node named "QDEC_FEATURE" filed in the patch's cell, its model the
// patch's triangles; null when no node or model can be made or a triangle is refused.
void* make_patch(void* world, const qdec::Cell& cell, const qdec::Patch& patch) {
    if (world == nullptr || g_patch == nullptr || g_patch->groups.empty()) return nullptr;
    std::vector<qcls::Node*> group;
    for (const qgeo::PatchEntry& e : g_patch->groups.back().entries) group.push_back(e.node);
    qcls::Node* node = nullptr;
    qmod::Model* model = qgeo::group_make_node(group.data(), static_cast<std::int32_t>(group.size()),
                                               static_cast<qcls::Node*>(world), &node);
    if (model == nullptr || node == nullptr) return nullptr;
    qcls::node_set_name(node, "QDEC_FEATURE");
    auto* material = static_cast<qmod::Material*>(patch.material);
    const std::size_t count = patch.vertices.size();
    for (std::size_t t = 0; t + 2 < patch.triangles.size(); t += 3) {
        float points[9], uvs[6], colours[9];
        bool in_range = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto index = static_cast<std::size_t>(patch.triangles[t + k]);
            if (index >= count) {
                in_range = false;
                break;
            }
            const qdec::PatchVertex& v = patch.vertices[index];
            for (std::size_t c = 0; c < 3; ++c) points[3 * k + c] = v.position[c];
            for (std::size_t c = 0; c < 3; ++c) colours[3 * k + c] = v.colour[c];
            uvs[2 * k] = v.uv[0];
            uvs[2 * k + 1] = v.uv[1];
        }
        const bool made = in_range && qgeo::polygon_generate(model, 3, points, material,
                                                             material != nullptr ? uvs : nullptr, nullptr,
                                                             patch.coloured ? colours : nullptr) == 0;
        if (!made) {
            qcls::node_delete(node);
            return nullptr;
        }
    }
    // Made under the world before it had a model; the cell it covers holds it.
    auto* w = static_cast<qcls::Node*>(world);
    const auto* area = static_cast<const qcls::Cell*>(cell.handle);
    std::int32_t raw_column = 0, raw_row = 0, column = 0, row = 0, inside = 0;
    if (area != nullptr && w->class_type == qcls::kClassWorld) {
        qcls::world_cell_of_point(w, &raw_column, area->centre[0], area->centre[2], &raw_row, &column, &row,
                                  &inside);
        if (inside != 0 && qcls::world_remove_child(w, node) == 0)
            (void)qcls::world_file_node(w, node, column, row);
    }
    return node;
}

void delete_patch(void*, void* node) {
    if (node != nullptr) (void)qcls::node_delete(static_cast<qcls::Node*>(node));
}

void commit(void*) {
    if (g_patch != nullptr) (void)qgeo::patch_apply(g_patch);
    drop_patch();
}

float set_tolerance(float tolerance) {
    const float before = qmod::weld_tolerance();
    qmod::set_weld_tolerance(tolerance);
    return before;
}

bool ground_colour(const float point[3], float rgb[3]) {
    return qgeo::colour_capture_find(point, rgb) == 1;
}

// The loaded texture's material, else a new material on the texture added by
// name; either way kept through the material sweeps.
void* texture_material(const char* name, bool* added) {
    if (name == nullptr) return nullptr;
    qimg::TextureSlot* texture = qimg::find_texture(name);
    qmod::Material* material = qmod::material_find_by_texture(texture);
    if (material == nullptr) {
        if (texture == nullptr) {
            texture = qimg::find_or_add_texture(name);
            if (added != nullptr) *added = true;
        }
        if (texture == nullptr) return nullptr;
        qmod::Material d{};
        qmod::material_defaults(&d);
        d.flags |= qmod::kMatTextured;
        d.texture = texture;
        material = qmod::material_create(&d);
    }
    if (material != nullptr) material->flags |= qmod::kMatKept;
    return material;
}

// A looping cycle of the textures at the speed, on the first one's material.
void* cycle_material(const char* const* names, std::int32_t count, float speed) {
    if (names == nullptr || count <= 0) return nullptr;
    qmod::Material d{};
    qmod::material_defaults(&d);
    d.flags |= qmod::kMatTextured | qmod::kMatKept;
    d.texture = names[0] != nullptr ? qimg::find_or_add_texture(names[0]) : nullptr;
    qmod::Material* material = qmod::material_create(&d);
    if (material == nullptr || qmod::material_cycle_create(material, count) == 0) return material;
    for (std::int32_t i = 0; i < count; ++i) {
        qimg::TextureSlot* texture = names[i] != nullptr ? qimg::find_or_add_texture(names[i]) : nullptr;
        (void)qmod::material_cycle_add_texture(material, texture != nullptr ? texture : qimg::no_texture());
    }
    (void)::SetCycleTextureSpeed(material, speed);
    (void)::SetCycleTextureLoop(material, 1);
    return material;
}

std::int32_t material_index(void* material) {
    return qmod::material_index_of(static_cast<qmod::Material*>(material));
}

void refresh_textures() {
    qimg::load_group(-1);
}

void* find_animation(const char* name) {
    return qeff::anim_by_name(name);
}

bool g_fixed_decal_seed = false;

std::uint32_t seed_source() {
    // Differs from the old game: a run whose frame time the command line fixes
    // (--frame-ms) is not seeded from the wall clock: two such runs of a
    // mission, the same frame for frame otherwise, parted a few hundred frames
    // in when they began in different seconds.
    if (g_fixed_decal_seed) return 0;
    return static_cast<std::uint32_t>(std::time(nullptr));
}

void play_crater_animation(void* animation, const float point[3]) {
    if (animation == nullptr || point == nullptr) return;
    const float zero[3] = {0, 0, 0};
    (void)qeff::anim_play_at(static_cast<qeff::AnimEntry*>(animation), nullptr, point, zero, zero);
}

bool hw_fog() {
    return qvid::fog_state().accelerated != 0;
}

bool first_person() {
    return qeff::anim_table().view_word != 0;
}

// ---- The weapon file reader's operations.

qcls::Node* scene_node(void* node) {
    return static_cast<qcls::Node*>(node);
}

void weapons_before_load(void*, const char*, std::int32_t, void*) {
    (void)glow_lights_add();
}
void* weapon_sound(const char* name) {
    return qsnd::find_sound(name);
}
const char* weapon_text(const char* key) {
    return qloc::translate(key);
}
void* weapon_animation(const char* name) {
    return qeff::anim_by_name(name);
}
std::int32_t weapon_effect(const char* name) {
    return qeff::effect_index(name);
}
void* weapon_model(std::int32_t list_number, const char* name) {
    return qcls::list_find(list_number, name);
}
// The decal client's crater defaults: its rim points, depth and radius.
void weapon_crater_defaults(CraterBlock* block) {
    if (block == nullptr) return;
    const qdec::MarkRecord& defaults = qdec::client().crater;
    *block = CraterBlock{};
    block->points = defaults.points;
    block->depth = defaults.depth;
    block->radius = defaults.radius;
}
std::int32_t weapon_set_intersect(void* node, std::int32_t flag) {
    return qcls::node_set_intersect(scene_node(node), flag);
}
std::int32_t weapon_set_active(void* node, std::int32_t flag) {
    return gwNodeSetActive(scene_node(node), static_cast<std::uint32_t>(flag));
}
// The pools' three further values belong to a tear-down the projectile nodes do not need.
void weapon_shot_pools(std::int32_t on, std::int32_t, std::int32_t, std::int32_t) {
    projectile_nodes(on);
}
void* weapon_tick_node() {
    return qcls::object3d_create();
}
std::int32_t weapon_tick_priority(void* node, std::int32_t priority) {
    return qcls::node_set_action_priority(scene_node(node), static_cast<std::uint32_t>(priority));
}
// Once a game step, in the scene's action pass: the game time goes to the
// shot clock (its 32 bits as they are) and the shots fly.
void weapon_tick(qcls::Node*) {
    static_assert(sizeof(float) == sizeof(std::int32_t));
    std::memcpy(&shot_clock().game_time, &game_clock.game_time, sizeof(std::int32_t));
    shots_update();
}
std::int32_t weapon_set_tick(void* node) {
    return qcls::node_set_action_callback(scene_node(node), &weapon_tick);
}
void weapon_report(std::uint32_t kind, std::int32_t line, const char* message) {
    const GameEngine* engine = wired_engine();
    if (engine == nullptr || engine->quiet) return;
    std::fprintf(stderr, "kv3: report %#x qwep_init:%d %s\n", kind, line, message != nullptr ? message : "");
}
std::int32_t weapon_delete_node(void* node) {
    return qcls::node_delete(scene_node(node));
}

}  // namespace

std::int32_t weapon_test_model(void* node) {
    const qcls::Node* n = scene_node(node);
    if (n == nullptr) return 0;
    const qmod::Model* model = n->model;
    if (model != nullptr && model->model_type == 1 && model->facade_mode == 0) return 1;
    for (std::int32_t i = n->child_count - 1; i >= 0; --i) {
        if (n->children != nullptr && weapon_test_model(n->children[i]) != 0) return 1;
    }
    return 0;
}

void fill_weapon_file_calls(bool fill) {
    WeaponFileCalls& calls = weapon_file_calls();
    calls = WeaponFileCalls{};
    if (!fill) return;
    calls.before_load = &weapons_before_load;
    calls.find_sound = &weapon_sound;
    calls.translate = &weapon_text;
    calls.find_animation = &weapon_animation;
    calls.find_effect = &weapon_effect;
    calls.find_model = &weapon_model;
    calls.init_crater = &weapon_crater_defaults;
    calls.set_intersect = &weapon_set_intersect;
    calls.set_active = &weapon_set_active;
    calls.test_model = &weapon_test_model;
    calls.shot_pools = &weapon_shot_pools;
    calls.new_tick_node = &weapon_tick_node;
    calls.set_priority = &weapon_tick_priority;
    calls.set_tick = &weapon_set_tick;
    calls.report = &weapon_report;
    calls.delete_node = &weapon_delete_node;
    calls.damage_by_health = 1;
}

void effects_read_failed(const char* path) {
    const GameEngine* engine = wired_engine();
    if (engine == nullptr || engine->quiet) return;
    std::fprintf(stderr, "kv3: Failed to read %s\n", path != nullptr ? path : "");
}

void fill_anim_callbacks(bool fill) {
    qeff::AnimCallbacks& defs = qeff::anim_callbacks();
    qeff::AnimEventCallbacks& events = qeff::anim_event_callbacks();
    defs = qeff::AnimCallbacks{};
    // The text line belongs to the event handlers, installed with them.
    const auto show_text = events.show_text;
    events = qeff::AnimEventCallbacks{};
    events.show_text = show_text;
    // The game calls' other entries (the mods' forms among them) are filled elsewhere.
    qeff::AnimGameCalls& game = qeff::anim_game_calls();
    game.set_weapon_hit = fill ? &set_weapon_hit : nullptr;
    game.set_collide_hit = fill ? &set_collide_hit : nullptr;
    game.clear_hit_callbacks = fill ? &clear_anim_hits : nullptr;
    game.weapon_freezes = fill ? &weapon_freezes : nullptr;
    if (!fill) return;
    defs.copy_node_tree = &copy_node_tree;
    defs.create_puffer = &create_puffer;
    defs.static_sound_handle = &static_sound_handle;
    defs.effect_index = &effect_index;
    events.play_sound = &play_sound;
    events.play_sound_at = &play_sound_at;
    events.ground_query = &ground_query;
    events.condition_query = &condition_query;
    events.camera_state = &camera_state;
    events.camera_from_to = &camera_from_to;
    events.delete_child = &delete_child;
    events.detonate_weapon = &detonate_weapon;
    events.show_text = &anim_show_message;
    // The screen tint and the screen wave go to the weather layer: its tint
    // for this frame, and its next ripple slot with the wave's seven numbers
    // in their order. The wave distance, node point and screen point stay empty.
    events.screen_colour = [](std::uint64_t, std::uint16_t colour, float alpha) {
        qtwod::weather_set_tint(colour, alpha);
    };
    events.screen_wave = [](std::uint64_t, float x, float y, std::int32_t inner, std::int32_t outer,
                            std::int32_t amplitude, float wavelength, float phase) {
        qtwod::weather_add_ripple(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), inner, outer,
                                  amplitude, wavelength, phase);
    };
}

void fill_anim_view_queries(bool fill) {
    AnimViewQueries& views = anim_view_queries();
    views = AnimViewQueries{};
    if (!fill) return;
    views.hw_fog = &hw_fog;
    views.first_person = &first_person;
}

void fill_decal_geometry(bool fill) {
    drop_patch();
    qdec::Geometry& g = qdec::geometry();
    g = qdec::Geometry{};
    qdec::crater_animation_hook() = nullptr;
    if (!fill) return;
    g.cell_at = &cell_at;
    g.clip_patch = &clip_patch;
    g.make_patch = &make_patch;
    g.delete_patch = &delete_patch;
    g.commit = &commit;
    g.set_tolerance = &set_tolerance;
    g.ground_colour = &ground_colour;
    g.texture_material = &texture_material;
    g.cycle_material = &cycle_material;
    // The model module has no material mode setter yet: the materials keep their mode.
    g.material_index = &material_index;
    g.refresh_textures = &refresh_textures;
    g.find_animation = &find_animation;
    g.seed_source = &seed_source;
    qdec::crater_animation_hook() = &play_crater_animation;
}

void set_fixed_decal_seed(bool fixed) {
    g_fixed_decal_seed = fixed;
}

}  // namespace korv3
