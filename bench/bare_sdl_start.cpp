// The least an SDL GPU program does to show its first frame, the reference the
// kv3 program's own start is measured against: SDL's video, one GPU device, a
// hidden 1280 x 960 window claimed for it (as kv3 --hidden makes its window),
// one command buffer that clears a picture of the window's size, submitted and
// waited for, then everything released again. Exits 0 when the frame
// was submitted, 1 when the window or the device could not be made.
//
// With "--shown W H N" the window is shown at W x H, as kv3 --windowed
// --window WxH makes its window, and N frames are cleared into the window's
// own swapchain picture and presented, the events taken before each: the
// reference for a windowed start (N = 1) and for a menu's frame (the time of N
// frames less that of one).
//
// With "--renderer W H" the window is shown at W x H with SDL's own 2D
// renderer, the one SDL picks first, as the launcher makes its window: one
// frame cleared and presented with vsync asked for, the reference for the
// launcher's start.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Records a render pass that clears `picture` to black; false when it could not be begun.
bool clear_picture(SDL_GPUCommandBuffer* commands, SDL_GPUTexture* picture) {
    SDL_GPUColorTargetInfo target{};
    target.texture = picture;
    target.clear_color = SDL_FColor{0.0f, 0.0f, 0.0f, 1.0f};
    target.load_op = SDL_GPU_LOADOP_CLEAR;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
    if (pass == nullptr) return false;
    SDL_EndGPURenderPass(pass);
    return true;
}

// The shown window's frames: each one's events taken, its swapchain picture
// cleared and presented; true when all of them were.
bool present_frames(SDL_GPUDevice* device, SDL_Window* window, int frames) {
    for (int i = 0; i < frames; ++i) {
        SDL_PumpEvents();
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
        if (commands == nullptr) return false;
        SDL_GPUTexture* picture = nullptr;
        if (!SDL_WaitAndAcquireGPUSwapchainTexture(commands, window, &picture, nullptr, nullptr)) {
            SDL_CancelGPUCommandBuffer(commands);
            return false;
        }
        if (picture != nullptr && !clear_picture(commands, picture)) {
            SDL_CancelGPUCommandBuffer(commands);
            return false;
        }
        if (!SDL_SubmitGPUCommandBuffer(commands)) return false;
    }
    return SDL_WaitForGPUIdle(device);
}

// The launcher's peer: a window and SDL's first renderer, one frame cleared
// and presented; 0 when it was, 1 when the window or renderer could not be made.
int renderer_window(int width, int height) {
    SDL_Window* window = SDL_CreateWindow("bare", width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, nullptr) : nullptr;
    int result = 1;
    if (renderer != nullptr) {
        SDL_ShowWindow(window);
        SDL_SetRenderVSync(renderer, 1);
        SDL_PumpEvents();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        if (SDL_RenderClear(renderer) && SDL_RenderPresent(renderer)) result = 0;
        SDL_DestroyRenderer(renderer);
    }
    if (result != 0) std::fprintf(stderr, "bare_sdl_start: %s\n", SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--renderer") == 0) {
        const int width = std::atoi(argv[2]);
        const int height = std::atoi(argv[3]);
        if (width <= 0 || height <= 0 || !SDL_Init(SDL_INIT_VIDEO)) {
            std::fprintf(stderr, "bare_sdl_start: --renderer W H: %s\n", SDL_GetError());
            return width <= 0 || height <= 0 ? 64 : 1;
        }
        const int result = renderer_window(width, height);
        SDL_Quit();
        return result;
    }
    const bool shown = argc == 5 && std::strcmp(argv[1], "--shown") == 0;
    const int width = shown ? std::atoi(argv[2]) : 1280;
    const int height = shown ? std::atoi(argv[3]) : 960;
    const int frames = shown ? std::atoi(argv[4]) : 1;
    if (argc != 1 && (!shown || width <= 0 || height <= 0 || frames <= 0)) {
        std::fprintf(stderr, "usage: bare_sdl_start [--shown W H FRAMES | --renderer W H]\n");
        return 64;
    }
    if (!SDL_Init(SDL_INIT_VIDEO)) {
        std::fprintf(stderr, "bare_sdl_start: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    SDL_Window* window =
        SDL_CreateWindow("bare", width, height, (shown ? 0 : SDL_WINDOW_HIDDEN) | SDL_WINDOW_RESIZABLE);
    int result = 1;
    if (shown) {
        if (device != nullptr && window != nullptr && SDL_ClaimWindowForGPUDevice(device, window)) {
            if (present_frames(device, window, frames)) result = 0;
            SDL_ReleaseWindowFromGPUDevice(device, window);
        }
    } else if (device != nullptr && window != nullptr && SDL_ClaimWindowForGPUDevice(device, window)) {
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
            const bool cleared = clear_picture(commands, picture);
            SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
            if (cleared && fence != nullptr) {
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
