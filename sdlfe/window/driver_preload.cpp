#include "sdlfe/window/driver_preload.h"

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_stdinc.h>
#include <SDL3/SDL_thread.h>

#include <string>

#include "sdlfe/render/vulkan_instance.h"

namespace sdlfe {
namespace {

bool other_driver_asked() {
    const char* driver = SDL_GetHint(SDL_HINT_GPU_DRIVER);
    return driver != nullptr && *driver != '\0' && SDL_strcasecmp(driver, "vulkan") != 0;
}

}  // namespace

DriverPreload::DriverPreload() {
    if (other_driver_asked()) return;
    std::string library = vulkan_loader_name();
    // An instance loads every driver the loader knows of, as SDL's own does
    // first. Nothing is asked of the drivers: SDL chooses the device.
    thread_ = std::thread([this, library = std::move(library)] {
        // SDL keeps a thread's own data (the error text of a loader that is
        // not there) until the thread lets it go; only its own threads do so
        // by themselves.
        struct ThreadData {
            ~ThreadData() { SDL_CleanupTLS(); }
        } const thread_data;
        const VulkanInstance vulkan = make_vulkan_instance(library);
        loader_ = vulkan.loader;
        get_proc_ = vulkan.get_proc;
        instance_ = vulkan.instance;
    });
}

void DriverPreload::finish() {
    if (thread_.joinable()) thread_.join();
}

DriverPreload::~DriverPreload() {
    finish();
    VulkanInstance vulkan{loader_, get_proc_, instance_};
    release_vulkan_instance(vulkan);
}

}  // namespace sdlfe
