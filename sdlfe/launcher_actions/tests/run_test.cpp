// The whole way from a scripted pick of a copy of the old game to play,
// through the window loop on SDL's offscreen video: the look job, the found
// plate, the install job (a stand-in that copies the picked folder), the
// install written to kv3.cfg, the check of the new install and the result
// that hands the install folder to the game.
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_screens/screens.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

// What the offscreen video loads is kept to the end (see the loop's own test).
const bool gl_held = [] {
    for (const char* lib :
         {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

// A reader archive whose trailer says Korvash 3, and the other files the
// install checks look for.
void old_game_files(const fs::path& folder) {
    std::string reader(64, 'r');
    reader[reader.size() - 8] = 1;
    kv3test::write_file(folder / "qbd" / "reader.qbd", reader);
    kv3test::write_file(folder / "Korv3Msg.dll", "messages");
    kv3test::write_file(folder / "qbd" / "soundsH.qbd", "sounds");
}

class PickToPlay : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        reset_launcher_steps();
        reset_action_steps();
        use_launcher_screens();
        use_launcher_installs();
        use_launcher_actions();
    }
    void TearDown() override {
        reset_launcher_steps();
        reset_action_steps();
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    kv3test::TempDir dir;
    kv3test::ScopedEnv home{"HOME", dir.path().c_str()};
    kv3test::ScopedEnv xdg{"XDG_DATA_HOME", (dir / "xdg").c_str()};
    kv3test::ScopedEnv usual{"KV3_USUAL_FOLDER", (dir / "usual" / "Korvash 3").c_str()};
    kv3test::ScopedEnv search{"KV3_SEARCH_PROGRAM_DIR", ""};
    kv3test::ScopedEnv catalog{"KV3_CATALOG_URL",
                               ("file://" + (dir / "no-catalog" / "games.json").string()).c_str()};
    kv3test::ScopedEnv frames{"KV3_LAUNCHER_FRAMES", "600"};
    kv3test::ScopedEnv paced{"KV3_LAUNCHER_NOVSYNC", "1"};
    kv3test::ScopedEnv picker{"KV3_LAUNCHER_PICKER", "cancel"};
    kv3test::ScopedEnv vulkan{"KV3_VULKAN_CHECK", "0"};
    kv3test::ScopedEnv no_play{"KV3_LAUNCHER_NO_PLAY", nullptr};
};

TEST_F(PickToPlay, APickedCopyIsLookedAtInstalledAndPlayed) {
    const fs::path copy = dir / "Old Game";
    old_game_files(copy);
    kv3test::ScopedEnv pick("KV3_LAUNCHER_PICK", copy.c_str());

    // The look finds the disc's files; the install copies the picked folder.
    action_steps().look_job = [](const std::string& path, std::shared_ptr<LookResult> found,
                                 const std::string&, std::int32_t, const Work::Report& progress) {
        progress(own::Progress{"Looking at " + path, 0.5, ""});
        found->found = 2;
        found->path = path;
        found->plate_text = "The files of the old game's disc.";
        own::Result r;
        r.ok = true;
        r.message = "Found the old game's files.";
        return r;
    };
    action_steps().install_job = [](std::shared_ptr<LookResult> found, const std::string& folder,
                                    const std::string&, const std::string&, const Work::Report&) {
        own::Result r;
        std::error_code ec;
        fs::create_directories(folder, ec);
        fs::copy(found->path, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        r.ok = !ec;
        r.message = ec ? "Not copied: " + ec.message() : "Installed Korvash 3.";
        r.path = folder;
        return r;
    };

    LauncherOptions options;
    options.data_folder = (dir / "data").string();
    options.window_width = 854;
    options.window_height = 480;
    options.sounds = false;
    options.no_install = true;
    fs::create_directories(options.data_folder);

    ::testing::internal::CaptureStdout();
    const LauncherOutcome o = launcher_main(options);
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto has = [&](const std::string& line) { return out.find(line + "\n") != std::string::npos; };

    const std::string install = (fs::path(options.data_folder) / "install").string();
    EXPECT_TRUE(has("kv3: launcher: work: LOOKING AT YOUR GAME")) << out;
    EXPECT_TRUE(has("kv3: launcher: found plate: Old Game (The files of the old game's disc.)")) << out;
    EXPECT_TRUE(has("kv3: launcher: work: INSTALLING KORVASH 3")) << out;
    EXPECT_LT(out.find("found plate"), out.find("work: INSTALLING KORVASH 3"));
    EXPECT_EQ(read_settings_key(options.data_folder, "install"), install);
    EXPECT_EQ(o.result, 1) << out;
    EXPECT_EQ(o.install_folder, install);
    EXPECT_TRUE(fs::is_regular_file(fs::path(install) / "qbd" / "reader.qbd"));
    ASSERT_NE(o.window, nullptr);
    SDL_DestroyWindow(o.window);
}

}  // namespace
}  // namespace sdlfe
