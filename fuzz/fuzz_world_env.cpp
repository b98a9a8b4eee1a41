// Applies arbitrary reader text as a world's environment block, with a
// weather object of the game's and every table slot filled with a quiet
// function, on both renderers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qmodel/environment.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qvideo/fog.h"
#include "korv3/engine/world/world_env.h"

namespace {

// Snow and rain both hand out this one object, and fill_table does not clear it, so what one run
// writes here is still present in the next.
qmod::WeatherFields g_weather{};

void fill_table() {
    qmod::WorldEnv& t = qmod::world_env();
    // The whole table goes back to its defaults first, so no slot keeps a function from elsewhere.
    t = qmod::WorldEnv{};
    t.game_mode = [] { return 0; };
    t.game_variant = [] { return 0; };
    t.sunlight_shown = [] { return 1; };
    t.jet_ceiling = [](float) {};
    t.wind_velocity = [](const float*) {};
    t.wind_max_speed = [](float) {};
    t.wind_random_accel = [](float) {};
    t.wind_random_angvel = [](float) {};
    // The pointer leads to static storage, which is why the release and free slots below must do
    // nothing with it.
    t.weather_snow = [](std::int32_t) -> void* { return &g_weather; };
    t.weather_rain = [](std::int32_t) -> void* { return &g_weather; };
    t.weather_ready = [](void*) {};
    t.weather_release = [](void*) {};
    t.weather_free = [](void*) {};
    t.weather_step = [](void*, float) {};
    t.fluctuate_enable = [](std::int32_t) {};
    t.fluctuate_period = [](float) {};
    t.fluctuate_wavelength = [](float) {};
    t.fluctuate_level = [](float, float) {};
    t.fluctuate_heading = [](float) {};
    t.fog_colour = [](const float*) {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // The stream reads straight from the buffer of text, so text has to outlive it. An empty input
    // may be refused here, which ends the run.
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (f == nullptr) return 0;
    // The counter outlives a run; without this an input could start at the depth an earlier one
    // left.
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    // Closed before the null test, so a failed read leaves no stream open either.
    std::fclose(f);
    if (tree == nullptr) return 0;
    fill_table();
    for (std::int32_t accelerated : {0, 1}) {
        qvid::fog_state().accelerated = accelerated;
        // Each pass gets a fresh environment, while the tree is shared by both and freed only
        // after the loop.
        qmod::Environment env;
        qmod::env_init(&env);
        korv3::world_env_apply(&env, tree, "world.qrd", "arena");
        qmod::env_release(&env);
    }
    qvid::fog_state().accelerated = 0;
    qrdr::free_node(tree);
    return 0;
}
