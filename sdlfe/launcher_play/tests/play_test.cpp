// PLAY with kv3fake as both games' programs: the argument lists the programs
// get, the notes shown once, the watch of the started game to its first frame,
// its end, its restart and its crash, and the texts for a crash.
#include "sdlfe/launcher_play/play.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "sdlfe/desktop/desktop.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/tests/installs_fixture.h"
#include "testing/testing.h"

namespace sdlfe::installs_test {

namespace {

using Lines = std::vector<std::string>;

// SDL hands its children its own copy of the environment, taken once: the
// stand-in's settings of this process are copied into it before each start.
void sync_child_env() {
    // The first pass drops from SDL's copy each KV3FAKE_ name this process no longer has. Without
    // it a setting such as KV3FAKE_CRASH would reach the programs started by later cases.
    SDL_Environment* env = SDL_GetEnvironment();
    if (char** vars = SDL_GetEnvironmentVariables(env)) {
        for (char** v = vars; *v; ++v) {
            const std::string entry = *v;
            const std::string name = entry.substr(0, entry.find('='));
            if (name.starts_with("KV3FAKE_") && !std::getenv(name.c_str()))
                SDL_UnsetEnvironmentVariable(env, name.c_str());
        }
        // SDL hands out the whole list as one allocation, so a single free releases the strings
        // too.
        SDL_free(vars);
    }
    for (char** v = environ; *v; ++v) {
        const std::string entry = *v;
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos || !entry.starts_with("KV3FAKE_")) continue;
        // The last argument overwrites a value already there, so a case table can change a setting
        // between starts: "KV3FAKE_EXIT=93" is split at the first '=' and replaces an earlier "0"
        // or "1".
        SDL_SetEnvironmentVariable(env, entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), true);
    }
}

