// Frames per second of the GPU renderer drawing 10,000 textured triangles at
// 640 x 480, beside a bare clear-and-present loop on the same device and
// window: the ratio of the two is what the renderer's scene, upload and blit
// cost on top of the swapchain itself. Needs a display (run it under
// xvfb-run); both loops present without waiting for vertical sync when the
// window allows it, so that the display's refresh rate does not cap either.

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/render3d.h"
#include "sdlfe/render/render3d.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// SDL's video, one GPU device and one shown 640 x 480 window claimed for it,
// kept for the whole run and shared by both loops.
class Display {
public:
    static Display& get() {
        static Display display;
        return display;
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    SDL_GPUDevice* device = nullptr;
    SDL_Window* window = nullptr;
    std::string why;   // why there is no window, when there is none
    std::string mode;  // the present mode in use

private:
    Display() {
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            why = std::string("SDL_Init: ") + SDL_GetError();
            return;
        }
        device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, nullptr);
        if (device == nullptr) {
            why = std::string("SDL_CreateGPUDevice: ") + SDL_GetError();
            return;
        }
        window = SDL_CreateWindow("kv3 render3d bench", kWidth, kHeight, 0);
        if (window == nullptr || !SDL_ClaimWindowForGPUDevice(device, window)) {
            why = std::string("window: ") + SDL_GetError();
            if (window != nullptr) {
                SDL_DestroyWindow(window);
                window = nullptr;
            }
            return;
        }
        claimed_ = true;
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
    ~Display() {
        if (claimed_) SDL_ReleaseWindowFromGPUDevice(device, window);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (device != nullptr) SDL_DestroyGPUDevice(device);
        SDL_Quit();
    }

    bool claimed_ = false;
};

// A 256 x 256 checker of two colours in 16-texel squares.
std::vector<std::uint8_t> checker_texture() {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(256 * 256 * 4);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const bool light = ((x / 16 + y / 16) & 1) != 0;
            pixels.push_back(light ? 220 : 40);
            pixels.push_back(light ? 200 : 90);
            pixels.push_back(light ? 160 : 150);
            pixels.push_back(255);
        }
    }
    return pixels;
}

// 10,000 triangles covering the 640 x 480 viewport once: 50 rows, each one
// triangle strip of 200 triangles (202 vertices). The rows share one state, so
// the renderer merges them into a single run.
constexpr int kRows = 50;
constexpr int kTrianglesPerRow = 200;

std::vector<platform::Render3DVertex> row_strip(int row) {
    std::vector<platform::Render3DVertex> strip;
    const float top = static_cast<float>(kHeight) * static_cast<float>(row) / kRows;
    const float bottom = static_cast<float>(kHeight) * static_cast<float>(row + 1) / kRows;
    const int columns = kTrianglesPerRow / 2;
    for (int i = 0; i <= columns; ++i) {
        const float x = static_cast<float>(kWidth) * static_cast<float>(i) / columns;
        const float u = 4.0f * static_cast<float>(i) / columns;
        const std::uint32_t diffuse = 0xFF000000u | static_cast<std::uint32_t>(0x808080 + (row * 0x030201));
        strip.push_back({x, top, 0.5f, 1.0f, diffuse, 0xFF000000u, u, 3.0f * top / kHeight});
        strip.push_back({x, bottom, 0.5f, 1.0f, diffuse, 0xFF000000u, u, 3.0f * bottom / kHeight});
    }
    return strip;
}

void BM_Render3DTexturedTriangles(benchmark::State& state) {
    Display& display = Display::get();
    if (display.window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display.why).c_str());
        return;
    }
    sdlfe::SdlRender3D renderer(display.device, display.window);
    if (!renderer.ready()) {
        state.SkipWithError("the renderer's shaders were not made");
        return;
    }
    const std::vector<std::uint8_t> pixels = checker_texture();
    platform::Render3DState draw_state;
    draw_state.texture = renderer.create_texture(256, 256, pixels.data(), 0);
    draw_state.depth_write = 1;
    if (draw_state.texture < 0) {
        state.SkipWithError("the texture was not made");
        return;
    }
    std::vector<std::vector<platform::Render3DVertex>> rows;
    for (int row = 0; row < kRows; ++row) rows.push_back(row_strip(row));
    renderer.set_viewport(0, 0, kWidth, kHeight);
    // One frame before timing, which also makes the pipeline and sampler.
    renderer.begin_scene();
    for (const auto& strip : rows) {
        renderer.draw(platform::kPrimitiveTriangleStrip, strip.data(),
                      static_cast<std::int32_t>(strip.size()), draw_state);
    }
    const std::size_t runs = renderer.scene_runs().size();
    const std::size_t triangles = renderer.scene_vertices().size() / 3;
    renderer.end_scene();
    renderer.end_frame();

    for (auto _ : state) {
        renderer.clear(1, 0, 0, 0);
        renderer.begin_scene();
        for (const auto& strip : rows) {
            renderer.draw(platform::kPrimitiveTriangleStrip, strip.data(),
                          static_cast<std::int32_t>(strip.size()), draw_state);
        }
        renderer.end_scene();
        renderer.end_frame();
        SDL_PumpEvents();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(triangles) + " triangles in " + std::to_string(runs) +
                   " run(s), present mode " + display.mode);
}

void BM_BareClearAndPresent(benchmark::State& state) {
    Display& display = Display::get();
    if (display.window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display.why).c_str());
        return;
    }
    std::int64_t shown = 0;
    for (auto _ : state) {
        SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(display.device);
        if (commands == nullptr) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        SDL_GPUTexture* image = nullptr;
        if (SDL_WaitAndAcquireGPUSwapchainTexture(commands, display.window, &image, nullptr, nullptr) &&
            image != nullptr) {
            SDL_GPUColorTargetInfo target{};
            target.texture = image;
            target.clear_color = SDL_FColor{0.1f, 0.2f, 0.3f, 1.0f};
            target.load_op = SDL_GPU_LOADOP_CLEAR;
            target.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(commands, &target, 1, nullptr);
            SDL_EndGPURenderPass(pass);
            ++shown;
        }
        SDL_SubmitGPUCommandBuffer(commands);
        SDL_PumpEvents();
    }
    SDL_WaitForGPUIdle(display.device);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::to_string(shown) + " of " + std::to_string(state.iterations()) +
                   " frames presented, present mode " + display.mode);
}

// The GPU works on its own threads; wall time is what a frame costs.
BENCHMARK(BM_Render3DTexturedTriangles)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareClearAndPresent)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
