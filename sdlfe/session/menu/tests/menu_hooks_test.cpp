// The game side of the in-game setup menu, over the session's real objects on
// SDL's offscreen video: the menu opened and closed with Shift + Alt + F1
// through the pump as a player's keys come, the game held and resumed around
// it, the record's values, the settings reset, the UPGRADES page's lines,
// the addresses it opens and the session's input and window hooks.

#include "sdlfe/session/menu/menu_hooks.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korv3/app/korv3_app.h"
#include "korv3/app/menu_screens.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/net/remote_entities.h"
#include "platform/clock.h"
#include "platform/silent/silent_sound_output.h"
#include "sdlfe/editor/editor_ui.h"
#include "sdlfe/input/input.h"
#include "sdlfe/session/session.h"
#include "sdlfe/session/test_hooks/test_hooks.h"
#include "sdlfe/sound/sound_output.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/window/pump.h"
#include "sdlfe/window/window.h"
#include "testing/testing.h"
#include "tolvek/updater/update_source.h"

namespace {

namespace fs = std::filesystem;

class FixedClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

SDL_Event key_event(SDL_Keycode key, SDL_Scancode scancode, SDL_Keymod mod, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.key = key;
    event.key.scancode = scancode;
    event.key.mod = mod;
    event.key.down = down;
    return event;
}

SDL_Event window_event(SDL_EventType type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

// The session's objects that the menu reaches, made as the session makes
// them, with a window on SDL's offscreen video and no renderer.
class MenuOverTheGame : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window.window = SDL_CreateWindow("Korvash 3", 800, 600, 0);
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        record.clock = &clock;
        engine = std::make_unique<korv3::GameEngine>(record, "");
        // No game folder here: the missing text table must not end the test.
        engine->exit_hook = [](std::int32_t) {};
        app = std::make_unique<korv3::Korv3App>(*engine);
        pump = std::make_unique<sdlfe::SdlPump>(&input, app.get());
        editor = std::make_unique<sdlfe::EditorUi>(window.window, nullptr, [] { return false; });
        args.write_dir = (dir / "w").string();
        args.install = (dir / "game" / ".." / "game").string();
        fs::create_directories(dir / "w");
        fs::create_directories(dir / "game");
        source.title = "the run's source";
        args.update_source = std::make_shared<const tolvek::sdl::UpdateSource>(source);
    }
    void TearDown() override {
        menu.reset();
        editor.reset();
        pump.reset();
        app.reset();
        engine.reset();
        korv3::remote_entity_registry().handlers_installed = 0;
        korv3::upgrades_state_handle = 0;
    }

    tolvek::sdl::MenuHooks hooks(platform::SoundOutput* sound = nullptr) {
        return sdlfe::menu_hooks(args, *app, *engine, window, input, sound, *pump, *editor, pause);
    }
    // The menu as the session builds and carries it.
    void build_menu(platform::SoundOutput* sound = nullptr) {
        menu = std::make_unique<tolvek::sdl::GameMenu>(hooks(sound), tolvek::sdl::Theme{});
        sdlfe::carry_menu(*menu, pause, *app, window, input, *pump, sound);
    }
    // Shift + Alt + F1 as the keyboard gives it, through the pump.
    void press_hot_key() {
        const auto mod = static_cast<SDL_Keymod>(SDL_KMOD_LSHIFT | SDL_KMOD_LALT);
        pump->dispatch(key_event(SDLK_F1, SDL_SCANCODE_F1, mod, true));
        pump->dispatch(key_event(SDLK_F1, SDL_SCANCODE_F1, mod, false));
    }
    void present(int frames) {
        for (int i = 0; i < frames; ++i) sdlfe::after_present(pause, *app, static_cast<std::uint64_t>(i));
    }

    kv3test::TempDir dir;
    sdlfe::SdlWindow window;
    FixedClock clock;
    korv3::Platform record;
    std::unique_ptr<korv3::GameEngine> engine;
    std::unique_ptr<korv3::Korv3App> app;
    sdlfe::SdlInput input;
    std::unique_ptr<sdlfe::SdlPump> pump;
    std::unique_ptr<sdlfe::EditorUi> editor;
    sdlfe::Args args;
    tolvek::sdl::UpdateSource source;
    sdlfe::MenuPause pause;
    std::unique_ptr<tolvek::sdl::GameMenu> menu;
};

