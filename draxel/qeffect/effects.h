#pragma once
// The world's effects script: its "EFFECTS" list names, for each effect, the
// scene node that carries it, its name, maps, speed and looping. The module
// keeps an effect table, answers an effect's index by name and, when an effect
// is triggered at a position, makes or reuses an instance and places it.
// Everything of the renderer goes through `EffectHooks`, whose default
// reports the old routine and answers 0 (reading the script works).
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qgame/hook_form.h"

namespace qrdr {
struct Node;
}

namespace qeff {

class EffectHooks : public qgame::Unported {
public:
    constexpr EffectHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "draxel/qeffect/effect_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    EffectHooks(const EffectHooks&) = default;
    EffectHooks& operator=(const EffectHooks&) = default;
};

// The current hooks object (never null); null puts the default back.
EffectHooks* effect_hooks();
void set_effect_hooks(EffectHooks* hooks);

// The default object's two callbacks: the error callback (the script's path
// when it cannot be read) and the trigger callback (every trigger).
struct EffectCallbacks {
    void (*error)(const char* path) = nullptr;
    void (*trigger)(std::int32_t index, const float* position) = nullptr;
};
EffectCallbacks& effect_callbacks();

inline constexpr int kPlacementCount = 13;
inline constexpr float kPlacementDefaults[kPlacementCount] = {0.3f, 6, 6, 30,   3.75f,  3,      10.5f,
                                                              1,    0, 5, 1.4f, 56.25f, 1600.0f};
enum : int { kPlaceSize = 9, kPlaceNear = 11, kPlaceFar = 12 };

struct EffectRecord {
    std::int32_t index = -1;
    std::string node_name;
    std::string name;
    std::uint8_t flags = 0;  // 1 an instance, 2 owns a node copy
    std::uint32_t node = 0;
    std::uint32_t object = 0;
    float place[kPlacementCount] = {};
};

struct EffectTable {
    std::vector<EffectRecord> effects;
    qrdr::Node* root = nullptr;
    std::uint32_t world = 0;
    std::uint32_t camera = 0;
    std::vector<EffectRecord*> idle;
    std::vector<std::unique_ptr<EffectRecord>> instances;
    std::map<std::uint32_t, EffectRecord*> by_copy;
    bool loaded = false;
    std::int32_t made = 0;
    std::int32_t reused = 0;
    std::int32_t placed = 0;
};
EffectTable& effect_table();

int effects_read(const char* path, std::uint32_t world, std::uint32_t camera);
std::int32_t effect_index(const char* name);
void effect_trigger(std::int32_t index, const float* position);
// Puts the instance of a node copy whose effect has ended on the idle list,
// to be reused by the next trigger of its effect.
void effect_finished(std::uint32_t node_copy);
// Empties the active lists: the idle instances and the map of node copies
// (the instances stay until the unload).
void effect_lists_reset();
void effects_reset();
void effects_unload();
void effects_unload_all();

}  // namespace qeff
