// The least an SDL GPU program does to show its first frame, the reference the
// kv3 program's own start is measured against: SDL's video, one GPU device, a
// hidden 1280 x 960 window claimed for it (as kv3 --hidden makes its window),
// one command buffer that clears the swapchain's picture where there is one
// and is submitted, then everything released again. Exits 0 when the frame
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
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
        SDL_GPUTexture* picture = nullptr;
        if (commands != nullptr &&
            SDL_AcquireGPUSwapchainTexture(commands, window, &picture, nullptr, nullptr)) {
            if (picture != nullptr) {
                SDL_GPUColorTargetInfo target{};
                target.texture = picture;
                target.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
                target.load_op = SDL_GPU_LOADOP_CLEAR;
                target.store_op = SDL_GPU_STOREOP_STORE;
                SDL_EndGPURenderPass(SDL_BeginGPURenderPass(commands, &target, 1, nullptr));
            }
            SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
            if (fence != nullptr) {
                SDL_WaitForGPUFences(device, true, &fence, 1);
                SDL_ReleaseGPUFence(device, fence);
                result = 0;
            }
        } else if (commands != nullptr) {
            SDL_CancelGPUCommandBuffer(commands);
        }
        SDL_ReleaseWindowFromGPUDevice(device, window);
    }
    if (result != 0) std::fprintf(stderr, "bare_sdl_start: %s\n", SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    if (device != nullptr) SDL_DestroyGPUDevice(device);
    SDL_Quit();
    return result;
}
