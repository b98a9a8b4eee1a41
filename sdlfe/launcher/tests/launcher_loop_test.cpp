// The launcher's entry, record and window loop on SDL's offscreen video with
// the dummy sound driver: the frame limit, pushed clicks on the stand-in find
// screen's QUIT, a job cancelled at close, the window handed on, and the shot.
#include "sdlfe/launcher/launcher.h"

#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "sdlfe/desktop/desktop.h"
#include "sdlfe/desktop/picker.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/settings_key.h"
#include "testing/picture.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

// The offscreen video loads the system's EGL and its software driver (and the
// libraries those load in turn, whose thread-local data the leak check would
// otherwise read after they are gone) and unloads them again with SDL; held
// here, what they keep to the end stays theirs in the leak check instead of an
// unknown module's. An absent library is not held.
const bool gl_held = [] {
    // RTLD_NODELETE keeps a library mapped even after SDL closes its own handle, so the handle
    // returned here can be dropped. A null return for a library this machine lacks is ignored,
    // which lets the list name drivers for several kinds of machine.
    for (const char* lib :
         {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
          "libvulkan_lvp.so", "libd3d12.so", "libdbus-1.so.3", "libusb-1.0.so.0"})
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    // The value carries nothing. Initialising the constant is what runs the loop, and it comes
    // first in the file, so it runs before the tests below are registered.
    return true;
}();

// SDL's offscreen video for the whole test; the catalog's refresh reads a file
// that is not there, so no test asks the network.
class LauncherLoop : public ::testing::Test {
protected:
    // The driver hints go in before the video starts, because SDL reads them when it picks a
    // driver.
    void SetUp() override {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        // The software renderer: a GL driver would be loaded and unloaded with SDL, and what it
        // keeps could not be told from a leak of ours.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        // A failure here skips the test's body, but TearDown still runs.
        ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
        // The step table is shared by the whole process, so each test starts from the default
        // steps and replaces only what it needs.
        reset_launcher_steps();
        // Only the path is set. The folder is not made here, and a test that needs a file in it
        // beforehand creates it itself.
        options.data_folder = (dir / "data").string();
        options.window_width = 854;
        options.window_height = 480;
        options.sounds = false;
    }
    // The steps are put back first because the test's body has already returned: hooks that
    // captured its locals by reference would otherwise be left pointing at dead variables.
    void TearDown() override {
        reset_launcher_steps();
        // SDL's copies of the environment and its drivers' memory go only with all of SDL.
        SDL_Quit();
        SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
        // The test of a missing renderer changes this hint to a name no driver has, so it must not
        // carry over into the next test.
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    // Runs the launcher and keeps what it printed.
    LauncherOutcome run() {
        ::testing::internal::CaptureStdout();
        // The options are read from the fixture at the call, so a test changes them before run()
        // and not after.
        LauncherOutcome o = launcher_main(options);
        // The capture works on the file descriptor, so text still in the C library's buffer is
        // pushed out before it is read back.
        std::fflush(stdout);
        // Each run replaces the text. In a test that runs the launcher several times, the checks
        // see the latest run only.
        out = ::testing::internal::GetCapturedStdout();
        return o;
    }

    // The match is tied to the line's end but not to its start, so a longer line that ends in the
    // same words also counts. Lines that end in a changing figure are looked for with out.find()
    // and a prefix instead.
    bool has_line(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }

    kv3test::TempDir dir;
    // No address is given here. Tests that open the window call no_network() for one, while the
    // shot test needs none because a shot does not ask for the catalog.
    kv3test::ScopedEnv catalog{"KV3_CATALOG_URL", nullptr};
    // This ends a run that no player closes. A test wanting another limit declares its own
    // ScopedEnv of the same name, which is built later and destroyed earlier, so the two nest.
    kv3test::ScopedEnv frames{"KV3_LAUNCHER_FRAMES", "30"};
    kv3test::ScopedEnv mouse{"KV3_LAUNCHER_MOUSE", nullptr};
    kv3test::ScopedEnv picker{"KV3_LAUNCHER_PICKER", nullptr};
    kv3test::ScopedEnv vulkan{"KV3_VULKAN_CHECK", nullptr};
    // With vsync off the loop paces itself by sleeping, which is what the first test's line about
    // 60 frames a second depends on.
    kv3test::ScopedEnv paced{"KV3_LAUNCHER_NOVSYNC", "1"};
    LauncherOptions options;
    std::string out;
};

// The fetch of the catalog for the next start, pointed at a missing file.
void no_network(kv3test::TempDir& dir, std::vector<std::unique_ptr<kv3test::ScopedEnv>>& keep) {
    // The setting must outlast this function, so it is handed to the caller's vector and lasts
    // until the test's body ends. The folder in the path is never created, so the fetch fails
    // locally.
    keep.push_back(std::make_unique<kv3test::ScopedEnv>(
        "KV3_CATALOG_URL", ("file://" + (dir / "no-catalog" / "games.json").string()).c_str()));
}

TEST_F(LauncherLoop, TheFrameLimitDrawsThatManyFramesAndLeaves) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    // Nothing is pressed in this run, so the limit of 30 from the fixture is the only thing that
    // ends it. That counts as leaving, with result 0 and no window for the caller.
    const LauncherOutcome o = run();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.window, nullptr);
    EXPECT_EQ(o.install_folder, "");
    EXPECT_NE(out.find("kv3: launcher: first frame shown "), std::string::npos) << out;
    EXPECT_NE(out.find("kv3: launcher: 30 frames, "), std::string::npos) << out;
    EXPECT_TRUE(has_line("kv3: launcher: paced by a timed sleep to 60 a second")) << out;
    EXPECT_NE(out.find("kv3: launcher: art "), std::string::npos) << out;
    // The closing flag stays set once the launcher has gone.
    EXPECT_TRUE(launcher_closing.load());
}

