/*
 * Turns one reader block into the state of the mission's environment: values go into the
 * environment record, the shared world parameters and the calls of a function table whose empty
 * slots are tested before use. world_env_read sets the underwater defaults, finds the sunlight
 * node, picks the entry, hands it to world_env_apply and frees it. world_env_apply has two halves.
 * The first parses the block and is skipped when there is none; the second runs either way and
 * pushes what the record holds to the weather, the sunlight and the world node's fog. Later steps
 * read fields that earlier ones filled, so the order matters.
 */
#include "korv3/engine/world/world_env.h"

#include <cstring>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmodel/material.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/mech/mech_data.h"

namespace korv3 {

namespace {

// Radians per degree. The block gives angles in degrees, while the table's wind, light and
// fluctuation calls receive radians.
constexpr float kDegrees = 0.01745329251994f;
constexpr char kSource[] = "mission";

// Indexed by the material module's soil index, holding the terrain kind 0 to 10. A slot that no
// kind claimed reads 0.
std::int32_t g_terrain_kinds[kTerrainKindSlots] = {};

// Whether the table's slot is filled (an empty one is named once).
// Differs from the old game: it called the slots without a test.
#define KV3_ENV_HAS(name) qmod::env_slot(t.name != nullptr, #name)

// A missing key and a key whose value is not a list both give null, so callers need one test. A
// null block is accepted too.
qrdr::Node* sub_block(const qrdr::Node* block, const char* key) {
    if (block == nullptr) return nullptr;
    qrdr::Node* n = qrdr::find_value(block, key);
    return n != nullptr && n->type == qrdr::kList ? n : nullptr;
}

bool accelerated() {
    return qvid::fog_state().accelerated != 0;
}

}  // namespace

std::int32_t* terrain_kinds() {
    return g_terrain_kinds;
}

// Inverts the kind-to-soil naming: if the soil name of kind 3 has index 7, slot 7 becomes 3. A
// soil the material module does not know, or one with an index past 63, is skipped, which keeps
// the write inside the table.
void terrain_kinds_register() {
    g_terrain_kinds[0] = 0;
    for (std::int32_t kind = 1; kind <= 10; ++kind) {
        const std::int32_t index = qmod::soil_index(soil_name(kind));
        if (index >= 0 && index <= 63) g_terrain_kinds[index] = kind;
    }
}

bool world_env_apply(qmod::Environment* env, const qrdr::Node* entry, const char* path,
                     const char* block_name) {
    qmod::WorldEnv& t = qmod::world_env();
    // The record holds a pointer to a cell that holds the node, so both levels can be empty.
    qcls::Node* sunlight = env->sunlight != nullptr ? *env->sunlight : nullptr;
    // A failed read is reported but does not end the call. The block stays null, the parsing is
    // skipped and the second half still applies what the record already holds.
    if (entry == nullptr) {
        char text[256];
        std::snprintf(text, sizeof text, "Failed to read %s", path != nullptr ? path : "");
        qerr::report(512, kSource, 1852, text);
    }
    const qrdr::Node* block = entry != nullptr && block_name != nullptr ? sub_block(entry, block_name) : nullptr;
    if (block != nullptr) {
        if (const qrdr::Node* fog = sub_block(block, "fog"); fog != nullptr) {
            // Cleared first, so a node named by an earlier block does not stay when this one names
            // none.
            env->fog_node = nullptr;
            env->fog_present = 1;
            qrdr::get_vec2(fog, "range", env->fog_range);
            // Written over the same two floats as "range", so with accelerated output this key
            // wins when the block has both.
            if (accelerated()) qrdr::get_vec2(fog, "hwrange", env->fog_range);
            qrdr::get_vec3(fog, "color", env->fog_colour);
            qrdr::get_vec2(fog, "altitude", env->fog_altitude);
            qrdr::get_int(fog, "state", &env->fog_state);
            if (const char* name = qrdr::get_text(fog, "node"); name != nullptr) env->fog_node = qcls::list_find(6, name);
        } else {
            // Also selects the branch further down that copies the world node's own fog into the
            // record.
            env->fog_present = 0;
        }
        if (const qrdr::Node* water = sub_block(block, "underwater"); water != nullptr) {
            qrdr::get_vec2(water, "range", env->underwater_range);
            if (accelerated()) qrdr::get_vec2(water, "hwrange", env->underwater_range);
            qrdr::get_vec3(water, "color", env->underwater_colour);
            qrdr::get_vec2(water, "altitude", env->underwater_altitude);
        }
        float ceiling = 150.0f;
        qrdr::get_float(block, "jet_ceiling", &ceiling);
        qmod::world_params().jet_ceiling = ceiling;
        if (KV3_ENV_HAS(jet_ceiling)) t.jet_ceiling(ceiling);
        if (const qrdr::Node* wind = sub_block(block, "global_wind"); wind != nullptr) {
            // One variable serves three keys. Each call depends on its own read succeeding, so a
            // missing key leaves that wind setting alone instead of passing on the previous key's
            // value. The slot is tested after the read, so an empty slot goes unnamed when its key
            // is absent.
            float v = 0;
            if (qrdr::get_float(wind, "max_speed", &v) && KV3_ENV_HAS(wind_max_speed)) t.wind_max_speed(v);
            if (qrdr::get_float(wind, "random_accel", &v) && KV3_ENV_HAS(wind_random_accel)) t.wind_random_accel(v);
            if (qrdr::get_float(wind, "random_angvel", &v) && KV3_ENV_HAS(wind_random_angvel)) t.wind_random_angvel(v * kDegrees);
            float velocity[3];
            if (qrdr::get_vec3(wind, "velocity", velocity) && KV3_ENV_HAS(wind_velocity)) t.wind_velocity(velocity);
        }
        if (const qrdr::Node* sun = sub_block(block, "sun"); sun != nullptr && sunlight != nullptr) {
            // The light's present values are loaded first because all three setters run below: a
            // key the block leaves out then writes back what the light already had, not zero.
            float o[3] = {0, 0, 0};
            if (KV3_ENV_HAS(light_get_orientation)) t.light_get_orientation(sunlight, &o[0], &o[1], &o[2]);
            const qcls::LightData* l = qcls::light_data(sunlight);
            float ambient = l != nullptr ? l->ambient : 0.0f;
            float diffuse = l != nullptr ? l->diffuse : 0.0f;
            float degrees[3];
            // The angles go through a separate array, so a failed read leaves the light's own
            // orientation in place. A value of 90 becomes about 1.5708.
            if (qrdr::get_vec3(sun, "orientation", degrees)) {
                for (int k = 0; k < 3; ++k) o[k] = degrees[k] * kDegrees;
            }
            qrdr::get_float(sun, "diffuse", &diffuse);
            qrdr::get_float(sun, "ambient", &ambient);
            if (KV3_ENV_HAS(light_set_orientation)) t.light_set_orientation(sunlight, o[0], o[1], o[2]);
            if (KV3_ENV_HAS(light_set_ambient)) t.light_set_ambient(sunlight, ambient);
            if (KV3_ENV_HAS(light_set_diffuse)) t.light_set_diffuse(sunlight, diffuse);
        }
        float temperature = 20.0f;
        qrdr::get_float(block, "ambient_temperature", &temperature);
        // Written as a negated test so that zero, negatives and NaN all fall back to 20, which
        // keeps the division below finite. A block with -5 gives 20 and a reciprocal of 0.05.
        if (!(temperature > 0.0f)) temperature = 20.0f;
        qmod::world_params().ambient_temperature = temperature;
        qmod::world_params().ambient_temperature_reciprocal = 1.0f / temperature;
        if (const qrdr::Node* weather = sub_block(block, "weather"); weather != nullptr) {
            std::int32_t particles = 100;
            qrdr::get_int(weather, "particles", &particles);
            // The match is exact and case-sensitive. With any other type no weather is made, and
            // the record keeps the one it had, which the settings below then change.
            if (const char* type = qrdr::get_text(weather, "type"); type != nullptr) {
                if (std::strcmp(type, "SNOW") == 0) {
                    if (KV3_ENV_HAS(weather_snow)) env->weather = t.weather_snow(particles);
                }
                if (std::strcmp(type, "RAIN") == 0) {
                    if (KV3_ENV_HAS(weather_rain)) env->weather = t.weather_rain(particles);
                }
            }
            if (env->weather != nullptr) {
                auto* w = static_cast<qmod::WeatherFields*>(env->weather);
                std::int32_t rgb[3];
                if (qrdr::get_int3(weather, "color", rgb)) {
                    w->colour = qvid::pack_rgb16(static_cast<std::uint32_t>(rgb[0]), static_cast<std::uint32_t>(rgb[1]),
                                                 static_cast<std::uint32_t>(rgb[2]));
                }
                // Wind and gravity are stored even when their keys are missing, as zeros; the
                // colour is stored only after a successful read.
                float dir = 0, vel = 0, gravity = 0;
                if (const qrdr::Node* wind = sub_block(weather, "wind"); wind != nullptr) {
                    qrdr::get_float(wind, "dir", &dir);
                    qrdr::get_float(wind, "vel", &vel);
                }
                w->wind[0] = dir;
                w->wind[1] = vel;
                qrdr::get_float(weather, "gravity", &gravity);
                w->gravity = gravity;
                qrdr::get_vec2(weather, "alpha_gradient", w->alpha_gradient);
                // Comes after the colour, wind, gravity and gradient are in place, so the weather
                // module is told once its fields are complete.
                if (KV3_ENV_HAS(weather_ready)) t.weather_ready(env->weather);
            }
        }
        if (const qrdr::Node* f = sub_block(block, "fluctuate"); f != nullptr) {
            env->fluctuate = 1;
            // These defaults are sent when the keys are missing, so a bare "fluctuate" list is
            // enough to set all four settings.
            float period = 5, wavelength = 500, base = 0.7f, amplitude = 0.3f, heading = 0;
            qrdr::get_float(f, "period", &period);
            if (KV3_ENV_HAS(fluctuate_period)) t.fluctuate_period(period);
            qrdr::get_float(f, "wavelength", &wavelength);
            if (KV3_ENV_HAS(fluctuate_wavelength)) t.fluctuate_wavelength(wavelength);
            qrdr::get_float(f, "base", &base);
            qrdr::get_float(f, "amplitude", &amplitude);
            if (KV3_ENV_HAS(fluctuate_level)) t.fluctuate_level(base, amplitude);
            qrdr::get_float(f, "heading", &heading);
            if (KV3_ENV_HAS(fluctuate_heading)) t.fluctuate_heading(heading * kDegrees);
        }
    }
    // From here on the code runs without a block as well, so each step tests the record or the
    // node it needs.
    if (env->weather != nullptr && KV3_ENV_HAS(weather_step)) t.weather_step(env->weather, -1.0f);
    if (sunlight != nullptr) ::gwNodeSetActive(sunlight, accelerated() ? 1 : 0);
    if (env->fluctuate != 0 && KV3_ENV_HAS(fluctuate_enable)) t.fluctuate_enable(1);
    // Must follow the activation above: it can turn the sunlight off again but does not turn it
    // on.
    if (sunlight != nullptr && KV3_ENV_HAS(sunlight_shown) && t.sunlight_shown() == 0) ::gwNodeSetActive(sunlight, 0);
    if (env->weather != nullptr) static_cast<qmod::WeatherFields*>(env->weather)->node = t.camera;
    if (env->fog_present != 0 && t.world != nullptr) {
        qcls::world_set_fog_state(t.world, 1);
        qcls::world_set_fog_range(t.world, env->fog_range[0], env->fog_range[1]);
        qcls::world_set_fog_color(t.world, env->fog_colour[0], env->fog_colour[1], env->fog_colour[2]);
        qcls::world_set_fog_altitude(t.world, env->fog_altitude[0], env->fog_altitude[1]);
        const qcls::CameraData* camera = t.camera != nullptr ? qcls::camera_data(t.camera) : nullptr;
        // Of the children of the node the camera follows, the named fog node is left active and
        // the others are switched off. If the fog node is not among them, all of them end up off.
        if (env->fog_node != nullptr && camera != nullptr && camera->follow != nullptr) {
            qcls::Node* follow = camera->follow;
            for (std::int32_t i = 0; i < follow->child_count; ++i) {
                qcls::Node* child = follow->children[i];
                if (child != nullptr) ::gwNodeSetActive(child, child == env->fog_node ? 1 : 0);
            }
        }
    } else if (env->fog_present == 0 && t.world != nullptr) {
        // With no fog in the block the record takes the world node's values, so it describes the
        // fog in force and the fog_colour call below gets that colour.
        qcls::world_get_fog_range(t.world, &env->fog_range[0], &env->fog_range[1]);
        qcls::world_get_fog_color(t.world, &env->fog_colour[0], &env->fog_colour[1], &env->fog_colour[2]);
        qcls::world_get_fog_altitude(t.world, &env->fog_altitude[0], &env->fog_altitude[1]);
    }
    if (!accelerated()) {
        if (KV3_ENV_HAS(fog_colour)) t.fog_colour(env->fog_colour);
        if (KV3_ENV_HAS(fog_colour)) t.fog_colour(env->underwater_colour);
    }
    // Tells whether the block was there, not whether its values could be applied.
    return block != nullptr;
}

bool world_env_read(qmod::Environment* env, const char* path, const char* block, bool* block_found) {
    qmod::WorldEnv& t = qmod::world_env();
    if (qcls::Node* sunlight = qcls::list_find(6, "sunlight"); sunlight != nullptr) {
        // The record owns the small cell, not the node in it, so deleting the cell leaves the
        // scene's node untouched. When no sunlight is found the old cell stays.
        delete env->sunlight;
        env->sunlight = new qcls::Node*(sunlight);
    }
    // Set before the block is applied, so its "underwater" list can override them and a block
    // without one does not inherit the last world's values.
    env->underwater_range[0] = 0.0f;
    env->underwater_range[1] = 250.0f;
    env->underwater_altitude[0] = 0.0f;
    env->underwater_altitude[1] = 100.0f;
    env->underwater_colour[0] = 50.0f;
    env->underwater_colour[1] = 50.0f;
    env->underwater_colour[2] = 80.0f;
    // In this mode and variant the caller's path and block are replaced, so the report of a failed
    // read names the replacement.
    if (KV3_ENV_HAS(game_mode) && t.game_mode() == 3 && KV3_ENV_HAS(game_variant) && t.game_variant() >= 3) {
        path = "mpinfo.qrd";
        block = "world_params";
    }
    qrdr::Node* entry = qrdr::load_entry(path);
    // A null entry is passed on deliberately: world_env_apply reports it and still runs its second
    // half.
    const bool found = world_env_apply(env, entry, path, block);
    if (block_found != nullptr) *block_found = found;
    if (entry != nullptr) qrdr::free_node(entry);
    return true;
}

#undef KV3_ENV_HAS

}  // namespace korv3
