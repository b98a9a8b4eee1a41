// The launcher's frame on an unchanged main screen (show, refresh, render and
// present) beside a bare clear and present on the same software renderer.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/launcher_ui/launcher_ui.h"

namespace {

sdlfe::UiScreen main_screen() {
    sdlfe::UiScreen s;
    s.screen = "main";
    s.heading = "VORNHOLD";
    s.status = "Everything is ready.";
    int next = 0;
    for (int p = 0; p < 6; ++p) {
        const std::string key = "panel" + std::to_string(p);
        s.panels.push_back({"", "GAME " + std::to_string(p), key, true, {{"Installed · 1.2", "", 0}}});
        s.buttons[key] = {{next, "PLAY", "", "plate", true, 0}, {next + 1, "MORE", "", "", true, 0}};
        next += 2;
    }
    s.buttons["go"] = {{next, "QUIT", "", "", true, 0}};
    return s;
}

struct Canvas {
    SDL_Surface* surface = SDL_CreateSurface(854, 480, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ~Canvas() {
        SDL_DestroyRenderer(renderer);
        SDL_DestroySurface(surface);
    }
};

void BM_ClearAndPresent(benchmark::State& state) {
    Canvas c;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(c.renderer, 8, 8, 12, 255);
        SDL_RenderClear(c.renderer);
        SDL_RenderPresent(c.renderer);
    }
}
KV3_BASELINE(BM_UnchangedMainScreen, BM_ClearAndPresent);

void BM_UnchangedMainScreen(benchmark::State& state) {
    Canvas c;
    sdlfe::LauncherUi ui;
    ui.load_fonts("", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ui.open_context(c.renderer);
    const sdlfe::UiScreen s = main_screen();
    ui.show(s, -1);
    ui.refresh();
    for (auto _ : state) {
        const sdlfe::UiScreen fresh = main_screen();  // the core builds one every frame
        ui.show(fresh, -1);
        ui.refresh();
        ui.render();
        SDL_RenderPresent(c.renderer);
    }
}
BENCHMARK(BM_UnchangedMainScreen);

// The part of the frame that is not drawing: taking in an unchanged screen.
void BM_UnchangedShowAndRefresh(benchmark::State& state) {
    Canvas c;
    sdlfe::LauncherUi ui;
    ui.load_fonts("", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ui.open_context(c.renderer);
    ui.show(main_screen(), -1);
    ui.refresh();
    for (auto _ : state) {
        const sdlfe::UiScreen fresh = main_screen();
        ui.show(fresh, -1);
        benchmark::DoNotOptimize(ui.refresh());
    }
}
BENCHMARK(BM_UnchangedShowAndRefresh);

// The least taking in an unchanged screen can cost: the fresh screen built as
// above and compared with the one shown.
void BM_BuildAndCompareTheScreen(benchmark::State& state) {
    const sdlfe::UiScreen shown = main_screen();
    for (auto _ : state) {
        const sdlfe::UiScreen fresh = main_screen();
        benchmark::DoNotOptimize(fresh == shown);
    }
}
KV3_BASELINE(BM_UnchangedShowAndRefresh, BM_BuildAndCompareTheScreen);

}  // namespace

BENCHMARK_MAIN();
