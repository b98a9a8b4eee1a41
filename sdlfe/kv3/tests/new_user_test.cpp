// What a new user meets, run as one would: the release program itself in a
// fresh home, its standard output a file (not a terminal, as in a pipe), and
// no test door. Each case checks what reached the caller's output, what was
// written, and the exit code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/program_run.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;

using Outcome = kv3test::ProgramOutcome;
using kv3test::display_present;

bool has_line(const std::string& text, const std::string& line) {
    std::string all = "\n";
    all += text;
    std::string wanted = "\n";
    wanted += line;
    wanted += '\n';
    return all.find(wanted) != std::string::npos;
}

class NewUser : public ::testing::Test {
protected:
    kv3test::TempDir dir;

    fs::path home() const { return dir / "home"; }
    // False: the run gets no display, as on a machine without a desktop.
    bool with_display = true;

    // One run of kv3 with only the environment a user's shell would give it,
    // in a home of its own.
    Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        fs::create_directories(home());
        kv3test::ProgramRun r;
        r.program = KV3_BINARY;
        r.folder = dir.path();
        r.clean = true;
        if (with_display) r.keep = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
        // The software rasteriser's anisotropic filtering triples a frame's
        // cost; no check here looks at it.
        r.env = {"SDL_AUDIO_DRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "KV3_GPU_ANISOTROPY=0",
                 "HOME=" + home().string()};
        r.env.insert(r.env.end(), env.begin(), env.end());
        r.args = args;
        r.time_limit = "240";
        return kv3test::run_program(r);
    }

    // The settings folder a start in the fresh home chose: the one folder
    // under the home that holds kv3.log.
    fs::path settings_folder() const {
        for (const auto& e : fs::recursive_directory_iterator(home()))
            if (e.path().filename() == "kv3.log") return e.path().parent_path();
        return {};
    }
    std::string log() const {
        const fs::path folder = settings_folder();
        return folder.empty() ? std::string() : kv3test::read_file(folder / "kv3.log");
    }
};

// The folder named once is the next plain start's install: saved in kv3.cfg
// with its line, found by a start without arguments (no find screen), and
// played to the main menu by a start that names no folder.
TEST_F(NewUser, TheInstallNamedOnceIsTheNextPlainStartsInstall) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::GameFolderOptions menu;
    menu.content = kv3test::GameFolderOptions::Content::menu;
    const fs::path game = dir / "game";
    kv3test::write_game_folder(game, menu);

    Outcome o = run({"--install", game.string(), "--nosound", "--frames", "5"});
    std::string text = log();
    EXPECT_EQ(o.code, 0) << text << o.err;
    EXPECT_TRUE(has_line(text, "kv3: install " + game.string() + " saved to kv3.cfg")) << text;
    ASSERT_FALSE(settings_folder().empty());
    EXPECT_NE(kv3test::read_file(settings_folder() / "kv3.cfg").find("install=" + game.string()),
              std::string::npos);

    // A start without a word: no find screen, the remembered folder.
    o = run({}, {"KV3_START_ONLY=1"});
    text = log();
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_TRUE(has_line(text, "kv3: start only: install " + game.string())) << text;
    EXPECT_EQ(text.find("the find screen"), std::string::npos) << text;

    o = run({"--nosound", "--frames", "40"});
    text = log();
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_NE(text.find("kv3: state Main State (frame "), std::string::npos) << text;
    EXPECT_NE(text.find("kv3: install " + game.string() + ", write dir "), std::string::npos) << text;
    EXPECT_EQ(text.find("saved to kv3.cfg"), std::string::npos) << "the same folder is not saved again\n"
                                                                << text;

    // An unattended run with another folder leaves the remembered one alone.
    const fs::path other = dir / "other";
    kv3test::write_game_folder(other, menu);
    o = run({"--install", other.string(), "--hidden", "--nosound", "--frames", "2"});
    EXPECT_EQ(o.code, 0) << log();
    EXPECT_NE(kv3test::read_file(settings_folder() / "kv3.cfg").find("install=" + game.string()),
              std::string::npos);
}

