#pragma once
// The shader formats the renderer can give its programs in, for creating the
// GPU device that the renderer will draw on.

#include <cstdint>

namespace sdlfe {

// The SDL GPU shader format flags to create the device with: DXIL and MSL
// (0x18), plus SPIR-V when this build carries SPIR-V programs.
std::uint32_t shader_formats_wanted();

}  // namespace sdlfe