// Where the pushed events go.
enum At { on_quit, outside };
// One event to push. The place matters to motion and button events only: the wheel event is sent
// without a position, and a quit event has none.
struct Push {
    Uint32 type;
    At at;
};

// A case runs the whole launcher once. Whether QUIT was pressed is read from the number of frames
// drawn, since the result is 0 either way.
struct ClickCase {
    const char* name;
    std::int32_t screen;
    std::vector<Push> events;
    bool quits;
};

// The events are queued before the loop's first turn, so their order is fixed and no timing is
// involved.
TEST_F(LauncherLoop, PushedPointerEventsPressQuitOnlyAsAPlayersClickWould) {
    // On the find screen a click needs both press and release on the button, and a wheel turn
    // between them changes nothing. On the main screen the wheel turn drops the press. On the work
    // screen the release is enough by itself.
    const ClickCase cases[] = {
        {"a click on QUIT",
         screen_find,
         {{SDL_EVENT_MOUSE_MOTION, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_DOWN, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_UP, on_quit}},
         true},
        {"pressed outside, released on QUIT",
         screen_find,
         {{SDL_EVENT_MOUSE_MOTION, outside},
          {SDL_EVENT_MOUSE_BUTTON_DOWN, outside},
          {SDL_EVENT_MOUSE_MOTION, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_UP, on_quit}},
         false},
        {"a wheel turn on the main screen cancels the click",
         screen_main,
         {{SDL_EVENT_MOUSE_MOTION, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_DOWN, on_quit},
          {SDL_EVENT_MOUSE_WHEEL, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_UP, on_quit}},
         false},
        {"a wheel turn elsewhere does not",
         screen_find,
         {{SDL_EVENT_MOUSE_MOTION, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_DOWN, on_quit},
          {SDL_EVENT_MOUSE_WHEEL, on_quit},
          {SDL_EVENT_MOUSE_BUTTON_UP, on_quit}},
         true},
        {"the release alone on the work screen presses",
         screen_work,
         {{SDL_EVENT_MOUSE_BUTTON_UP, on_quit}},
         true},
        {"a quit event", screen_find, {{SDL_EVENT_QUIT, outside}}, true},
    };
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    // Forty differs from the fixture's 30, so the closing line also shows that this inner setting
    // was the one in force.
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "40");
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's hook refers to that case's loop variable, so it is cleared before
        // the next one is set.
        reset_launcher_steps();
        launcher_steps().scripted_starts = [&c](Launcher& l) {
            // The order matters: the screen is chosen, then its nodes are built, then the redraw
            // gives them their places. Asked earlier, find_button() could answer with a node of
            // another screen or a rectangle not yet laid out.
            l.screen = c.screen;
            launcher_steps().build_screen(l);
            launcher_steps().redraw(l);
            const ViewNode* quit = l.ui.find_button(0);
            // An ASSERT inside a lambda leaves the lambda only. The launcher would still run on to
            // its frame limit, with the failure already recorded.
            ASSERT_NE(quit, nullptr);
            // Node rectangles are in layout units and events are in window units, so the middle is
            // scaled. A node at x 100 with width 40 has its middle at 120, which at scale 2 is 240
            // in the window.
            const float s = l.ui.scale();
            const float qx = (quit->rect.x + quit->rect.w / 2) * s,
                        qy = (quit->rect.y + quit->rect.h / 2) * s;
            const SDL_WindowID id = SDL_GetWindowID(l.window);
            for (const Push& p : c.events) {
                // The point 4,4 lies in the window's corner and stands for any place that is not
                // the button.
                const float x = p.at == on_quit ? qx : 4.0f, y = p.at == on_quit ? qy : 4.0f;
                // Zeroed first, so that fields not set below hold 0 and not leftovers from the
                // stack.
                SDL_Event e{};
                e.type = p.type;
                if (p.type == SDL_EVENT_MOUSE_MOTION) {
                    e.motion.windowID = id;
                    e.motion.x = x;
                    e.motion.y = y;
                } else if (p.type == SDL_EVENT_MOUSE_WHEEL) {
                    e.wheel.windowID = id;
                    e.wheel.y = -1;
                } else if (p.type != SDL_EVENT_QUIT) {
                    e.button.windowID = id;
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.down = p.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
                    e.button.x = x;
                    e.button.y = y;
                }
                // SDL copies the event into its queue, so the local may go. A false return means
                // the event was not queued, and the case would then prove nothing.
                ASSERT_TRUE(SDL_PushEvent(&e));
            }
        };
        const LauncherOutcome o = run();
        EXPECT_EQ(o.result, 0);
        // Pushed before the first frame, a press ends the run at the top of the second.
        EXPECT_NE(out.find(c.quits ? "kv3: launcher: 1 frames, " : "kv3: launcher: 40 frames, "),
                  std::string::npos)
            << out;
    }
}

