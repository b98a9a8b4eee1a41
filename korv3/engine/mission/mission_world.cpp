/*
 * Ties a mission's world parameters to an environment object. The read finds the world and camera,
 * fills the environment table, and then reads the block into a new environment; the step and
 * release callbacks it leaves in the parameters carry on from there. The sun, fog and weather
 * queries all start from mission_environment and answer null, or zeros for the fog, when there is
 * none.
 */
#include "korv3/engine/mission/mission_world.h"

#include <cstdio>
#include <cstring>

#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qtwod/weather.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/world/weather_effects.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/mission/mission.h"

namespace korv3 {

namespace {

// Must run before the block is read, because the read reaches the wind, fluctuation and puffer
// routines through these entries.
void fill_world_env_table() {
    fill_world_env_lights();
    fill_puffer_host();
    qmod::WorldEnv& t = qmod::world_env();
    // The puffers start once the ceiling is known; the value is not theirs.
    t.jet_ceiling = [](float) { qmod::puffers_start(0, 0, 0); };
    t.wind_velocity = &qmod::puffer_wind_velocity;
    t.wind_max_speed = &qmod::puffer_wind_max_speed;
    t.wind_random_accel = &qmod::puffer_wind_random_accel;
    t.wind_random_angvel = &qmod::puffer_wind_random_angvel;
    t.fluctuate_enable = &qmod::fluctuate_enable;
    t.fluctuate_period = &qmod::fluctuate_set_period;
    t.fluctuate_wavelength = &qmod::fluctuate_set_wavelength;
    t.fluctuate_level = &qmod::fluctuate_set_level;
    t.fluctuate_heading = &qmod::fluctuate_set_heading;
    // Wrapped in a lambda because the entry passes the step as a double and the routine gets a
    // float.
    t.fluctuate_advance = [](const float* velocity, double step) {
        qmod::fluctuate_advance(velocity, static_cast<float>(step));
    };
}

void step(WorldParams& params, float) {
    // The frame time argument is ignored; the environment's frame routine is called without it.
    if (params.data != nullptr) qmod::env_frame(static_cast<qmod::Environment*>(params.data));
}

// Lets the environment's contents go before the object is deleted, then clears the fields. A null
// release marks the parameters as empty, both for the next read and for mission_environment.
void release(WorldParams& params) {
    auto* env = static_cast<qmod::Environment*>(params.data);
    if (env != nullptr) qmod::env_release(env);
    delete env;
    params.data = nullptr;
    params.effect_on = 0;
    params.step = nullptr;
    params.release = nullptr;
    // The world and camera leave with the mission: the unload frees them.
    qmod::WorldEnv& t = qmod::world_env();
    // Cleared so that nothing reaches nodes through the table once they are freed.
    t.world = nullptr;
    t.camera = nullptr;
    loaded_world() = nullptr;
    // The puffers this read started end with it (their tick node is a node of
    // the world that the unload frees).
    qmod::puffers_stop();
}

}  // namespace

void mission_world_params_read(WorldParams& params, const char* file, const char* block, bool* block_found) {
    // An earlier environment is released first, or it would leak. This must come before the table
    // is filled, since the release empties the table's world and camera and stops the puffers.
    if (params.release != nullptr) params.release(params);
    qmod::WorldEnv& t = qmod::world_env();
    t.world = qcls::list_find(qcls::kListWorld, "world1");
    // The mechs join, and the shots and weapons query, the world the mission reads.
    loaded_world() = t.world;
    t.camera = qcls::list_find(qcls::kListCamera, "camera1");
    terrain_kinds_register();
    fill_world_env_table();

    auto* env = new qmod::Environment{};
    qmod::env_init(env);
    // From here the parameters own the environment, and their release deletes it.
    params.data = env;
    params.step = &step;
    params.release = &release;
    bool found = false;
    world_env_read(env, file, block, &found);
    if (block_found != nullptr) {
        *block_found = found;
    } else if (!found) {
        std::fprintf(stderr, "kv3: no block %s in %s\n", block != nullptr ? block : "",
                     file != nullptr ? file : "");
    }
    // Set whether or not the block was found; a missing block is reported but does not undo the
    // set-up.
    params.effect_on = 1;
}

qmod::Environment* mission_environment() {
    const WorldParams& params = mission_state().world_params;
    // Only this read's release marks the data as an environment.
    return params.release == &release ? static_cast<qmod::Environment*>(params.data) : nullptr;
}

const ShadowSun* mission_sun() {
    const qmod::Environment* env = mission_environment();
    // The sunlight is a pointer to a node pointer, so both levels can be null and both are tested.
    qcls::Node* node = env != nullptr && env->sunlight != nullptr ? *env->sunlight : nullptr;
    // The class is checked before the node's data is taken as light data.
    if (node == nullptr || node->class_type != qcls::kClassLight) return nullptr;
    qcls::LightData* light = qcls::light_data(node);
    if (light == nullptr) return nullptr;
    // The frame lighting places only active lights; the shadows want the
    // sun's direction even while the sunlight itself is switched off.
    qcls::light_compute_world(node, light);
    // Written as a negation so that a NaN height is refused along with level and rising light.
    if (!(light->shine[1] < 0.0f)) return nullptr;
    static ShadowSun sun;
    for (int i = 0; i < 3; ++i) sun.direction[i] = light->shine[i];
    sun.factors[0] = light->ambient;
    sun.factors[1] = light->diffuse;
    // Stays negative: a shine direction of (0.6, -0.8, 0) gives -0.8 here.
    sun.factors[2] = light->shine[1];
    return &sun;
}

float* mission_fog_record(bool underwater) {
    static float record[7];
    // The record is static, so without this a call with no environment would return the values of
    // an earlier one.
    std::memset(record, 0, sizeof(record));
    const qmod::Environment* env = mission_environment();
    if (env == nullptr) return record;
    const float* range = underwater ? env->underwater_range : env->fog_range;
    const float* altitude = underwater ? env->underwater_altitude : env->fog_altitude;
    const float* colour = underwater ? env->underwater_colour : env->fog_colour;
    // The three copies fill the record exactly: range in 0 and 1, altitude in 2 and 3, colour in 4
    // to 6.
    std::memcpy(record, range, 2 * sizeof(float));
    std::memcpy(record + 2, altitude, 2 * sizeof(float));
    std::memcpy(record + 4, colour, 3 * sizeof(float));
    return record;
}

namespace {

qtwod::Weather* mission_weather_overlay() {
    const qmod::Environment* env = mission_environment();
    WeatherEffect* effect = env != nullptr ? weather_effect_of(env->weather) : nullptr;
    return effect != nullptr ? effect->overlay : nullptr;
}

}  // namespace

// Points into the overlay itself, so a write through it changes the overlay, and it must not be
// kept after the overlay is gone.
std::uint32_t* weather_overlay_flags() {
    qtwod::Weather* overlay = mission_weather_overlay();
    return overlay != nullptr ? &overlay->flags : nullptr;
}

void* weather_overlay_show(bool show) {
    qtwod::Weather* overlay = mission_weather_overlay();
    if (overlay == nullptr) return nullptr;
    if (show) {
        (void)overlay->show(-1.0f);
    } else {
        overlay->hide();
    }
    // Returned after hiding too, so a non-null answer means that an overlay exists, not that it is
    // visible.
    return overlay;
}

}  // namespace korv3
