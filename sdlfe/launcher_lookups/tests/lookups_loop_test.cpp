// FIND THE GAME on the launcher's window loop, SDL's offscreen video, while
// the game's own program (kv3fake --setup --copies) serves its copies: the
// copies job runs on its thread while frames go on being drawn, and a later
// frame takes it in and shows the copies screen with what the program listed.
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/launcher_screens/screens.h"
#include "testing/testing.h"

namespace fs = std::filesystem;

namespace {

// The offscreen video's EGL and software driver stay loaded to the end, so the
// leak check counts what they keep as theirs (as in the launcher's own loop tests).
const bool gl_held = [] {
    for (const char* lib :
         {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
          "libdbus-1.so.3", "libusb-1.0.so.0"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

class LookupsLoop : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        sdlfe::use_launcher_screens();
        sdlfe::use_launcher_actions();
        sdlfe::use_launcher_lookups();
        sdlfe::use_launcher_games();
        options.data_folder = (tmp / "data").string();
        fs::create_directories(tmp / "data");
        options.window_width = 854;
        options.window_height = 480;
        options.sounds = false;
    }
    void TearDown() override {
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    kv3test::TempDir tmp;
    kv3test::ScopedEnv home{"HOME", tmp.path().c_str()};
    kv3test::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "xdg").c_str()};
    kv3test::ScopedEnv catalog{"KV3_CATALOG_URL",
                               ("file://" + (tmp / "no-catalog" / "games.json").string()).c_str()};
    kv3test::ScopedEnv frames{"KV3_LAUNCHER_FRAMES", "2"};
    kv3test::ScopedEnv held{"KV3_LAUNCHER_FRAMES_HOLD", "checks"};
    kv3test::ScopedEnv paced{"KV3_LAUNCHER_NOVSYNC", "1"};
    kv3test::ScopedEnv mouse{"KV3_LAUNCHER_MOUSE", nullptr};
    kv3test::ScopedEnv vulkan{"KV3_VULKAN_CHECK", nullptr};
    kv3test::ScopedEnv pick{"KV3_LAUNCHER_PICK", nullptr};
    kv3test::ScopedEnv setup{"KV3FAKE_SETUP", (tmp / "lines").c_str()};
    kv3test::ScopedEnv hold{"KV3FAKE_HOLD", (tmp / "go on").c_str()};
    kv3test::ScopedEnv args_file{"KV3FAKE_ARGS", (tmp / "args").c_str()};
    sdlfe::LauncherOptions options;
};

}  // namespace

TEST_F(LookupsLoop, FindTheGameShowsTheServedCopiesWhileFramesKeepComing) {
    kv3test::write_file(
        tmp / "lines",
        std::string(R"({"done": false, "copy": "/games/kv3", "data": "1.2", "in_use": true})") + "\n" +
            R"({"done": false, "copy": "/old/kv3", "missing": ["music", "movies"]})" + "\n" +
            R"({"done": true, "ok": true})" + "\n");
    options.game_program[0] = KV3FAKE;
    sdlfe::launcher_steps().lookup_installs = [](sdlfe::Launcher& l) {
        l.korv3_install_known = true;
        l.korv3_install_folder = "/games/kv3";
    };
    sdlfe::launcher_steps().scripted_starts = [](sdlfe::Launcher& l) {
        // The game's program serves its setup; the player is choosing the files.
        l.status_ok[0] = true;
        l.status_done[0] = true;
        l.status[0].setup = 1;
        l.game_files_shown = true;
        sdlfe::launcher_steps().activate(l, 10);  // FIND THE GAME
    };
    // Frames drawn while the program has not answered; after three of them it may go on.
    int frames_while_asking = 0;
    std::vector<sdlfe::ReportedCopy> shown;
    std::int32_t screen = -1;
    const auto redraw = sdlfe::launcher_steps().redraw;
    sdlfe::launcher_steps().redraw = [&](sdlfe::Launcher& l) {
        redraw(l);
        if (l.work && l.work->kind == sdlfe::WorkKind::copies && ++frames_while_asking == 3)
            kv3test::write_file(tmp / "go on", "");
        if (!l.work && l.screen == sdlfe::screen_copies) {
            shown = l.found_copies;
            screen = l.screen;
        }
    };
    ::testing::internal::CaptureStdout();
    const sdlfe::LauncherOutcome o = sdlfe::launcher_main(options);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(o.result, 0);
    EXPECT_GE(frames_while_asking, 3) << out;
    EXPECT_EQ(screen, sdlfe::screen_copies) << out;
    EXPECT_EQ(shown, (std::vector<sdlfe::ReportedCopy>{{"/games/kv3", "1.2", true, {}},
                                                       {"/old/kv3", "unknown", false, {"music", "movies"}}}))
        << out;
    EXPECT_NE(out.find("kv3: launcher: screen copies: IN USE, COPY 2, PICK A FILE, PICK A FOLDER, BACK\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(kv3test::read_file(tmp / "args"),
              "--setup\n--copies\n--write-dir\n" + options.data_folder + "\n");
}
