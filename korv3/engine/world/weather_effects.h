#pragma once
// The world environment's rain and snow: each effect a record of the values
// the environment's reader sets (its first fields are the reader's) and the
// overlay it owns. Registered effects are stepped by the engine's weather
// step each frame, which first writes each record's values into its
// overlay, so what the environment changes reaches the overlay on the next
// frame. The list never owns its records: the environment makes and
// destroys them.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qmodel/environment.h"

namespace qtwod {
class Weather;
}

namespace korv3 {

struct WeatherEffect {
    // Colour, alpha gradient (the end's and the start's size), wind
    // direction and speed, gravity and the camera node.
    qmod::WeatherFields values{};
    // Owned; made with the record.
    qtwod::Weather* overlay = nullptr;
};

// A new effect of that many particles with the overlay's own defaults as its
// values; not registered.
WeatherEffect* weather_new_snow(std::int32_t particles);
WeatherEffect* weather_new_rain(std::int32_t particles);
// The values into the overlay, the overlay onto the weather layer, the record
// onto the list (once).
void weather_register(WeatherEffect* effect);
// The overlay off the layer and every occurrence off the list; the record
// stays.
void weather_unregister(WeatherEffect* effect);
// Off the list; then the overlay and the record are freed (nothing for null).
void weather_destroy(WeatherEffect* effect);
const std::vector<WeatherEffect*>& weather_effects();
// The frame's step: each listed record's values into its overlay, then the
// weather layer's update.
void weather_effects_step(float step);

// The world environment names an effect by the address of its values.
void* weather_fields_of(WeatherEffect* effect);
WeatherEffect* weather_effect_of(void* fields);

}  // namespace korv3