TEST_F(LauncherLoop, AJobStillRunningAtTheCloseIsCancelledAndAwaited) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "3");
    // The job's thread writes the first two, hence the atomics. The third starts as true so that
    // the check fails if the hook never ran. It also shows that the closing flag, left set by an
    // earlier run, is cleared before a new one begins.
    std::atomic<bool> stopped{false}, returned{false}, closing_while_running{true};
    launcher_steps().scripted_starts = [&](Launcher& l) {
        closing_while_running = launcher_closing.load();
        l.work = std::make_unique<Work>();
        l.work->kind = WorkKind::install;
        // The job captures this test's locals by reference, so it must have ended before run()
        // returns.
        l.work->start("INSTALLING", [&](const Work::Report& report) {
            own::Result r;
            while (report({"Copying", 0.5, ""})) std::this_thread::yield();
            // Reached only after report() has returned false, which is how a job learns that it is
            // to stop.
            stopped = true;
            r.cancelled = true;
            r.message = "Stopped. Nothing was changed.";
            // Set last, so that it tells a job that was waited for to its end from one that was
            // merely asked to stop.
            returned = true;
            return r;
        });
    };
    const LauncherOutcome o = run();
    EXPECT_EQ(o.result, 0);
    EXPECT_FALSE(closing_while_running.load());
    EXPECT_TRUE(stopped.load());
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(has_line("kv3: launcher: work: INSTALLING")) << out;
    // The job reports the same stage over and over until it is stopped. The check asks only that
    // the stage was printed, not how often.
    EXPECT_TRUE(has_line("kv3: launcher: work stage: Copying")) << out;
}

// Every thread the record can hold waits for the closing: the teardown must set
// the flag before it joins them, ask the job and the original-files lookup to
// stop, and free nothing before each has ended.
TEST_F(LauncherLoop, TheTeardownSetsTheClosingFlagFirstAndAwaitsEveryThread) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "2");
    std::atomic<int> ended{0};
    // It captures nothing, so each thread takes its own copy. A teardown that joined before
    // setting the flag would show up here as a test that hangs, not as a failed check.
    const auto until_closing = [] {
        while (!launcher_closing.load()) std::this_thread::yield();
    };
    launcher_steps().scripted_starts = [&](Launcher& l) {
        l.games_lookup = std::make_unique<GamesLookup>();
        // The thread holds a plain pointer to a record that the launcher owns. It writes to the
        // record after the closing has begun, so the record has to outlive the join, or the write
        // would land in freed memory.
        l.games_lookup->thread = std::thread([&ended, until_closing, lookup = l.games_lookup.get()] {
            until_closing();
            lookup->answers[0].text = "late";
            lookup->done = true;
            ++ended;
        });
        l.update_lookup = std::make_unique<UpdateLookup>();
        l.update_lookup->thread = std::thread([&ended, until_closing, lookup = l.update_lookup.get()] {
            until_closing();
            lookup->answer.text = "late";
            lookup->done = true;
            ++ended;
        });
        // This thread writes straight into the launcher's own fields, so the launcher itself must
        // stay alive until the thread has been joined.
        l.status_thread[0] = std::thread([&ended, until_closing, &l] {
            until_closing();
            l.status_pending[0].version = "late";
            l.status_pending_ok[0] = true;
            ++ended;
        });
        // This lookup does not watch the closing flag. It ends only when its own stop flag is set,
        // so the teardown has to raise both.
        l.originals_thread = std::thread([&ended, &l] {
            while (!l.originals_stop.load()) std::this_thread::yield();
            {
                // The lock is taken after the stop request, so a teardown that held it while
                // joining this thread would wait for ever.
                const std::lock_guard<std::mutex> hold(l.originals_lock);
                l.originals_error = "stopped";
            }
            l.originals_done = true;
            ++ended;
        });
        l.work = std::make_unique<Work>();
        // The job watches neither flag directly: it goes on until report() returns false.
        l.work->start("WAITING", [&ended](const Work::Report& report) {
            while (report({"Waiting", 0.0, ""})) std::this_thread::yield();
            ++ended;
            own::Result r;
            r.cancelled = true;
            return r;
        });
    };
    const LauncherOutcome o = run();
    EXPECT_EQ(o.result, 0);
    // Five threads: the games lookup, the update lookup, one status check, the original-files
    // lookup and the job. Each counts itself after its last write to the launcher's data.
    EXPECT_EQ(ended.load(), 5);
    EXPECT_TRUE(launcher_closing.load());
}

TEST_F(LauncherLoop, AFinishedJobIsTakenInOnALaterFrame) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    // With this set the limit of one frame does not end the run while the job is still going, so
    // there is a later frame to take the result in.
    kv3test::ScopedEnv hold("KV3_LAUNCHER_FRAMES_HOLD", "checks");
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "1");
    std::atomic<bool> go{false};
    launcher_steps().scripted_starts = [&](Launcher& l) {
        l.work = std::make_unique<Work>();
        // The job waits for the flag instead of a time, so it cannot finish before the first frame
        // on a fast machine.
        l.work->start("LOOKING", [&go](const Work::Report&) {
            while (!go.load()) std::this_thread::yield();
            own::Result r;
            r.ok = true;
            r.message = "Found it.";
            r.detail = "in /x";
            return r;
        });
    };
    // The frame limit waits for the job, which ends once a frame was drawn.
    launcher_steps().frame_scripts = [&go](Launcher& l, int point) {
        // The frame hook is called with several points, and the job is released at one of them
        // once a frame has been counted. Its result can therefore only be met after that first
        // frame.
        if (point == 9 && l.frames >= 1) go = true;
    };
    const LauncherOutcome o = run();
    EXPECT_EQ(o.result, 0);
    // The result's message and its detail are printed as one line, joined by a bar.
    EXPECT_TRUE(has_line("kv3: launcher: Found it. | in /x")) << out;
}

