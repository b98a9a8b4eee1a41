// The textures' anisotropic filtering: the level the detail settings ask for,
// and what the device is, read from the Vulkan loader's list of devices.

#include "sdlfe/render/filtering.h"

#include <SDL3/SDL.h>
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdlfe/render/render3d.h"
#include "sdlfe/render/vulkan_instance.h"

namespace sdlfe {

float filtering_for_texture_level(std::int32_t texture_level) {
    switch (texture_level) {
        case 6:
            return 2.0f;
        case 5:
            return 4.0f;
        default:
            return 8.0f;
    }
}

float filtering_on_device(float asked, const GpuKind& kind) {
    if (kind.known && kind.software) return std::min(asked, kSoftwareFiltering);
    return asked;
}

GpuKind vulkan_gpu_kind() {
    GpuKind kind;
    VulkanInstance vulkan = make_vulkan_instance(vulkan_loader_name());
    const auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
        vulkan_function(vulkan, "vkEnumeratePhysicalDevices"));
    const auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        vulkan_function(vulkan, "vkGetPhysicalDeviceProperties"));
    const auto instance = static_cast<VkInstance>(vulkan.instance);
    std::uint32_t count = 0;
    if (enumerate != nullptr && properties != nullptr && enumerate(instance, &count, nullptr) == VK_SUCCESS &&
        count > 0) {
        std::vector<VkPhysicalDevice> devices(count);
        if (enumerate(instance, &count, devices.data()) == VK_SUCCESS || count > 0) {
            devices.resize(count);
            // SDL takes a rasteriser on the processor only when there is no
            // other device: the device is a software one when all of them are.
            kind.known = !devices.empty();
            kind.software = kind.known;
            for (VkPhysicalDevice device : devices) {
                VkPhysicalDeviceProperties p{};
                properties(device, &p);
                if (p.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU) kind.software = false;
                if (!kind.names.empty()) kind.names += ", ";
                kind.names += p.deviceName;
            }
        }
    }
    release_vulkan_instance(vulkan);
    return kind;
}

float SdlRender3D::filtering_for(float asked) {
    if (forced_anisotropy_ >= 0.0f) {
        return forced_anisotropy_;
    }
    if (!fit_filtering_to_device || asked <= kSoftwareFiltering) {
        return asked;
    }
    if (!gpu_kind_read_) {
        gpu_kind_read_ = true;
        // Only the Vulkan devices are listed: SDL's other drivers (Direct3D 12,
        // Metal) run on the graphics card.
        const char* driver = device_ != nullptr ? SDL_GetGPUDeviceDriver(device_) : nullptr;
        if (driver != nullptr && std::strcmp(driver, "vulkan") == 0) gpu_kind_ = vulkan_gpu_kind();
    }
    return filtering_on_device(asked, gpu_kind_);
}

void SdlRender3D::settle_filtering() {
    if (forced_anisotropy_ >= 0.0f) {
        return;
    }
    const float asked = filtering_asked ? filtering_asked() : 8.0f;
    filtering_level_ = filtering_for(asked);
    if (filtering_level_ < asked && !filtering_told_ && gpu_kind_.known) {
        filtering_told_ = true;
        std::printf(
            "kv3: texture filtering: the graphics device is a software rasteriser (%s): the textures are "
            "filtered at %g, not at the %g the TEXTURES row asks for\n",
            gpu_kind_.names.c_str(), filtering_level_, asked);
    }
}

}  // namespace sdlfe
