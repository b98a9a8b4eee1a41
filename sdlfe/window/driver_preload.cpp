#include "sdlfe/window/driver_preload.h"

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_loadso.h>
#include <SDL3/SDL_thread.h>
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <string>

namespace sdlfe {
namespace {

// The loader SDL's GPU device loads, where the session names none of its own.
#if defined(_WIN32)
constexpr const char* kVulkanLoader = "vulkan-1.dll";
#else
constexpr const char* kVulkanLoader = "libvulkan.so.1";
#endif

bool other_driver_asked() {
    const char* driver = SDL_GetHint(SDL_HINT_GPU_DRIVER);
    return driver != nullptr && *driver != '\0' && SDL_strcasecmp(driver, "vulkan") != 0;
}

}  // namespace

DriverPreload::DriverPreload() {
    if (other_driver_asked()) return;
    const char* named = SDL_GetHint(SDL_HINT_VULKAN_LIBRARY);
    std::string library = named != nullptr && *named != '\0' ? named : kVulkanLoader;
    // An instance loads every driver the loader knows of, as SDL's own does
    // first. Nothing is asked of the drivers: SDL chooses the device.
    thread_ = std::thread([this, library = std::move(library)] {
        // SDL keeps a thread's own data (the error text of a loader that is
        // not there) until the thread lets it go; only its own threads do so
        // by themselves.
        struct ThreadData {
            ~ThreadData() { SDL_CleanupTLS(); }
        } const thread_data;
        SDL_SharedObject* const loader = SDL_LoadObject(library.c_str());
        if (loader == nullptr) return;
        loader_ = loader;
        const auto get =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_LoadFunction(loader, "vkGetInstanceProcAddr"));
        if (get == nullptr) return;
        const auto create = reinterpret_cast<PFN_vkCreateInstance>(get(VK_NULL_HANDLE, "vkCreateInstance"));
        if (create == nullptr) return;
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.apiVersion = VK_API_VERSION_1_0;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        VkInstance instance = VK_NULL_HANDLE;
        if (create(&info, nullptr, &instance) == VK_SUCCESS) instance_ = instance;
    });
}

void DriverPreload::finish() {
    if (thread_.joinable()) thread_.join();
}

DriverPreload::~DriverPreload() {
    finish();
    auto* const loader = static_cast<SDL_SharedObject*>(loader_);
    if (loader == nullptr) return;
    if (instance_ != nullptr) {
        const auto get =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_LoadFunction(loader, "vkGetInstanceProcAddr"));
        const auto destroy = get != nullptr ? reinterpret_cast<PFN_vkDestroyInstance>(get(
                                                  static_cast<VkInstance>(instance_), "vkDestroyInstance"))
                                            : nullptr;
        if (destroy != nullptr) destroy(static_cast<VkInstance>(instance_), nullptr);
    }
    SDL_UnloadObject(loader);
}

}  // namespace sdlfe
