#pragma once
// The frame's lights and the draw context. Each camera pass collects its
// world's active lights into at most 128 slots and notes the directed light;
// while a model is drawn the module tells which lights reach the model's
// bounding sphere and with what strength, and blends an ambient colour from
// them. Also the sunlight fluctuation: two crossed sine waves moving slowly
// over the ground that dim and brighten the directed light.
//
// The draw context is what the camera pass hands the node drawing about the
// frame: the graphics flags in force, the node fog, the camera's eye offset
// and the polygon being drawn.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}  // namespace qcls

namespace qvid {
struct VertexAttrs;
}

namespace qmod {

struct LightData;

inline constexpr std::int32_t kMaxLights = 128;

// Light flag bits the frame lights read (beside those of the light nodes).
enum : std::uint32_t {
    kLightRanged = 0x2,
    kLightInCell = 0x200,
};

struct LightSlot {
    LightData* light = nullptr;
    qcls::Node* node = nullptr;
    std::int32_t full = 0;   // reaches the whole current sphere at full strength
    std::int32_t reach = 0;  // reaches the current sphere
};

struct DrawContext {
    // The graphics flags (-1 until set) and the word in force: a named
    // setting's value, or none for the value itself. Bit 0 switches lighting
    // on.
    std::int32_t gfx_flags = -1;
    const std::int32_t* gfx_flags_word = nullptr;
    std::int32_t directed_only = 0;
    std::int32_t node_fog = 0;
    float node_fog_colour[3] = {};
    float node_fog_amount = 0.0f;
    // Non-zero while the camera pass draws a repeated area cell.
    float eye_offset[3] = {};
    // The polygon being drawn: view-space positions, its per-vertex-normal
    // flag, its normals and its vertex attributes.
    const float* positions = nullptr;
    std::int32_t vertex_normals = 0;
    const float* normals = nullptr;
    qvid::VertexAttrs* attrs = nullptr;
};

DrawContext& draw_context();
// The graphics flags word in force.
std::int32_t gfx_flags_in_force();

struct FrameLights {
    qcls::Node** nodes = nullptr;
    LightData** data = nullptr;
    std::int32_t count = 0;
    std::int32_t any = 0;
    std::int32_t active = 0;
    std::int32_t directed = -1;
    LightSlot slots[kMaxLights];
    // The fluctuation.
    std::int32_t fluctuate = 0;
    float w = 0.0f;  // time frequency
    float k = 0.0f;  // spatial frequency
    float base = 0.0f;
    float amplitude = 0.0f;
    float heading_sin = 0.0f;
    float heading_cos = 1.0f;
    float phase_x = 0.0f;
    float phase_z = 0.0f;
    // The strength last computed for each slot: directed, then light.
    float strengths[kMaxLights][2] = {};
};
FrameLights& frame_lights();

// The frame's lights are collected from the world's light nodes with the
// camera pass, which knows the scene graph (camera_draw.h).
std::int32_t lights_reach_sphere(const float* centre, float radius);
// Bits: 0x1 the fog touches the model, 0x2 some light reaches it, 0x4 the
// node fog is on.
std::uint32_t lights_for_model(std::uint32_t model_flags, const float* centre, float radius);

void fluctuate_enable(std::int32_t on);
void fluctuate_set_period(float period);
void fluctuate_set_wavelength(float wavelength);
void fluctuate_set_level(float base, float amplitude);
void fluctuate_set_heading(float angle);
void fluctuate_advance(const float* velocity, float dt);
float fluctuation_wave(float a);
float fluctuation_at_point(const float* point);
float fluctuation_at_ground(float x, float z);

}  // namespace qmod