// Every one-shot tool mode answers on the standard output it was started with
// (here a file, as a pipe would be), and the modes that run after the log is
// open say the same line in kv3.log too.
TEST_F(NewUser, EveryToolModesResultReachesTheCallersOutput) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_synthetic_game(dir / "g");
    const std::string game = (dir / "g" / "game").string();
    const std::string mod = (dir / "g" / "mods" / "recolour").string();
    const std::string w = (dir / "w").string();
    const std::string made = (dir / "w" / "mods" / "starter_salvage").string();
    const std::string map = (dir / "map").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
        int code;
        bool in_log;  // false: the mode ends before the log is open
    };
    const Case cases[] = {
        {"reference",
         {"--reference", (dir / "ref.md").string()},
         "kv3: the modding reference written to " + (dir / "ref.md").string(),
         0,
         false},
        {"editor guide",
         {"--editor-guide", (dir / "guide.md").string()},
         "kv3: the editor's guide written to " + (dir / "guide.md").string(),
         0,
         false},
        {"make starter",
         {"--install", game, "--make-starter", "salvage"},
         "Made " + made + ": turn it on in MODS and restart.",
         0,
         true},
        {"make starter again",
         {"--install", game, "--make-starter", "salvage"},
         "Not made: " + made + " is there already (rename or remove it yourself to make it again).",
         1,
         true},
        {"make starter without an install",
         {"--make-starter", "salvage"},
         "error: no install or write dir to make it from (--install DIR, --write-dir DIR)",
         1,
         true},
        {"check mod",
         {"--install", game, "--check-mod", mod},
         "3 files, 1 archives, 7 reader entries checked; 0 errors, 0 warnings",
         0,
         true},
        {"check mod of no folder",
         {"--install", game, "--check-mod", (dir / "none").string()},
         "error: " + (dir / "none").string() + " is no folder",
         1,
         true},
        {"mod report", {"--install", game, "--mod-report", mod}, "Nothing in it is refused.", 0, true},
        {"build anim without an install",
         {"--build-anim", mod},
         "error: no install to build from (--install DIR)",
         1,
         true},
        {"valve map",
         {"--install", game, "--mission", "c1m2", "--valve-map", map, "--hidden", "--nosound",
          "--fixed-clock", "--frames", "600"},
         "kv3: valve map: " + map + "/c1m2.md, 8 valves, 0 vlist entries, 5 valves.qrd records",
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--write-dir", w, "--no-launcher"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        const fs::path log_file = fs::path(w) / "kv3.log";
        const std::string text = fs::exists(log_file) ? kv3test::read_file(log_file) : std::string();
        EXPECT_EQ(o.code, c.code) << o.out << o.err << text;
        EXPECT_TRUE(has_line(o.out + o.err, c.line)) << o.out << o.err;
        if (c.in_log) {
            EXPECT_TRUE(has_line(text, c.line)) << text;
        }
    }
    EXPECT_TRUE(fs::exists(dir / "ref.md"));
    EXPECT_TRUE(fs::exists(dir / "guide.md"));
    EXPECT_TRUE(fs::exists(fs::path(made) / "mod.txt"));
    EXPECT_TRUE(fs::exists(fs::path(map) / "c1m2.md"));
}

// The build folder is laid out as the install: the movie converter and the
// movie helper beside kv3, so that the synthetic game's movies play through
// the helper rather than a program being said to be missing.
TEST_F(NewUser, TheBuildFolderHoldsTheMovieProgramsBesideKv3) {
    const fs::path folder = fs::path(KV3_BINARY).parent_path();
    for (const char* name : {"kv3import", "kv3indeo"}) {
        SCOPED_TRACE(name);
        std::error_code ec;
        EXPECT_TRUE(fs::is_regular_file(folder / name, ec)) << folder;
    }
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_synthetic_game(dir / "g");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install", (dir / "g" / "game").string(), "--movie", "INTRO",
                           "--hidden", "--nosound", "--frames", "50"});
    const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_EQ(text.find("is not beside kv3"), std::string::npos) << text;
    EXPECT_TRUE(has_line(text, "kv3: movies through the Indeo helper (Indeo 5 from libavcodec)")) << text;
}

// The sentences a start writes about folders show them as this system writes
// them: a setup from the synthetic disc names its install with "/" on Linux,
// and no line of the start holds a "\\".
TEST_F(NewUser, TheSetupFromTheDiscNamesItsFolderInThisSystemsSeparators) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_synthetic_game(dir / "g");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install-from", (dir / "g" / "disc.iso").string(), "--hidden",
                           "--nosound", "--frames", "2"});
    const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_EQ(o.code, 0) << text;
    EXPECT_NE(text.find(" is installed in " + w + "/install ("), std::string::npos) << text;
    // The tests run on the POSIX side, whose paths hold no backslash.
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    EXPECT_EQ((o.out + o.err).find('\\'), std::string::npos) << o.out << o.err;
}

