#include "korv3/engine/world_hooks/world_load_hooks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qvideo/output.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/qvideo/texture.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/mission/mission_effects.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mission/game_interp.h"
#include "korv3/mission/mission.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "platform/shown_path.h"

namespace korv3 {

qcls::Node* WorldLoadHooks::node_of(std::int32_t handle) {
    return wired_engine() != nullptr
               ? wired_engine()->object_for_handle<qcls::Node>(static_cast<ObjectHandle>(handle))
               : nullptr;
}

// ---- The least world load a mission needs: the game's world, kind and
// mission, the world's script through the game's interpreter, the scene's
// node lists by name, the old program's memory for the load's records, the
// mech library the mechs are built from and the reader archives.
std::int32_t WorldLoadHooks::world_index() {
    return engine != nullptr ? engine->armed_request().world : 0;
}

std::int32_t WorldLoadHooks::game_kind() {
    return engine_mode();
}

std::int32_t WorldLoadHooks::mission_number() {
    return engine != nullptr ? engine->armed_request().mission_number : 0;
}

bool WorldLoadHooks::run_script(const char* path) {
    if (engine == nullptr || path == nullptr) return false;
    if (current_interp() == nullptr) (void)engine->new_interpreter();
    qint::Interp* interp = current_interp();
    return interp != nullptr && qint::run_script(*interp, path);
}

std::int32_t WorldLoadHooks::find_node(std::int32_t list, const char* name) {
    qcls::Node* node = name != nullptr ? qcls::list_find(list, name) : nullptr;
    return node != nullptr && engine != nullptr ? static_cast<std::int32_t>(engine->handle_for(node)) : 0;
}

std::int32_t WorldLoadHooks::allocate(std::int32_t size) {
    return engine != nullptr && size >= 0
               ? static_cast<std::int32_t>(engine->old_address_alloc(static_cast<std::uint32_t>(size)))
               : 0;
}

// The mech library archive the mechs are built from, checked and opened;
// without it the mechs are built with no models, and the log says so.
void WorldLoadHooks::prepare_engine_modules(std::int32_t) {
    if (mechlib_open()) return;
    // A damaged archive is named as damaged, not as missing.
    const char* why = mechlib_refusal();
    // Differs from the old game: the player reads the archive's place in
    // this system's separators, not the game's "\\".
    const std::string archive = platform::shown_path("qbd/mechlib.qbd");
    if (why == nullptr || std::strcmp(why, qutl::kArchiveNotOpened) == 0)
        std::fprintf(stderr, "kv3: no %s: the mechs have no models\n", archive.c_str());
    else
        std::fprintf(stderr, "kv3: %s %s: the mechs have no models\n", archive.c_str(), why);
}

// The world's and the mission's reader archives; a refused one is said in
// the log, once for its reason (the mission's start opens them again).
void WorldLoadHooks::open_archive(const char* path, std::int32_t primary) {
    const char* refusal = nullptr;
    if (path == nullptr || qrdr::archive_open(path, primary != 0, &refusal)) return;
    const std::string why = refusal != nullptr ? refusal : "not opened";
    if (refusals_told_.insert(std::string(path) + "\n" + why).second)
        std::fprintf(stderr, "kv3: %s: %s\n", path, why.c_str());
}

// The mission's vehicles are made but in a network game, whose players
// bring their own.
bool WorldLoadHooks::player_switch() {
    return engine_mode() != kModeMultiplayer;
}

// ---- Effects and decals: the world's effects script, its effect animations
// and the decal client, loaded with the world and released with it.
void WorldLoadHooks::effect_defs_switch(std::int32_t flag) {
    qeff::anim_enable(flag);
}

// The effects module's own hooks object reads the script; its renderer
// operations stay the module's silent defaults until they are ported.
void WorldLoadHooks::load_effects(std::int32_t world, std::int32_t camera, const char* file) {
    qeff::set_effect_hooks(nullptr);
    qeff::effect_callbacks().error = &effects_read_failed;
    (void)qeff::effects_read(file, static_cast<std::uint32_t>(world), static_cast<std::uint32_t>(camera));
}

// The animations' puffers are made before the world's environment fills the
// puffers' node calls: the set-up fills them first.
void WorldLoadHooks::prepare_animations(std::int32_t world) {
    fill_anim_callbacks(true);
    fill_puffer_host();
    qeff::anim_set_world(node_of(world));
}

// The world's script has named the animation file (its AnimSetQBDFile); the
// text given here is not that file's name.
void WorldLoadHooks::load_animations(const char*) {
    (void)qeff::anim_world_start();
}

// The weapons file gives the definitions every mount looks up by key; the
// routine the old call named is the weapon keys' reader. The reader's
// operations are filled first; the shots hang under the world node.
void WorldLoadHooks::load_weapons(std::int32_t world, const char* file, std::int32_t value, std::int32_t) {
    fill_weapon_file_calls(true);
    weapons_state().world_root = node_of(world);
    (void)weapon_file_load(node_of(world), file, value, &read_weapon_keys);
}

// The definitions go with their keys records and the projectile nodes,
// while the world their nodes hang in still stands.
void WorldLoadHooks::release_weapon_effects() {
    weapon_file_unload(&release_weapon_keys);
}

void WorldLoadHooks::load_decals(std::int32_t world, std::int32_t) {
    fill_decal_geometry(true);
    (void)qdec::init(node_of(world));
}

void WorldLoadHooks::release_effects() {
    qeff::effects_unload();
}

void WorldLoadHooks::release_effect_defs() {
    qeff::anim_unload_if_loaded();
}

std::int32_t WorldLoadHooks::effect_anim(const char* name) {
    qeff::AnimEntry* entry = qeff::anim_by_name(name);
    return entry != nullptr && engine != nullptr ? static_cast<std::int32_t>(engine->handle_for(entry)) : 0;
}

// Only a definition still in the table plays: a handle may outlive an unload.
void WorldLoadHooks::play_effect_anim(std::int32_t anim) {
    qeff::AnimEntry* entry = engine != nullptr
                                 ? engine->object_for_handle<qeff::AnimEntry>(static_cast<ObjectHandle>(anim))
                                 : nullptr;
    if (entry != nullptr && qeff::anim_index_of(entry) >= 1)
        (void)qeff::anim_play_dir(entry, nullptr, 0, 0, 0);
}

void WorldLoadHooks::stop_effect_anims() {
    (void)qeff::anim_stop_all(1);
}

void WorldLoadHooks::release_effect_anim_defs() {
    qeff::anim_drop_copies();
}

// ---- The drawing's switches: the options' hardware flag, the texture
// memory word and the capabilities, as the facade answers them.
std::int32_t WorldLoadHooks::hardware_switch() {
    return engine != nullptr ? engine->hw_card_flag() : 0;
}

std::int32_t WorldLoadHooks::texture_detail() {
    return engine != nullptr ? engine->texture_memory() : 0;
}

std::int32_t WorldLoadHooks::engine_caps(std::int32_t mask) {
    return engine != nullptr ? engine->capabilities(mask) : 0;
}

// ---- Between missions: the texture table and its loading state start
// empty; the world's folders join the mount list, after every folder there
// was, first each folder's own world folder, then each folder's archive
// folder; those of the last call go first, so a world loaded again has each
// of its folders once; textures are made by the video module; the 16-bit
// format is 5-6-5 and the facade's 3D output draws.
void WorldLoadHooks::reset_world_textures(std::int32_t) {
    qimg::clear_textures();
    qimg::texture_load_state().reset();
    Mounts mounts = mount_list();
    for (const std::string& added : world_mounts) {
        const auto at = std::find(mounts.folders.begin(), mounts.folders.end(), added);
        if (at != mounts.folders.end()) mounts.folders.erase(at);
    }
    world_mounts.clear();
    const char* world = korv3::world_name(world_index());
    const std::string world_folder = std::string("/qbd/") + (world != nullptr ? world : "");
    for (const std::string& folder : mounts.folders) world_mounts.push_back(folder + world_folder);
    for (const std::string& folder : mounts.folders) world_mounts.push_back(folder + "/qbd");
    // One change of the record for all of them: with many mods there are hundreds.
    mounts.folders.insert(mounts.folders.end(), world_mounts.begin(), world_mounts.end());
    set_mount_list(mounts);
    qimg::texture_hooks().table_cleared = nullptr;
    qvid::install_texture_hooks();
    qvid::set_pixel_format(5, 6, 5);
    qvid::set_render3d(engine != nullptr ? engine->platform().render3d : nullptr);
}

// The world's texture archives: the image archive too for any but "texture".
void WorldLoadHooks::add_texture_archive(const char* name, std::int32_t level, std::int32_t flag) {
    if (name == nullptr) return;
    (void)qimg::add_texture_archive(name, level, flag != 0);
    if (std::string(name) != "texture") (void)qimg::add_image_archive(true);
}

void WorldLoadHooks::load_textures() {
    qimg::load_group(-1);
}

void WorldLoadHooks::reset_texture_count(std::int32_t value) {
    qimg::texture_slots().current_group = value;
}

// ---- The world's objects as a load binds them and an unload lets them go.
// The world record stands for the world node: the node becomes the world
// environment's world (what the stealth vehicle and the world's other
// objects are added to), the terrain kinds are registered, and the
// record is the answer, after the old routine is reported.
std::int32_t WorldLoadHooks::bind_world(std::int32_t record, std::int32_t world_node) {
    MissionHooks::bind_world(record, world_node);
    terrain_kinds_register();
    qmod::world_env().world = node_of(world_node);
    // The shots' and the weapons' intersection queries run in the same world.
    loaded_world() = qmod::world_env().world;
    return record;
}

// The camera record's controller stops with its world, before the
// world's nodes go, so the camera control never looks at a freed node
// (a world unloaded for another world has had no mission unload).
void WorldLoadHooks::release_camera_record(std::int32_t record) {
    const auto release = mission_entity_calls().release_camera;
    if (release == nullptr) return MissionHooks::release_camera_record(record);
    release();
}

void WorldLoadHooks::release_world_record(std::int32_t) {
    qmod::WorldEnv& env = qmod::world_env();
    env.world = nullptr;
    env.camera = nullptr;
    loaded_world() = nullptr;
}

// Last of the world's unload, once every holder of a node, model or
// texture has let it go (the mechs' shared records, the effects, decals,
// weapons and stealth vehicle, the camera and the world environment):
// the node pool's pages, then the model table and the materials, then
// the texture slots' images and textures.
void WorldLoadHooks::release_node_lists() {
    (void)qcls::node_pool_free();
}

void WorldLoadHooks::release_models() {
    qmod::models_reset();
    qmod::materials_clear();
}

// The slots keep no release marks (an uploaded image is freed at its
// upload unless it must stay in memory), so every slot the world left is
// released: its image freed and its texture given back to the 3D output.
void WorldLoadHooks::release_textures() {
    qimg::TextureTable& table = qimg::texture_slots();
    for (std::int32_t i = 0; i < table.count; ++i) qimg::free_slot(&table.slots[i]);
}

// Every mech chassis's shared record, with its motions, goes with the
// world (the mech library's release has most often taken them already).
void WorldLoadHooks::release_mech_data() {
    mech_data_free_all();
}

}  // namespace korv3
