/*
 * Sets up, releases and steps an environment record, reaching weather and fluctuation through one
 * shared table of callbacks. Each callback is tested with env_slot first, so an empty slot skips
 * its step instead of calling null. A record needs env_init before env_frame or env_release, which
 * both branch on its fields.
 */
#include "draxel/qmodel/environment.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "draxel/qmodel/puffer.h"
#include "draxel/qutil/math3d.h"

namespace qmod {

WorldEnv& world_env() {
    static WorldEnv table;
    return table;
}

WorldParams& world_params() {
    static WorldParams params;
    return params;
}

namespace {

std::set<std::string>& said() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

// The set insert succeeds once per name, so a slot found empty every frame prints once until
// env_slots_said_reset.
bool env_slot(bool filled, const char* name) {
    if (filled) return true;
    if (said().insert(name).second) {
        std::printf("kv3: the world environment's slot %s is empty; its step is skipped\n", name);
    }
    return false;
}

void env_slots_said_reset() {
    said().clear();
}

// Overwrites the pointers without freeing them; a record in use goes through env_release first.
void env_init(Environment* env) {
    env->weather = nullptr;
    env->sunlight = nullptr;
    env->fluctuate = 0;
    env->fog_present = 0;
}

bool env_release(Environment* env) {
    WorldEnv& t = world_env();
    if (env->weather != nullptr) {
        if (env_slot(t.weather_release != nullptr, "weather_release")) t.weather_release(env->weather);
        if (env_slot(t.weather_free != nullptr, "weather_free")) t.weather_free(env->weather);
        env->weather = nullptr;
    }
    // Owned by the record; clearing it makes a second release harmless.
    delete env->sunlight;
    env->sunlight = nullptr;
    if (env->fluctuate != 0) {
        if (env_slot(t.fluctuate_enable != nullptr, "fluctuate_enable")) t.fluctuate_enable(0);
        env->fluctuate = 0;
    }
    env->fog_present = 0;
    return true;
}

void env_frame(Environment* env) {
    if (env->fluctuate == 0) return;
    WorldEnv& t = world_env();
    if (!env_slot(t.viewer_angles != nullptr, "viewer_angles") ||
        !env_slot(t.fluctuate_step != nullptr, "fluctuate_step") ||
        !env_slot(t.fluctuate_advance != nullptr, "fluctuate_advance")) {
        return;
    }
    const float* angles = t.viewer_angles(env);
    if (angles == nullptr) return;
    const float c = std::cos(angles[0]);
    // With height zero, normalizing cancels the shortening by c. Angles of 0 and 0 give direction
    // (0, 0, -1) and velocity (-1, 0), perpendicular to it.
    math3d::Vec3 d{-std::sin(angles[1]) * c, 0.0f, -std::cos(angles[1]) * c};
    math3d::vec3_normalize(&d);
    const float direction[3] = {d.x, d.y, d.z};
    const float velocity[2] = {d.z, -d.x};
    t.fluctuate_advance(velocity, t.fluctuate_step(direction));
}

std::int32_t environment_camera_pass(std::int32_t value) {
    // The puffs drift through the world the camera has just drawn.
    return puffers_draw(value);
}

}  // namespace qmod