// Only text closed by a line feed counts as a line: "a\nb\nc" gives a and b, and the unfinished c
// is dropped. An empty file gives an empty list.
Lines file_lines(const fs::path& path) {
    Lines out;
    const std::string text = kv3test::read_file(path);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(NotesFingerprint, TheLaunchersCrcOfEachNoteAndALineFeed) {
    struct Case {
        Lines notes;
        std::string want;
    };
    const Case cases[] = {
        {{"abc"}, "959c7752"},
        {{}, "00000000"},
        {{"a", "bc"}, notes_fingerprint({"a\nbc"})},  // the joins are line feeds
    };
    // In the third case both sides run over the same bytes, "a\nbc\n", so where a note ends can't
    // be told from a line feed inside one. No notes at all leave the CRC at zero, still written
    // with eight digits.
    for (const Case& c : cases) EXPECT_EQ(notes_fingerprint(c.notes), c.want);
    EXPECT_NE(notes_fingerprint({"abc"}), notes_fingerprint({"abd"}));
}

TEST(CrashText, EachSystemNamesWhatEndedTheGame) {
    const std::string tail = ".\n\nThe log is /d/kv3.log\nPlease include it if you report this.";
    EXPECT_EQ(crash_text_posix(-11, "/d"), "Korvash 3 crashed (signal 11)" + tail);
    EXPECT_EQ(crash_text_posix(-6, "/d"), "Korvash 3 crashed (signal 6)" + tail);
    // The cast makes the exception code a negative int, the form in which an exit code arrives;
    // the text must print the same 32 bits as unsigned again.
    EXPECT_EQ(crash_text_windows(static_cast<int>(0xC0000005u), "/d"),
              "Korvash 3 crashed (exception 0xC0000005)" + tail);
    EXPECT_EQ(crash_text_windows(static_cast<int>(0xC00000FDu), "/d"),
              "Korvash 3 crashed (exception 0xC00000FD)" + tail);
    EXPECT_EQ(crash_text(-11, "/d"), crash_text_posix(-11, "/d"));
}

class Play : public LauncherFixture {
protected:
    void SetUp() override {
        reset_launcher_steps();
        reset_action_steps();
        // The movies' conversion through the game's own setup is a served job.
        use_launcher_games();
        launcher_steps().build_screen = [this](Launcher&) { ++builds; };
        LauncherFixture::SetUp();
        // Set before any start, since the expansion's program is told this folder as its
        // --write-dir.
        l->opts.vr_data_folder = (dir / "vrdata").string();
        // Folders are compared by identity: the installs exist.
        for (const char* name : {"vrdata", "install", "vr", "tmp"}) fs::create_directories(dir / name);
        // The ready file's name counts the ticks since this process's start, which
        // test programs running side by side share: each has its own temporary folder.
        tmp_ = std::make_unique<kv3test::ScopedEnv>("TMPDIR", (dir / "tmp").c_str());
    }
    // A test that fails halfway can leave its game running. SDL_DestroyProcess only frees the
    // handle and doesn't end the process, so the game is killed and waited for first.
    void TearDown() override {
        if (l && l->game_process) {
            SDL_KillProcess(l->game_process, true);
            SDL_WaitProcess(l->game_process, true, nullptr);
            SDL_DestroyProcess(l->game_process);
            l->game_process = nullptr;
        }
        // The counting step holds this fixture's address and must not outlive it.
        reset_launcher_steps();
    }

    // Game g's program: a link to kv3fake that writes its arguments to a file.
    std::string program(std::int32_t g, const std::string& name) {
        fs::create_directories(dir / "bin");
        const fs::path link = dir / "bin" / name;
        std::error_code ec;
        // A link left by an earlier call would make create_symlink fail; the error code form lets
        // a missing link pass without an exception.
        fs::remove(link, ec);
        fs::create_symlink(KV3FAKE, link);
        // The link's name is part of the variable's name, so kv3prog and vrprog each write an
        // argument file of their own and can't overwrite the other's.
        fake_env("KV3FAKE_ARGS_" + name, (dir / (name + ".args")).string());
        set_program(g, link.string());
        return link.string();
    }

    void korv3_install(const std::string& folder) {
        l->korv3_install_known = true;
        l->korv3_install_folder = folder;
    }

    // The watch, once a frame, until the game's handle is gone.
    std::string watch_to_its_end() {
        // Printing is caught from here on, so the lines of start_game before this call are not in
        // the text returned. The handle goes on an end, a restart or, unless the game is watched
        // to its end, the first frame; tests tell these apart by the text and l->quit.
        Printed out;
        kv3test::wait_until([this] {
            watch_game(*l);
            return l->game_process == nullptr;
        });
        return out.take();
    }

    int builds = 0;
    std::unique_ptr<kv3test::ScopedEnv> tmp_;
};

TEST_F(Play, TheArgumentListsOfBothGames) {
    const std::string kv3 = program(0, "kv3prog");
    const std::string vr = program(1, "vrprog");
    const std::string install = (dir / "install").string();
    const std::string data = (dir / "data").string();
    const std::string vrdata = (dir / "vrdata").string();
    const std::string vrfolder = (dir / "vr").string();
    // The rows hold these rules. A program that doesn't answer for its install is told the folder,
    // Korvash 3's as a bare argument and the expansion's after --install. Only the expansion gets
    // --no-launcher and --write-dir. The other game's two folders come last, and only when that
    // game's install is known too.
    struct Case {
        const char* name;
        bool expansion;
        bool own;            // the game's program answers for its install
        bool kv3_known;      // Korvash 3's install is known
        bool vr_known;       // the expansion's install is known
        Lines before_ready;  // the list up to "--ready-file"
        Lines after_ready;   // after the ready file's path
    };
    const Case cases[] = {
        {"Korvash 3 answering for itself", false, true, true, false, {kv3, "--extra"}, {}},
        {"Korvash 3 with its install", false, false, true, false, {kv3, install, "--extra"}, {}},
        {"Korvash 3 without a known install", false, false, false, false, {kv3, "--extra"}, {}},
        {"Korvash 3 with the expansion's folders",
         false,
         true,
         true,
         true,
         {kv3, "--extra"},
         {"--other-write-dir", vrdata, "--other-install", vrfolder}},
        {"the expansion answering for itself",
         true,
         true,
         true,
         true,
         {vr, "--no-launcher", "--write-dir", vrdata, "--vr-extra"},
         {"--other-write-dir", data, "--other-install", install}},
        {"the expansion with its install",
         true,
         false,
         false,
         true,
         {vr, "--install", vrfolder, "--no-launcher", "--write-dir", vrdata, "--vr-extra"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new launcher for each row keeps one row's known installs and answers out of the next,
        // so programs, folders and extra arguments are all set again.
        make();
        set_program(0, kv3);
        set_program(1, vr);
        l->opts.vr_data_folder = vrdata;
        l->opts.game_args = {"--extra"};
        l->other_args = {"--vr-extra"};
        if (c.kv3_known) korv3_install(install);
        if (c.vr_known) l->vr_folder = vrfolder;
        if (c.own) answered(c.expansion ? 1 : 0, ready_at(c.expansion ? vrfolder : install));
        // An earlier value makes both outcomes visible: it is replaced where the install is saved
        // and stays as it was in the other rows.
        kv3test::write_file(dir / "data" / "kv3.cfg", "install=/earlier\n");

        sync_child_env();

        start_game(*l, c.expansion);
        ASSERT_NE(l->game_process, nullptr) << l->message;
        EXPECT_EQ(l->message,
                  std::string("Starting ") + (c.expansion ? "Varrow's Reach" : "Korvash 3") + "...");
        const std::string ready = l->ready_file;
        EXPECT_EQ(fs::path(ready).parent_path(), dir / "tmp");
        // The prefix "kv3-ready-" has ten characters, so the number starts at index 10. It is made
        // of digits without a leading zero, as in "kv3-ready-1234".
        const std::string name = fs::path(ready).filename().string();
        ASSERT_TRUE(name.starts_with("kv3-ready-")) << name;
        EXPECT_EQ(name.substr(10).find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_NE(name[10], '0');
        const std::string out = watch_to_its_end();

        Lines want(c.before_ready.begin() + 1, c.before_ready.end());
        want.push_back("--ready-file");
        want.push_back(ready);
        want.insert(want.end(), c.after_ready.begin(), c.after_ready.end());
        EXPECT_EQ(file_lines(dir / (c.expansion ? "vrprog.args" : "kv3prog.args")), want);
        // install= is saved only when Korvash 3's program is told its install.
        const bool saved = !c.expansion && !c.own && c.kv3_known;
        EXPECT_EQ(read_settings_key(data, "install"), saved ? install : "/earlier");
        // The running time can't be known beforehand, so it is taken from the output itself: "
        // after " has seven characters, and the three behind it, such as 0.1, go into the expected
        // line. This fits times below ten seconds.
        EXPECT_TRUE(has_line(out, std::string("kv3launcher: ") +
                                      (c.expansion ? "Varrow's Reach" : "Korvash 3") + " exited (0) after " +
                                      out.substr(out.find(" after ") + 7, 3) + " s"))
            << out;
        // A plain end with code 0 clears "Starting ..." from the status line, and the launcher
        // stays open for another PLAY.
        EXPECT_EQ(l->message, "");
        EXPECT_TRUE(l->message_good);
        EXPECT_FALSE(l->quit);
    }
}

TEST_F(Play, TheStartLogsItsCommandLine) {
    const std::string kv3 = program(0, "kv3prog");
    korv3_install((dir / "install").string());
    Printed out;
    sync_child_env();
    // Printing is caught only around the start, so the watch's lines can't mix with the command
    // line checked below. The ready file's path is in that line, so the expected text takes it
    // from the launcher.
    start_game(*l, false);
    const std::string log = out.take();
    ASSERT_NE(l->game_process, nullptr);
    EXPECT_TRUE(has_line(log, "kv3launcher: started " + kv3 + " " + (dir / "install").string() +
                                  " --ready-file " + l->ready_file + " (it may take the foreground)"))
        << log;
}

TEST_F(Play, AProgramThatCannotStartSaysSo) {
    set_program(0, (dir / "missing" / "kv3").string());
    korv3_install((dir / "install").string());
    Printed out;
    sync_child_env();
    start_game(*l, false);
    const std::string log = out.take();
    // Whether a missing program is noticed at the start or only by the child's exit depends on the
    // system. The checks below hold only when the start itself failed and no handle was kept.
    if (l->game_process) GTEST_SKIP() << "this system reports a missing program only at its end";
    EXPECT_TRUE(l->message.starts_with("Korvash 3 did not start: ")) << l->message;
    EXPECT_FALSE(l->message_good);
    // The failed start asks for one rebuild of the screen, which brings the new status line into
    // view.
    EXPECT_EQ(builds, 1);
}

// The state letter of a process in /proc ('Z' once it has ended), or 0.
char process_state(const std::string& pid) {
    const std::string stat = kv3test::read_file(fs::path("/proc") / pid / "stat");
    // The program's name stands in parentheses and may itself hold spaces or a ')', so the last
    // one is looked for. In "123 (kv3prog) S 1" the state S is two characters behind it. A text
    // without one, or cut off too soon, gives 0.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

TEST_F(Play, TheReadyFileClosesTheLauncher) {
    program(0, "kv3prog");
    fake_env("KV3FAKE_READY", "1");
    fake_env("KV3FAKE_PID", (dir / "pid").string());
    // The game stays alive until the "hold" file exists. Without this it could end by itself, and
    // the check that it outlives the launcher's watch would prove nothing.
    fake_env("KV3FAKE_HOLD", (dir / "hold").string());
    korv3_install((dir / "install").string());
    sync_child_env();
    start_game(*l, false);
    ASSERT_NE(l->game_process, nullptr);
    const std::string ready = l->ready_file;
    const std::string out = watch_to_its_end();
    EXPECT_NE(out.find("kv3launcher: the game's first frame "), std::string::npos) << out;
    EXPECT_NE(out.find(" ms after KORVASH 3 was pressed: the launcher closes\n"), std::string::npos) << out;
    EXPECT_TRUE(l->quit);
    EXPECT_EQ(l->result, 0);
    EXPECT_FALSE(fs::exists(ready));
    EXPECT_FALSE(fs::exists(ready + ".status"));
    // The launcher let go of the game; the game runs on.
    EXPECT_EQ(l->game_process, nullptr);
    std::string pid = kv3test::read_file(dir / "pid");
    pid.erase(pid.find_last_not_of("\n") + 1);
    const char state = process_state(pid);
    // The game is still this test's child, so one that had ended would remain as a zombie in state
    // 'Z' until waited for; the entry's existence alone wouldn't show that it runs.
    EXPECT_TRUE(state != 0 && state != 'Z') << state;
    // The launcher has given up its handle, so TearDown can't end this game. The file lets it end
    // by itself.
    kv3test::write_file(dir / "hold", "");
}

TEST_F(Play, HowTheGameEndedBeforeItsFirstFrame) {
    program(0, "kv3prog");
    korv3_install((dir / "install").string());
    struct Case {
        const char* code;
        bool quit;
        const char* line;  // its start
        const char* message;
    };
    // Code 93 means that the game started itself again, so the launcher closes as it does after a
    // first frame. With 1 and 0 it stays, and only 1 leaves an error in the status line.
    const Case cases[] = {
        {"93", true, "kv3launcher: Korvash 3 started itself again after ", ""},
        {"1", false, "kv3launcher: Korvash 3 exited (1) after ",
         "Korvash 3 closed with an error (1): see kv3.log."},
        {"0", false, "kv3launcher: Korvash 3 exited (0) after ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        kv3test::ScopedEnv code("KV3FAKE_EXIT", c.code);
        // All rows share one launcher, and the first one sets quit; without the reset the next
        // rows would see it still set.
        l->quit = false;
        l->message = "before";
        sync_child_env();
        start_game(*l, false);
        ASSERT_NE(l->game_process, nullptr);
        const std::string out = watch_to_its_end();
        EXPECT_EQ(lines_with(out, "kv3launcher: ").size(), 1u) << out;
        EXPECT_TRUE(out.starts_with(c.line)) << out;
        EXPECT_EQ(l->quit, c.quit);
        if (c.quit) {
            EXPECT_NE(out.find(" s (the game goes on): the launcher closes\n"), std::string::npos) << out;
            // The launcher is closing, so its status line no longer matters and isn't checked for
            // a restart.
            continue;
        }
        EXPECT_EQ(l->message, c.message);
        EXPECT_EQ(l->message_good, std::string(c.code) == "0");
    }
}

TEST_F(Play, WhatTheGameSaysAndTheNoteWhenItSaysNothing) {
    program(0, "kv3prog");
    korv3_install((dir / "install").string());
    const std::string hold = (dir / "hold").string();
    fake_env("KV3FAKE_HOLD", hold);
    {
        kv3test::ScopedEnv say("KV3FAKE_SAY", "Converting the movies (1 of 5)");
        sync_child_env();
        start_game(*l, false);
        ASSERT_NE(l->game_process, nullptr);
        Printed out;
        // An early end of the game stops the wait as well, so a game that says nothing fails at
        // the checks below and doesn't keep the loop waiting.
        kv3test::wait_until([this] {
            watch_game(*l);
            return !l->game_says.empty() || l->game_process == nullptr;
        });
        const std::string log = out.take();
        EXPECT_EQ(l->message, "Converting the movies (1 of 5)") << log;
        EXPECT_TRUE(l->message_good);
        EXPECT_EQ(lines_with(log, "kv3launcher: the game says: "),
                  Lines{"kv3launcher: the game says: Converting the movies (1 of 5)"});
        kv3test::write_file(hold, "");
        watch_to_its_end();
        // With the file still there the second game would end at once and not stay silent.
        fs::remove(hold);
    }
    // Nothing said: the note once the limit has passed, and the watch goes on.
    kv3test::ScopedEnv limit("KV3_LAUNCHER_READY_MS", "0");
    sync_child_env();
    start_game(*l, false);
    ASSERT_NE(l->game_process, nullptr);
    Printed out;
    // Lets the clock move past the limit of 0 ms before the first look.
    SDL_Delay(1);
    watch_game(*l);
    // A second look past the limit must not log the note again: exactly one line is expected. The
    // handle is still there afterwards, so the note doesn't end the watch.
    watch_game(*l);
    const std::string log = out.take();
    ASSERT_NE(l->game_process, nullptr);
    EXPECT_EQ(lines_with(log, "kv3launcher: no first frame"),
              Lines{"kv3launcher: no first frame from the game after 0 s: the launcher stays"});
    EXPECT_EQ(l->message, "Korvash 3 has not shown a picture yet: still waiting (see kv3.log).");
    EXPECT_FALSE(l->message_good);
    kv3test::write_file(hold, "");
    watch_to_its_end();
}

TEST_F(Play, ACrashWatchedToTheEndIsReported) {
    const std::string kv3 = program(0, "kv3prog");
    fake_env("KV3FAKE_READY", "1");
    fake_env("KV3FAKE_CRASH", "1");
    kv3test::ScopedEnv image("APPIMAGE", (dir / "Korvash3.AppImage").c_str());
    // The program's link lies in bin, so its path begins with APPDIR and inside_appimage holds for
    // it.
    kv3test::ScopedEnv appdir("APPDIR", (dir / "bin").c_str());
    kv3test::ScopedEnv hands("KV3_POINTER_HANDS_OFF", "1");
    korv3_install((dir / "install").string());
    sync_child_env();
    start_game(*l, false);
    ASSERT_NE(l->game_process, nullptr);
    EXPECT_TRUE(l->watch_to_end);
    // Looked up in SDL's environment and not with getenv, since SDL's copy is the one the started
    // game receives.
    EXPECT_STREQ(SDL_GetEnvironmentVariable(SDL_GetEnvironment(), "KV3_LAUNCHER_WATCHES"), "1");
    const std::string out = watch_to_its_end();
    EXPECT_NE(out.find("kv3launcher: Korvash 3 exited (-11) after "), std::string::npos) << out;
    EXPECT_TRUE(has_line(out, "kv3launcher: " + crash_text_posix(-11, l->opts.data_folder))) << out;
    EXPECT_TRUE(l->quit);

    // Outside the AppImage the variable goes again.
    kv3test::ScopedEnv other("APPDIR", (dir / "elsewhere").c_str());
    // A null value takes the setting out of this process for the rest of the test, and
    // sync_child_env then takes it out of SDL's copy. The ready setting remains, so this game's
    // watch ends at its first frame.
    kv3test::ScopedEnv crash("KV3FAKE_CRASH", nullptr);
    sync_child_env();
    start_game(*l, false);
    EXPECT_FALSE(l->watch_to_end);
    EXPECT_EQ(SDL_GetEnvironmentVariable(SDL_GetEnvironment(), "KV3_LAUNCHER_WATCHES"), nullptr);
    watch_to_its_end();
}

// The expansion's program watched: every line, message and the crash text name
// Varrow's Reach, the game that was started, not Korvash 3.
TEST_F(Play, TheWatchNamesTheGameThatWasStarted) {
    program(0, "kv3prog");
    korv3_install((dir / "install").string());
    const std::string vr = "Varrow's Reach";
    // It is Korvash 3's program that starts; only game_name is changed afterwards. The watch
    // therefore has to take the name from the launcher's record, and any text with a fixed name
    // shows up. The ASSERT leaves just this lambda, not the test.
    const auto start_as_expansion = [&] {
        sync_child_env();
        start_game(*l, false);
        ASSERT_NE(l->game_process, nullptr);
        l->game_name = vr;
    };
    {
        kv3test::ScopedEnv code("KV3FAKE_EXIT", "1");
        start_as_expansion();
        const std::string out = watch_to_its_end();
        EXPECT_TRUE(out.starts_with("kv3launcher: Varrow's Reach exited (1) after ")) << out;
        EXPECT_EQ(l->message, "Varrow's Reach closed with an error (1): see kv3.log.");
    }
    {
        kv3test::ScopedEnv ready("KV3FAKE_READY", "1");
        kv3test::ScopedEnv crash("KV3FAKE_CRASH", "1");
        kv3test::ScopedEnv image("APPIMAGE", (dir / "Korvash3.AppImage").c_str());
        kv3test::ScopedEnv appdir("APPDIR", (dir / "bin").c_str());
        kv3test::ScopedEnv hands("KV3_POINTER_HANDS_OFF", "1");
        start_as_expansion();
        EXPECT_TRUE(l->watch_to_end);
        const std::string out = watch_to_its_end();
        EXPECT_NE(out.find(" ms after VARROW'S REACH was pressed: the launcher closes\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("kv3launcher: Varrow's Reach exited (-11) after "), std::string::npos) << out;
        const std::string text = crash_text_posix(-11, l->opts.data_folder, vr);
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // text without knowing the log's folder.
        EXPECT_EQ(text.rfind("Varrow's Reach crashed (signal 11).\n\nThe log is ", 0), 0u) << text;
        EXPECT_TRUE(has_line(out, "kv3launcher: " + text)) << out;
        // The search covers the whole watch, crash text included. The start's own line was printed
        // before the catching began and can't disturb it, and the image's file name has no space
        // in "Korvash3".
        EXPECT_EQ(out.find("Korvash 3"), std::string::npos) << out;
    }
    {
        const std::string hold = (dir / "hold").string();
        kv3test::ScopedEnv held("KV3FAKE_HOLD", hold.c_str());
        kv3test::ScopedEnv limit("KV3_LAUNCHER_READY_MS", "0");
        start_as_expansion();
        SDL_Delay(1);
        watch_game(*l);
        watch_game(*l);
        EXPECT_EQ(l->message, "Varrow's Reach has not shown a picture yet: still waiting (see kv3.log).");
        kv3test::write_file(hold, "");
        watch_to_its_end();
    }
}

TEST(InsideAppImage, TheRunPlaceRules) {
    struct Case {
        const char* image;
        const char* appdir;
        const char* program;
        bool want;
    };
    // An empty and an unset APPIMAGE both mean no image. For APPDIR the two differ: unset gives
    // false, while the empty string is the beginning of every path and so gives true.
    const Case cases[] = {
        {nullptr, "/app", "/app/usr/bin/kv3", false},        {"", "/app", "/app/usr/bin/kv3", false},
        {"/k.AppImage", nullptr, "/app/usr/bin/kv3", false}, {"/k.AppImage", "", "/anywhere/kv3", true},
        {"/k.AppImage", "/app", "/app/usr/bin/kv3", true},   {"/k.AppImage", "/app", "/other/kv3", false},
    };
    for (const Case& c : cases) {
        kv3test::ScopedEnv image("APPIMAGE", c.image);
        kv3test::ScopedEnv dir("APPDIR", c.appdir);
        EXPECT_EQ(games::inside_appimage(c.program), c.want) << c.program;
    }
}

TEST_F(Play, NotesShowOnceAcrossRunsAndAgainAfterAChange) {
    const std::string install = (dir / "install").string();
    program(0, "kv3prog");
    fake_env("KV3FAKE_READY", "1");
    tolvek::KitAnswer a = ready_at(install);
    a.notes = {"Your music folder is empty.", "Operation 4 will not load."};
    a.notes_once = 2;
    // Each call stands for one run of the launcher: a new Launcher over the same data folder, so
    // that only what kv3.cfg keeps can carry over from the run before. It returns what play
    // printed.
    const auto run = [&](const tolvek::KitAnswer& answer) {
        make();
        set_program(0, opts.game_program[0]);
        korv3_install(install);
        answered(0, answer);
        Printed out;
        sync_child_env();
        play(*l);
        return out.take();
    };
    // The first run shows the notes; its OK plays again, which now starts the game.
    std::string log = run(a);
    EXPECT_EQ(l->screen, screen_notes);
    EXPECT_TRUE(l->notes_pending);
    EXPECT_EQ(l->notes_lines, a.notes);
    EXPECT_EQ(l->game_process, nullptr);
    EXPECT_TRUE(has_line(log, "kv3: launcher: Korvash 3's notes shown")) << log;
    EXPECT_TRUE(has_line(log, "kv3: launcher: note: Operation 4 will not load.")) << log;
    // The fingerprint is already stored while the notes are still on the screen. That is why the
    // next play, in this launcher or a later one, finds them seen and goes on to the start.
    EXPECT_EQ(read_settings_key(opts.data_folder, "kv3_notes"), notes_fingerprint(a.notes));
    sync_child_env();
    play(*l);
    EXPECT_NE(l->game_process, nullptr);
    watch_to_its_end();

    // The next run: the same notes are not shown again.
    log = run(a);
    EXPECT_NE(l->screen, screen_notes);
    EXPECT_NE(l->game_process, nullptr);
    watch_to_its_end();

    // One character changed: shown again.
    tolvek::KitAnswer changed = a;
    changed.notes[1] = "Operation 3 will not load.";
    run(changed);
    EXPECT_EQ(l->screen, screen_notes);
    EXPECT_EQ(l->game_process, nullptr);

    // Only the first notes_once notes count; none at all never shows the screen.
    tolvek::KitAnswer none = changed;
    // The answer still has both notes, but the first 0 of them are an empty list, which passes
    // show_notes without a screen even though this text was never accepted.
    none.notes_once = 0;
    run(none);
    EXPECT_NE(l->screen, screen_notes);
    EXPECT_NE(l->game_process, nullptr);
    watch_to_its_end();
}

TEST_F(Play, WithoutAProgramThisProcessPlays) {
    korv3_install((dir / "install").string());
    sync_child_env();
    play(*l);
    EXPECT_TRUE(l->quit);
    // Result 1 sends the launcher's caller on to play in this process with the folder in
    // result_install; a game that showed its first frame as a child leaves 0.
    EXPECT_EQ(l->result, 1);
    EXPECT_EQ(l->result_install, (dir / "install").string());
    EXPECT_EQ(l->game_process, nullptr);
    EXPECT_TRUE(l->ready_file.empty());

    // A launcher opened to choose the game's files plays here too.
    make();
    program(0, "kv3prog");
    // This option outweighs the program set just above: nothing is started although kv3prog could
    // be.
    l->opts.choose_files = true;
    korv3_install((dir / "install").string());
    sync_child_env();
    play(*l);
    EXPECT_EQ(l->result, 1);
    EXPECT_EQ(l->game_process, nullptr);
}

TEST_F(Play, AVulkanProblemStopsThePlayWhileItLasts) {
    program(0, "kv3prog");
    korv3_install((dir / "install").string());
    // Stands for a problem found before this PLAY. While the variable below pretends the same one,
    // play must ask its question and start nothing.
    l->vulkan_check = 1;
    {
        kv3test::ScopedEnv check("KV3_VULKAN_CHECK", "noloader");
        sync_child_env();
        play(*l);
        EXPECT_EQ(l->screen, screen_confirm);
        EXPECT_EQ(l->question_kind, 4);
        EXPECT_EQ(l->question, vulkan_advice(1));
        EXPECT_EQ(l->game_process, nullptr);
    }
    // With the pretended problem gone, play has to look again and not rely on the stored 1: it
    // sets vulkan_check back to 0 and goes on to the start.
    kv3test::ScopedEnv check("KV3_VULKAN_CHECK", nullptr);
    sync_child_env();
    play(*l);
    EXPECT_EQ(l->vulkan_check, 0);
    EXPECT_NE(l->game_process, nullptr);
    watch_to_its_end();
}

TEST_F(Play, ASecondPlayWhileTheGameRunsStartsNothing) {
    program(0, "kv3prog");
    fake_env("KV3FAKE_HOLD", (dir / "hold").string());
    korv3_install((dir / "install").string());
    sync_child_env();
    play(*l);
    SDL_Process* first = l->game_process;
    ASSERT_NE(first, nullptr);
    const std::string ready = l->ready_file;
    // Counts from zero again, so the single build expected below belongs to the second PLAY alone.
    builds = 0;
    sync_child_env();
    play(*l);
    // The same handle and ready file show that the running game is still the one watched. A second
    // start would replace both and leave the first game without a watch.
    EXPECT_EQ(l->game_process, first);
    EXPECT_EQ(l->ready_file, ready);
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_EQ(builds, 1);
    kv3test::write_file(dir / "hold", "");
    watch_to_its_end();
}

TEST_F(Play, MoviesAreConvertedOnceBeforeThePlay) {
    const std::string install = (dir / "install").string();
    program(0, "kv3prog");
    tolvek::KitAnswer a = ready_at(install);
    a.pending = {"movies"};
    struct Case {
        const char* name;
        bool no_import;
        const char* env;
        bool converts;
    };
    const Case cases[] = {
        {"first play", false, nullptr, true},
        {"the no-import option", true, nullptr, false},
        {"KV3_NO_IMPORT", false, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value makes sure that the variable is unset for its row, whatever the test
        // program was started with.
        kv3test::ScopedEnv env("KV3_NO_IMPORT", c.env);
        make();
        set_program(0, opts.game_program[0]);
        l->opts.no_import = c.no_import;
        korv3_install(install);
        answered(0, a);
        EXPECT_EQ(movies_needed(*l), c.converts);
        sync_child_env();
        play(*l);
        if (c.converts) {
            EXPECT_EQ(l->screen, screen_work);
            ASSERT_NE(l->work, nullptr);
            EXPECT_EQ(l->work->kind, WorkKind::movies);
            EXPECT_EQ(l->work->title(), "CONVERTING THE MOVIES");
            EXPECT_EQ(l->game_process, nullptr);
            // This mark keeps the next PLAY of the same run from offering the conversion again,
            // since the answer goes on listing "movies" as pending.
            EXPECT_TRUE(l->movies_offered);
            // The job's end goes on into the game.
            ASSERT_TRUE(kv3test::wait_until([this] { return l->work->done(); }));
            // The steps of a job's end, done by hand: the result taken out, the work dropped, then
            // the continuation. It goes back into play, which now starts the game.
            l->work->take_result();
            l->work.reset();
            run_after_convert(*l);
            EXPECT_FALSE(l->after_convert);
        }
        EXPECT_NE(l->game_process, nullptr);
        watch_to_its_end();
        // A second PLAY in the same run plays at once.
        sync_child_env();
        // In the first row the conversion has been offered, in the others importing is off, so for
        // either reason no work is set up and the game starts directly.
        play(*l);
        EXPECT_EQ(l->work, nullptr);
        EXPECT_NE(l->game_process, nullptr);
        watch_to_its_end();
    }
}

TEST_F(Play, TheExpansionsNotesAndAFailedCheck) {
    const std::string vrfolder = (dir / "vr").string();
    program(1, "vrprog");
    tolvek::KitAnswer a = ready_at(vrfolder);
    a.game = "korv3-vr";
    a.notes = {"Its music is missing."};
    answered(1, a);
    l->vr_folder = vrfolder;
    sync_child_env();
    play_expansion(*l);
    EXPECT_EQ(l->screen, screen_notes);
    EXPECT_TRUE(l->notes_for_vr);
    EXPECT_EQ(l->current_game, 1);
    EXPECT_EQ(l->game_process, nullptr);
    // The expansion's notes have a key of their own, so the two games' fingerprints don't replace
    // each other. It is kept in the launcher's data folder, not in the expansion's vrdata.
    EXPECT_EQ(read_settings_key(opts.data_folder, "vr_notes"), notes_fingerprint(a.notes));
    // Seen once: the next PLAY starts it.
    sync_child_env();
    play_expansion(*l);
    EXPECT_NE(l->game_process, nullptr);
    // The flag belongs to the notes screen that was up; it must be off again once the start goes
    // through without one.
    EXPECT_FALSE(l->notes_for_vr);
    watch_to_its_end();

    // A copy that is not ready: its words become the status line, nothing starts.
    a.files_state = tolvek::FilesState::incomplete;
    a.missing = {"Its discs' files are missing."};
    answered(1, a);
    sync_child_env();
    play_expansion(*l);
    EXPECT_EQ(l->message, "Its discs' files are missing.");
    EXPECT_FALSE(l->message_good);
    EXPECT_EQ(l->screen, screen_main);
    EXPECT_EQ(l->game_process, nullptr);
}

}  // namespace

}  // namespace sdlfe::installs_test