TEST_F(LauncherLoop, PlayHandsTheWindowOnAndSavesTheInstall) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    // The launcher has not run yet, so the folder for the settings file has to be made here.
    fs::create_directories(options.data_folder);
    // A setting that has nothing to do with the install, to show that saving keeps what was there.
    kv3test::write_file(fs::path(options.data_folder) / "kv3.cfg", "fixedclock=0\n");
    launcher_steps().scripted_starts = [](Launcher& l) {
        // These three fields are the whole outcome: result 1 means go on to the game, the folder
        // says which install, and quit ends the loop. No button has to be pressed.
        l.result = 1;
        l.result_install = "/games/kv3";
        l.quit = true;
    };
    const LauncherOutcome o = run();
    // Fatal, because the checks below make sense only if the launcher went on to the game.
    ASSERT_EQ(o.result, 1);
    EXPECT_EQ(o.install_folder, "/games/kv3");
    ASSERT_NE(o.window, nullptr);
    // The window outlives the launcher and is the caller's now.
    EXPECT_NE(SDL_GetWindowID(o.window), 0u);
    EXPECT_TRUE(has_line("kv3: launcher: its window goes on to the game")) << out;
    // The install goes in as a new first line and the line already there follows unchanged.
    EXPECT_EQ(kv3test::read_file(fs::path(options.data_folder) / "kv3.cfg"),
              "install=/games/kv3\nfixedclock=0\n");
    // Done here, while SDL is still up: TearDown shuts it down after the body.
    SDL_DestroyWindow(o.window);
}

TEST_F(LauncherLoop, WithoutAWindowItGoesStraightToTheKnownInstallOrLeaves) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    // No renderer can be made: the window is there, its drawing is not.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "no-such-renderer");
    // With an install known the launcher answers 1 and names it, as if PLAY had been pressed.
    // Without one there is nothing to start, so it answers 0.
    const std::pair<const char*, std::int32_t> cases[] = {{"/games/kv3", 1}, {nullptr, 0}};
    for (const auto& [install, result] : cases) {
        SCOPED_TRACE(install ? install : "no install");
        // The lookup is replaced, so the result does not depend on what is installed on the
        // machine running the test.
        launcher_steps().lookup_installs = [install](Launcher& l) {
            l.korv3_install_known = install != nullptr;
            // The null case is turned into an empty string first, because a std::string cannot be
            // made from a null pointer.
            l.korv3_install_folder = install ? install : "";
        };
        launcher_steps().frame_scripts = [](Launcher&, int) { ADD_FAILURE() << "a frame without a window"; };
        ::testing::internal::CaptureStderr();
        // The notice goes to the error stream, so that is captured around run(), which captures
        // only the standard output.
        const LauncherOutcome o = run();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.result, result);
        EXPECT_EQ(o.install_folder, install ? install : "");
        EXPECT_EQ(o.window, nullptr);
        EXPECT_NE(err.find("kv3: launcher: no window ("), std::string::npos) << err;
        EXPECT_NE(err.find("): straight to the game\n"), std::string::npos) << err;
        // The install was already known and not chosen by a player, so nothing is saved, even when
        // the result is 1.
        EXPECT_FALSE(fs::exists(fs::path(options.data_folder) / "kv3.cfg"));
    }
}

TEST_F(LauncherLoop, AShotDrawsOneFrameWithoutAWindow) {
    const fs::path bmp = dir / "shot.bmp";
    options.shot_path = bmp.string();
    struct Case {
        const char* size;
        int w, h;
    };
    // No size means the window size in the options. Each side of a given size is kept within
    // limits: in 10x100000 the width is raised to 64 and the height cut to 8192, while 300x200
    // lies inside them and is used as it is.
    const Case cases[] = {{nullptr, 854, 480}, {"10x100000", 64, 8192}, {"300x200", 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size ? c.size : "default");
        kv3test::ScopedEnv size("KV3_LAUNCHER_SHOT_SIZE", c.size);
        // A shot is drawn without entering the loop, so a call of the frame hook is a failure in
        // itself.
        launcher_steps().frame_scripts = [](Launcher&, int) {
            ADD_FAILURE() << "a frame of the window loop";
        };
        const LauncherOutcome o = run();
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.window, nullptr);
        // All cases write to the same path. A file left over from the case before would be caught
        // by its size, since no two neighbouring cases expect the same one.
        SDL_Surface* s = SDL_LoadBMP(bmp.string().c_str());
        ASSERT_NE(s, nullptr) << SDL_GetError();
        EXPECT_EQ(s->w, c.w);
        EXPECT_EQ(s->h, c.h);
        SDL_DestroySurface(s);
        EXPECT_TRUE(has_line("kv3: launcher: catalog: not asked in a check run")) << out;
        EXPECT_TRUE(has_line("kv3: launcher: hover QUIT: edge")) << out;
        EXPECT_NE(out.find("kv3: launcher: first frame drawn "), std::string::npos) << out;
        // The two lines differ in one word: a frame that is only drawn into a picture must not be
        // reported as shown in a window.
        EXPECT_EQ(out.find("kv3: launcher: first frame shown "), std::string::npos) << out;
    }
}