// The movie viewer with a name fmv.qrd has no script for says so and ends
// with 1; a script it holds plays and ends with 0.
TEST_F(NewUser, AMovieScriptThatDoesNotExistIsSaidAndEndsWithOne) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string w = (dir / "w").string();
    struct Case {
        const char* movie;
        int code;
        std::string line;
    };
    const Case cases[] = {
        {"intro", 1, "kv3: --movie intro: fmv.qrd has no movie script of that name"},
        {"INTRO", 0, "kv3: movie INTRO: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movie);
        const Outcome o = run({"--write-dir", w, "--install", (dir / "game").string(), "--movie", c.movie,
                               "--hidden", "--nosound", "--frames", "50"});
        const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
        EXPECT_EQ(o.code, c.code) << text;
        EXPECT_NE(text.find("\n" + c.line), std::string::npos) << text;
        EXPECT_EQ(text.find(" 0 frames shown"), std::string::npos) << text;
    }
}

// The frame of the first "kv3: state NAME (frame N)" line at or after `from`; -1 when none.
int state_frame(const std::string& text, const std::string& name, std::size_t from = 0) {
    std::string key = "kv3: state ";
    key += name;
    key += " (frame ";
    const std::size_t at = text.find(key, from);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Escape while the controls screen waits for a key ends the wait and binds
// nothing: the screen stays until its ACCEPT, and the key file it then writes
// is the one a run without the Escape writes.
TEST_F(NewUser, EscapeWhileBindingAKeyCancelsTheBindingAndStaysOnTheControls) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::GameFolderOptions options;
    options.content = kv3test::GameFolderOptions::Content::menu;
    kv3test::write_game_folder(dir / "game", options);
    std::string keys[2];
    for (int escape = 0; escape < 2; ++escape) {
        SCOPED_TRACE(escape ? "with Escape" : "without Escape");
        const std::string w = (dir / (escape ? "w1" : "w0")).string();
        // OPTIONS, CONTROLS, the first row's KEY column (the wait for a key), then ACCEPT.
        std::vector<std::string> args = {"--write-dir", w,           "--install",  (dir / "game").string(),
                                         "--hidden",    "--nosound", "--frames",   "100",
                                         "--frame-ms",  "33",        "--click-at", "520,268@30",
                                         "--click-at",  "120,75@45", "--click-at", "250,115@60",
                                         "--click-at",  "100,435@85"};
        if (escape) {
            args.push_back("--tap");
            args.push_back("1@70");
        }
        const Outcome o = run(args);
        const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t controls = text.find("kv3: state Controls Configure State (frame ");
        ASSERT_NE(controls, std::string::npos) << text;
        EXPECT_GE(state_frame(text, "Game Options State", controls), 85) << "left only by ACCEPT\n" << text;
        // Nothing changed, nothing written; a changed binding would write the file.
        const fs::path key_file = fs::path(w) / "keys" / "default.qrd";
        keys[escape] = fs::exists(key_file) ? kv3test::read_file(key_file) : std::string("(no key file)");
    }
    EXPECT_EQ(keys[1], keys[0]);
}

