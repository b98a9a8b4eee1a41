// The launcher's main screen for a catalog of ten games: its rebuild
// (build_screen, with the entries, panels, buttons and the screen's log line)
// and its composition for the view (build_dialog_screens), then the
// composition alone, which every frame runs, beside copying the
// same UiScreen once, the least any frame's screen costs. Texts are measured in
// Debian's fonts when they are installed. The results are written to standard
// error, since the rebuild's log lines go to standard output (sent to
// /dev/null here).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "sdlfe/launcher_screens/screens.h"
#include "upgrades/update/catalog.h"
#include "upgrades/update/run_games.h"

namespace {

// The built-in six and four more games of the third family.
bool adopt_ten_games() {
    std::string text(upgrades::update::builtin_games_catalog_text());
    std::string more;
    for (int k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k + 1);
        more += R"(,
    {"key": "more)" +
                n + R"(", "family": "glasswing", "order": )" + std::to_string(7 + k) +
                R"(, "state": "released",
     "name": "More )" +
                n + R"(", "title": "MORE )" + n + R"(", "heading": "MORE )" + n + R"(", "button": "MORE )" +
                n + R"(",
     "description": "Another game of the series, with a description long enough to wrap onto a second line.",
     "repo": "more)" +
                n + R"(", "tag_prefix": "more)" + n + R"(-v", "program": "more)" + n + R"(",
     "assets": {"windows": "More)" +
                n + R"(-{tag}-win64.zip", "mac": "More)" + n + R"(-{tag}-mac.dmg", "linux": "More)" + n +
                R"(-{tag}-x86_64.AppImage"},
     "badge": "badge_glasswing.png", "min_launcher": "1.5.2"})";
    }
    const std::size_t end = text.rfind(']');
    text.insert(text.rfind('}', end) + 1, more);
    upgrades::update::CheckedCatalog checked;
    std::vector<std::string> problems;
    std::string error;
    if (!upgrades::update::check_catalog_names(text, "1.11.0", checked, problems, error)) {
        std::fprintf(stderr, "catalog: %s\n", error.c_str());
        return false;
    }
    for (const std::string& p : problems) std::fprintf(stderr, "catalog: %s\n", p.c_str());
    return upgrades::update::adopt_catalog(checked) && upgrades::update::run_game_count() == 10;
}

struct Fixture {
    sdlfe::LauncherOptions opts;
    sdlfe::Launcher l{opts};

    Fixture() {
        l.ui.load_fonts("", "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        l.screen = sdlfe::screen_main;
        l.korv3_install_known = true;
        l.korv3_install_folder = "C:/Games/Korvash 3";
        l.korv3_install_data = "1.2";
        l.program_version[0] = "v1.11.0";
        for (std::int32_t g = 0; g < 10; ++g) {
            l.update_state[static_cast<std::size_t>(g)].state = g % 2 ? 3 : 4;
            l.update_state[static_cast<std::size_t>(g)].release.tag =
                std::string(upgrades::update::catalog_game(g).tag_prefix) + "1.2.0";
        }
        for (std::size_t g = 3; g < 6; ++g) l.opts.game_program[g] = "/games/program" + std::to_string(g);
        for (std::size_t g = 0; g < 4; ++g) l.more_game_program[g] = "/games/more" + std::to_string(g);
        for (std::size_t g = 0; g < 10; ++g) l.install_kind[g] = 2;
        sdlfe::build_screen(l);
    }
};

void BM_BuildAndComposeTheMainScreen(benchmark::State& state) {
    Fixture f;
    std::size_t buttons = 0;
    for (auto _ : state) {
        sdlfe::build_screen(f.l);
        const sdlfe::UiScreen s = sdlfe::build_dialog_screens(f.l);
        buttons += s.buttons.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["panels"] = static_cast<double>(f.l.panels.size());
    benchmark::DoNotOptimize(buttons);
}
BENCHMARK(BM_BuildAndComposeTheMainScreen);

// What every frame pays: the composition alone, the lists rebuilt once.
void BM_ComposeTheMainScreen(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        const sdlfe::UiScreen s = sdlfe::build_dialog_screens(f.l);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ComposeTheMainScreen);

void BM_CopyTheSameUiScreen(benchmark::State& state) {
    Fixture f;
    const sdlfe::UiScreen composed = sdlfe::build_dialog_screens(f.l);
    for (auto _ : state) {
        sdlfe::UiScreen copy = composed;
        benchmark::DoNotOptimize(copy);
    }
}
KV3_BASELINE(BM_BuildAndComposeTheMainScreen, BM_CopyTheSameUiScreen);
KV3_BASELINE(BM_ComposeTheMainScreen, BM_CopyTheSameUiScreen);

}  // namespace

int main(int argc, char** argv) {
    if (!adopt_ten_games()) return 1;
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
