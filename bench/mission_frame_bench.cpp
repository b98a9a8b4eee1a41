// A mission frame of the synthetic game as the renderer draws it, beside a
// plain SDL GPU program drawing the same frame in one render pass. The frame
// is taken from the program itself: kv3 plays the synthetic mission c1m1 with
// the render recorder on (KV3_R3D_RECORD) and keeps one mission frame's calls
// with the textures alive when it began. Ours replays that frame's calls on
// the renderer in a shown 1280 x 960 window (its scenes, the 2D canvas's upload
// and quad, the HUD's depth clear and panels, the zoom view, the end of the
// frame). The reference has the frame's triangles as lists already; each frame
// it uploads them and the textures the frame updates (the canvas, the
// shadows) once, and draws them with the renderer's shaders, pipelines and
// samplers straight into the window in one render pass (bench/plain_frame.h).
// The same two also run as whole processes: kv3 drawing its mission frames in
// a shown window at 640 x 480 and 1280 x 960, a mech near and far, beside the
// bare program (kv3_bench_plain_frame) drawing a frame recorded from the same
// run as often in a window of the same size. Needs a display (run it under
// xvfb-run).

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/baseline.h"
#include "bench/gpu_display.h"
#include "bench/plain_frame.h"
#include "bench/process.h"
#include "bench/run_kv3.h"
#include "platform/render3d.h"
#include "sdlfe/render/render3d.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3bench::Call;
using kv3bench::Recorded;

constexpr int kWidth = 1280;
constexpr int kHeight = 960;
// The frame kept: the 80th the program ends, well inside the mission.
constexpr int kRecordedFrame = 80;

// ---------------------------------------------------------------------------
// The recorded frame.

// Runs kv3 on the synthetic game's c1m1, hidden and on the fixed 33 ms step,
// for `frames` mission frames with `extra` added to the environment; empty
// when it ended with 0.
const fs::path& game_folder() {
    static const fs::path game = [] {
        const fs::path folder = kv3test::bench_dir() / "mission-frame-game";
        fs::remove_all(folder);
        kv3test::write_game_folder(folder, kv3test::GameFolderOptions{});
        return folder;
    }();
    return game;
}

std::string run_mission(int frames, const std::string& extra, const char* mission = "c1m1") {
    const fs::path& game = game_folder();
    const fs::path w = kv3test::bench_dir() / "mission-frame-write";
    fs::remove_all(w);
    std::vector<std::string> env;
    if (!extra.empty()) env.push_back(extra);
    const int code =
        kv3bench::run_kv3(KV3_BINARY, w.string(), game.string(), frames, {"--mission", mission}, env);
    if (code == -1) return "kv3 could not be started";
    if (code != 0) return "kv3 did not end with 0 (no display?)";
    return {};
}

// The recorder keeps one mission frame's calls.
std::string record_frame(const fs::path& recording) {
    return run_mission(60, "KV3_R3D_RECORD=" + recording.string() + ":" + std::to_string(kRecordedFrame) +
                               ":" + std::to_string(kRecordedFrame + 1));
}

// The recorded frame's calls, read once; `why` says what went wrong.
const Recorded& recorded() {
    static const Recorded r = [] {
        const fs::path path = kv3test::bench_dir() / "mission-frame.rec";
        Recorded out;
        out.why = record_frame(path);
        return out.why.empty() ? kv3bench::read_recording(path.string()) : out;
    }();
    return r;
}

// ---------------------------------------------------------------------------
// The display.

kv3bench::GpuDisplay& display_of_run() {
    return kv3bench::GpuDisplay::get("kv3 mission frame bench", kWidth, kHeight);
}

bool ready(benchmark::State& state) {
    const Recorded& r = recorded();
    if (!r.why.empty()) {
        state.SkipWithError(r.why.c_str());
        return false;
    }
    if (display_of_run().window == nullptr) {
        state.SkipWithError(("no window (run under xvfb-run): " + display_of_run().why).c_str());
        return false;
    }
    return true;
}