// The loop's own pictures: at its end and while the picker's notice is up,
// always of the layout's 854 x 480 whatever the window, the stand-in find
// screen's QUIT drawn where the layout puts it; a path that is a folder gets
// no picture and leaves nothing beside it.
TEST_F(LauncherLoop, TheLoopsPicturesAreOfTheLayoutWhateverTheWindow) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "4");
    // The picker is answered by the variable, so its notice comes up and goes again without the
    // system's dialog.
    kv3test::ScopedEnv answer("KV3_LAUNCHER_PICKER", "cancel");
    // Twice the layout in both directions, so a picture taken at the window's size would come out
    // as 1708 x 960 and fail.
    options.window_width = 1708;
    options.window_height = 960;
    struct Case {
        const char* variable;
        bool to_folder;
    };
    const Case cases[] = {{"KV3_LAUNCHER_FRAME_SHOT", false},
                          {"KV3_LAUNCHER_PICKER_SHOT", false},
                          {"KV3_LAUNCHER_FRAME_SHOT", true},
                          {"KV3_LAUNCHER_PICKER_SHOT", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + (c.to_folder ? " to a folder" : ""));
        // A new folder for each case, so that the check for an empty one is not upset by an
        // earlier picture.
        const fs::path place = dir / ("shots" + std::to_string(n++));
        fs::create_directories(place);
        // In the folder cases the folder itself is given as the picture's path, which cannot be
        // written as a file.
        const fs::path bmp = c.to_folder ? place : place / "f.bmp";
        kv3test::ScopedEnv shot(c.variable, bmp.string().c_str());
        reset_launcher_steps();
        ViewRect quit_at;
        launcher_steps().scripted_starts = [&](Launcher& l) {
            launcher_steps().redraw(l);
            const ViewNode* quit = l.ui.find_button(0);
            ASSERT_NE(quit, nullptr);
            quit_at = quit->rect;
            // Asked for in all cases, though only the picker's picture needs the notice. The
            // picture at the end is thus also checked after a notice has come and gone.
            ask_folder(l, 41);
        };
        const LauncherOutcome o = run();
        EXPECT_EQ(o.result, 0);
        if (c.to_folder) {
            EXPECT_TRUE(fs::is_directory(bmp));
            // The folder was empty when made, so this also finds a partly written or temporary
            // file left inside it.
            EXPECT_TRUE(fs::is_empty(place)) << "something was written beside it";
            continue;
        }
        kv3test::Picture picture;
        // An empty string from the reader means success, and any other text is the reason it
        // failed.
        ASSERT_EQ(kv3test::read_bmp_file(bmp, picture), "");
        EXPECT_EQ(picture.width, 854);
        EXPECT_EQ(picture.height, 480);
        // If the hook had not run, the rectangle would give no real button to look at. This stops
        // the test before it reads a meaningless pixel.
        ASSERT_GT(quit_at.w, 8.0f);
        ASSERT_GT(quit_at.h, 8.0f);
        // The corner is the cleared background; QUIT's middle is the button's own face.
        EXPECT_EQ(picture.at(1, 1), (kv3test::Rgb{8, 8, 12}));
        // No scaling here, unlike the pushed clicks: the rectangle and the picture are both in
        // layout units. A button at x 100 with width 41 has its middle at 120.5, which the cast
        // cuts to column 120.
        const auto x = static_cast<std::int32_t>(quit_at.x + quit_at.w / 2);
        const auto y = static_cast<std::int32_t>(quit_at.y + quit_at.h / 2);
        ASSERT_LT(x, picture.width);
        ASSERT_LT(y, picture.height);
        EXPECT_NE(picture.at(x, y), (kv3test::Rgb{8, 8, 12})) << "QUIT at " << x << "," << y;
    }
}

TEST_F(LauncherLoop, AVulkanProblemAsksOnTheConfirmScreen) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv check("KV3_VULKAN_CHECK", "nodriver");
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "1");
    // Both start at a value the checks do not accept, so a hook that never ran is noticed.
    std::int32_t screen = -1, kind = -1;
    launcher_steps().scripted_starts = [&](Launcher& l) {
        // Read before the first frame, so the question must already be up when the window starts
        // and not appear in the course of the loop.
        screen = l.screen;
        kind = l.question_kind;
    };
    run();
    EXPECT_EQ(screen, screen_confirm);
    EXPECT_EQ(kind, 4);
    // The expected text is taken from the same function the launcher uses, so a change of wording
    // does not break this test.
    EXPECT_TRUE(has_line("kv3: launcher: " + vulkan_advice(2))) << out;
}

TEST_F(LauncherLoop, TheKnownCopyIsSaidWhenChoosingOtherFiles) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "1");
    options.choose_files = true;
    // A known install is given by hand, so the message can name a fixed path.
    launcher_steps().lookup_installs = [](Launcher& l) {
        l.korv3_install_known = true;
        l.korv3_install_folder = "/games/kv3";
    };
    std::string message;
    // The message is copied out here because the launcher's record is gone by the time run()
    // returns.
    launcher_steps().scripted_starts = [&message](Launcher& l) { message = l.message; };
    run();
    EXPECT_EQ(message, "In use: /games/kv3. FIND THE GAME to choose other files, or PLAY to go on.");
}

TEST_F(LauncherLoop, TheDroppedFileGoesToWhatTheScreenAsksFor) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "2");
    std::vector<std::pair<std::int32_t, std::string>> picks;
    // The real step is replaced by one that only notes the pick, so no work is started on a file
    // that does not exist.
    launcher_steps().picked = [&picks](Launcher&, std::int32_t purpose, const std::string& path) {
        picks.emplace_back(purpose, path);
    };
    launcher_steps().scripted_starts = [](Launcher& l) {
        // SDL copies the event, not its text.
        static const char path[] = "/discs/kv3.iso";
        SDL_Event e{};
        e.type = SDL_EVENT_DROP_FILE;
        // The drop is addressed to the launcher's own window, like the pointer events above.
        e.drop.windowID = SDL_GetWindowID(l.window);
        e.drop.data = path;
        SDL_PushEvent(&e);
    };
    run();
    // Fatal, since the lines below index the first element. It also rules out the same drop being
    // handed on twice.
    ASSERT_EQ(picks.size(), 1u) << out;
    // The same number that the table of drops below expects for the find screen.
    EXPECT_EQ(picks[0].first, 11);
    EXPECT_EQ(picks[0].second, "/discs/kv3.iso");
    EXPECT_TRUE(has_line("kv3: launcher: dropped: /discs/kv3.iso")) << out;
}

