// The least an SDL GPU program does to show its first frame, the reference the
// kv3 program's own start is measured against: SDL's video, one GPU device, a
// hidden 1280 x 960 window claimed for it (as kv3 --hidden makes its window),
// one command buffer that clears a picture of the window's size, submitted and
// waited for, then everything released again. Exits 0 when the frame
// was submitted, 1 when the window or the device could not be made.

#include <SDL3/SDL.h>

#include <cstdio>

int main() {
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "bare_sdl_start: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    SDL_Window* window = SDL_CreateWindow("bare", 1280, 960, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    int result = 1;
    if (device != nullptr && window != nullptr && SDL_ClaimWindowForGPUDevice(device, window)) {
        // A hidden window shows nothing, so the frame is cleared into a
        // picture of the window's size, as a hidden kv3 draws its frames
        // without taking the swapchain's.
        SDL_GPUTextureCreateInfo info{};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GetGPUSwapchainTextureFormat(device, window);
        info.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
        info.width = 1280;
        info.height = 960;
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        SDL_GPUTexture* picture = SDL_CreateGPUTexture(device, &info);
        SDL_GPUCommandBuffer* commands = picture != nullptr ? SDL_AcquireGPUCommandBuffer(device) : nullptr;
        if (commands != nullptr) {
            SDL_GPUColorTargetInfo target{};
            target.texture = picture;
            target.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
            target.load_op = SDL_GPU_LOADOP_CLEAR;
            target.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
            if (pass != nullptr) SDL_EndGPURenderPass(pass);
            SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
            if (pass != nullptr && fence != nullptr) {
                SDL_WaitForGPUFences(device, true, &fence, 1);
                result = 0;
            }
            if (fence != nullptr) SDL_ReleaseGPUFence(device, fence);
        }
        if (picture != nullptr) SDL_ReleaseGPUTexture(device, picture);
        SDL_ReleaseWindowFromGPUDevice(device, window);
    }
    if (result != 0) std::fprintf(stderr, "bare_sdl_start: %s\n", SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    if (device != nullptr) SDL_DestroyGPUDevice(device);
    SDL_Quit();
    return result;
}
