// ADD FROM MY DISC on the launcher's window loop, SDL's offscreen video: the
// disc is picked through the scripted picker, the job runs on its own thread
// while frames are drawn, and its answer reaches the message line once a later
// frame takes the job in. Served by the game's program (kv3fake --setup --add)
// or, when the program serves no setup, through the game's own disc step.
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/bridge.h"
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

class GamesLoop : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        sdlfe::use_launcher_actions();
        sdlfe::use_launcher_games();
        options.data_folder = (tmp / "data").string();
        fs::create_directories(tmp / "data");
        options.window_width = 854;
        options.window_height = 480;
        options.sounds = false;
        // Every message set when a job is taken in, in order.
        const auto finish = sdlfe::launcher_steps().finish_work;
        sdlfe::launcher_steps().finish_work = [this, finish](sdlfe::Launcher& l) {
            const bool had_work = static_cast<bool>(l.work);
            finish(l);
            if (had_work) messages.push_back({l.message, l.message_good});
        };
    }
    void TearDown() override {
        sdlfe::kv3setup::set_disc_steps(nullptr, nullptr);
        sdlfe::reset_launcher_steps();
        sdlfe::reset_action_steps();
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    sdlfe::LauncherOutcome run() {
        ::testing::internal::CaptureStdout();
        sdlfe::LauncherOutcome o = sdlfe::launcher_main(options);
        std::fflush(stdout);
        out = ::testing::internal::GetCapturedStdout();
        return o;
    }

    struct Message {
        std::string text;
        bool good;
        bool operator==(const Message&) const = default;
    };

    kv3test::TempDir tmp;
    kv3test::ScopedEnv home{"HOME", tmp.path().c_str()};
    kv3test::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "xdg").c_str()};
    kv3test::ScopedEnv catalog{"KV3_CATALOG_URL",
                               ("file://" + (tmp / "no-catalog" / "games.json").string()).c_str()};
    // The loop's frame limit waits for the job before it leaves.
    kv3test::ScopedEnv frames{"KV3_LAUNCHER_FRAMES", "2"};
    kv3test::ScopedEnv hold{"KV3_LAUNCHER_FRAMES_HOLD", "checks"};
    kv3test::ScopedEnv paced{"KV3_LAUNCHER_NOVSYNC", "1"};
    kv3test::ScopedEnv mouse{"KV3_LAUNCHER_MOUSE", nullptr};
    kv3test::ScopedEnv vulkan{"KV3_VULKAN_CHECK", nullptr};
    kv3test::ScopedEnv pick{"KV3_LAUNCHER_PICK", nullptr};
    kv3test::ScopedEnv picker{"KV3_LAUNCHER_PICKER", ("path:" + (tmp / "disc.cue").string()).c_str()};
    kv3test::ScopedEnv setup{"KV3FAKE_SETUP", (tmp / "lines").c_str()};
    kv3test::ScopedEnv wait{"KV3FAKE_WAIT", nullptr};
    kv3test::ScopedEnv args_file{"KV3FAKE_ARGS", (tmp / "args").c_str()};
    sdlfe::LauncherOptions options;
    std::string out;
    std::vector<Message> messages;
};

}  // namespace

TEST_F(GamesLoop, AddFromMyDiscOnTheWindowLoopEndsWithItsAnswerOnTheMessageLine) {
    struct Case {
        const char* name;
        bool served;  // the game's program said it serves its own setup
        std::string lines;
        Message want;
    };
    const Case cases[] = {
        {"served",
         true,
         R"({"done": false, "at": 500000, "stage": "Looking", "message": "disc"})"
         "\r\n"
         R"({"done": true, "ok": true, "summary": "The movies were added from your disc."})"
         "\r\n",
         {"The movies were added from your disc.", true}},
        {"served, refused",
         true,
         R"({"done": true, "ok": false, "summary": "No movies are on this disc."})"
         "\n",
         {"No movies are on this disc.", false}},
        {"bridge", false, "", {"2 music tracks were added.", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        fs::remove(tmp / "args");
        kv3test::write_file(tmp / "lines", c.lines);
        options.game_program[0] = c.served ? KV3FAKE : "";
        std::vector<std::string> stepped;
        // The game's own disc step, scripted: it adds two tracks.
        sdlfe::kv3setup::set_disc_steps(
            [&stepped](const std::string& source, const std::string&, const std::string&,
                       const korv3::setup::ProgressFn&) {
                stepped.push_back(source);
                korv3::setup::Result r;
                r.ok = true;
                r.tracks = 2;
                r.message = "2 music tracks were added.";
                return r;
            },
            nullptr);
        std::vector<std::string> titles;
        sdlfe::launcher_steps().scripted_starts = [&c, &titles](sdlfe::Launcher& l) {
            // A served answer with the music still lacking becomes the music question instead;
            // the game's own step is asked for the music only while it lacks.
            l.korv3_music_lacking = !c.served;
            l.status_ok[0] = c.served;
            l.status_done[0] = c.served;
            l.status[0].setup = c.served ? 1 : 0;
            // No drive holds a disc: ADD FROM MY DISC asks for a pick, answered by the script.
            sdlfe::launcher_steps().activate(l, 20);
        };
        const auto picked = sdlfe::launcher_steps().picked;
        sdlfe::launcher_steps().picked = [&titles, picked](sdlfe::Launcher& l, std::int32_t purpose,
                                                           const std::string& path) {
            picked(l, purpose, path);
            if (l.work) titles.push_back(l.work->title());
        };
        const sdlfe::LauncherOutcome o = run();
        sdlfe::launcher_steps().picked = picked;
        EXPECT_EQ(o.result, 0);
        EXPECT_NE(out.find("kv3: launcher: the picker answered (a pick) "), std::string::npos) << out;
        EXPECT_EQ(titles, std::vector<std::string>{"ADDING FROM YOUR DISC"});
        ASSERT_EQ(messages.size(), 1u) << out;
        EXPECT_EQ(messages[0].text.rfind(c.want.text, 0), 0u) << "[" << messages[0].text << "]\n" << out;
        EXPECT_EQ(messages[0].good, c.want.good);
        if (c.served) {
            EXPECT_TRUE(stepped.empty());
            const std::string a = kv3test::read_file(tmp / "args");
            EXPECT_EQ(a, "--setup\n--add\n" + (tmp / "disc.cue").string() + "\n--write-dir\n" +
                             options.data_folder + "\n");
        } else {
            EXPECT_EQ(stepped, std::vector<std::string>{(tmp / "disc.cue").string()});
            EXPECT_FALSE(fs::exists(tmp / "args"));
        }
        sdlfe::kv3setup::set_disc_steps(nullptr, nullptr);
    }
}
