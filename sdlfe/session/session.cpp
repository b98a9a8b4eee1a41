#include "sdlfe/session/session.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/host.h"
#include "draxel/qin/input_state.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entries/game_commands.h"
#include "korv3/engine/media/screenshot.h"
#include "korv3/net/message_layer.h"
#include "platform/os/regular_file.h"
#include "platform/os/run_limit.h"
#include "platform/os/shared_library.h"
#include "sdlfe/desktop/desktop.h"
#include "sdlfe/input/input.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/session/devices/devices.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/editor/session_editor.h"
#include "sdlfe/session/menu/menu_hooks.h"
#include "sdlfe/session/mods/install_hooks.h"
#include "sdlfe/session/mods/restart_hooks.h"
#include "sdlfe/session/net_platform.h"
#include "sdlfe/session/pilot_door.h"
#include "sdlfe/session/test_hooks/test_hooks.h"
#include "sdlfe/session/wirings/module_wirings.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/crash_report.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/startup/log_system.h"
#include "sdlfe/startup/program/program.h"
#include "sdlfe/twod/twod_host.h"
#include "sdlfe/viewers/start_target.h"
#include "sdlfe/window/display_loss.h"
#include "sdlfe/window/driver_preload.h"
#include "sdlfe/window/focus.h"
#include "sdlfe/window/pump.h"
#include "sdlfe/window/window.h"

namespace sdlfe {

namespace {

constexpr std::uint32_t kRamBeforeRead = 4096;

SdlInput* g_session_input = nullptr;

bool env_set(const char* name) {
    return std::getenv(name) != nullptr;
}

#ifdef KV3_TEST_DOORS
// Test builds only: KV3_TEST_SCREENSHOT runs the screenshot command once after
// the loop, as in a multiplayer game, over a test card painted into the canvas
// (pixel i is the high half of i x 2654435761). "fail" makes the writing of
// the picture's file fail.
void test_screenshot(korv3::GameEngine& engine) {
    const char* value = std::getenv("KV3_TEST_SCREENSHOT");
    if (value == nullptr || *value == '\0') return;
    if (std::string(value) == "fail")
        platform::set_file_fault([](platform::FileOp op, const std::filesystem::path& path) {
            const std::string name = path.filename().string();
            return op == platform::FileOp::write && name.ends_with(".bmp.part");
        });
    engine.take_3d_frame();
    std::span<std::uint16_t> canvas = engine.canvas_pixels();
    for (std::size_t i = 0; i < canvas.size(); ++i)
        canvas[i] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(i) * 2654435761u) >> 16);
    korv3::screenshot_door = true;
    if (auto command = korv3::game_command_callbacks().screenshot) command(126, 0, 0, 0);
    korv3::screenshot_door = false;
    platform::set_file_fault({});
}
#endif

