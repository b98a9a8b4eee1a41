#pragma once
// Particle puffers: the game's host table through which the puffer module
// gets the scene node whose per-frame action is the puffers' tick, the global
// wind that drifts their puffs, and the tick's start, stop and wind.
//
// The emitters: each puffer emits puffs by time or by distance moved from a
// point that may ride on a scene node; each puff drifts with its own
// velocity, acceleration, friction and a share of the wind, grows and changes
// colour with age, fades with depth and dies at the end of its lifetime. The
// draw pass hands every puff to the game's sprite entry.
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
}
namespace qimg {
struct TextureSlot;
}

namespace qmod {

// A node's per-frame action.
using NodeAction = void (*)(qcls::Node* node);

// The host context first, handed to every function, then the functions in
// their order. The last two may stay empty: the scene's own world angles and
// position are used then.
struct PufferHost {
    void* host = nullptr;
    qcls::Node* (*create)(void* host, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) = nullptr;
    std::int32_t (*set_priority)(void* host, qcls::Node* node, std::uint32_t priority) = nullptr;
    std::int32_t (*set_action)(void* host, qcls::Node* node, NodeAction action) = nullptr;
    std::int32_t (*release)(void* host, qcls::Node* node) = nullptr;
    std::int32_t (*world_angles)(void* host, qcls::Node* node, float* out) = nullptr;
    std::int32_t (*world_position)(void* host, qcls::Node* node, float* out) = nullptr;
};
static_assert(sizeof(PufferHost) == 7 * sizeof(void*));

PufferHost& puffer_host();

// The wind: a heading and speed that wander at random, added to the global
// wind velocity that the world environment gives.
struct PufferWind {
    float vector[3] = {};
    float heading = 0.0f;  // radians, kept in [0, 2 pi) by the wander
    float speed = 0.0f;
    float global[3] = {};
    float max_speed = 0.0f;
    float random_angvel = 0.0f;  // radians a second
    float random_accel = 0.0f;
};

PufferWind& puffer_wind();
// The tick node, or none while the puffers are stopped or could not start.
qcls::Node* puffer_tick_node();

// The world environment's wind values.
void puffer_wind_velocity(const float* velocity);
void puffer_wind_max_speed(float speed);
void puffer_wind_random_accel(float accel);
void puffer_wind_random_angvel(float radians);

// Makes the tick node through the host when there is none (the three values
// go to the host's creation) at action priority 5 with the tick as its action,
// then calms the wind: its random steps, maximum speed, vector and global
// velocity become 0 (heading and speed stay).
void puffers_start(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c);
// Takes the tick node's action off and releases it through the host, and
// frees every puffer and puff.
void puffers_stop();

// The action of the tick node (the node itself is not used), with the game
// clock's frame step: the wind's wander, then every puffer's emission and
// every puff's motion.
void puffers_tick(qcls::Node* tick_node);


// What the scene gives the puffers from above this module: the node's world
// angles and position when the host leaves its two slots empty, the game
// clock's blend factor (negative: none), and the sprite entry through which
// puffs and flares are drawn (the game fills it with its screen sprite).
struct PufferScene {
    std::int32_t (*world_angles)(qcls::Node* node, float* out) = nullptr;
    std::int32_t (*world_position)(qcls::Node* node, float* out) = nullptr;
    float (*blend_factor)() = nullptr;
};
PufferScene& puffer_scene();

// A screen-aligned sprite: centre x, y, 1/z, half size in pixels, texture,
// alpha 0..1, and whether the clip buffer's four attribute records carry its
// colours.
using SpriteEntry = void (*)(float x, float y, float rhw, float half_size, qimg::TextureSlot* texture,
                             float alpha, bool coloured);
SpriteEntry& sprite_entry();

struct PufferTextureKey {
    float age = 0.0f;
    qimg::TextureSlot* texture = nullptr;
};
struct PufferColourKey {
    float values[4] = {};  // the fourth is the opacity factor
    float age = 0.0f;
};
struct PufferGrowthKey {
    float age = 0.0f;
    float factor = 1.0f;
};
struct PufferFade {
    float start = 0.0f;
    float end = 0.0f;
    float reciprocal = 0.0f;
};

struct Puffer {
    std::int32_t active = 0;
    std::int32_t number = 1;
    std::int32_t texture_mode = 0;
    std::vector<PufferTextureKey> textures;
    std::vector<PufferColourKey> colours;
    std::vector<PufferGrowthKey> growth;
    std::int32_t interval_kind = 0;
    float interval = 1.0f;
    float interval_reciprocal = 1.0f;
    float accumulator = 0.0f;
    float size[2] = {1.0f, 1.0f};
    float lifetime[2] = {1.0f, 1.0f};
    float start_age[2] = {0.0f, 0.0f};
    float deviation = 0.0f;
    float friction = 0.0f;
    float wind_factor = 1.0f;
    qcls::Node* parent = nullptr;
    float last_point[3] = {};
    bool last_known = false;
    float translate[3] = {};
    float local_velocity[3] = {};
    float world_velocity[3] = {};
    float random_min[3] = {};
    float random_max[3] = {};
    float acceleration[3] = {};
    PufferFade near_fade;
    PufferFade far_fade{3.40282347e38f, 3.40282347e38f, 0.0f};
};

struct Puff {
    float position[3] = {};
    float velocity[3] = {};
    float acceleration[3] = {};
    float age = 0.0f;
    float lifetime = 1.0f;
    float lifetime_reciprocal = 1.0f;
    float size = 1.0f;
    float friction = 0.0f;
    float wind_factor = 1.0f;
    PufferFade near_fade;
    PufferFade far_fade;
    float previous[3] = {};
    std::vector<PufferTextureKey> textures;
    std::vector<PufferColourKey> colours;
    std::vector<PufferGrowthKey> growth;
    std::size_t texture_cursor = 0;
    std::size_t colour_cursor = 0;
    std::size_t growth_cursor = 0;
};

Puffer* puffer_new();
const std::vector<Puffer*>& puffer_list();
const std::vector<Puff*>& puff_list();

void puffer_set_active(Puffer* p, std::int32_t on);
void puffer_set_parent(Puffer* p, qcls::Node* node);
void puffer_set_translate(Puffer* p, float x, float y, float z);
void puffer_set_local_velocity(Puffer* p, float x, float y, float z);
void puffer_set_world_velocity(Puffer* p, float x, float y, float z);
void puffer_set_random_velocity_min(Puffer* p, float x, float y, float z);
void puffer_set_random_velocity_max(Puffer* p, float x, float y, float z);
void puffer_set_acceleration(Puffer* p, float x, float y, float z);
void puffer_set_interval_kind(Puffer* p, std::int32_t kind);
void puffer_set_interval(Puffer* p, float interval);
void puffer_set_size_min(Puffer* p, float v);
void puffer_set_size_max(Puffer* p, float v);
void puffer_set_lifetime_min(Puffer* p, float v);
void puffer_set_lifetime_max(Puffer* p, float v);
void puffer_set_start_age_min(Puffer* p, float v);
void puffer_set_start_age_max(Puffer* p, float v);
void puffer_set_deviation(Puffer* p, float v);
void puffer_set_near_fade(Puffer* p, float start, float end);
void puffer_set_far_fade(Puffer* p, float start, float end);
void puffer_set_friction(Puffer* p, float v);
void puffer_set_wind_factor(Puffer* p, float v);
void puffer_set_number(Puffer* p, std::int32_t n);
void puffer_clear_textures(Puffer* p);
void puffer_add_texture(Puffer* p, qimg::TextureSlot* texture);
void puffer_add_texture_frame(Puffer* p, qimg::TextureSlot* texture, float age);
void puffer_clear_colours(Puffer* p);
void puffer_add_colour(Puffer* p, float age, float a, float b, float c, float d);
void puffer_clear_growth(Puffer* p);
void puffer_add_growth(Puffer* p, float age, float factor);

// One puffer's emission for a step of dt seconds.
void puffer_emit(Puffer* p, float dt);
// Draws every puff; with none the argument comes back.
std::int32_t puffers_draw(std::int32_t value);

}  // namespace qmod
