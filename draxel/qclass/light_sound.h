#pragma once
// Light nodes (class 9) and sound nodes (class 10): leaves of the tree that a
// world takes into its light or sound list. A light keeps its kind, ranges,
// colour and intensities; a change to a light that takes part in static
// lighting moves the scene's light-change stamp so lit models are relit. A
// sound node names a sound and plays it, placed at the node's world position
// when the node hangs in a tree or was given a position. Both refuse deletion
// while a world still holds them.
//
// The class data's first bytes are the records of the world file, so their
// offsets are a file format.

#include <cstddef>
#include <cstdint>

#include "draxel/qclass/node.h"
#include "draxel/qmodel/light_record.h"

namespace qcls {

// The light's record and flags stand with the lighting that reads them
// (draxel/qmodel/light_record.h); the scene graph's names for them:
using qmod::kLightAimed;
using qmod::kLightChanged;
using qmod::kLightDirected;
using qmod::kLightFileBytes;
using qmod::kLightNewFlags;
using qmod::kLightPoint;
using qmod::kLightSaturated;
using qmod::kLightStatic;
using qmod::kLightStaticLit;
using qmod::kLightSubdivide;
using qmod::LightData;

enum : std::uint32_t {
    kSoundChanged = 0x1,
    kSoundPositionSet = 0x2,
    kSoundPositional = 0x4,
    kSoundRequestHeld = 0x8,
};
inline constexpr std::size_t kSoundFileBytes = 148;

struct SoundData {
    std::uint32_t sound_word;
    std::int32_t playing;
    char name[36];
    std::uint32_t flags;
    float position[3];
    float world_position[3];
    float matrix[12];
    std::int32_t one;
    float near_range, far_range;
    float far_squared;
    float range_factor;
    std::int32_t world_count;
    std::uint32_t reserved_144;
    // ---- Memory only.
    void* sound;
    void* voice;
    Node** worlds;
};
static_assert(offsetof(SoundData, name) == 8);
static_assert(offsetof(SoundData, flags) == 44);
static_assert(offsetof(SoundData, position) == 48);
static_assert(offsetof(SoundData, one) == 120);
static_assert(offsetof(SoundData, world_count) == 140);
static_assert(offsetof(SoundData, sound) >= kSoundFileBytes);

// What sound nodes use of the sound module. The facade fills it with the
// sound module's operations; an empty slot plays nothing (and answers none).
struct SoundServices {
    void* (*play)(void* sound, float volume) = nullptr;
    void* (*play_at)(void* sound, const float* position, float volume) = nullptr;
    // Moves a playing positional voice.
    void (*move)(void* voice, const float* position) = nullptr;
    void (*stop)(void* voice) = nullptr;
    // 1 when it set (or cleared) the voice's request flag.
    int (*set_request)(void* voice) = nullptr;
    int (*clear_request)(void* voice) = nullptr;
};
SoundServices& sound_services();

LightData* light_data(Node* node);
SoundData* sound_data(Node* node);
// New class data with the values of a new light (sound); the reader fills the
// file's bytes over them.
LightData* light_data_new();
SoundData* sound_data_new();

Node* light_create();
int light_delete(Node* node);
int light_set_orientation(Node* node, float x, float y, float z);
int light_get_orientation(Node* node, float* x, float* y, float* z);
int light_set_translate(Node* node, float x, float y, float z);
int light_set_color(Node* node, float r, float g, float b);
int light_get_color(Node* node, float* r, float* g, float* b);
int light_set_ambient(Node* node, float value);
int light_set_diffuse(Node* node, float value);
int light_set_aimed(Node* node, int flag);
int light_set_directed(Node* node);
int light_set_point(Node* node);
int light_set_saturated(Node* node, int flag);
int light_set_subdivide(Node* node, int flag);
int light_set_static(Node* node, int flag);
int light_set_ranges(Node* node, float a, float b);
int light_get_ranges(Node* node, float* near_range, float* far_range);

using SoundLookup = void* (*)(const char* name);
Node* sound_create();
int sound_delete(Node* node);
int sound_set_active(Node* node, std::uint32_t active);
int sound_set_sound(Node* node, const char* name);
int sound_set_position(Node* node, float x, float y, float z);
int sound_get_position(Node* node, float* x, float* y, float* z);
int sound_update(Node* node);
int world_sounds_update(Node* world);
void sound_set_lookup(SoundLookup lookup);

// Placing a light for the frame: its world position, shine direction and
// aim angles (light_compute_world), then its toward-light direction and
// view-space position through the camera matrix; an inactive light is left
// alone. 5 for a null node or class data.
int light_place(Node* node);
void light_compute_world(Node* node, LightData* data);
// The node-to-root transform of a single-parent chain (at most 16 nodes)
// multiplied onto the stack from the top down; 1 when a node on the way has
// several parents.
int ancestor_refresh(Node* node, std::int32_t mode);

// Class-table rows (release of the class data and its arrays).
void release_light_data(Node* node);
void release_sound_data(Node* node);
// The light's (sound's) transform multiplied onto the stack in a chain build.
void light_chain_step(Node* node, std::int32_t mode);
void sound_chain_step(Node* node, std::int32_t mode);

}  // namespace qcls
