#pragma once
// Values the renderer hands its shaders per run of a scene.

#include <cstdint>

namespace sdlfe {

// The sharp-sampling scale along one axis for a run: for a 2D screen image
// (screen_space) with a positive viewport size, target / viewport, never
// below 1; 0 (ordinary filtered sampling) for every other run.
float sharp_scale(bool screen_space, std::int32_t viewport_size, std::uint32_t target_size);

}  // namespace sdlfe
