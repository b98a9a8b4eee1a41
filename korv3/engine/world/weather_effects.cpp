/*
 * Keeps weather settings in a plain record and copies them into the overlay that draws them, so
 * code holding only the record's address can change the weather. Creation copies the overlay's
 * defaults out into the record; registration and each later step copy the record back in. One
 * process-wide list of raw pointers decides which records are stepped, so a record must leave it
 * before its memory goes.
 */
#include "korv3/engine/world/weather_effects.h"

#include <algorithm>
#include <type_traits>

#include "draxel/qtwod/image.h"
#include "draxel/qtwod/weather.h"

namespace korv3 {

// The environment's reader writes through the address of the first fields.
static_assert(std::is_standard_layout_v<WeatherEffect>);

namespace {

std::vector<WeatherEffect*>& listed() {
    static std::vector<WeatherEffect*> effects;
    return effects;
}

// Dereferences the overlay unchecked, so callers test it first. The gradient's first number is the
// end size: (0.25 0.75) gives size_end 0.25 and size_start 0.75.
void write_values(const WeatherEffect& effect) {
    qtwod::Weather& o = *effect.overlay;
    const qmod::WeatherFields& v = effect.values;
    o.colour = v.colour;
    o.size_end = v.alpha_gradient[0];
    o.size_start = v.alpha_gradient[1];
    o.wind_angle = v.wind[0];
    o.wind_strength = v.wind[1];
    o.fall_speed = v.gravity;
    o.camera = v.node;
}

// Mirrors write_values, so a setting the block leaves out keeps the overlay's default when the
// record is written back.
WeatherEffect* made_with(qtwod::Weather* overlay) {
    auto* effect = new WeatherEffect;
    effect->overlay = overlay;
    qmod::WeatherFields& v = effect->values;
    v.colour = overlay->colour;
    v.alpha_gradient[0] = overlay->size_end;
    v.alpha_gradient[1] = overlay->size_start;
    v.wind[0] = overlay->wind_angle;
    v.wind[1] = overlay->wind_strength;
    v.gravity = overlay->fall_speed;
    v.node = nullptr;
    return effect;
}

}  // namespace

WeatherEffect* weather_new_snow(std::int32_t particles) {
    return made_with(new qtwod::Snow(particles));
}

WeatherEffect* weather_new_rain(std::int32_t particles) {
    return made_with(new qtwod::Rain(particles));
}

void weather_register(WeatherEffect* effect) {
    if (effect == nullptr || effect->overlay == nullptr) return;
    write_values(*effect);
    // Removing before adding keeps a repeated registration from putting the overlay on the layer
    // twice.
    qtwod::WeatherLayer& layer = qtwod::weather_layer();
    (void)layer.remove(effect->overlay);
    (void)layer.add(effect->overlay);
    std::vector<WeatherEffect*>& list = listed();
    if (std::find(list.begin(), list.end(), effect) == list.end()) list.push_back(effect);
}

void weather_unregister(WeatherEffect* effect) {
    if (effect == nullptr) return;
    if (effect->overlay != nullptr) (void)qtwod::weather_layer().remove(effect->overlay);
    std::vector<WeatherEffect*>& list = listed();
    list.erase(std::remove(list.begin(), list.end(), effect), list.end());
}

void weather_destroy(WeatherEffect* effect) {
    std::vector<WeatherEffect*>& list = listed();
    list.erase(std::remove(list.begin(), list.end(), effect), list.end());
    if (effect == nullptr) return;
    // Differs from the old game: an overlay still on the weather layer is
    // taken off before it is freed, so the layer never steps a freed object.
    if (effect->overlay != nullptr) (void)qtwod::weather_layer().remove(effect->overlay);
    delete effect->overlay;
    delete effect;
}

const std::vector<WeatherEffect*>& weather_effects() {
    return listed();
}

void weather_effects_step(float step) {
    // Copying before the update lets a camera set after registration take effect in this same
    // step.
    for (WeatherEffect* effect : listed())
        if (effect->overlay != nullptr) write_values(*effect);
    qtwod::weather_update(step);
}

void* weather_fields_of(WeatherEffect* effect) {
    return effect != nullptr ? static_cast<void*>(&effect->values) : nullptr;
}

// The cast holds only for an address from weather_fields_of: values is the first member of a
// standard-layout struct, so both share one address.
WeatherEffect* weather_effect_of(void* fields) {
    return fields != nullptr ? reinterpret_cast<WeatherEffect*>(static_cast<qmod::WeatherFields*>(fields)) : nullptr;
}

}  // namespace korv3