TEST_F(LauncherLoop, APickerAskedForIsAnsweredByTheTestVariable) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "3");
    struct Case {
        const char* script;
        const char* answered;
        std::vector<std::pair<std::int32_t, std::string>> picks;
    };
    // A cancel must not reach the picked step at all, so its list is empty. For a pick, what
    // follows "path:" comes back with the purpose that was given to ask_folder().
    const Case cases[] = {
        {"cancel", "cancelled", {}},
        {"path:/x/y.zip", "a pick", {{41, "/x/y.zip"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        kv3test::ScopedEnv answer("KV3_LAUNCHER_PICKER", c.script);
        // With the variable set the system's dialog is not to be opened, so reaching this step is
        // a failure.
        launcher_steps().open_picker = [](Launcher&) {
            ADD_FAILURE() << "the system's picker";
            return false;
        };
        std::vector<std::pair<std::int32_t, std::string>> picks;
        launcher_steps().picked = [&picks](Launcher&, std::int32_t purpose, const std::string& path) {
            picks.emplace_back(purpose, path);
        };
        launcher_steps().scripted_starts = [](Launcher& l) { ask_folder(l, 41); };
        run();
        EXPECT_EQ(picks, c.picks);
        EXPECT_TRUE(has_line("kv3: launcher: the picker's notice shown")) << out;
        EXPECT_TRUE(has_line("kv3: launcher: the folder picker asked for")) << out;
        EXPECT_NE(out.find(std::string("kv3: launcher: the picker answered (") + c.answered + ") "),
                  std::string::npos)
            << out;
    }
}

// The system's picker answers on a thread of its own, under picker_lock; the
// loop waits for it without drawing and then hands the pick on.
TEST_F(LauncherLoop, APickerAnsweredOnAnotherThreadIsTakenUnderTheLock) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "3");
    std::thread answering;
    std::vector<std::pair<std::int32_t, std::string>> picks;
    launcher_steps().picked = [&picks](Launcher&, std::int32_t purpose, const std::string& path) {
        picks.emplace_back(purpose, path);
    };
    launcher_steps().scripted_starts = [](Launcher& l) { ask_file(l, 11, nullptr, 0); };
    // It returns true once the thread is started, which may be well before the answer arrives.
    // That is the case the loop has to wait through.
    launcher_steps().open_picker = [&answering](Launcher& l) {
        answering = std::thread([&l] {
            // The list ends with a null pointer, as SDL's dialogs give it. Two files are offered,
            // and the check below accepts only the first.
            const char* const paths[] = {"/discs/other.cue", "/discs/second.cue", nullptr};
            picker_answer(l, paths);
        });
        return true;
    };
    run();
    // If the picker was never opened there is no thread to join. If it was, leaving it unjoined
    // would end the whole program when the variable is destroyed.
    if (answering.joinable()) answering.join();
    const std::vector<std::pair<std::int32_t, std::string>> want = {{11, "/discs/other.cue"}};
    EXPECT_EQ(picks, want);
    EXPECT_TRUE(has_line("kv3: launcher: the file picker asked for")) << out;
    EXPECT_NE(out.find("kv3: launcher: the picker answered (a pick) "), std::string::npos) << out;
}

// Once the window is up the scripted starts hand KV3_LAUNCHER_NAV's moves to
// the navigation, unless KV3_LAUNCHER_NAV_LATE holds them back.
TEST_F(LauncherLoop, TheWindowsFirstMovesComeFromTheNavigationScript) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "2");
    kv3test::ScopedEnv nav("KV3_LAUNCHER_NAV", "next,next,press");
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "late" : "at the start");
        kv3test::ScopedEnv held("KV3_LAUNCHER_NAV_LATE", late ? "1" : nullptr);
        std::vector<std::string> scripts;
        // This hook lives in a table of its own, separate from the launcher's steps.
        action_steps().focus_dialog = [&scripts](Launcher&, const char* script) {
            // A null script is written down as a word, because a std::string cannot be made from a
            // null pointer.
            scripts.push_back(script ? script : "(none)");
        };
        run();
        // When held back, the navigation must not be called even with an empty script, so the list
        // has no entry at all.
        EXPECT_EQ(scripts, late ? std::vector<std::string>{} : std::vector<std::string>{"next,next,press"});
        // The fixture puts back only the launcher's steps. This table is reset here, before the
        // list its hook refers to goes out of scope.
        reset_action_steps();
    }
}

