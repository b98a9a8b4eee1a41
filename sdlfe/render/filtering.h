#pragma once
// How much anisotropic filtering the 3D textures get: the level the detail
// settings ask for, and the level a device is given when it is a software
// rasteriser (which spends seconds on a frame with a mech close to the camera
// at 2 and above). Nothing here times anything: the level hangs on the
// settings and on what the device is, so every run of a machine filters alike.

#include <cstdint>
#include <string>

namespace sdlfe {

// The anisotropy a texture level of the detail settings asks for: the small
// textures (6) 2, the medium ones (5) 4, the large ones and the largest the
// memory takes (3 and 0, any other level) 8.
float filtering_for_texture_level(std::int32_t texture_level);

// What the graphics device is, as far as the filtering cares.
struct GpuKind {
    bool known = false;     // the devices could be listed
    bool software = false;  // every device there is a rasteriser on the processor
    std::string names;      // the devices' names, ", " between them
};

// The level a software rasteriser filters at, whatever is asked.
inline constexpr float kSoftwareFiltering = 1.0f;

// The level taken for `asked` on a device of `kind`: a software rasteriser's
// level when the device is known to be one, else `asked`; never above `asked`.
float filtering_on_device(float asked, const GpuKind& kind);

// The Vulkan devices of this machine (the loader SDL's GPU device uses, or
// the one the SDL hint names). Unknown when there is no Vulkan or no device.
GpuKind vulkan_gpu_kind();

}  // namespace sdlfe
