// The setup menu's open page repainted at 1920 x 1080 (layout, clear, frame,
// tabs and texts through the font cache) beside one fill of the same canvas
// on the same software renderer.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/game_menu_impl.h"

namespace {

struct Video {
    Video() {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_Init(SDL_INIT_VIDEO);
        window = SDL_CreateWindow("bench", 1920, 1080, SDL_WINDOW_HIDDEN);
    }
    ~Video() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    SDL_Window* window = nullptr;
};

void BM_FillCanvas(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateSurface(1920, 1080, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    for (auto _ : state) {
        SDL_SetRenderDrawColor(renderer, 5, 8, 12, 184);
        SDL_RenderClear(renderer);
        SDL_RenderPresent(renderer);
        benchmark::DoNotOptimize(surface->pixels);
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroySurface(surface);
}
KV3_BASELINE(BM_RepaintOpenPage, BM_FillCanvas);

void BM_RepaintOpenPage(benchmark::State& state) {
    Video video;
    tolvek::sdl::MenuHooks hooks;
    hooks.window = video.window;
    hooks.game_title = "Korvash 3";
    hooks.log = [](const std::string&) {};
    hooks.game_actions.push_back({"upgrades", nullptr, nullptr, ""});
    tolvek::sdl::GameMenu menu(std::move(hooks), {});
    menu.open_game_files();
    menu.impl().set_status("A message line of a few words that wraps once or not at all.", 0);
    menu.frame();
    for (auto _ : state) {
        menu.impl().dirty = true;
        menu.frame();
        benchmark::DoNotOptimize(menu.impl().picture_serial);
    }
}
BENCHMARK(BM_RepaintOpenPage);

}  // namespace

BENCHMARK_MAIN();