// A single-player game: the hot key opens the menu and holds the game, the
// frames drawn again under it are not the game's, and the resume line says 0.
TEST_F(MenuOverTheGame, TheHotKeyHoldsASinglePlayerGameAndTheResumeCountsNoGameFrames) {
    build_menu();
    app->set_active(true);
    present(3);
    EXPECT_EQ(pause.game_frames, 3);

    press_hot_key();
    ASSERT_TRUE(menu->is_open());
    EXPECT_TRUE(pause.paused);
    EXPECT_TRUE(pause.was_active);
    EXPECT_EQ(app->active(), 0);
    EXPECT_TRUE(sdlfe::game_held(*app));
    EXPECT_EQ(app->idle_wait_ms, 16);
    EXPECT_EQ(pause.idle_wait_ms, 100);
    EXPECT_EQ(pause.frames_at_open, 3);
    EXPECT_TRUE(input.menu_open());
    // The focus coming back does not wake the game under the menu.
    EXPECT_TRUE(pump->activation_veto());
    pump->dispatch(window_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    EXPECT_EQ(app->active(), 0);
    present(5);
    EXPECT_EQ(pause.game_frames, 3);

    ::testing::internal::CaptureStdout();
    press_hot_key();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(menu->is_open());
    EXPECT_FALSE(pause.paused);
    EXPECT_NE(
        out.find("kv3: menu: the game resumed: 0 game frames and 0.000 s of mission time while it was up"),
        std::string::npos)
        << out;
    EXPECT_EQ(app->active(), 1);
    EXPECT_EQ(app->idle_wait_ms, 100);
    EXPECT_FALSE(input.menu_open());
    EXPECT_FALSE(pump->activation_veto());

    // The first frame after it is noted once.
    ::testing::internal::CaptureStdout();
    present(2);
    const std::string after = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(pause.game_frames, 5);
    EXPECT_NE(after.find("kv3: menu: the first frame after it: a step of "), std::string::npos) << after;
    EXPECT_EQ(after.find("first frame", after.find("first frame") + 1), std::string::npos) << after;
}

// Closing the menu while the window has no focus leaves the game inactive and
// the mixer silent; with the focus both come back.
TEST_F(MenuOverTheGame, WithoutTheFocusTheGameAndItsSoundStayDownAfterTheMenu) {
    sdlfe::SdlSoundOutput mixer;
    build_menu(&mixer);
    app->set_active(true);
    press_hot_key();
    EXPECT_FALSE(mixer.focus());
    // The focus goes: the pump hands the event to the menu, which gives it to the input.
    pump->dispatch(window_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    EXPECT_FALSE(input.has_focus_flag());
    ::testing::internal::CaptureStdout();
    press_hot_key();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(app->active(), 0);
    EXPECT_FALSE(mixer.focus());

    pump->dispatch(window_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    ::testing::internal::CaptureStdout();
    press_hot_key();
    press_hot_key();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->active(), 1);
    EXPECT_TRUE(mixer.focus());
}

// The window's focus reaches the SDL mixer; the silent output gets no focus hook.
TEST_F(MenuOverTheGame, OnlyTheMixerIsToldTheFocus) {
    platform::SilentSoundOutput silent(&clock);
    build_menu(&silent);
    EXPECT_FALSE(pump->focus_listener);
    menu.reset();
    sdlfe::SdlSoundOutput mixer;
    build_menu(&mixer);
    ASSERT_TRUE(pump->focus_listener);
    pump->dispatch(window_event(SDL_EVENT_WINDOW_FOCUS_LOST));
    EXPECT_FALSE(mixer.focus());
    pump->dispatch(window_event(SDL_EVENT_WINDOW_FOCUS_GAINED));
    EXPECT_TRUE(mixer.focus());
}

// An inactive game the menu opened over stays inactive when it closes.
TEST_F(MenuOverTheGame, AGameThatWasInactiveStaysInactive) {
    build_menu();
    ASSERT_EQ(app->active(), 0);
    press_hot_key();
    EXPECT_FALSE(pause.was_active);
    ::testing::internal::CaptureStdout();
    press_hot_key();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->active(), 0);
}

// A network game runs on under the menu: the menu is told so.
TEST_F(MenuOverTheGame, TheMenuAsksWhetherANetworkGameRuns) {
    const tolvek::sdl::MenuHooks h = hooks();
    ASSERT_TRUE(h.game_runs_on);
    EXPECT_FALSE(h.game_runs_on());
    korv3::remote_entity_registry().handlers_installed = 1;
    EXPECT_TRUE(h.game_runs_on());
}

TEST_F(MenuOverTheGame, TheRecordsValuesWithAndWithoutASettingsFolder) {
    tolvek::sdl::MenuHooks h = hooks();
    EXPECT_EQ(h.window, window.window);
    EXPECT_EQ(h.game_title, "Korvash 3");
    EXPECT_EQ(h.game_version, "v1.11.0");
    EXPECT_EQ(h.data_folder, args.write_dir);
    EXPECT_EQ(h.log_file, (fs::path(args.write_dir) / "kv3.log").string());
    EXPECT_EQ(h.game_folder, (dir / "game").string());
    EXPECT_EQ(h.settings_files,
              (std::vector<std::string>{(fs::path(args.write_dir) / "settings.reg").string(),
                                        (fs::path(args.write_dir) / "kv3.cfg").string(),
                                        (fs::path(args.write_dir) / "keys").string()}));
    EXPECT_TRUE(h.reset_game_settings);
    EXPECT_TRUE(h.check_original_files);
    EXPECT_TRUE(h.restart_for_setup);
    EXPECT_TRUE(h.quit_for_update);
    EXPECT_TRUE(h.open_address);
    // The run's own update source, as the start-up built it.
    EXPECT_EQ(h.update_source.title, "the run's source");
    ASSERT_EQ(h.game_actions.size(), 1u);
    EXPECT_EQ(h.game_actions[0].name, "UPGRADES");
    EXPECT_EQ(h.game_actions[0].unavailable_text, "In the main menu or a mission");
    // The kit's own defaults stay.
    EXPECT_FALSE(h.copy_text);
    EXPECT_FALSE(h.clock);
    EXPECT_FALSE(h.play_sound);
    EXPECT_TRUE(h.leave_out.empty());
    EXPECT_TRUE(h.files_note.empty());

    args.write_dir.clear();
    args.install.clear();
    h = hooks();
    EXPECT_EQ(h.log_file, "");
    EXPECT_EQ(h.game_folder, "");
    EXPECT_TRUE(h.settings_files.empty());
    EXPECT_FALSE(h.reset_game_settings);
}

// The menu's lines are the game's "kv3: " lines; only a long enough line
// that begins with the update notice marks it shown.
TEST_F(MenuOverTheGame, TheMenusLinesAndTheUpdateNotice) {
    const tolvek::sdl::MenuHooks h = hooks();
    const struct {
        const char* line;
        bool notice;
    } cases[] = {
        {"menu: open (GAME FILES)", false},
        {"menu: the update notice", false},
        {"menu: the update notice:", true},
        {"menu: the update notice: v1.12.0", true},
        {"the update notice: menu: the update notice:", false},
    };
    for (const auto& c : cases) {
        pause.notice_shown = false;
        ::testing::internal::CaptureStdout();
        h.log(c.line);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("kv3: ") + c.line + "\n");
        EXPECT_EQ(pause.notice_shown, c.notice) << c.line;
    }
}

