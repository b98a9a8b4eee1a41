// Each of the launcher's test screens (the shots' --launcher-screen ids) drawn
// as a shot draws it, at 854 x 480 on a software renderer (the screen's view
// pushed, laid out and rendered), beside a plain fill of a surface of the same
// size. The screens are set up once, outside the timing, with the launcher's
// real steps; the launcher's log lines go to standard output (sent to
// /dev/null by bench.sh), the results to standard error.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/baseline.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/launcher_play/play.h"
#include "sdlfe/launcher_screens/screens.h"

namespace {

// "update" and "updatebox" are left out: they ask the release homes, which a
// benchmark does not reach.
constexpr std::array<const char*, 21> kScreens = {"main",     "pick",     "setup",
                                                  "files",    "disc",     "data",
                                                  "notes",    "found",    "place",
                                                  "nomusic",  "vrnotes",  "vrdisc",
                                                  "work",     "copies",   "vrcopies",
                                                  "glsfiles", "game:kv3", "game:kv3:uninstall",
                                                  "game:vr",  "game:gls", "game:gls:uninstall"};

struct Canvas {
    SDL_Surface* surface = SDL_CreateSurface(854, 480, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ~Canvas() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_DestroySurface(surface);
    }
};

void use_steps() {
    static const bool done = [] {
        sdlfe::use_launcher_screens();
        sdlfe::use_launcher_installs();
        sdlfe::use_launcher_actions();
        sdlfe::use_launcher_play();
        sdlfe::use_launcher_lookups();
        sdlfe::use_launcher_games();
        return true;
    }();
    (void)done;
}

void BM_PlainFill(benchmark::State& state) {
    Canvas c;
    const SDL_PixelFormatDetails* format = SDL_GetPixelFormatDetails(c.surface->format);
    for (auto _ : state) {
        SDL_FillSurfaceRect(c.surface, nullptr, SDL_MapRGB(format, nullptr, 8, 8, 12));
        benchmark::DoNotOptimize(c.surface->pixels);
    }
}
KV3_BASELINE(BM_TestScreen, BM_PlainFill);

void BM_TestScreen(benchmark::State& state) {
    use_steps();
    const std::string id = kScreens[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(id);
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "kv3-bench-test-screens";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    sdlfe::LauncherOptions opts;
    opts.data_folder = data.string();
    opts.sounds = false;
    opts.shot_screen = id;
    opts.shot_path = (data / "unused.bmp").string();
    auto l = std::make_unique<sdlfe::Launcher>(opts);
    sdlfe::LauncherSteps& steps = sdlfe::launcher_steps();
    const std::string font = steps.font_file("");
    l->ui.load_fonts("", font, font);
    steps.shot_screen(*l);
    steps.build_screen(*l);
    if (!l->buttons.empty()) l->hover = 0;
    Canvas c;
    if (!c.renderer || !l->ui.open_context(c.renderer)) {
        state.SkipWithError("no software renderer");
        return;
    }
    l->renderer = c.renderer;
    for (auto _ : state) {
        steps.redraw(*l);
        l->ui.render();
        SDL_RenderPresent(c.renderer);
    }
    l->ui.close_context();
    l->renderer = nullptr;
    l.reset();
}
BENCHMARK(BM_TestScreen)->DenseRange(0, static_cast<int>(kScreens.size()) - 1);

}  // namespace

int main(int argc, char** argv) {
    // A kit test run reaches no network, whatever a screen's steps would ask.
    setenv("TOL_VEK_TEST", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
