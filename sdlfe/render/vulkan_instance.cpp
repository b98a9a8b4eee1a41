/*
 * Opens a Vulkan loader by name, takes vkGetInstanceProcAddr from it and makes a bare instance;
 * with prototypes switched off, the Vulkan calls here go through looked-up pointers. One record
 * carries the handles: make_vulkan_instance fills it, vulkan_function reads it and
 * release_vulkan_instance empties it. Function pointers looked up through it must not be called
 * after that release.
 */
#include "sdlfe/render/vulkan_instance.h"

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_loadso.h>
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

namespace sdlfe {
namespace {

// The loader SDL's GPU device loads, where the session names none of its own.
#if defined(_WIN32)
constexpr const char* kVulkanLoader = "vulkan-1.dll";
#else
constexpr const char* kVulkanLoader = "libvulkan.so.1";
#endif

}  // namespace

std::string vulkan_loader_name() {
    const char* named = SDL_GetHint(SDL_HINT_VULKAN_LIBRARY);
    // A hint set to an empty string counts as unset.
    return named != nullptr && *named != '\0' ? named : kVulkanLoader;
}

VulkanInstance make_vulkan_instance(const std::string& library) {
    VulkanInstance vulkan;
    SDL_SharedObject* const loader = SDL_LoadObject(library.c_str());
    if (loader == nullptr) return vulkan;
    vulkan.loader = loader;
    const auto get =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_LoadFunction(loader, "vkGetInstanceProcAddr"));
    vulkan.get_proc = reinterpret_cast<void*>(get);
    // vkCreateInstance can be looked up with a null instance, which is what makes this first step
    // possible.
    const auto create = get != nullptr
                            ? reinterpret_cast<PFN_vkCreateInstance>(get(VK_NULL_HANDLE, "vkCreateInstance"))
                            : nullptr;
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.apiVersion = VK_API_VERSION_1_0;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance instance = VK_NULL_HANDLE;
    if (create != nullptr && create(&info, nullptr, &instance) == VK_SUCCESS) {
        vulkan.instance = instance;
    } else {
        // The instance is still null here, so this unloads the loader and clears get_proc, which
        // would otherwise point into the unloaded library.
        release_vulkan_instance(vulkan);
    }
    return vulkan;
}

void* vulkan_function(const VulkanInstance& vulkan, const char* name) {
    const auto get = reinterpret_cast<PFN_vkGetInstanceProcAddr>(vulkan.get_proc);
    if (get == nullptr || vulkan.instance == nullptr) return nullptr;
    return reinterpret_cast<void*>(get(static_cast<VkInstance>(vulkan.instance), name));
}

void release_vulkan_instance(VulkanInstance& vulkan) {
    // The instance goes before the loader, since destroying it runs code reached through that
    // library.
    if (vulkan.instance != nullptr) {
        const auto destroy =
            reinterpret_cast<PFN_vkDestroyInstance>(vulkan_function(vulkan, "vkDestroyInstance"));
        if (destroy != nullptr) destroy(static_cast<VkInstance>(vulkan.instance), nullptr);
    }
    if (vulkan.loader != nullptr) SDL_UnloadObject(static_cast<SDL_SharedObject*>(vulkan.loader));
    // Emptying the record makes a second release do nothing.
    vulkan = VulkanInstance{};
}

}  // namespace sdlfe
