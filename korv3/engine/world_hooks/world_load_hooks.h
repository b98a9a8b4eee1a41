#pragma once
// The engine's world_hooks/ folder: the mission hook set's share that loads a
// world and lets it go. It includes the folders up to mission/ and the modules
// below the engine; the wired mission hooks of mission_hooks/ derive from it.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "korv3/mission/mission_hooks.h"

namespace qcls {
struct Node;
}

namespace korv3 {

class GameEngine;

// The mission hooks of a world's load and release while an engine is wired:
// the least world load a mission needs (the world, the game's kind and
// mission, the script, the scene's lists, the old memory, the mech library
// and the reader archives), the effects and decals, the drawing's switches,
// the textures and mount folders between missions, and the world's objects
// as a load binds them and an unload lets them go.
class WorldLoadHooks : public MissionHooks {
public:
    std::int32_t world_index() override;
    std::int32_t game_kind() override;
    std::int32_t mission_number() override;
    bool run_script(const char* path) override;
    std::int32_t find_node(std::int32_t list, const char* name) override;
    std::int32_t allocate(std::int32_t size) override;
    void prepare_engine_modules(std::int32_t) override;
    void open_archive(const char* path, std::int32_t primary) override;
    bool player_switch() override;

    void effect_defs_switch(std::int32_t flag) override;
    void load_effects(std::int32_t world, std::int32_t camera, const char* file) override;
    void prepare_animations(std::int32_t world) override;
    void load_animations(const char*) override;
    void load_weapons(std::int32_t world, const char* file, std::int32_t value, std::int32_t) override;
    void release_weapon_effects() override;
    void load_decals(std::int32_t world, std::int32_t) override;
    void release_effects() override;
    void release_effect_defs() override;
    std::int32_t effect_anim(const char* name) override;
    void play_effect_anim(std::int32_t anim) override;
    void stop_effect_anims() override;
    void release_effect_anim_defs() override;

    std::int32_t hardware_switch() override;
    std::int32_t texture_detail() override;
    std::int32_t engine_caps(std::int32_t mask) override;

    void reset_world_textures(std::int32_t) override;
    void add_texture_archive(const char* name, std::int32_t level, std::int32_t flag) override;
    void load_textures() override;
    void reset_texture_count(std::int32_t value) override;

    std::int32_t bind_world(std::int32_t record, std::int32_t world_node) override;
    void release_camera_record(std::int32_t record) override;
    void release_world_record(std::int32_t) override;
    void release_node_lists() override;
    void release_models() override;
    void release_textures() override;
    void release_mech_data() override;

    // The wired engine (null while no facade is wired).
    GameEngine* engine = nullptr;

protected:
    // The scene node of a handle the mission code was given; null for none.
    static qcls::Node* node_of(std::int32_t handle);

private:
    // The mount folders the last world reset added.
    std::vector<std::string> world_mounts;
    // The reader archives' refusals said so far (path and reason).
    std::set<std::string> refusals_told_;
};

}  // namespace korv3