// The recorded calls from `first` on, made on `target` with the ids mapped.
void replay(platform::Render3D& target, const std::vector<Call>& calls, std::size_t first, std::size_t last,
            std::map<std::int32_t, std::int32_t>& ids) {
    auto id_of = [&ids](std::int32_t id) {
        const auto found = ids.find(id);
        return found != ids.end() ? found->second : -1;
    };
    for (std::size_t i = first; i < last; ++i) {
        const Call& c = calls[i];
        switch (c.kind) {
            case Call::create:
                ids[c.id] = target.create_texture(
                    c.a[0], c.a[1], c.pixels.empty() ? nullptr : c.pixels.data(), c.texture_kind);
                break;
            case Call::create_no_mips:
                ids[c.id] = target.create_texture_no_mips(c.a[0], c.a[1],
                                                          c.pixels.empty() ? nullptr : c.pixels.data());
                break;
            case Call::release:
                target.release_texture(id_of(c.id));
                break;
            case Call::update:
                target.update_texture(id_of(c.id), c.a[0], c.a[1],
                                      c.pixels.empty() ? nullptr : c.pixels.data());
                break;
            case Call::viewport:
                target.set_viewport(c.a[0], c.a[1], c.a[2], c.a[3]);
                break;
            case Call::clear:
                target.clear(static_cast<std::uint32_t>(c.a[0]), static_cast<std::uint32_t>(c.a[1]),
                             static_cast<std::uint32_t>(c.a[2]), static_cast<std::uint32_t>(c.a[3]));
                break;
            case Call::clear_depth:
                target.clear_depth_rect(c.a[0], c.a[1], c.a[2], c.a[3]);
                break;
            case Call::begin:
                target.begin_scene();
                break;
            case Call::end:
                target.end_scene();
                break;
            case Call::draw: {
                platform::Render3DState s = c.state;
                if (s.texture >= 0) s.texture = id_of(s.texture);
                target.draw(c.primitive, c.vertices.data(), static_cast<std::int32_t>(c.vertices.size()), s);
                break;
            }
            case Call::fog:
                target.set_fog_color(static_cast<std::uint32_t>(c.a[0]), static_cast<std::uint32_t>(c.a[1]),
                                     static_cast<std::uint32_t>(c.a[2]));
                break;
            case Call::bias:
                target.set_lod_bias(c.value);
                break;
            case Call::flush:
                target.flush_scene();
                break;
            case Call::end_frame:
                target.end_frame();
                break;
            case Call::other:
                break;
        }
    }
}

