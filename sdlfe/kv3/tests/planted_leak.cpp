// A test-only program for the leak check of the sanitizer builds. It starts
// SDL as the game does (video, a hidden window, the GPU device claiming it, a
// frame presented) and ends it cleanly, so that the system libraries keep
// what they always keep; with "plant" it also makes a surface of its own and
// forgets it. Run clean, the leak check must find nothing (what the system's
// libraries keep is theirs and told to the checker); run with "plant", it
// must report the forgotten surface.

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

namespace {
// Where the planted surface is forgotten: a store the compiler keeps.
SDL_Surface* volatile g_planted = nullptr;
}  // namespace

int main(int argc, char** argv) {
    const bool plant = argc > 1 && std::strcmp(argv[1], "plant") == 0;
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "planted_leak: SDL_Init: %s\n", SDL_GetError());
        return 2;
    }
    SDL_Window* window = SDL_CreateWindow("planted leak", 64, 64, SDL_WINDOW_HIDDEN);
    SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    if (window == nullptr || device == nullptr || !SDL_ClaimWindowForGPUDevice(device, window)) {
        std::fprintf(stderr, "planted_leak: no window or device: %s\n", SDL_GetError());
        return 2;
    }
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
    SDL_GPUTexture* target = nullptr;
    if (commands != nullptr) {
        (void)SDL_AcquireGPUSwapchainTexture(commands, window, &target, nullptr, nullptr);
        (void)SDL_SubmitGPUCommandBuffer(commands);
    }
    if (plant) {
        g_planted = SDL_CreateSurface(32, 32, SDL_PIXELFORMAT_RGBA8888);
        if (g_planted == nullptr) return 2;
        g_planted = nullptr;  // forgotten: nothing frees it
    }
    // The surface of a player's screenshot, made and freed as it should be.
    SDL_Surface* kept = SDL_CreateSurface(32, 32, SDL_PIXELFORMAT_RGBA8888);
    SDL_DestroySurface(kept);
    SDL_ReleaseWindowFromGPUDevice(device, window);
    SDL_DestroyGPUDevice(device);
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::puts(plant ? "planted_leak: a surface forgotten" : "planted_leak: nothing forgotten");
    return 0;
}
