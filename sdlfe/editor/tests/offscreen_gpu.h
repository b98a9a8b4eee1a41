#pragma once
// SDL's offscreen video driver with the software Vulkan device for the
// editor's GPU tests, and a texel read back from a texture.

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace sdlfe::testing {

struct OffscreenWindow {
    explicit OffscreenWindow(int width = 640, int height = 480) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
        if (device == nullptr) {
            why = std::string("SDL_CreateGPUDevice: ") + SDL_GetError();
            return;
        }
        // The offscreen driver's windows have no surface to present to: the
        // frame is drawn into a texture of the usual swapchain format.
        window = SDL_CreateWindow("kv3 editor test", width, height, 0);
        if (window == nullptr) {
            why = std::string("window: ") + SDL_GetError();
            return;
        }
        ok = true;
    }
    ~OffscreenWindow() {
        if (window != nullptr) SDL_DestroyWindow(window);
        if (device != nullptr) SDL_DestroyGPUDevice(device);
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    }
    SDL_GPUDevice* device = nullptr;
    SDL_Window* window = nullptr;
    bool ok = false;
    std::string why;
};

// Reads one texel of a 4-byte format back.
inline std::uint32_t texel(SDL_GPUDevice* device, SDL_GPUTexture* texture, std::uint32_t x, std::uint32_t y) {
    SDL_GPUTransferBufferCreateInfo info{};
    info.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    info.size = 4;
    SDL_GPUTransferBuffer* buffer = SDL_CreateGPUTransferBuffer(device, &info);
    SDL_GPUCommandBuffer* cb = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(cb);
    SDL_GPUTextureRegion region{};
    region.texture = texture;
    region.x = x;
    region.y = y;
    region.w = 1;
    region.h = 1;
    region.d = 1;
    SDL_GPUTextureTransferInfo dst{};
    dst.transfer_buffer = buffer;
    SDL_DownloadFromGPUTexture(copy, &region, &dst);
    SDL_EndGPUCopyPass(copy);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cb);
    SDL_WaitForGPUFences(device, true, &fence, 1);
    SDL_ReleaseGPUFence(device, fence);
    std::uint32_t value = 0;
    const void* mapped = SDL_MapGPUTransferBuffer(device, buffer, false);
    std::memcpy(&value, mapped, 4);
    SDL_UnmapGPUTransferBuffer(device, buffer);
    SDL_ReleaseGPUTransferBuffer(device, buffer);
    return value;
}

}  // namespace sdlfe::testing