// The settings reset takes the reset's keys out of kv3.cfg, keeps the others,
// and says how the writing went.
TEST_F(MenuOverTheGame, TheSettingsResetEmptiesItsKeysAndSaysSo) {
    kv3test::write_file(fs::path(args.write_dir) / "kv3.cfg",
                        "install=/games/k3\nrumble=0\nwidemenus=0\nnosound=1\n");
    const tolvek::sdl::MenuHooks h = hooks();
    ::testing::internal::CaptureStdout();
    const bool reset = h.reset_game_settings();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, reset
                       ? "kv3: menu: settings reset to their defaults\n"
                       : "kv3: menu: settings reset to their defaults: the settings could not be written to "
                         "settings.reg\n");
    const std::string cfg = kv3test::read_file(fs::path(args.write_dir) / "kv3.cfg");
    EXPECT_NE(cfg.find("install=/games/k3"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("nosound=1"), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("rumble="), std::string::npos) << cfg;
    EXPECT_EQ(cfg.find("widemenus="), std::string::npos) << cfg;
}

// UPGRADES outside a mission: the Upgrades page when the main menu has it
// and nothing is queued, else the "not here" line with the state's number.
TEST_F(MenuOverTheGame, UpgradesByState) {
    const tolvek::sdl::MenuHooks h = hooks();
    const tolvek::sdl::GameAction& upgrades = h.game_actions.at(0);
    const auto choose = [&] {
        ::testing::internal::CaptureStdout();
        upgrades.perform();
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_FALSE(upgrades.available());
    EXPECT_EQ(choose(),
              "kv3: menu: UPGRADES: not here (state -1, 0 pending; the main menu's options or a mission's "
              "pause have "
              "it)\n");
    korv3::upgrades_state_handle = 0x6100a0;
    EXPECT_TRUE(upgrades.available());
    EXPECT_NE(choose().find("kv3: menu: UPGRADES: the Upgrades page\n"), std::string::npos);
    // A state change still queued: not now.
    app->push_state(app->state_by_id(3), 0);
    const std::size_t queued = app->pending_commands();
    EXPECT_FALSE(upgrades.available());
    EXPECT_EQ(choose(), "kv3: menu: UPGRADES: not here (state -1, " + std::to_string(queued) +
                            " pending; the main menu's options or a mission's pause have it)\n");
    EXPECT_EQ(pause.upgrades_step, 0);
}

// GAME FILES' change asks for a restart onto the find screen and ends the loop.
TEST_F(MenuOverTheGame, ChangingTheGameFilesRestartsOnTheFindScreen) {
    const tolvek::sdl::MenuHooks h = hooks();
    h.restart_for_setup();
    EXPECT_TRUE(pump->quitting());
    sdlfe::RestartRequest request;
    ASSERT_TRUE(sdlfe::take_restart_request(&request));
    EXPECT_TRUE(request.choose_files);
    EXPECT_TRUE(request.entry.empty());
    EXPECT_FALSE(request.open_mods);
}

// Alt+Enter switches the window's mode; twice gives the first mode back.
TEST_F(MenuOverTheGame, AltEnterTwiceGivesTheFirstModeBack) {
    build_menu();
    const bool first = window.fullscreen;
    const auto alt = static_cast<SDL_Keymod>(SDL_KMOD_LALT);
    pump->dispatch(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, alt, true));
    pump->dispatch(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, alt, false));
    EXPECT_NE(window.fullscreen, first);
    EXPECT_EQ((SDL_GetWindowFlags(window.window) & SDL_WINDOW_FULLSCREEN) != 0, window.fullscreen);
    pump->dispatch(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, alt, true));
    pump->dispatch(key_event(SDLK_RETURN, SDL_SCANCODE_RETURN, alt, false));
    EXPECT_EQ(window.fullscreen, first);
    EXPECT_EQ((SDL_GetWindowFlags(window.window) & SDL_WINDOW_FULLSCREEN) != 0, first);
    // Neither the menu nor the game saw the Enter.
    EXPECT_FALSE(menu->is_open());
}