void BM_MissionFrame(benchmark::State& state) {
    if (!ready(state)) return;
    const Recorded& r = recorded();
    kv3bench::GpuDisplay& display = display_of_run();
    sdlfe::SdlRender3D renderer(display.device, display.window);
    if (!renderer.ready()) {
        state.SkipWithError("the renderer's shaders were not made");
        return;
    }
    std::map<std::int32_t, std::int32_t> ids;
    replay(renderer, r.calls, 0, r.frame_begins, ids);
    // One frame before timing, which also makes the pipelines and samplers.
    replay(renderer, r.calls, r.frame_begins, r.calls.size(), ids);
    for (auto _ : state) {
        replay(renderer, r.calls, r.frame_begins, r.calls.size(), ids);
        SDL_PumpEvents();
    }
    SDL_WaitForGPUIdle(display.device);
    state.SetLabel(std::to_string(r.scenes) + " scenes at " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight));
}
// A second of frames (some twenty to fifty on the software GPU) holds the
// mean frame within a few percent; three seconds, with the runs that find the
// iteration count, made this program a tenth of the whole table's run.
BENCHMARK(BM_MissionFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---------------------------------------------------------------------------
// The plain program.

void BM_PlainSdlMissionFrame(benchmark::State& state) {
    if (!ready(state)) return;
    kv3bench::GpuDisplay& display = display_of_run();
    kv3bench::PlainProgram plain(display.device, display.window, kWidth, kHeight);
    if (const std::string failed = plain.make(recorded()); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    for (auto _ : state) {
        if (const std::string failed = plain.draw(); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
    }
    SDL_WaitForGPUIdle(display.device);
    state.SetLabel(plain.label());
}
KV3_BASELINE(BM_MissionFrame, BM_PlainSdlMissionFrame)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// ---------------------------------------------------------------------------
// Drawn mission frames as whole processes.

// The frames each timed run of a drawn row draws; the frame recorded for the
// bare program is among them.
constexpr int kDrawnFrames = 60;

// One shown run of kv3 on c1m1 in a window of `width` x `height` for `frames`
// frames, the player held `metres` from the nearest mech and facing it, with
// `extra` added to the environment; its seconds, or a negative number when it
// did not end with 0.
double drawn_kv3(int width, int height, int metres, int frames, const std::string& extra = {}) {
    const fs::path w = kv3test::bench_dir() / "drawn-frame-write";
    fs::remove_all(w);
    std::vector<std::string> env;
    if (!extra.empty()) env.push_back(extra);
    const auto start = std::chrono::steady_clock::now();
    const int code =
        kv3bench::run_kv3(KV3_BINARY, w.string(), game_folder().string(), frames,
                          {"--mission", "c1m1", "--seed", "7", "--mech-ahead", std::to_string(metres),
                           "--windowed", "--window", std::to_string(width) + "x" + std::to_string(height)},
                          env, nullptr, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? seconds : -1.0;
}

// One run of the bare program drawing `recording` `frames` times in a shown
// window of `width` x `height`; its seconds, or a negative number when it failed.
double drawn_bare(const fs::path& recording, int width, int height, int frames) {
    const auto start = std::chrono::steady_clock::now();
    const int code = kv3bench::run_process({KV3_BENCH_PLAIN_FRAME, recording.string(), std::to_string(width),
                                            std::to_string(height), std::to_string(frames)},
                                           kv3bench::Output::inherit)
                         .code;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return code == 0 ? seconds : -1.0;
}

// A drawn frame of the game at the first argument's width (the height three
// quarters of it), the player the second argument's metres from a mech (a
// mech close by fills much of the view; one far off leaves mostly ground and
// sky), beside the bare program drawing the same frame's recorded calls in a
// window of the same size, both as whole processes: each side's time a frame
// is its run of kDrawnFrames frames less its run of one (the start, the
// mission's load or the recording's read and the opening textures), over the
// frames between. Each iteration runs the four, the sides and the long and
// short runs turn about from one iteration to the next.
void BM_DrawnMissionFrameProcess(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const int metres = static_cast<int>(state.range(1));
    const fs::path recording = kv3test::bench_dir() / ("drawn-frame-" + std::to_string(width) + "-" +
                                                       std::to_string(metres) + ".rec");
    fs::remove(recording);
    if (drawn_kv3(width, height, metres, kDrawnFrames,
                  "KV3_R3D_RECORD=" + recording.string() + ":" + std::to_string(kRecordedFrame) + ":" +
                      std::to_string(kRecordedFrame + 1)) < 0) {
        state.SkipWithError("kv3 did not end with 0 (no display?)");
        return;
    }
    const Recorded r = kv3bench::read_recording(recording.string());
    if (!r.why.empty()) {
        state.SkipWithError(r.why.c_str());
        return;
    }
    const std::size_t triangles = kv3bench::plain_frame(r.calls, r.frame_begins).vertices.size() / 3;
    double ours_total = 0, theirs_total = 0;
    bool flip = false;
    for (auto _ : state) {
        double ours[2] = {0, 0}, theirs[2] = {0, 0};  // one frame, kDrawnFrames
        for (int turn = 0; turn < 4; ++turn) {
            const int step = flip ? 3 - turn : turn;
            const bool game = step < 2;
            const int longer = step % 2 == 0 ? 1 : 0;
            const int frames = longer != 0 ? kDrawnFrames : 1;
            const double seconds = game ? drawn_kv3(width, height, metres, frames)
                                        : drawn_bare(recording, width, height, frames);
            if (seconds < 0) {
                state.SkipWithError(game ? "kv3 did not end with 0" : "the bare program did not end with 0");
                return;
            }
            (game ? ours : theirs)[longer] = seconds;
        }
        flip = !flip;
        const double ours_frame = std::max(0.0, ours[1] - ours[0]) / (kDrawnFrames - 1);
        const double theirs_frame = std::max(0.0, theirs[1] - theirs[0]) / (kDrawnFrames - 1);
        ours_total += ours_frame;
        theirs_total += theirs_frame;
        state.SetIterationTime(ours_frame);
    }
    kv3bench::report_ratio(state, "bare_frame_process", "bare_ms", ours_total, theirs_total,
                           "ratio = a drawn frame of kv3 / of the bare program at " + std::to_string(width) +
                               "x" + std::to_string(height) + ", a mech " + std::to_string(metres) +
                               " m ahead (" + std::to_string(triangles) + " triangles), " +
                               std::to_string(kDrawnFrames) + " frames less one, whole processes");
}
BENCHMARK(BM_DrawnMissionFrameProcess)
    ->Args({640, 20})
    ->Args({640, 300})
    ->Args({1280, 20})
    ->Args({1280, 300})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// An unattended run of a mission for the first argument's frames (the second
// names the mission: 1 for c1m1, whose fight lasts some 4,900 frames before its
// fade and debriefing, 2 for c1m2, whose player lives through every frame
// asked), hidden with fixed 33 ms steps, less the same run for one frame (the
// start and the mission's load), beside the game time those frames stand for:
// the ratio is real time over the game time of mission frames alone. The start alone varies by tens of
// milliseconds from run to run, as much as 300 frames take: each iteration times three pairs of runs side by
// side and keeps the middle one of their differences. The synthetic game is written, and read once, before
// any run is timed: its writing fell in the first one-frame run and took its time off the first difference.
void BM_UnattendedMissionRun(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    constexpr int kPairs = 3;
    using Clock = std::chrono::steady_clock;
    double game_seconds = 0;
    const char* const mission = state.range(1) == 1 ? "c1m1" : "c1m2";
    if (const std::string failed = run_mission(1, {}, mission); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> differences;
        std::string failed;
        for (int pair = 0; pair < kPairs && failed.empty(); ++pair) {
            const auto before = Clock::now();
            failed = run_mission(1, {}, mission);
            const auto middle = Clock::now();
            if (failed.empty()) failed = run_mission(frames, {}, mission);
            const auto after = Clock::now();
            const double start = std::chrono::duration<double>(middle - before).count();
            const double all = std::chrono::duration<double>(after - middle).count();
            differences.push_back(all > start ? all - start : 0.0);
        }
        if (!failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        std::sort(differences.begin(), differences.end());
        state.SetIterationTime(differences[differences.size() / 2]);
        game_seconds += (frames - 1) * 0.033;
    }
    kv3bench::report_baseline_seconds(state, "game_time", game_seconds);
    state.SetLabel(std::to_string(frames) + " frames of " + mission +
                   ", hidden, --frame-ms 33, the middle of " + std::to_string(kPairs) + " pairs");
}
// c1m1's frames stay within its fight: 9,000 would end in its debriefing.
BENCHMARK(BM_UnattendedMissionRun)
    ->Args({300, 1})
    ->Args({1800, 1})
    ->Args({4800, 1})
    ->Args({300, 2})
    ->Args({1800, 2})
    ->Args({9000, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