// Two requests before the loop turns open one dialog, for the second one's
// purpose and kind; a folder request keeps the file request's filters in its
// fields but does not hand them to the folder picker.
TEST_F(LauncherLoop, TwoRequestsBeforeTheLoopTurnsOpenOneDialogForTheSecond) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "3");
    // Static, because the launcher keeps the pointer and not a copy. That also lets the check
    // below compare addresses.
    static const SDL_DialogFileFilter kFilters[] = {{"Downloads (.zip)", "zip"}};
    int opened = 0;
    bool folder = false;
    const SDL_DialogFileFilter* filters = nullptr;
    // This picker answers before it returns, the opposite of the threaded one above, so both
    // orders are covered.
    launcher_steps().open_picker = [&](Launcher& l) {
        ++opened;
        folder = l.picker_folder;
        filters = l.picker_filters;
        const char* const paths[] = {"/games/here", nullptr};
        picker_answer(l, paths);
        return true;
    };
    std::vector<std::pair<std::int32_t, std::string>> picks;
    launcher_steps().picked = [&picks](Launcher&, std::int32_t purpose, const std::string& path) {
        picks.emplace_back(purpose, path);
    };
    launcher_steps().scripted_starts = [](Launcher& l) {
        ask_file(l, 130, kFilters, 1);
        // The second request replaces the purpose 130 by 37 and the kind from file to folder,
        // before the loop has acted on the first.
        ask_folder(l, 37);
    };
    run();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(folder);
    // The folder request leaves the earlier filters in place, so their presence here does not mean
    // that a file picker was wanted.
    EXPECT_EQ(filters, kFilters);
    EXPECT_EQ(picks, (std::vector<std::pair<std::int32_t, std::string>>{{37, "/games/here"}}));
    EXPECT_TRUE(has_line("kv3: launcher: the folder picker asked for")) << out;
    EXPECT_FALSE(has_line("kv3: launcher: the file picker asked for")) << out;
}

// A picker that cannot open (no desktop portal, no zenity: SDL answers with no
// list at all and says why) is not a cancel: the log gives SDL's reason and the
// message line tells the player how to hand the file over instead; a real
// cancel (an empty list) stays a quiet cancel.
TEST_F(LauncherLoop, APickerThatCannotOpenSaysSoOnTheMessageLine) {
    std::vector<std::unique_ptr<kv3test::ScopedEnv>> keep;
    no_network(dir, keep);
    kv3test::ScopedEnv limit("KV3_LAUNCHER_FRAMES", "3");
    // The opener and the unattended check belong to the whole process and are not covered by the
    // fixture's reset, so they are kept here and put back at the end.
    const auto saved_opener = tolvek::sdl::picker_opener();
    const auto saved_unattended = tolvek::sdl::unattended();
    // The answer "not unattended" lets the launcher go as far as the opener, which is replaced
    // below.
    tolvek::sdl::unattended() = [] { return false; };
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "no picker" : "cancelled");
        reset_launcher_steps();
        launcher_steps().scripted_starts = [](Launcher& l) { ask_file(l, 11, nullptr, 0); };
        // Replaced one layer below the launcher's own open_picker step, so that step runs as it is
        // and its handling of SDL's answer is what gets tested.
        tolvek::sdl::picker_opener() = [fails](const tolvek::sdl::PickerAsk& ask) {
            const char* const none[] = {nullptr};
            if (fails) SDL_SetError("No supported file dialog backend");
            // A null list means that the dialog failed, while a list holding only the closing null
            // means that nothing was chosen. The reason is set before the call, so it can be read
            // from SDL during the callback.
            ask.callback(ask.user, fails ? nullptr : none, -1);
        };
        std::string message;
        bool good = true;
        // This stands in for building the screen and notes the message each time, so the last
        // build counts. If no screen is built after a cancel, the message stays empty, which the
        // check for that case accepts.
        launcher_steps().build_screen = [&](Launcher& l) {
            message = l.message;
            good = l.message_good;
        };
        bool picked = false;
        launcher_steps().picked = [&picked](Launcher&, std::int32_t, const std::string&) { picked = true; };
        run();
        EXPECT_FALSE(picked);
        if (fails) {
            EXPECT_TRUE(
                has_line("kv3: launcher: the picker could not open: No supported file dialog backend"))
                << out;
            EXPECT_EQ(out.find("the picker answered (cancelled)"), std::string::npos) << out;
            EXPECT_EQ(message, no_picker_text(11));
            EXPECT_NE(message.find("No picker"), std::string::npos);
            EXPECT_NE(message.find("kv3 --install-from"), std::string::npos);
            // It began as true, so the failure must have marked the message as bad news.
            EXPECT_FALSE(good);
        } else {
            EXPECT_NE(out.find("kv3: launcher: the picker answered (cancelled) "), std::string::npos) << out;
            EXPECT_EQ(out.find("could not open"), std::string::npos) << out;
            EXPECT_EQ(message, "");
        }
    }
    // The search's sentence that nothing was found stays, the picker's remedy beside it.
    reset_launcher_steps();
    // The opener of the last pass could be either kind, so one that always fails is set for this
    // part.
    tolvek::sdl::picker_opener() = [](const tolvek::sdl::PickerAsk& ask) {
        SDL_SetError("No supported file dialog backend");
        ask.callback(ask.user, nullptr, -1);
    };
    const std::string not_found =
        "Not found on this computer or in a disc drive. Pick it: a disc image, a download, or Korv3.exe.";
    std::string message, remedy, remedy_for;
    // The message is already there when the picker fails. It must not be overwritten, so the
    // advice goes into a field of its own.
    launcher_steps().scripted_starts = [&](Launcher& l) {
        l.message = not_found;
        l.message_good = true;
        ask_file(l, 11, nullptr, 0);
    };
    launcher_steps().build_screen = [&](Launcher& l) {
        message = l.message;
        remedy = l.picker_remedy;
        remedy_for = l.picker_remedy_for;
    };
    run();
    EXPECT_EQ(message, not_found);
    EXPECT_EQ(remedy, no_picker_text(11));
    // The remedy remembers which message it was made for, which ties it to that sentence.
    EXPECT_EQ(remedy_for, not_found);
    // The test above uses no fatal checks, so these lines are reached even after a failed one.
    tolvek::sdl::picker_opener() = saved_opener;
    tolvek::sdl::unattended() = saved_unattended;
}