// The screens between the fights answer the keys: Escape presses the way back
// (the briefing's and the debriefing's ABORT, the connect screen's CANCEL,
// the lab's accept icon), Return the default button (LAUNCH, CONTINUE, the
// lab's accept icon). Each key comes at a frame the
// screen is up at; the state the game goes to tells which button it pressed,
// and a key the screen ignored leaves it where it was.
TEST_F(NewUser, TheScreensBetweenTheFightsAnswerEscapeAndReturn) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* on;     // the state the screen is shown in
        int key_frame;      // the key's frame
        const char* after;  // the state the key leads to
    };
    const std::vector<std::string> briefing = {"--briefing", "c1m1"};
    const auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    };
    const Case cases[] = {
        {"briefing, Return: LAUNCH", with(briefing, {"--tap", "28@200", "--frames", "240"}), "Load State", 200,
         "Core State"},
        {"briefing, Escape: ABORT", with(briefing, {"--tap", "1@200", "--frames", "240"}), "Load State", 200,
         "Main State"},
        {"debriefing, Return: CONTINUE",
         with(briefing, {"--tap", "28@200", "--win", "60", "--tap", "28@450", "--frames", "490"}), "Win State", 450,
         "Load State"},
        {"debriefing, Escape: ABORT",
         with(briefing, {"--tap", "28@200", "--win", "60", "--tap", "1@450", "--frames", "490"}), "Win State", 450,
         "Main State"},
        // The lab test opens the lab from the briefing at frame 2500.
        {"lab, Escape: the accept icon", {"--lab-mech", "3", "--tap", "1@2600", "--frames", "2640"}, "Lab State",
         2600, "Load State"},
        {"lab, Return: the accept icon", {"--lab-mech", "3", "--tap", "28@2600", "--frames", "2640"}, "Lab State",
         2600, "Load State"},
        // MULTIPLAYER, the pilot screen's ACCEPT, then the connect screen.
        {"connect screen, Escape: CANCEL",
         {"--click-at", "520,168@40", "--click-at", "520,318@70", "--tap", "1@130", "--frames", "170"},
         "Multiplayer State", 130, "Main State"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        std::vector<std::string> args = {"--write-dir", w,           "--install",  (dir / "game").string(),
                                         "--hidden",    "--nosound", "--frame-ms", "33"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
        EXPECT_EQ(o.code, 0) << text;
        // The screen is up before the key, and what follows comes with it.
        std::size_t shown = std::string::npos;
        for (std::size_t at = text.find(std::string("kv3: state ") + c.on + " (frame "); at != std::string::npos;
             at = text.find(std::string("kv3: state ") + c.on + " (frame ", at + 1))
            if (state_frame(text, c.on, at) < c.key_frame) shown = at;
        ASSERT_NE(shown, std::string::npos) << c.on << " not up before the key\n" << text;
        const int next = state_frame(text, c.after, shown + 1);
        EXPECT_GE(next, c.key_frame) << text;
        EXPECT_LE(next, c.key_frame + 3) << "the key left " << c.on << " for nothing\n" << text;
    }
}

// The pause screen's QUIT (200 x 36 at 220, 270) asks the game's quit
// question before it leaves the mission: the box's CANCEL (330, 365) keeps
// the pause up, its OK (190, 365) goes to the main menu.
TEST_F(NewUser, ThePausesQuitAsksBeforeItLeavesTheMission) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    struct Case {
        const char* name;
        const char* answer;
        bool leaves;
    };
    for (const Case& c : {Case{"CANCEL", "390,380@360", false}, Case{"OK", "250,380@360", true}}) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / c.name).string();
        const Outcome o = run({"--write-dir", w,          "--install",  (dir / "game").string(), "--hidden",
                               "--nosound",   "--frame-ms", "33",        "--briefing",           "c1m1",
                               "--tap",       "28@200",     "--tap",     "1@300",                "--click-at",
                               "320,288@330", "--click-at", c.answer,    "--frames",             "400"});
        const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
        EXPECT_EQ(o.code, 0) << text;
        const std::size_t pause = text.find("kv3: state Pause State (frame ");
        ASSERT_NE(pause, std::string::npos) << text;
        const std::size_t asked = text.find("kv3: message box: [Quit] Leave the game?\n", pause);
        ASSERT_NE(asked, std::string::npos) << "QUIT asked nothing\n" << text;
        const std::size_t main_menu = text.find("kv3: state Main State (frame ", pause);
        if (c.leaves) {
            EXPECT_NE(main_menu, std::string::npos) << text;
        } else {
            EXPECT_EQ(main_menu, std::string::npos) << text;
            EXPECT_EQ(text.find("kv3: state ", asked), std::string::npos) << "the pause went\n" << text;
        }
    }
}

