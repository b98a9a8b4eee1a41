#pragma once
// The colour the 3D output blends fogged fragments toward, the amounts that
// drive it (a distance fog combined with a height layer, per bounding sphere
// and per model vertex), the colour records through which the world node and
// the light module set colours, and the light colour of coloured vertex light.
//
// Main thread only; one instance of each record.

#include <cstdint>

namespace qvid {

struct FogParams {
    std::int32_t fog_switch = 0;  // non-zero while the world has fog
    float colour[3] = {0, 0, 0};  // 0..1
    float near_distance = 0;
    float near_squared = 0;
    float far_distance = 0;
    float far_squared = 0;
    float inverse_range = 0;  // 1 / (far - near), kept when the two are equal
    float layer_top = 0;
    float layer_bottom = 0;
    float inverse_layer = 0;  // 1 / (top - bottom), kept when the two are equal
};

struct FogState {
    std::int32_t accelerated = 0;  // colour updates reach the output only while set
    float current[3] = {0, 0, 0};  // 0..255
    float last_sent[3] = {0, 0, 0};
    float pending[3] = {0, 0, 0};
    void (*output)() = nullptr;  // `send_fog_colour` once the draw operations are installed
};

struct ColourRecord {
    float colour[3] = {0, 0, 0};  // 0..1, the last colour given
};

struct LightColour {
    float colour[3] = {0, 0, 0};  // 0..255
    std::int32_t brightest = 0;   // 0 red, 1 green, 2 blue
};

// The layer's altitude of a view-space point is x m[0][1] + y m[1][1] +
// z m[2][1] + m[3][1]; nothing fills the matrix, so every altitude is 0.
struct FogGeometry {
    float matrix[4][3] = {};
    const float* positions = nullptr;  // the model's view-space points, three floats each
    float amounts[1024] = {};          // written by fog_vertices
};

FogParams& fog_colour_switch();
FogState& fog_state();
ColourRecord& fog_colour_record();
ColourRecord& ambient_colour_record();
ColourRecord& light_colour_record();
LightColour& light_colour();
FogGeometry& fog_geometry();

// Zeroes the fog parameters and the fog colour record (mission start).
void reset_fog();

void set_fog_switch(std::int32_t on);
void set_fog_colour(float red, float green, float blue);
void set_fog_near(float distance);
void set_fog_far(float distance);
void set_fog_top(float altitude);
void set_fog_bottom(float altitude);

// The colour records clamp the caller's colour in place to 0..1 and act only
// when a channel moved by 0.01 or more. The three-float forms clamp a copy.
void set_colour_record(float* colour);
void set_colour_record(float red, float green, float blue);
void set_ambient_colour(float* colour);
void set_light_colour_record(float* colour);
void set_light_colour_record(float red, float green, float blue);
void reapply_fog_colour();

void set_light_colour(const float* colour);
void stage_fog_colour(const float* colour);
void flush_fog_colour();
void send_fog_colour();

// The fog colour as bytes while the fog switch is on, else black.
void fog_colour_bytes(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue);

float fog_of_sphere(const float* centre, float radius);
std::int32_t fog_vertices(std::int32_t n);

// The light module's hooks into the video module.
struct LightHooks {
    void* user = nullptr;
    void (*set_light_colour)(const float* colour) = nullptr;
    void (*flush_fog_colour)() = nullptr;
    void (*set_ambient_colour)(float* colour) = nullptr;
    void* node_to_ancestor = nullptr;  // the scene's node-to-ancestor matrix routine
};
LightHooks& light_hooks();
// Fills the hooks; the scene module's matrix routine is handed in by the loader.
void install_scene_callbacks(void* node_to_ancestor);

}  // namespace qvid