TEST(LauncherTables, GamesPastTheTenSlotsAreLeftOut) {
    // Fewer games than slots, exactly as many, and two too many. With 12 games the keys g10 and
    // g11 are left out, and with 6 or 10 the list is empty.
    for (const std::size_t count : {std::size_t{6}, std::size_t{10}, std::size_t{12}}) {
        upgrades::update::RunGames run;
        run.games.resize(count);
        for (std::size_t i = 0; i < count; ++i) run.games[i].key = "g" + std::to_string(i);
        // The run list holds pointers into the games, so the games get their final number first: a
        // later resize could move them and leave the pointers dangling.
        for (std::size_t i = 0; i < count; ++i) run.run.push_back(&run.games[i]);
        std::vector<std::string> want;
        for (std::size_t i = 10; i < count; ++i) want.push_back("g" + std::to_string(i));
        EXPECT_EQ(games_left_out(run), want) << count;
    }
    // A game the run list does not hold has no slot either.
    upgrades::update::RunGames run;
    run.games.resize(3);
    for (std::size_t i = 0; i < 3; ++i) run.games[i].key = "g" + std::to_string(i);
    // Here there are slots to spare, but g1 is not in the run list and so is reported all the
    // same.
    run.run = {&run.games[0], &run.games[2]};
    EXPECT_EQ(games_left_out(run), std::vector<std::string>{"g1"});
}

TEST(LauncherTables, KeysAndGamepadButtonsBecomeNavigation) {
    // The codes are 1 for forward, -1 for backward, 2 for press, 3 for back, and 0 for a key that
    // does not navigate.
    const std::pair<SDL_Keycode, int> keys[] = {
        {SDLK_TAB, 1},    {SDLK_RIGHT, 1},  {SDLK_DOWN, 1},      {SDLK_LEFT, -1},
        {SDLK_UP, -1},    {SDLK_RETURN, 2}, {SDLK_SPACE, 2},     {SDLK_KP_ENTER, 2},
        {SDLK_ESCAPE, 3}, {SDLK_A, 0},      {SDLK_BACKSPACE, 0},
    };
    for (const auto& [key, code] : keys) EXPECT_EQ(navigation_of_key(key), code) << SDL_GetKeyName(key);
    // The same codes as for the keys. The bare numbers 15 and 20 check that buttons the navigation
    // does not use give 0 as well.
    const std::pair<int, int> buttons[] = {
        {SDL_GAMEPAD_BUTTON_SOUTH, 2},
        {SDL_GAMEPAD_BUTTON_START, 2},
        {SDL_GAMEPAD_BUTTON_EAST, 3},
        {SDL_GAMEPAD_BUTTON_BACK, 3},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, -1},
        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, -1},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, 1},
        {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, 1},
        {SDL_GAMEPAD_BUTTON_WEST, 0},
        {SDL_GAMEPAD_BUTTON_NORTH, 0},
        {SDL_GAMEPAD_BUTTON_GUIDE, 0},
        {SDL_GAMEPAD_BUTTON_LEFT_STICK, 0},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, 0},
        {15, 0},
        {20, 0},
    };
    for (const auto& [button, code] : buttons)
        EXPECT_EQ(navigation_of_gamepad_button(button), code) << button;
}

TEST(LauncherTables, DropsByScreen) {
    struct Case {
        std::int32_t screen, question_kind;
        bool notes_target, uninstall_up;
        std::int32_t purpose;
    };
    // A purpose of -1 means that the screen takes no drop. The question's kind decides on the
    // confirm screen: 1 gives 11, 8 gives 20 and 2 gives nothing. The notes screen takes a file
    // only with a target, and the game screen only while the uninstall question is not up.
    const Case cases[] = {
        {screen_find, 0, false, false, 11},    {screen_copies, 0, false, false, 11},
        {screen_confirm, 1, false, false, 11}, {screen_confirm, 8, false, false, 20},
        {screen_confirm, 2, false, false, -1}, {screen_notes, 0, true, false, 20},
        {screen_notes, 0, false, false, -1},   {screen_game, 0, false, false, 180},
        {screen_game, 0, false, true, -1},     {screen_main, 0, false, false, -1},
        {screen_work, 0, false, false, -1},    {screen_update, 0, false, false, -1},
        {screen_data, 0, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drop_purpose(c.screen, c.question_kind, c.notes_target, c.uninstall_up), c.purpose)
            << c.screen << "/" << c.question_kind;
}

TEST(LauncherTables, FramePacing) {
    // Without vsync the target is a 60th of a second, whatever the display's rate. With vsync it
    // is nine tenths of the display's frame, so at 144 Hz 6944444 ns becomes 6250000. Rates below
    // 24, such as 0 or 23, are treated as 60 and give 15000000. A rate of 1000 gives 1800000, nine
    // tenths of a 500 Hz frame, so high rates are capped.
    const std::tuple<bool, float, std::uint64_t> cases[] = {
        {false, 144.0f, 16666666u}, {true, 60.0f, 15000000u}, {true, 0.0f, 15000000u},
        {true, 23.0f, 15000000u},   {true, 24.0f, 37500000u}, {true, 144.0f, 6250000u},
        {true, 1000.0f, 1800000u},
    };
    for (const auto& [vsync, rate, ns] : cases)
        EXPECT_EQ(frame_target_ns(vsync, rate), ns) << vsync << " " << rate;
}

}  // namespace
}  // namespace sdlfe