// SDL's video for the whole session, the joysticks when the system has any.
class SdlVideo {
public:
    SdlVideo() {
        ok_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
        platform::os::keep_controller_library_loaded();
        if (ok_ && SDL_InitSubSystem(SDL_INIT_JOYSTICK)) joystick_ = true;
    }
    ~SdlVideo() {
        if (joystick_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        if (ok_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool joystick_ = false;
};

// Objects that other parts reach through process-wide pointers must be let go
// before the objects themselves; declared after the last of them, this is
// destroyed first, on every path out of the session.
struct ProcessWideReset {
    ~ProcessWideReset() {
        // The game modules' own: the HUDs' 2D objects, the entity icons, the mech library.
        session::release_module_state();
        qgame::App::set_instance(nullptr);
        korv3::movie_player() = korv3::MoviePlayer{};
        qin::shutdown();
        qin::set_input_device(nullptr);
        qin::set_current_host(nullptr);
        g_session_input = nullptr;
    }
};

}  // namespace

SdlInput* session_input() {
    return g_session_input;
}

namespace session {

std::uint32_t movie_wait_ms(double next_s, double now_s, bool presented) {
    constexpr double kUnknownMs = 5.0;
    constexpr double kLongestMs = 100.0;
    if (presented) return 0;
    const double ms = next_s < 0.0 ? kUnknownMs : std::ceil((next_s - now_s) * 1000.0 - 1e-6);
    return static_cast<std::uint32_t>(std::clamp(ms, 1.0, kLongestMs));
}

std::uint32_t MoviePace::wait_ms(double clock_ms, std::uint64_t wall_ms) {
    const double wall = static_cast<double>(wall_ms);
    if (!started_) {
        started_ = true;
        wall_at_zero_ = wall - clock_ms;
        return 0;
    }
    const double ahead = wall_at_zero_ + clock_ms - wall;
    // Far behind (the frames took longer than the movie's time): start again from now.
    if (ahead < -100.0) wall_at_zero_ = wall - clock_ms;
    return ahead <= 0.0 ? 0u : static_cast<std::uint32_t>(std::min(ahead, 100.0));
}

WindowMode window_mode(const Args& args, bool first_start) {
    const bool unattended =
        args.hidden || args.frames > 0 || !args.campaign_chain.empty() || !args.action_chain.empty();
    WindowMode mode;
    mode.fit = !args.window_given;
    mode.fullscreen = !args.window_given && !args.windowed && !unattended;
    mode.desktop = !unattended || first_start;
    return mode;
}

bool test_run(const Args& args) {
    return args.frames > 0 || !args.shot_file.empty() || !args.campaign_chain.empty() ||
           !args.action_chain.empty();
}

bool boxes_allowed(const Args& args) {
    return !args.hidden && !test_run(args);
}

bool unattended_run(const Args& args) {
    return nobody_watches(args);
}

bool scripted_input(const Args& args) {
    return !args.clicks.empty() || !args.mouse_moves.empty() || !args.taps.empty();
}

bool nothing_leads_on(const Args& args) {
    if (!unattended_run(args) || args.frames > 0 || !args.shot_file.empty() || scripted_input(args)) return false;
    // What may take a run out of the menus by itself: the chains, a briefing's
    // clicks, a campaign entry's start, a joined host that starts its game
    // (a host's own lobby waits for a START nobody presses), --win and --lose.
    if (!args.campaign_chain.empty() || !args.action_chain.empty() || !args.briefing.empty() || !args.entry.empty() ||
        !args.join.empty() || !args.net_lan.empty() || args.win > 0 || args.lose > 0)
        return false;
#ifdef KV3_TEST_DOORS
    // The test doors that play the menus: the screen pilot, the setup menu's
    // keys, the lobby's rounds, the editor's opening.
    for (const char* door : {"KV3_TEST_PILOT", "KV3_MENU_AT", "KV3_MENU_KEYS", "KV3_TEST_LOBBY_ROUNDS", "KV3_EDITOR_AT"})
        if (const char* value = std::getenv(door); value != nullptr && *value != '\0') return false;
#endif
    return true;
}

bool boxes_go_unanswered(const Args& args) {
    // Scripted clicks, moves and keys may answer a box as a player would.
    return unattended_run(args) && !scripted_input(args);
}

std::vector<std::string> drivers_not_reached(const Args& args, const PassCounters& counters,
                                             const std::array<std::int32_t, 8>& players_seen) {
    std::vector<std::string> lines;
    const std::string none = "no multiplayer mission was entered through the menus in " +
                             std::to_string(counters.frames) + " frames";
    if (counters.game_in_frame < 0) {
        if (args.frames_ingame > 0)
            lines.push_back("kv3: --frames-ingame " + std::to_string(args.frames_ingame) + " not reached: " + none);
        if (args.shot_frame_ingame > 0)
            lines.push_back("kv3: --shot-frame-ingame " + std::to_string(args.shot_frame_ingame) +
                            " not reached: " + none);
    }
    for (const ScriptedClick& c : args.clicks) {
        // 9 players or more are never in, by design: such a click is never meant to come.
        if (c.players < 1 || c.players > static_cast<std::int32_t>(players_seen.size())) continue;
        if (players_seen[static_cast<std::size_t>(c.players - 1)] >= 0) continue;
        lines.push_back("kv3: --click-players " + std::to_string(c.x) + "," + std::to_string(c.y) + "@" +
                        std::to_string(c.frame) + "/" + std::to_string(c.players) + " not reached: " +
                        std::to_string(c.players) + " players were never in, in " + std::to_string(counters.frames) +
                        " frames");
    }
    return lines;
}

bool clock_paced(const Args& args) {
    return args.frame_ms > 0 &&
           (args.host || !args.join.empty() || args.net_port >= 0 || !args.net_lan.empty() || args.net_soak);
}

std::string old_command_line(const Args& args) {
    return "korv3.exe" + args.old_switches;
}

std::string frame_time_report(std::vector<double> times_ms) {
    if (times_ms.empty()) return {};
    std::sort(times_ms.begin(), times_ms.end());
    const std::size_t n = times_ms.size();
    double sum = 0.0;
    for (const double t : times_ms) sum += t;
    const auto at = [&](double fraction) {
        const auto index = static_cast<std::size_t>(std::floor(fraction * static_cast<double>(n)));
        return times_ms[std::min(n - 1, index)];
    };
    char line[256];
    std::snprintf(
        line, sizeof line,
        "kv3: frame times over %zu frames: mean %.2f ms, median %.2f, p95 %.2f, p99 %.2f, max %.2f\n", n,
        sum / static_cast<double>(n), at(0.5), at(0.95), at(0.99), times_ms.back());
    return line;
}

std::int32_t shot_frame_of(const Args& args, const PassCounters& counters) {
    if (args.shot_frame_ingame <= 0) return args.shot_frame;
    return counters.game_in_frame >= 0 ? counters.game_in_frame + args.shot_frame_ingame : -1;
}

void install_pass_hooks(SdlPump& pump, const Args& args, SdlClock& clock, PassCounters& counters) {
    if (args.frame_ms != 0 || frame_hook()) {
        pump.idle = [&clock] {
            if (clock.step() != 0) clock.idle_step();
            if (frame_hook()) frame_hook()();
        };
    }
    if (args.frames > 0 || args.frames_ingame > 0 || !args.shot_file.empty()) {
        pump.quit_check = [&args, &counters] {
            const std::int32_t in = counters.game_in_frame;
            const std::int32_t shot = shot_frame_of(args, counters);
            return (args.frames > 0 && counters.frames >= args.frames) ||
                   (args.frames_ingame > 0 && in >= 0 && counters.frames >= in + args.frames_ingame) ||
                   (!args.shot_file.empty() && shot >= 0 && counters.frames > shot) || counters.quit_asked;
        };
    }
    // Unless the menus' test hook counts the presented frames, the session
    // counts a frame at each pass of the loop that finds no event waiting.
    pump.idle = [&counters, &args, inner = std::move(pump.idle)] {
        if (inner) inner();
        if (!counters.frames_by_observer) {
            count_frame(counters, args, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
            return;
        }
        // The idle comes before the pass's frame: a pass that presented no
        // frame is counted at the next one.
        if (counters.passes++ > 0 && !counters.observed && counters.unobserved_pass) counters.unobserved_pass();
        counters.observed = false;
    };
}

std::vector<ScriptedKey> scripted_keys_at(const Args& args, std::int32_t frame) {
    std::vector<ScriptedKey> keys;
    for (const ScriptedTap& t : args.taps) {
        if (t.in_game != 0 || t.key <= 0) continue;
        int scancode = 0;
        while (scancode < SDL_SCANCODE_COUNT && scancode_to_key(scancode) != t.key) ++scancode;
        if (scancode == SDL_SCANCODE_COUNT) continue;
        if (t.first_frame == frame) keys.push_back({scancode, true});
        if (t.last_frame == frame && t.last_frame > t.first_frame) keys.push_back({scancode, false});
    }
    return keys;
}

std::vector<ScriptedPointer> scripted_pointer_at(const std::vector<ScriptedClick>& clicks, std::int32_t frame,
                                                 std::int32_t screen_width) {
    std::vector<ScriptedPointer> moves;
    // The menus are drawn at the screen's left edge, centred or at its right
    // edge; a click's fourth number says which of them its place is on.
    const std::int32_t spare = std::max(0, screen_width - kMenuScreenWidth);
    for (const ScriptedClick& c : clicks) {
        if (c.in_game != 0 || c.return_to_menus != 0 || c.players != 0 || c.sessions != 0 || c.lobby != 0)
            continue;
        const std::int32_t x = c.x + (c.lab_default == 2 ? spare : c.lab_default == 1 ? spare / 2 : 0);
        if (c.frame == frame) moves.push_back({x, c.y, c.hover != 0 ? -1 : 1});
        if (c.hover == 0 && c.frame + 2 == frame) moves.push_back({x, c.y, 0});
    }
    return moves;
}

void count_frame(PassCounters& counters, const Args& args, std::uint64_t reading, std::uint64_t frequency) {
    ++counters.frames;
    if (args.frame_times <= 0 || counters.frames < args.frame_times || frequency == 0) return;
    if (counters.last_reading != 0 && reading >= counters.last_reading) {
        counters.frame_times.push_back(static_cast<double>(reading - counters.last_reading) * 1000.0 /
                                       static_cast<double>(frequency));
    }
    counters.last_reading = reading;
}

void fill_input_hooks(SdlInput& input, SdlWindow& window, const korv3::Korv3App& app, const Args& args) {
    input.is_windowed = [&args, &window] { return !args.hidden && !window.fullscreen; };
    input.in_mission = [&app] { return app.current_state() == &korv3::GameStates::instance().core; };
    // KV3_FOCUS_AT's query and note take the focus watch's place in test builds (test_hooks.h).
    if (!args.hidden) {
        input.has_focus = FocusWatch{window.window};
        input.nudge_focus = [&window] { return nudge_focus(window.window); };
        input.focus_report = [&window] { return describe_focus(window.window); };
    }
    input.set_pointer = [](float x, float y) {
        qin::set_pointer_pixels(static_cast<std::int32_t>(std::lround(x)),
                                static_cast<std::int32_t>(std::lround(y)));
    };
}

}  // namespace session

namespace {

// The GPU driver's load begun ahead of a session, until that session's device is made.
std::optional<DriverPreload>& driver_preload() {
    static std::optional<DriverPreload> preload;
    return preload;
}

}  // namespace

void begin_session_ahead() {
    if (driver_preload()) return;
    // SDL's own start first: it may start a helper process (the desktop
    // bus's), which the driver's load must not be under way in another
    // thread for, holding the allocator's or the loader's locks the child
    // would then wait on for ever.
    (void)SDL_InitSubSystem(0);
    driver_preload().emplace();
}

int run(const Args& args, platform::VideoForWindows* video) {
    korv3::hold_folder_lists();
    // Window and GPU. The GPU driver loads (if it does not already) while
    // SDL's video starts, and is done before the device is made.
    begin_session_ahead();
    SdlVideo sdl_video;
    // The driver's load ends before SDL makes its device: the drivers' start
    // is not safe beside another one on a second thread.
    if (driver_preload()) driver_preload()->finish();
    SdlWindow window;
    const bool window_made =
        sdl_video.ok() &&
        create_gpu_device(
            window, args.hidden, static_cast<SDL_Window*>(args.launcher_window),
            args.window_given ? WindowSize{args.window_size[0], args.window_size[1]} : kDefaultWindowSize);
    driver_preload().reset();
    if (!window_made) {
        std::string message =
            "Korvash 3 could not open its window or graphics (" + std::string(graphics_in_use()) + "): ";
        const std::string reason = SDL_GetError();
        message += reason;
        // No display at all (SDL found no video device, or was told to draw off screen): what to do instead.
        const char* driver = std::getenv("SDL_VIDEO_DRIVER");
        const bool off_screen = driver != nullptr && (std::string_view(driver) == "offscreen" ||
                                                      std::string_view(driver) == "dummy");
        if (off_screen || reason.find("No available video device") != std::string::npos)
            message += "\n\nThere is no display to show the game on. Start kv3 from a desktop session; for an "
                       "unattended run give it a virtual display (xvfb-run -a kv3 ...).";
        const std::string advice = vulkan_advice(vulkan_check_mode());
        if (!advice.empty()) message += "\n\n" + advice;
        show_start_error(message, args.hidden);
        return 1;
    }
    // A shown start into the menus draws the 2D screens' pipelines first:
    // their programs are compiled while the rest of the start runs. (A hidden
    // window's frames are drawn only when read, so its start may draw none;
    // a window whose scene is the screens' size shows them as copies, and the
    // menus' layer laid over them on the processor.)
    if (!args.hidden && args.mission.empty() && args.dialog_file.empty() && args.movie.empty() &&
        window.renderer && !window.renderer->screens_drawn_as_copies(kGameWidth, kGameHeight))
        window.renderer->warm_first_pipelines();

    // The display's loss ends the game at once: the others in a network game
    // hear this one leave, and the player's data is saved.
    end_on_display_loss([] {
        if (qnet::Transport* transport = qnet::session_state().transport) transport->close_session();
        release_player_data();
        // The end skips the exit's steps: what the log's filter holds is written first.
        unfilter_standard_streams();
    });

    // A hidden window shows no frame: only those shot or read back are drawn,
    // the game's every step still runs.
    if (window.renderer) window.renderer->draw_unseen_frames = !args.hidden;
    // The first frame shown makes the ready file a launcher waits for.
    if (window.renderer) window.renderer->frame_shown = [] { note_first_frame(); };
    struct FrameShownReset {
        SdlWindow& window;
        ~FrameShownReset() {
            if (window.renderer) window.renderer->frame_shown = nullptr;
        }
    } const frame_shown_reset{window};

    session::PassCounters counters;
    // The install this session plays: the MODS screens' hooks, the install
    // folder and the reader's fixes of the old files.
    const InstallHooks install_hooks(args, window.window);

    // Window mode.
    const session::WindowMode mode = session::window_mode(args, env_set("KV3_FIRST_START"));
    window.auto_size = mode.fit;
    window.fullscreen = mode.fullscreen;
    window.desktop_sizing = mode.desktop;

    // The devices: the input and its host, the force device, the clocks, the
    // boxes, the recorder, the 2D screen, the sound, the music, the settings.
    SessionDevices devices(args, window, session::unattended_run(args), session::clock_paced(args));
    SdlInput& input = devices.input;
    g_session_input = &input;
    SdlClock& clock = devices.clock;
    session::StepClock& step_clock = devices.step_clock;
    platform::Render3D* const render = devices.render;
    const std::unique_ptr<platform::SoundOutput>& sound = devices.sound;

    // The platform record.
    NetHolders net_holders;
    korv3::MountFiles files;
    korv3::Platform services;
    services.window = &window;
    services.alert = &devices.alert;
    services.clock = &clock;
    services.step_clock = !args.movie.empty() && args.nosound ? &step_clock : nullptr;
    services.input = &devices.qin_host;
    services.force = &devices.force;
    services.video = video;
    services.sound = sound.get();
    services.music = devices.music.get();
    services.files = &files;
    services.render3d = render;
    services.screen2d = &devices.screen;
    services.settings = args.write_dir.empty() ? nullptr : devices.settings.get();
    const int ram = SDL_GetSystemRAM();
    services.memory_mib = ram > 0 ? static_cast<std::uint32_t>(ram) : kRamBeforeRead;
    services.window_width = static_cast<std::uint32_t>(std::max(0, args.window_size[0]));
    services.window_height = static_cast<std::uint32_t>(std::max(0, args.window_size[1]));
    // The network game's five functions and what they make; the holders outlive
    // the engine facade and end with the worker first.
    fill_net_functions(services, net_holders, args);

    session::register_module_wirings();
    // Engine facade. Ending the process (a start that cannot go on) ends the
    // session through its usual end, so that the log is complete.
    korv3::GameEngine engine(services, session::old_command_line(args));
    std::optional<int> exit_status;
    SdlPump* running_pump = nullptr;
    use_force_effects(engine);
    // The 3D textures' filtering follows the detail settings' texture level,
    // within what the device affords.
    if (window.renderer) {
        SdlRender3D& renderer = *window.renderer;
        renderer.fit_filtering_to_device = true;
        renderer.filtering_asked = [&engine] { return filtering_for_texture_level(engine.texture_memory()); };
        engine.texture_filtering = [&renderer](std::int32_t texture_level) {
            const float asked = filtering_for_texture_level(texture_level);
            return korv3::GameEngine::TextureFiltering{asked, renderer.filtering_for(asked)};
        };
    }
    // The renderer outlives the engine facade it reads the level from.
    struct FilteringReset {
        SdlWindow& window;
        ~FilteringReset() {
            if (window.renderer) window.renderer->filtering_asked = nullptr;
        }
    } const filtering_reset{window};
    use_mod_strings(engine);
    // A mission frame prepares its picture only for somebody: a shown window,
    // a shot or a series picture asked of the renderer, or a run that may
    // read its pictures back at any frame (a shot later on, the renderer's
    // recording, the chains' and the menus' pictures, the GPU's counts, the
    // game's own screenshot of the canvas by a key that a scripted tap
    // presses). Of the other frames every step, hook and HUD value still runs.
    const bool reads_pictures = !args.shot_file.empty() || !args.launcher_shot.empty() ||
                                devices.recorder != nullptr || !args.campaign_chain.empty() ||
                                !args.action_chain.empty() || env_set("KV3_MENU_SHOT") ||
                                env_set("KV3_GPU_COUNT") || env_set("KV3_R3D_STATS");
    if (window.renderer && !reads_pictures) {
        engine.picture_wanted = [&renderer = *window.renderer, &taps = args.taps] {
            constexpr std::int32_t kScreenshotCommand = 126;
            const std::int32_t keys[2] = {qin::command_key(kScreenshotCommand),
                                          qin::command_key2(kScreenshotCommand)};
            const auto presses = [&keys](const ScriptedTap& tap) {
                return tap.key > 0 && (tap.key == keys[0] || tap.key == keys[1]);
            };
            const bool screenshot_tapped = std::any_of(taps.begin(), taps.end(), presses);
            return renderer.draw_unseen_frames || renderer.screenshot_path != nullptr || screenshot_tapped;
        };
    }
    engine.exit_hook = [&exit_status, &running_pump](std::int32_t status) {
        if (!exit_status) exit_status = status;
        if (running_pump != nullptr) running_pump->quit();
    };
    // A movie's loop waits for its next picture instead of asking again at once;
    // viewed without sound, its step clock's readings keep the wall clock's pace.
    if (services.step_clock != nullptr) {
        engine.movie_wait = [&step_clock, pace = session::MoviePace{}](double, double, bool) mutable {
            if (const std::uint32_t ms = pace.wait_ms(step_clock.total, SDL_GetTicks()); ms != 0) SDL_Delay(ms);
        };
    } else if (args.frame_ms <= 0) {
        engine.movie_wait = [](double next_s, double now_s, bool presented) {
            if (const std::uint32_t ms = session::movie_wait_ms(next_s, now_s, presented); ms != 0) SDL_Delay(ms);
        };
    }
    engine.boxes_allowed = session::boxes_allowed(args);
    engine.unattended = session::boxes_go_unanswered(args);
    // The scripted test hooks (test builds only): KV3_BOX_ANSWER answers every box.
    TestHooks test_hooks;
    MenuPause menu_pause;
    read_test_hooks(test_hooks, menu_pause, args.debug_camera);
    if (test_hooks.box_answer_set) engine.message_box_override = box_answer_hook(engine, test_hooks.box_answer);

    // 2D host and application.
    SdlTwodHost twod_host(&engine);
    qtwod::set_current_host(&twod_host);
    // The application's screens and the message panel hand their pictures
    // back when the application goes, so the host stays current until then;
    // whatever lets a picture go later finds the built-in host, never this one.
    struct TwodHostReset {
        ~TwodHostReset() { qtwod::set_current_host(nullptr); }
    } const twod_host_reset;
    start_draw_list(twod_host, window.window, &window.frame);
    korv3::Korv3App app(engine);
    qgame::App::set_instance(&app);
    const ProcessWideReset reset_process_wide;
    korv3::install_engine_movie_player(engine);
    const auto report_unported = [&engine, &args] {
        if (args.verbose) {
            engine.unported_log().report();
        } else {
            engine.unported_log().report_count();
        }
    };
    // The game text table could not be read: the box was shown, the session ends.
    if (exit_status) {
        report_unported();
        return *exit_status;
    }

    // Input hooks: the editor's and the setup menu's queries among them.
    session::fill_input_hooks(input, window, app, args);

    // Start target: a viewer or a mission start; a name that cannot be
    // started ends the session. The frame-time list is the pass counters'
    // (the mission test hook shares it when it comes).
    StartTarget start = make_start_target(args, engine, &input, render);
    if (start.refused) return 2;
    // The headless fight check (--fight-report, --step-state): from the fixed
    // steps' hooks, or once a frame from the test drivers below.
    RunDrivers& drivers = run_drivers();
    const std::unique_ptr<RunDriver> fight_check = drivers.fight_check ? drivers.fight_check(args) : nullptr;
    // The menus' scripted clicks: the command line's, then a briefing start's.
    std::vector<ScriptedClick> menu_clicks = args.clicks;

    // Application start-up: the game's first state is the intro; the state
    // that follows it is a viewer or, for a mission start, the load state
    // instead of the main menu. A movie viewed skips the intro.
    if (!app.set_defaults()) {
        app.finish();
        report_unported();
        return exit_status.value_or(1);
    }
    // The pilots and the briefing start, now that the reader's archives are
    // open: a pilot's fresh campaign game takes its first mission's stock
    // mech from their definitions.
    read_pilots();
    prepare_briefing_start(args, start);
    if (start.refused) {
        app.finish();
        report_unported();
        return 2;
    }
    menu_clicks.insert(menu_clicks.end(), start.briefing_clicks.begin(), start.briefing_clicks.end());
    if (start.viewer) app.set_after_intro(start.viewer.get());
    if (start.mission_start) app.set_after_intro(&korv3::GameStates::instance().load);
    if (!args.movie.empty() || args.restarted) app.skip_intro = true;
    // A test run on the real clock passes the intro and the splash: their end
    // would come at a frame that depends on the machine's speed, so the
    // frames or the shot it asks for would find no fixed state. With
    // --frame-ms the movies play by that clock, at the same frames everywhere.
    if (session::test_run(args) && args.frame_ms <= 0) app.skip_intro = true;
    // The MODS screens and leaving an entry start the program again through
    // these, ending this session through the exit state.
    fill_restart_hooks([&app] { app.switch_state(app.state_by_id(4), 0); });
    struct RestartHooksReset {
        ~RestartHooksReset() { fill_restart_hooks(nullptr); }
    } const restart_hooks_reset;
    apply_open_options(args, [&app] { app.set_pending(true, false); });

    SdlPump pump(&input, &app);
    // The in-game editor: its saves, its windows and its drawing over the
    // frame while it is open; its hooks go before its drawing ends.
    SessionEditor editor(args, window, input, pump);
    EditorUi& editor_ui = editor.ui();

    // The in-game setup menu over the game: its record of the game's values
    // and callbacks, built once everything it reaches exists; the session's
    // hooks carry it just before the loop.
    tolvek::sdl::MenuHooks game_menu_hooks =
        menu_hooks(args, app, engine, window, input, sound.get(), pump, editor_ui, menu_pause);
    // With --frame-ms the menu keeps the session's stepped time too, so its
    // test keys and notes fall on the same frames on every machine.
    if (args.frame_ms > 0) game_menu_hooks.clock = [&clock] { return clock.ticks_ms(); };
    tolvek::sdl::GameMenu menu(std::move(game_menu_hooks), session_theme());

    // The pump's hooks. A start into the menus counts its presented frames in
    // the menus' test hook.
    const bool menus_start = !start.viewer && !start.mission_start;
    counters.frames_by_observer = menus_start;
    // Differs from the old game: a run nobody watches also runs while its
    // window has no focus (a driver's windowed run held still behind another
    // window until its limit).
    pump.keep_running_unfocused = session::unattended_run(args);
    // Nobody sees or touches a hidden window, so the window system and the
    // devices have nothing for its game: SDL is pumped once a millisecond,
    // not on each of a quick run's passes (a round trip to the window system
    // and polls of the devices, some 8 % of a hidden mission frame). The
    // events the run's own drivers push are seen on every pass.
    if (args.hidden) pump.pump_interval_ns = 1'000'000;
    session::install_pass_hooks(pump, args, clock, counters);
    // A viewer ends the loop itself, after its frames or its screenshot.
    // Differs from the old game: a viewer that could not load what it shows ends the session with 1, not a blank loop.
    if (start.viewer) pump.quit_check = [&start] { return start.viewer->failed(); };
    // A mission opened from the command line: its run driver ends the run
    // through the session's stop flag.
    bool stop_run = false;
    if (start.mission_start) pump.quit_check = [&stop_run] { return stop_run; };
    // Without a mission start the fight check ends a --frames or --shot run once it has finished.
    if (!start.mission_start && !start.viewer && pump.quit_check && fight_check)
        pump.quit_check = [inner = std::move(pump.quit_check), fight = fight_check.get()] {
            return inner() || fight->finished();
        };
    // Unattended runs trace the game's states; a --shot run writes the screen
    // of its shot frame, taken in the main menu unless --shot-any.
    if (session::test_run(args)) {
        app.on_top_changed = [&counters](qgame::State* state) {
            if (const auto* s = dynamic_cast<const korv3::State*>(state)) {
                std::printf("kv3: state %s (frame %d)\n", s->name, counters.frames);
                std::fflush(stdout);
            }
        };
    }
    // The menus' test hook: the menus' frames, the fight check's hooks once a
    // frame, the scripted taps and clicks as SDL events through the program's
    // input, the soak of a multiplayer game entered through the menus, --win
    // and --lose.
    // A series picture is told once the frame after it is asked for, or the
    // shot is taken: the renderer keeps the answer of its last picture only.
    // A frame that presented nothing (the one a state is entered in) still
    // has its picture: the frame just shown, drawn again for it as the shot is.
    std::string series_pending;
    const auto tell_series_picture = [&window, &exit_status, &series_pending] {
        if (series_pending.empty() || !window.renderer) return;
        if (window.renderer->screenshot_path != nullptr) {
            window.renderer->screenshot_path = series_pending.c_str();
            window.renderer->end_frame();
            window.renderer->screenshot_path = nullptr;
        }
        if (const std::string failed = window.renderer->screenshot_failure(series_pending); !failed.empty()) {
            std::printf("kv3: %s not written: %s\n", series_pending.c_str(), failed.c_str());
            if (!exit_status) exit_status = 1;
        }
        series_pending.clear();
    };
    const std::function<void(const char*)> next_series_picture = [&window, &series_pending,
                                                                  &tell_series_picture](const char* path) {
        if (!window.renderer) return;
        tell_series_picture();
        window.renderer->screenshot_path = path;
        series_pending = path;
    };
    std::vector<double> mission_frame_times;
    DriverRun driver_run{.args = args,
                         .engine = engine,
                         .app = app,
                         .window = window,
                         .pump = pump,
                         .counters = counters,
                         .menu_clicks = menu_clicks,
                         .menus_start = menus_start,
                         .mission_start = start.mission_start,
                         .mission_number = start.mission.mission,
                         .stop_run = stop_run,
                         .mission_frame_times = mission_frame_times,
                         .end_run =
                             [&exit_status, &running_pump](int status) {
                                 if (!exit_status) exit_status = status;
                                 if (running_pump != nullptr) running_pump->quit();
                             },
                         .next_series_picture = next_series_picture};
    const auto start_driver = [&driver_run](const DriverStart& driver) -> std::unique_ptr<RunDriver> {
        return driver ? driver(driver_run) : nullptr;
    };
    const std::unique_ptr<RunDriver> menus_soak = start_driver(drivers.menus_soak);
    // --campaign-chain: the chain plays through the menus once a frame, after
    // the menus' hook, and its end ends the loop.
    const std::unique_ptr<RunDriver> campaign_chain = start_driver(drivers.campaign_chain);
    // --action-chain: the Instant Action cases or the training missions, once
    // a frame after the hooks before it; its keys go through SDL's queue as
    // the keyboard's would, and its end ends the loop.
    const std::unique_ptr<RunDriver> action_chain = start_driver(drivers.action_chain);
    // --mech-ahead and --fire in the missions a start into the menus enters,
    // after the hooks before it; a mission opened from the command line: the
    // mission run driver, once a presented frame (its --valve-map writes the
    // valve map on the first frame of the running mission and ends the run).
    const std::unique_ptr<RunDriver> missions = start_driver(drivers.missions);
    // A viewer's scripted taps and clicks reach the input as the keyboard's
    // and the mouse's own events would; a click's place is the game pointer's.
    if (start.viewer && (!args.taps.empty() || !menu_clicks.empty())) {
        pump.idle = [&, inner = std::move(pump.idle)] {
            if (inner) inner();
            for (const session::ScriptedPointer& p : session::scripted_pointer_at(menu_clicks, counters.frames,
                                                                                       static_cast<std::int32_t>(engine.canvas_width()))) {
                qin::MouseRecord& mouse = qin::input_state().mouse;
                mouse.x = p.x;
                mouse.y = p.y;
                if (p.button < 0) continue;
                SDL_Event event{};
                event.type = p.button != 0 ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.down = p.button != 0;
                event.button.timestamp = SDL_GetTicksNS();
                input.handle_event(event);
            }
            for (const session::ScriptedKey& k : session::scripted_keys_at(args, counters.frames)) {
                SDL_Event event{};
                event.type = k.down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
                event.key.scancode = static_cast<SDL_Scancode>(k.scancode);
                event.key.mod = scripted_key_mod(k.scancode, k.down);
                event.key.down = k.down;
                event.key.timestamp = SDL_GetTicksNS();
                input.handle_event(event);
            }
        };
    }
    bool shot_taken = false;
    if (!args.shot_file.empty() && !start.viewer && !start.mission_start) {
        pump.idle = [&, inner = std::move(pump.idle)] {
            if (inner) inner();
            if (shot_taken || counters.frames != shot_frame_of(args, counters)) return;
            if (!args.shot_any && app.current_state() != &korv3::GameStates::instance().main) {
                std::printf("kv3: no screenshot at frame %d: the main menu is not up\n", counters.frames);
                return;
            }
            shot_taken = true;
            // Differs from the old game: the shot was the 2D screen alone (a
            // mission showed as its HUD on black); it is the presented frame
            // with every layer, the frame just shown drawn again for it.
            std::string why = "nothing draws the frames";
            tell_series_picture();
            if (window.renderer) {
                window.renderer->screenshot_path = args.shot_file.c_str();
                window.renderer->end_frame();
                why = window.renderer->screenshot_failure(args.shot_file);
                window.renderer->screenshot_path = nullptr;
            }
            write_draw_list(counters.frames);
            if (why.empty()) {
                std::printf("kv3: wrote %s (frame %d)\n", args.shot_file.c_str(), counters.frames);
            } else {
                std::printf("kv3: %s not written (frame %d): %s\n", args.shot_file.c_str(), counters.frames,
                            why.c_str());
                if (!exit_status) exit_status = 1;
            }
            std::fflush(stdout);
        };
    }

    // The screen pilot (the door KV3_TEST_PILOT, test builds only) plays the
    // run from what the screen shows, after the hooks before it, once a
    // presented frame.
    PilotDoor::Hooks pilot_hooks;
    pilot_hooks.in_mission = [&app] {
        const korv3::GameStates& states = korv3::GameStates::instance();
        const qgame::State* top = app.current_state();
        return top == &states.core || top == &states.fade || top == &states.pause || top == &states.key_list;
    };
    pilot_hooks.end_run = [&exit_status, &running_pump, &stop_run](int status) {
        if (!exit_status) exit_status = status;
        stop_run = true;
        if (running_pump != nullptr) running_pump->quit();
    };
    pilot_hooks.window_id = window.window != nullptr ? SDL_GetWindowID(window.window) : 0;
    pilot_hooks.screen_size = [](std::int32_t& w, std::int32_t& h) {
        w = qvid::surface16().width;
        h = qvid::surface16().height;
    };
    if (window.renderer && !args.write_dir.empty()) {
        pilot_hooks.next_picture = [&window](const char* path) { window.renderer->screenshot_path = path; };
        pilot_hooks.picture_written = [&window](const std::string& path) {
            return window.renderer->screenshot_failure(path).empty();
        };
        pilot_hooks.look_path = args.write_dir + "/pilot_look.bmp";
    }
    // Its time is the fixed clock's step a presented frame.
    const std::shared_ptr<PilotDoor> pilot_door = PilotDoor::from_environment(std::move(pilot_hooks), 1.0f / 30.0f);
    if (pilot_door) {
        engine.frame_observer = [inner = std::move(engine.frame_observer), pilot_door](std::int32_t frame) {
            if (inner) inner(frame);
            pilot_door->frame();
        };
        // The menus present a frame only when their screen changes: a pass
        // that presented none is a frame of the pilot's time all the same.
        if (menus_start) {
            counters.unobserved_pass = [inner = std::move(counters.unobserved_pass), pilot_door] {
                if (inner) inner();
                pilot_door->frame();
            };
        }
    }

    // Differs from the old game: a run nobody watches that waits for what
    // never comes (a mission its driver needs, a click) ran until it was
    // killed; it ends at one limit on the wall clock, said, with 1.
    if (session::unattended_run(args) || session::test_run(args)) {
        std::uint64_t limit_ms = session::kUnattendedRunLimitS * 1000;
#ifdef KV3_TEST_DOORS
        // Test builds only: KV3_RUN_LIMIT_MS shortens the limit.
        if (const char* value = std::getenv("KV3_RUN_LIMIT_MS"); value != nullptr && *value != '\0')
            limit_ms = std::strtoull(value, nullptr, 10);
#endif
        // The limit is the process's: a mission's load, which holds the pump
        // within one pass, stops its scripts at it too.
        platform::os::set_run_limit(limit_ms);
        pump.quit_check = [inner = std::move(pump.quit_check), &exit_status, told = false]() mutable {
            if (inner && inner()) return true;
            if (!platform::os::run_limit_passed()) return false;
            if (!told) {
                std::printf("kv3: the unattended run ended at its limit of %s\n",
                            platform::os::run_limit_text().c_str());
                std::fflush(stdout);
                told = true;
            }
            if (!exit_status) exit_status = 1;
            return true;
        };
    }

    // Differs from the old game: an unattended start into the menus that
    // nothing leads on (no --frames, no input, no chain, no network game)
    // waited in the menus until its limit; once one menu screen has stood
    // there a while it ends as failed, with its line (the drivers that waited
    // for a mission say theirs at the end).
    if (menus_start && session::nothing_leads_on(args)) {
        pump.quit_check = [inner = std::move(pump.quit_check), &app, &exit_status, shown = (const qgame::State*)nullptr,
                           since = std::uint64_t{0}]() mutable {
            if (inner && inner()) return true;
            const korv3::GameStates& states = korv3::GameStates::instance();
            const qgame::State* top = app.current_state();
            // A menu screen, not the intro's movies nor a mission's states.
            const bool menus = top != nullptr && top != &states.intro && top != &states.load && top != &states.core &&
                               top != &states.fade && top != &states.pause && top != &states.key_list;
            const std::uint64_t now = SDL_GetTicks();
            if (!menus || top != shown) {
                shown = menus ? top : nullptr;
                since = now;
                return false;
            }
            if (now - since < session::kMenusIdleMs) return false;
            std::printf("kv3: the unattended run is in the menus and nothing it was given leads it on: it ends "
                        "as failed\n");
            std::fflush(stdout);
            if (!exit_status) exit_status = 1;
            return true;
        };
    }

    // The scripted test hooks' per-pass wraps (focus, editor, the menu's steps
    // and pictures), just before the loop.
    MenuStepTools menu_tools;
    menu_tools.can_draw = [&window] { return window.renderer != nullptr; };
    menu_tools.next_picture = [&window](const char* path) { window.renderer->screenshot_path = path; };
    menu_tools.redraw = [&window] { window.renderer->end_frame(); };
    menu_tools.picture_failure = [&window](const std::string& path) {
        return window.renderer->screenshot_failure(path);
    };
    menu_tools.failed = [&exit_status] {
        if (!exit_status) exit_status = 1;
    };
    menu_tools.now_ms = [] { return SDL_GetTicks(); };
    install_test_wraps(test_hooks, menu_pause, menu, input, pump, menu_tools, SDL_GetWindowID(window.window));
    // Last, so that the menu's redraw of the held frame wraps every other per-pass hook.
    carry_menu(menu, menu_pause, app, window, input, pump, sound.get());

    // The loop.
    running_pump = &pump;
    const int result = app.main_loop(pump);
    running_pump = nullptr;
    platform::os::clear_run_limit();
    // The folders' watches end while the session ends (its last saves ask
    // the disk); a run after this one holds the lists again.
    korv3::let_go_of_folder_lists();
    drop_menu(window, pump);

    // After the loop.
#ifdef KV3_TEST_DOORS
    test_screenshot(engine);
#endif
    // The drivers' lines of what never came: the fight check's, the menus'
    // hook's (the multiplayer mission, the players awaited); each fails the run.
    for (RunDriver* driver : {fight_check.get(), menus_soak.get()})
        if (driver != nullptr && driver->failed_after_loop() && exit_status.value_or(result) == 0) exit_status = 1;
    const std::string report =
        session::frame_time_report(start.mission_start ? mission_frame_times : counters.frame_times);
    if (!report.empty()) std::fputs(report.c_str(), stdout);
    app.finish();
    report_unported();
    return exit_status.value_or(start.viewer && start.viewer->failed() ? 1 : result);
}

}  // namespace sdlfe
