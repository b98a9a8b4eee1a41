#pragma once
// For the benchmarks that present to a shown window: SDL's video, one GPU
// device and one window claimed for it, made on the first call and kept for
// the whole run, so every loop of the program shares them.

#include <SDL3/SDL.h>

#include <string>

namespace kv3bench {

class GpuDisplay {
public:
    // The program's one display; the title and size count on the first call.
    static GpuDisplay& get(const char* title, int width, int height) {
        static GpuDisplay display(title, width, height);
        return display;
    }
    GpuDisplay(const GpuDisplay&) = delete;
    GpuDisplay& operator=(const GpuDisplay&) = delete;

    SDL_GPUDevice* device = nullptr;
    SDL_Window* window = nullptr;
    std::string why;   // why there is no window, when there is none
    std::string mode;  // the present mode in use

private:
    GpuDisplay(const char* title, int width, int height) {
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
        if (device == nullptr) {
            why = std::string("SDL_CreateGPUDevice: ") + SDL_GetError();
            return;
        }
        window = SDL_CreateWindow(title, width, height, 0);
        if (window == nullptr || !SDL_ClaimWindowForGPUDevice(device, window)) {
            why = std::string("window: ") + SDL_GetError();
            if (window != nullptr) {
                SDL_DestroyWindow(window);
                window = nullptr;
            }
            return;
        }
        claimed_ = true;
        // The quickest present mode the window takes: a benchmark should not
        // wait for the display's refresh.
        const struct {
            SDL_GPUPresentMode mode;
            const char* name;
        } modes[] = {{SDL_GPU_PRESENTMODE_IMMEDIATE, "immediate"},
                     {SDL_GPU_PRESENTMODE_MAILBOX, "mailbox"},
                     {SDL_GPU_PRESENTMODE_VSYNC, "vsync"}};
        for (const auto& m : modes) {
            if (SDL_WindowSupportsGPUPresentMode(device, window, m.mode) &&
                SDL_SetGPUSwapchainParameters(device, window, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, m.mode)) {
                mode = m.name;
                break;
            }
        }
        SDL_ShowWindow(window);
        SDL_PumpEvents();
    }
    ~GpuDisplay() {
        if (claimed_) SDL_ReleaseWindowFromGPUDevice(device, window);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (device != nullptr) SDL_DestroyGPUDevice(device);
        SDL_Quit();
    }

    bool claimed_ = false;
};

}  // namespace kv3bench
