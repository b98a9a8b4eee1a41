// The bare SDL GPU program a drawn mission frame of kv3 is set beside as a
// whole process: SDL's video, one GPU device, a shown window of the size
// given claimed for it with SDL's own present mode (as kv3 --windowed
// --window WxH makes its window), the recorded frame's opening textures
// uploaded, then the frame drawn N times in one render pass each (its
// triangles as lists, the textures it updates uploaded once a frame, the
// renderer's shaders), the events taken after each, and everything released.
//
//   kv3_bench_plain_frame RECORDING W H N    exits 0 when every frame was drawn

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/plain_frame.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "kv3_bench_plain_frame: %s\n", why.c_str());
    return 1;
}

// Everything but the recording's reading, with the window and device made
// and released around it.
int draw_frames(const kv3bench::Recorded& recorded, int width, int height, int frames) {
    SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
    if (device == nullptr) return fail(std::string("SDL_CreateGPUDevice: ") + SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("kv3 bare mission frame", width, height, 0);
    if (window == nullptr || !SDL_ClaimWindowForGPUDevice(device, window)) {
        const std::string why = std::string("window: ") + SDL_GetError();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_DestroyGPUDevice(device);
        return fail(why);
    }
    SDL_ShowWindow(window);
    SDL_PumpEvents();
    std::string failed;
    {
        kv3bench::PlainProgram plain(device, window, width, height);
        failed = plain.make(recorded);
        for (int i = 0; i < frames && failed.empty(); ++i) failed = plain.draw();
        SDL_WaitForGPUIdle(device);
    }
    SDL_ReleaseWindowFromGPUDevice(device, window);
    SDL_DestroyWindow(window);
    SDL_DestroyGPUDevice(device);
    return failed.empty() ? 0 : fail(failed);
}

}  // namespace

int main(int argc, char** argv) {
    const int width = argc == 5 ? std::atoi(argv[2]) : 0;
    const int height = argc == 5 ? std::atoi(argv[3]) : 0;
    const int frames = argc == 5 ? std::atoi(argv[4]) : 0;
    if (width <= 0 || height <= 0 || frames <= 0) {
        std::fprintf(stderr, "usage: kv3_bench_plain_frame RECORDING W H N\n");
        return 64;
    }
    const kv3bench::Recorded recorded = kv3bench::read_recording(argv[1]);
    if (!recorded.why.empty()) return fail(recorded.why);
    if (!SDL_Init(SDL_INIT_VIDEO)) return fail(std::string("SDL_Init: ") + SDL_GetError());
    const int code = draw_frames(recorded, width, height, frames);
    SDL_Quit();
    return code;
}