// Without a display the start says so and what to do, and ends with 1.
TEST_F(NewUser, WithoutADisplayTheStartSaysWhatToDo) {
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    const std::string sentence =
        "There is no display to show the game on. Start kv3 from a desktop session; for an unattended run "
        "give it a "
        "virtual display (xvfb-run -a kv3 ...).";
    struct Case {
        const char* name;
        bool display;
        std::vector<std::string> env;
    };
    const Case cases[] = {{"no display", false, {}},
                          {"drawn off screen", true, {"SDL_VIDEO_DRIVER=offscreen"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        with_display = c.display;
        const std::string w = (dir / c.name).string();
        const Outcome o = run(
            {"--write-dir", w, "--install", (dir / "game").string(), "--nosound", "--frames", "2"}, c.env);
        const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
        EXPECT_EQ(o.code, 1) << text;
        EXPECT_NE(text.find("kv3: Korvash 3 could not open its window or graphics"), std::string::npos)
            << text;
        EXPECT_TRUE(has_line(text, sentence)) << text;
    }
}

// A failed unattended run whose output is a file, not a terminal (the log
// takes both streams), says why on the standard error it was given too: the
// log's line that says why, before the session's closing counts (the
// routines not ported came after it once, and were all a caller saw). Each
// kind of failure: a mission not there, one whose load fails, a driver's
// goal not reached, an option not known, no game at the folder given. A run
// that ends well writes nothing there.
TEST_F(NewUser, AFailedRunsReasonIsTheLastLineOnTheCallersStandardError) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_game_folder(dir / "game", kv3test::GameFolderOptions{});
    kv3test::write_game_folder(dir / "broken", kv3test::GameFolderOptions{});
    fs::remove(dir / "broken" / "qbd" / "c1" / "draxel.qbd");
    const std::string game = (dir / "game").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {"no such mission",
         {"--install", game, "--mission", "c1m9", "--frames", "5"},
         "kv3: --mission c1m9: no such mission (qbd/c1/readerm9.qbd not found)"},
        {"a mission whose load fails",
         {"--install", (dir / "broken").string(), "--mission", "c1m1", "--frames", "8"},
         "kv3: the mission could not be loaded: back to the main menu"},
        {"a driver's goal not reached",
         {"--install", game, "--mission", "c1m1", "--fixed-clock", "--frame-ms", "33", "--step-state", "5000",
          "--frames", "100"},
         "kv3: state after 5000 steps not reached: the run ended at step 99"},
        {"an option not known", {"--install", game, "--frames", "5", "--bogus-option"},
         "kv3: unknown argument --bogus-option"},
        {"no game there",
         {"--install", (dir / "none").string(), "--frames", "5"},
         "kv3: No Korvash 3 install at \"" + (dir / "none").string() +
             "\". Start kv3 with the folder that holds Korv3.exe and qbd (README.txt)."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string w = (dir / ("w" + std::to_string(++n))).string();
        std::vector<std::string> args = {"--write-dir", w, "--hidden", "--nosound"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = run(args);
        // An option not known is refused before the log opens: its words are the run's output alone.
        const fs::path log = fs::path(w) / "kv3.log";
        const std::string text = fs::exists(log) ? kv3test::read_file(log) : o.err;
        EXPECT_NE(o.code, 0) << text;
        EXPECT_TRUE(has_line(text, c.reason)) << text;
        const std::size_t last = o.err.rfind('\n', o.err.size() >= 2 ? o.err.size() - 2 : 0);
        const std::string last_line = o.err.substr(last == std::string::npos ? 0 : last + 1);
        EXPECT_EQ(last_line, c.reason + "\n") << o.err << "\n" << text;
    }
    const std::string w = (dir / "fine").string();
    const Outcome fine = run({"--write-dir", w, "--install", game, "--hidden", "--nosound", "--frames", "5"});
    EXPECT_EQ(fine.code, 0) << kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_EQ(fine.err, "");
}

// The marks of every installed document (every docs/*.md, the starter mods'
// guides) against the release program. An option row marked "(not in this
// build yet)", in any section of any document, is answered "kv3: OPTION is not
// part of this build yet", and one marked "(no effect in this build yet)" is
// taken without that answer; the unmarked rows of docs/program.md's mods and
// tools sections are answered neither. A mark anywhere else (in prose, where
// no run can check it) fails: a document says what the build does. Each run
// stops at the start's end (KV3_START_ONLY) unless the option ends it sooner.
TEST_F(NewUser, TheProgramDocumentsMarksAreWhatTheProgramAnswers) {
    constexpr const char* kNotIn = "*(not in this build yet)*";
    constexpr const char* kNoEffect = "*(no effect in this build yet)*";
    struct Row {
        std::string where;
        std::string option;
        std::vector<std::string> values;
        bool marked = false;     // not in this build
        bool no_effect = false;  // read, not acted on
    };
    std::vector<Row> rows;
    std::vector<fs::path> documents;
    for (const fs::path& folder : {fs::path(KV3_DOCS_DIR), fs::path(KV3_DOCS_DIR) / "starter-mods"}) {
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() == ".md") documents.push_back(e.path());
        }
    }
    ASSERT_GT(documents.size(), 20u);
    for (const fs::path& document : documents) {
        const std::string whole = kv3test::read_file(document);
        const bool program_md = document.filename() == "program.md";
        // The sections whose unmarked rows are run too.
        std::vector<std::pair<std::size_t, std::size_t>> run_all;
        if (program_md)
            for (const char* heading : {"\n## Mods and campaign entries\n", "\n## Tools "}) {
                const std::size_t from = whole.find(heading);
                ASSERT_NE(from, std::string::npos) << heading;
                run_all.emplace_back(from, whole.find("\n## ", from + 1));
            }
        std::istringstream lines(whole);
        std::size_t offset = 0;
        int number = 0;
        for (std::string line; std::getline(lines, line); offset += line.size() + 1) {
            ++number;
            const std::string where = document.filename().string() + ":" + std::to_string(number);
            const bool not_in = line.find(kNotIn) != std::string::npos;
            const bool no_effect = line.find(kNoEffect) != std::string::npos;
            if (line.rfind("| `--", 0) != 0) {
                // The legend that explains the two marks is the one place prose names them.
                const bool legend = program_md && line.find("Options marked") != std::string::npos;
                EXPECT_FALSE((not_in || no_effect) && !legend) << where << ": a mark no run can check: " << line;
                for (const char* word : {"not in this build yet", "no effect in this build"}) {
                    if (!legend && !program_md) {
                        EXPECT_EQ(line.find(word), std::string::npos) << where << ": " << line;
                    }
                }
                continue;
            }
            bool in_run_all = false;
            for (const auto& [from, to] : run_all) in_run_all = in_run_all || (offset > from && offset < to);
            if (!not_in && !no_effect && !in_run_all) continue;
            const std::size_t open = line.find('`');
            const std::size_t close = line.find('`', open + 1);
            std::istringstream words(line.substr(open + 1, close - open - 1));
            Row row;
            row.where = where;
            words >> row.option;
            for (std::string w; words >> w;) row.values.push_back("x");
            row.marked = not_in;
            row.no_effect = no_effect;
            rows.push_back(row);
        }
    }
    ASSERT_GT(rows.size(), 15u);
    int marked = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where + " " + row.option);
        marked += row.marked || row.no_effect ? 1 : 0;
        const std::string w = (dir / "w").string();
        std::vector<std::string> args = {"--write-dir", w, "--hidden", "--no-launcher", row.option};
        args.insert(args.end(), row.values.begin(), row.values.end());
        const Outcome o = run(args, {"KV3_START_ONLY=1"});
        const fs::path log_file = fs::path(w) / "kv3.log";
        const std::string said =
            o.out + o.err + (fs::exists(log_file) ? kv3test::read_file(log_file) : std::string());
        const bool answered =
            said.find("kv3: " + row.option + " is not part of this build yet\n") != std::string::npos;
        EXPECT_EQ(answered, row.marked) << said;
        const bool unknown = said.find("kv3: unknown argument") != std::string::npos;
        EXPECT_FALSE(row.no_effect && unknown) << said;
        fs::remove_all(w);
    }
    // Every row marked is one the program says it lacks or takes without effect.
    RecordProperty("marked", marked);
}

// A start of the synthetic game says what this build does not carry in a
// player's words, each once: no line speaks of fingerprints or of what is
// "not in" or "missing from" this build.
TEST_F(NewUser, AStartSaysWhatThisBuildLacksInAPlayersWords) {
    if (!display_present()) GTEST_SKIP() << "no display; run under xvfb-run";
    kv3test::write_synthetic_game(dir / "g");
    const std::string w = (dir / "w").string();
    const Outcome o = run({"--write-dir", w, "--install", (dir / "g" / "game").string(), "--hidden",
                           "--nosound", "--frames", "5"});
    const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_EQ(o.code, 0) << text;
    for (const char* word :
         {"not in this build", "not part of this build", "missing from this build", "fingerprint"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
    const std::string version =
        "kv3: this build cannot tell whether your game files are 1.0 or 1.2; it plays them as they are";
    EXPECT_TRUE(has_line(text, version)) << text;
    EXPECT_EQ(text.find(version, text.find(version) + 1), std::string::npos) << "said once\n" << text;
}

}  // namespace