// --hidden: the input never sees a windowed game and gets no focus hooks.
TEST_F(MenuOverTheGame, HiddenSetsNoFocusHook) {
    kv3test::ScopedEnv no_focus_test("KV3_FOCUS_AT", nullptr);
    const struct {
        bool hidden;
        bool focus_hooks;
        bool windowed;
    } cases[] = {{true, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden ? "hidden" : "shown");
        sdlfe::SdlInput fresh;
        sdlfe::Args a;
        a.hidden = c.hidden;
        sdlfe::session::fill_input_hooks(fresh, window, *app, a);
        EXPECT_EQ(static_cast<bool>(fresh.has_focus), c.focus_hooks);
        EXPECT_EQ(static_cast<bool>(fresh.nudge_focus), c.focus_hooks);
        EXPECT_EQ(static_cast<bool>(fresh.focus_report), c.focus_hooks);
        ASSERT_TRUE(fresh.is_windowed);
        EXPECT_EQ(fresh.is_windowed(), c.windowed);
        ASSERT_TRUE(fresh.in_mission);
        EXPECT_FALSE(fresh.in_mission());
        EXPECT_TRUE(fresh.set_pointer);
    }
}

// What the menu opens: in a check run nothing; else https pages and folders
// that exist, and nothing else.
TEST(MenuAddresses, OnlyHttpsPagesAndFoldersAreOpened) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "notes.txt", "x");
    kv3test::ScopedEnv no_folders("KV3_NO_OPEN_FOLDER", "1");
    {
        kv3test::ScopedEnv check("TOL_VEK_TEST", "1");
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(sdlfe::open_menu_address("file:///etc"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kv3: menu: (a check) not opened: file:///etc\n");
    }
    kv3test::ScopedEnv no_check("TOL_VEK_TEST", nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(sdlfe::open_menu_address(dir.path().string()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "kv3: open folder " + dir.path().string() + "\n");
    const std::string refused[] = {
        "file:///etc",
        "http://example.com/report",
        "javascript:alert(1)",
        "HTTPS//example.com",
        (dir / "notes.txt").string(),
        (dir / "missing").string(),
        "",
    };
    for (const std::string& address : refused) {
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(sdlfe::open_menu_address(address)) << address;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "kv3: menu: not opened (only https addresses and folders are): " + address + "\n");
    }
}

// The menu test's lists: pictures and keys at their frames, frames below 2
// counting as 1, an item without "@" taking the list's default.
TEST(MenuTestLists, StepsAreReadWithTheirFrames) {
    using Steps = std::vector<sdlfe::MenuStep>;
    const struct {
        const char* list;
        std::int32_t default_frame;
        Steps steps;
    } cases[] = {
        {"a.bmp@4;b.bmp@6", 10, {{4, "a.bmp"}, {6, "b.bmp"}}},
        {"a.bmp;b.bmp@0;c.bmp@-5", 10, {{10, "a.bmp"}, {1, "b.bmp"}, {1, "c.bmp"}}},
        {"uu@5;;dr", 1, {{5, "uu"}, {1, "dr"}}},
        {"dir@x/a.bmp@3", 1, {{3, "dir@x/a.bmp"}}},
        {"", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(sdlfe::parse_menu_steps(c.list, c.default_frame), c.steps);
    }
    const struct {
        const char* value;
        std::int32_t at;
        bool notice;
        const char* keys;
    } at_cases[] = {{"120:dr", 120, false, "dr"}, {"60", 60, false, ""}, {"notice:xd", 0, true, "xd"},
                    {"soon", 0, false, ""}};
    for (const auto& c : at_cases) {
        SCOPED_TRACE(c.value);
        sdlfe::MenuPause pause;
        sdlfe::parse_menu_at(c.value, pause);
        EXPECT_EQ(pause.menu_at, c.at);
        EXPECT_EQ(pause.notice_keys, c.notice);
        EXPECT_EQ(pause.menu_at_keys, c.keys);
    }
}

TEST(MenuTestLists, KeyLettersPressArrowsAndEveryOtherLetterReturn) {
    EXPECT_EQ(sdlfe::menu_key_scancodes("udlrx?"),
              (std::vector<int>{82, 81, 80, 79, 40, 40}));
}

// A build without the doors reads none of the test variables.
TEST(MenuTestLists, OnlyTestBuildsReadTheVariables) {
    kv3test::ScopedEnv box("KV3_BOX_ANSWER", "1");
    kv3test::ScopedEnv focus("KV3_FOCUS_AT", "3");
    kv3test::ScopedEnv at("KV3_MENU_AT", "5:d");
    kv3test::ScopedEnv shots("KV3_MENU_SHOT", "a.bmp");
    kv3test::ScopedEnv editor("KV3_EDITOR_AT", "4");
    sdlfe::TestHooks hooks;
    sdlfe::MenuPause pause;
    sdlfe::read_test_hooks(hooks, pause, false);
    const bool doors = sdlfe::test_doors_built();
    EXPECT_EQ(hooks.box_answer_set, doors);
    EXPECT_EQ(hooks.focus_at_set, doors);
    EXPECT_EQ(hooks.focus_at, doors ? 3 : 0);
    EXPECT_EQ(pause.menu_at, doors ? 5 : 0);
    EXPECT_EQ(pause.menu_shots.size(), doors ? 1u : 0u);
    EXPECT_EQ(pause.menu_shots.empty() ? 0 : pause.menu_shots[0].frame, doors ? 10 : 0);
    // KV3_EDITOR_AT only with --debug-camera.
    EXPECT_EQ(hooks.editor_at, 0);
    sdlfe::read_test_hooks(hooks, pause, true);
    EXPECT_EQ(hooks.editor_at, doors ? 4 : 0);
}

// The menu's steps over the real menu: it opens at its game frame, and its
// pictures are taken in list order, one not yet due holding back the later ones.
class MenuSteps : public MenuOverTheGame {
protected:
    struct Pass {
        std::int32_t menu_frame;
        std::vector<std::string> pictures;
        bool operator==(const Pass&) const = default;
    };
    // Runs `passes` passes of the steps, 20 ms apart; the pictures asked for
    // in each pass that asked for any.
    std::vector<Pass> run_passes(int passes) {
        std::vector<Pass> seen;
        std::vector<std::string> now;
        sdlfe::MenuStepTools tools;
        tools.can_draw = [] { return true; };
        tools.next_picture = [&now](const char* path) { now.emplace_back(path); };
        tools.redraw = [this] { ++redraws; };
        tools.now_ms = [this] { return clock_ms; };
        tools.picture_failure = [this, &now](const std::string& path) {
            // Asked right after its own drawing, never for an earlier picture's.
            EXPECT_FALSE(now.empty() || now.back() != path);
            return path == unwritten ? std::string("a folder is there") : std::string();
        };
        tools.failed = [this] { ++failures; };
        for (int i = 0; i < passes; ++i) {
            clock_ms += 20;
            now.clear();
            sdlfe::menu_steps(pause, *menu, tools);
            if (!now.empty()) seen.push_back({pause.menu_frames, now});
        }
        return seen;
    }
    std::uint64_t clock_ms = 1000;
    int redraws = 0;
    std::string unwritten;  // the picture the renderer could not write
    int failures = 0;
};

// Two pictures due in one pass are each drawn and written before the next;
// one that could not be written is said with the reason, not "wrote", and
// fails the run.
TEST_F(MenuSteps, APictureNotWrittenIsSaidAndFailsTheRun) {
    build_menu();
    pause.menu_shots = sdlfe::parse_menu_steps("a.bmp@2;b.bmp@2", 10);
    unwritten = "b.bmp";
    menu->open_game_files();
    ASSERT_TRUE(pause.paused);
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_passes(3), (std::vector<Pass>{{2, {"a.bmp", "b.bmp"}}}));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: menu: wrote a.bmp\nkv3: menu: b.bmp not written: a folder is there\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("wrote b.bmp"), std::string::npos) << out;
    EXPECT_EQ(failures, 1);
    // One drawing a pass, and one for each picture of the pass that took two.
    EXPECT_EQ(redraws, 4);
}

TEST_F(MenuSteps, PicturesAreTakenInListOrder) {
    const struct {
        const char* list;
        std::vector<Pass> passes;
    } cases[] = {
        {"a.bmp@4;b.bmp@6", {{4, {"a.bmp"}}, {6, {"b.bmp"}}}},
        // b.bmp is due first but waits for a.bmp, listed before it.
        {"a.bmp@6;b.bmp@3", {{6, {"a.bmp", "b.bmp"}}}},
        {"a.bmp@2;b.bmp@9;c.bmp@1", {{2, {"a.bmp"}}, {9, {"b.bmp", "c.bmp"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        pause = sdlfe::MenuPause{};
        build_menu();
        pause.menu_shots = sdlfe::parse_menu_steps(c.list, 10);
        pause.close_after_shots = true;
        menu->open_game_files();
        ASSERT_TRUE(pause.paused);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run_passes(12), c.passes);
        const std::string out = testing::internal::GetCapturedStdout();
        // Every picture is said once, in the order taken.
        std::string said;
        for (const Pass& p : c.passes)
            for (const std::string& picture : p.pictures) said += "kv3: menu: wrote " + picture + "\n";
        std::string lines;
        for (std::size_t at = out.find("kv3: menu: wrote "); at != std::string::npos;
             at = out.find("kv3: menu: wrote ", at + 1))
            lines += out.substr(at, out.find('\n', at) - at + 1);
        EXPECT_EQ(lines, said);
        // KV3_MENU_CLOSE: the menu closed once the last picture was taken.
        EXPECT_FALSE(menu->is_open());
        menu.reset();
    }
}

TEST_F(MenuSteps, TheMenuOpensAtItsGameFrameAndItsStepsWaitForIt) {
    build_menu();
    sdlfe::parse_menu_at("3:d", pause);
    pause.menu_keys = sdlfe::parse_menu_steps("uu@2", 1);
    pause.menu_shots = sdlfe::parse_menu_steps("a.bmp@1", 10);
    testing::internal::CaptureStdout();
    present(2);
    EXPECT_TRUE(run_passes(3).empty());
    EXPECT_FALSE(menu->is_open());
    present(1);
    const std::vector<Pass> passes = run_passes(3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(menu->is_open());
    EXPECT_NE(out.find("kv3: menu: opened at game frame 3 (KV3_MENU_AT)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("kv3: menu: keys uu at its frame 2 (KV3_MENU_KEYS)\n"), std::string::npos) << out;
    EXPECT_EQ(passes, (std::vector<Pass>{{1, {"a.bmp"}}}));
    EXPECT_EQ(pause.menu_at, 0);
    // Without KV3_MENU_CLOSE the menu stays open; the held frame was drawn in each pass.
    EXPECT_EQ(redraws, 3);
}

// KV3_FOCUS_AT: the window counts as focused from the pass given (0: at
// once, never said), and the pass is counted only when it is above 0.
TEST_F(MenuOverTheGame, TheFocusIsGivenAtItsPass) {
    for (const std::int32_t focus_at : {0, 3}) {
        SCOPED_TRACE(focus_at);
        build_menu();
        sdlfe::TestHooks hooks;
        hooks.focus_at_set = true;
        hooks.focus_at = focus_at;
        sdlfe::SdlPump fresh(&input, app.get());
        sdlfe::install_test_wraps(hooks, pause, *menu, input, fresh, sdlfe::MenuStepTools{}, 0);
        ASSERT_TRUE(input.has_focus);
        testing::internal::CaptureStdout();
        std::vector<bool> focus;
        for (int pass = 0; pass < 5; ++pass) {
            focus.push_back(input.has_focus());
            fresh.idle();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(focus, focus_at == 0 ? std::vector<bool>(5, true)
                                       : (std::vector<bool>{false, false, false, true, true}));
        EXPECT_EQ(hooks.focus_pass, focus_at > 0 ? 5 : 0);
        EXPECT_EQ(out.find("kv3: focus given (KV3_FOCUS_AT)\n") != std::string::npos, focus_at > 0) << out;
        EXPECT_EQ(input.focus_report(), "KV3_FOCUS_AT, pass " + std::to_string(hooks.focus_pass));
        menu.reset();
    }
}

// KV3_BOX_ANSWER: every box of the facade is answered without being shown, one line each,
// a box titled by its own words with its title.
TEST_F(MenuOverTheGame, EveryBoxIsAnsweredWithOneLine) {
    engine->message_box_override = sdlfe::box_answer_hook(*engine, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(engine->message_box_titled(0, "title", "Go on?"), 1);
    EXPECT_EQ(engine->quit_question(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: box answered 1 (KV3_BOX_ANSWER): [title] Go on?\n"), std::string::npos) << out;
    std::size_t lines = 0;
    for (std::size_t at = out.find("kv3: box answered"); at != std::string::npos; at = out.find("kv3: box answered", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << out;
}

}  // namespace
