#pragma once
// The world environment table: the game's functions and two values through
// which the environment reader hands fog, sun, wind, weather and sunlight
// fluctuation over to the game's code, in the order the reader's steps use
// them. The game fills every function slot and both values before the
// environment is read; the reader calls what it needs without testing.
//
// Also the mission world's parameters record and the environment's share of
// a camera pass.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}

namespace qmod {

// The environment record that the mission owns and hands to the reader.
struct Environment {
    void* weather = nullptr;            // the game's weather object, or none
    qcls::Node** sunlight = nullptr;    // an owned cell holding the "sunlight" node, or none
    std::uint8_t fluctuate = 0;
    std::uint8_t fog_present = 0;
    float fog_range[2] = {};     // near, far
    float fog_altitude[2] = {};  // bottom, top
    float fog_colour[3] = {};
    qcls::Node* fog_node = nullptr;
    std::int32_t fog_state = 0;
    float underwater_range[2] = {0.0f, 250.0f};
    float underwater_altitude[2] = {0.0f, 100.0f};
    float underwater_colour[3] = {50.0f, 50.0f, 80.0f};
};

// The weather object's fields that the reader sets; the game's object begins
// with them.
struct WeatherFields {
    std::uint16_t colour;
    float alpha_gradient[2];
    float wind[2];  // direction, speed
    float gravity;
    qcls::Node* node;
};

struct WorldEnv {
    std::int32_t (*game_mode)() = nullptr;         // 0: 3, with 1 at 3 or more, reads the multiplayer block
    std::int32_t (*game_variant)() = nullptr;      // 1
    std::int32_t (*sunlight_shown)() = nullptr;    // 2: 0 hides the sunlight node
    qcls::Node* world = nullptr;                   // 3: the mission's world node
    qcls::Node* camera = nullptr;                  // 4: the mission's camera node
    void (*jet_ceiling)(float ceiling) = nullptr;  // 5
    void (*wind_velocity)(const float* velocity) = nullptr;  // 6: three floats
    void (*wind_max_speed)(float speed) = nullptr;           // 7
    void (*wind_random_accel)(float accel) = nullptr;        // 8
    void (*wind_random_angvel)(float radians) = nullptr;     // 9
    // 10 to 13: the sunlight node's orientation (read, then set in radians),
    // ambient and diffuse levels; each answers the scene's result code.
    std::int32_t (*light_get_orientation)(qcls::Node* light, float* x, float* y, float* z) = nullptr;
    std::int32_t (*light_set_orientation)(qcls::Node* light, float x, float y, float z) = nullptr;
    std::int32_t (*light_set_ambient)(qcls::Node* light, float level) = nullptr;
    std::int32_t (*light_set_diffuse)(qcls::Node* light, float level) = nullptr;
    // 14 and 15: a new snow or rain weather object of the game's, or none.
    void* (*weather_snow)(std::int32_t particles) = nullptr;
    void* (*weather_rain)(std::int32_t particles) = nullptr;
    void (*weather_ready)(void* weather) = nullptr;                  // 16: its fields are set
    void (*weather_release)(void* weather) = nullptr;                // 17
    void (*weather_free)(void* weather) = nullptr;                   // 18: after 17
    void (*weather_step)(void* weather, float step) = nullptr;       // 19: -1.0 at the end of the read
    void (*weather_hide)(void* weather) = nullptr;                   // 20: not called by the reader
    void (*fluctuate_enable)(std::int32_t on) = nullptr;             // 21
    void (*fluctuate_period)(float period) = nullptr;                // 22
    void (*fluctuate_wavelength)(float wavelength) = nullptr;        // 23
    void (*fluctuate_level)(float base, float amplitude) = nullptr;  // 24
    void (*fluctuate_heading)(float radians) = nullptr;              // 25
    void (*fog_colour)(const float* rgb) = nullptr;  // 26: without acceleration, fog then underwater colour
    // 27 to 29, each frame while the sunlight fluctuates: the viewer's pitch
    // and heading, the step for a direction, and the advance of the pattern.
    const float* (*viewer_angles)(Environment* environment) = nullptr;
    double (*fluctuate_step)(const float* direction) = nullptr;
    void (*fluctuate_advance)(const float* velocity, double step) = nullptr;
};
static_assert(sizeof(WorldEnv) == 30 * sizeof(void*));

WorldEnv& world_env();

// Read from the world's parameters; other modules keep further fields beside
// these.
struct WorldParams {
    float ambient_temperature = 0.0f;
    float ambient_temperature_reciprocal = 0.0f;
    float jet_ceiling = 0.0f;
};

WorldParams& world_params();

// Whether a slot of the table is filled; an empty one is named once in the
// log, and its step is skipped.
// Differs from the old game: the slots were called without a test.
bool env_slot(bool filled, const char* name);
// Forgets which empty slots were named (tests).
void env_slots_said_reset();

// Clears weather, sunlight, fluctuation and fog-present.
void env_init(Environment* env);
// Lets the weather object and the sunlight cell go and turns the
// fluctuation off when it was on; true.
bool env_release(Environment* env);
// Each frame while the sunlight fluctuates: advances its pattern along the
// viewer's heading.
void env_frame(Environment* env);

// The environment's pass for the current camera, after the world is drawn:
// the puffs; the value comes back when there are none.
std::int32_t environment_camera_pass(std::int32_t value);

}  // namespace qmod
