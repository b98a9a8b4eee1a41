#pragma once
// A Vulkan instance made through the loader SDL's GPU device uses (or the one
// the SDL hint names), without SDL: the driver's preload and the filtering's
// look at the machine's devices each make one. Nothing here includes Vulkan's
// headers: the handles are kept as pointers.

#include <string>

namespace sdlfe {

struct VulkanInstance {
    void* loader = nullptr;    // the loader's shared object
    void* get_proc = nullptr;  // its vkGetInstanceProcAddr
    void* instance = nullptr;  // the instance; null when it could not be made
};

// The loader SDL's GPU device loads: the one the SDL hint names, else the
// system's.
std::string vulkan_loader_name();
// Loads `library` and makes an instance of Vulkan 1.0 with no layers and no
// extensions; the instance stays null when either fails (the loader is then
// let go again).
VulkanInstance make_vulkan_instance(const std::string& library);
// A function of the instance by its name; null when there is none.
void* vulkan_function(const VulkanInstance& vulkan, const char* name);
// Destroys the instance and lets go of the loader; the record is empty after.
void release_vulkan_instance(VulkanInstance& vulkan);

}  // namespace sdlfe
