// The setup menu's open page, and each of its other pages, repainted at
// 1920 x 1080 (layout, clear, frame, tabs and texts through the font cache)
// beside one fill of the same canvas on the same software renderer; and CHECK MY FILES over a program folder of
// 2,000 small files with their record beside hashing the same files plainly;
// the UPDATES page laid out over 40 KB of release notes beside one plain
// wrapping of the same text.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/baseline.h"
#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/game_menu_impl.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/manifest/files_record.h"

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

KV3_BASELINE(BM_RepaintPage, BM_FillCanvas);

// Each page besides UPDATES repainted with every hook it reads set (page 3
// over a finished check with a few problems listed), beside the same fill.
void BM_RepaintPage(benchmark::State& state) {
    Video video;
    tolvek::sdl::MenuHooks hooks;
    hooks.window = video.window;
    hooks.game_title = "Korvash 3";
    hooks.game_version = "3.0.2";
    hooks.log = [](const std::string&) {};
    hooks.log_file = "/home/pilot/.kv3/logs/kv3.log";
    hooks.data_folder = "/home/pilot/.kv3";
    hooks.game_folder = "/games/korvash";
    hooks.program_folder = "/opt/kv3";
    hooks.report_address = "https://bugs.example/kv3";
    hooks.restart_for_setup = [] {};
    hooks.reset_game_settings = [] { return true; };
    tolvek::sdl::GameMenu menu(std::move(hooks), {});
    auto& impl = menu.impl();
    menu.open_game_files();
    const auto page = static_cast<std::int32_t>(state.range(0));
    impl.activate(100 + page);
    if (page == 3) {
        impl.check_job = std::make_unique<tolvek::sdl::GameMenu::Impl::CheckJob>();
        tolvek::sdl::GameMenu::Impl::CheckResult program, files;
        program.label = "The program";
        files.label = "The game files";
        files.files.has_record = true;
        files.files.as_installed = 120;
        files.files.changed = {"maps/m1.pak", "maps/m2.pak"};
        files.files.missing = {"video/intro.avi"};
        impl.check_job->results = {program, files};
        impl.check_job->finished.store(true);
    }
    menu.frame();
    for (auto _ : state) {
        impl.dirty = true;
        menu.frame();
        benchmark::DoNotOptimize(impl.picture_serial);
    }
}
BENCHMARK(BM_RepaintPage)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(5);

constexpr int kCheckedFiles = 2000;

// 2,000 files of 4 KiB in 20 folders, with their record; made once, and kept
// in KV3_BENCH_DIR (writing over the files again would make the file system
// flush each of them: seconds of waiting every run).
const std::filesystem::path& checked_folder() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path root = kv3test::bench_dir() / "menu-check";
        for (int i = 0; i < kCheckedFiles; ++i)
            kv3test::write_file_once(root / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".dat"),
                                     std::string(4096, static_cast<char>('a' + i % 26)));
        std::string error;
        tolvek::write_manifest(root.string(), {}, {}, &error);
        return root;
    }();
    return folder;
}

void BM_HashFilesPlainly(benchmark::State& state) {
    const std::filesystem::path& root = checked_folder();
    for (auto _ : state) {
        for (int i = 0; i < kCheckedFiles; ++i)
            benchmark::DoNotOptimize(tolvek::sha256_file(root / ("d" + std::to_string(i % 20)) /
                                                         ("f" + std::to_string(i) + ".dat")));
    }
}
// Both in wall time: the check runs on its job thread, so the menu thread's
// processor time would be only its wait (and Google Benchmark would run the
// check a hundred times to gather a tenth of a second of it).
KV3_BASELINE(BM_CheckMyFiles, BM_HashFilesPlainly)->UseRealTime();

void BM_CheckMyFiles(benchmark::State& state) {
    Video video;
    tolvek::sdl::MenuHooks hooks;
    hooks.window = video.window;
    hooks.log = [](const std::string&) {};
    hooks.program_folder = checked_folder().string();
    tolvek::sdl::GameMenu menu(std::move(hooks), {});
    auto& impl = menu.impl();
    for (auto _ : state) {
        impl.start_check();
        impl.check_job->thread.join();
        benchmark::DoNotOptimize(impl.check_job->results.front().files.as_installed);
    }
    if (impl.check_job->results.front().files.as_installed != kCheckedFiles)
        state.SkipWithError("not all files matched");
}
BENCHMARK(BM_CheckMyFiles)->UseRealTime()->Unit(benchmark::kMillisecond);

// 40 KB of release notes: headings, list lines with bold words and plain lines.
const std::string& forty_kb_of_notes() {
    static const std::string notes = [] {
        std::string text;
        for (int i = 0; text.size() < 40 * 1024; ++i) {
            text += "## Changes " + std::to_string(i) + "\n";
            text += "- **Faster** loading of the `maps` and the mechs' __paint__ in every mission\r\n";
            text += "A plain line that tells what changed in this release and why it matters.\n\n";
        }
        return text;
    }();
    return notes;
}

void BM_MeasureNotesPlainly(benchmark::State& state) {
    Video video;
    tolvek::sdl::MenuHooks hooks;
    hooks.window = video.window;
    hooks.log = [](const std::string&) {};
    tolvek::sdl::GameMenu menu(std::move(hooks), {});
    const std::string& notes = forty_kb_of_notes();
    for (auto _ : state) benchmark::DoNotOptimize(menu.impl().body_menu_font.wrap_text(notes, 17, 634).size());
}
KV3_BASELINE(BM_LayOutReleaseNotes, BM_MeasureNotesPlainly);

// The UPDATES page's measuring pass over one release with 40 KB of notes:
// the mark-up is read whole, the items are wrapped until the space is full.
void BM_LayOutReleaseNotes(benchmark::State& state) {
    Video video;
    tolvek::sdl::MenuHooks hooks;
    hooks.window = video.window;
    hooks.log = [](const std::string&) {};
    hooks.update_source.identity.repo = "korvash/kv3";
    hooks.update_source.catalogs = {"https://updates.example/catalog"};
    hooks.update_source.keys = {std::string(64, 'a')};
    tolvek::sdl::GameMenu menu(std::move(hooks), {});
    auto& impl = menu.impl();
    menu.open_game_files();
    impl.activate(101);
    impl.update.verdict = 2;
    impl.update.newest = "v9.0.0";
    impl.update.notes = {{"v9.0.0", forty_kb_of_notes()}};
    for (auto _ : state) {
        impl.lay_out();
        benchmark::DoNotOptimize(impl.items.size());
    }
}
BENCHMARK(BM_LayOutReleaseNotes);

}  // namespace

BENCHMARK_MAIN();
