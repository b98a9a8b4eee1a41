// The launcher's setup requests answered for a toy game: the request table,
// the exit codes, the last message's keys, the progress held to one message in
// 50 ms within a stage, the chosen folder, "cancel" on standard input, and the
// first-setup mark.
#include "tolvek/updater/serve_setup.h"

#include <gtest/gtest.h>

#include <stdexcept>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "testing/testing.h"
#include "tolvek/setup/tests/toy_game.h"

namespace {

namespace fs = std::filesystem;
using tolvek::SetupMessage;
using tolvek::sdl::Game;
using tolvek::sdl::InstallResult;
using tolvek::sdl::Progress;
using tolvek::sdl::ProgressFunction;
using tolvek::sdl::SetupOptions;
using tolvek::sdl::SetupResult;

// What one request left behind: the result, each message as its JSON line, the folders marked as a
// first setup, and whether a cancel reader was asked for.
struct Served {
    SetupResult result;
    std::vector<std::string> lines;
    std::vector<std::string> marked;
    bool watched = false;
};

// Runs one request with all hooks replaced, so no test here touches standard output, standard
// input, the real clock or a real mark. The hooks write into the local `s` by reference, which is
// sound because they are used only until this function returns.
Served serve(const Game& game, const std::vector<std::string>& words, SetupOptions options = {},
             std::int64_t step_ns = 0, bool cancelled = false) {
    Served s;
    std::int64_t now = 0;
    tolvek::sdl::ServeSetupHooks hooks;
    hooks.print = [&](const SetupMessage& m) { s.lines.push_back(tolvek::setup_message_json(m)); };
    // Asking for the reader is itself recorded, since requests that answer at once must not start
    // one. The flag is handed over already set when `cancelled` is true, so a step is told to stop
    // at its first report.
    hooks.cancel_reader = [&] {
        s.watched = true;
        return std::make_shared<std::atomic<bool>>(cancelled);
    };
    // Time moves only when it is read, by step_ns each time. With the default of 0 the clock
    // stands still, and the spacing of messages depends on nothing but the number of reads.
    hooks.now_ns = [&] { return now += step_ns; };
    hooks.mark_first_setup = [&](const std::string& dir) {
        s.marked.push_back(dir);
        return true;
    };
    s.result = tolvek::sdl::serve_setup(game, options, words, hooks);
    return s;
}

// A game step that reports `reports` times in one stage, 10% apart, then ends as given.
tolvek::sdl::GameStep reporting_step(int reports, InstallResult end) {
    // Captures its values by copy, because the returned step is stored in a Game and runs long
    // after this function has ended.
    return [reports, end](const std::string&, const SetupOptions&, const ProgressFunction& progress) {
        InstallResult r = end;
        for (int i = 0; i < reports; ++i) {
            // A false answer from `progress` is the request to stop. The step then overrides the
            // ending it was given, so even one that says ok comes back as stopped and not ok.
            if (!progress(Progress{"Copying", i / 10.0, "file " + std::to_string(i), {}})) {
                r.ok = false;
                r.stopped = true;
                r.message = "Stopped. Nothing was changed.";
                break;
            }
        }
        return r;
    };
}

TEST(ServeSetup, RequestsThisGameDoesNotAnswer) {
    Game plain = setuptest::game();
    // The plain toy game sets none of the optional steps, so "--copies", "--add" and the like are
    // refused just as an unknown word is. The others lack their argument, or, like "--Describe",
    // differ in case.
    const std::vector<std::vector<std::string>> requests = {
        {},
        {"--play"},
        {"--install"},
        {"--look"},
        {"--copies"},
        {"--shared"},
        {"--add", "disc"},
        {"--first-run", "movies"},
        {"--Describe"},
    };
    for (const auto& words : requests) {
        SCOPED_TRACE(words.empty() ? "no words" : words.front());
        const Served s = serve(plain, words);
        EXPECT_EQ(s.result.code, 2);
        EXPECT_EQ(s.result.error, "not a setup this game answers");
        ASSERT_EQ(s.lines.size(), 1u);
        EXPECT_EQ(s.lines[0],
                  "{\"done\": true, \"ok\": false, \"summary\": \"not a setup this game answers\"}");
        // A refusal comes before anyone listens for "cancel", so standard input is left alone.
        EXPECT_FALSE(s.watched);
    }
    // A step named but its argument missing is no request either.
    Game with_steps = plain;
    with_steps.add_disc_files = reporting_step(0, {true, false, "added", "", ""});
    // What counts is that the argument is there, not what it holds: "--add" alone is refused with
    // 2, while "--add" with an empty text reaches the step and ends with 0.
    EXPECT_EQ(serve(with_steps, {"--add"}).result.code, 2);
    EXPECT_EQ(serve(with_steps, {"--add", ""}).result.code, 0);
}

TEST(ServeSetup, DescribeAndSearchAnswerAtOnce) {
    Game game = setuptest::game();
    game.title = "Toy Game";
    game.find_sources = [] { return std::string("/found/here"); };
    SetupOptions options;
    // With no folder chosen in the words, the description gives this folder back as "into".
    options.install_dir = "/data/install";
    const Served d = serve(game, {"--describe"}, options);
    EXPECT_EQ(d.result.code, 0);
    ASSERT_EQ(d.lines.size(), 1u);
    SetupMessage m;
    ASSERT_TRUE(tolvek::read_setup_message(d.lines[0], m));
    EXPECT_TRUE(m.done);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.title, "Toy Game");
    EXPECT_EQ(m.into, "/data/install");
    EXPECT_FALSE(m.pick_words.empty());
    EXPECT_FALSE(m.find_words.empty());
    // The last message's key order: done, ok, then the texts in their order.
    const std::string& line = d.lines[0];
    // rfind with a start of 0 can match only at the front of the line, so this is a test of the
    // prefix. The texts that follow belong to the kit, and only their order is checked.
    EXPECT_EQ(
        line.rfind("{\"done\": true, \"ok\": true, \"into\": \"/data/install\", \"title\": \"Toy Game\", "
                   "\"pick_words\": ",
                   0),
        0u)
        << line;
    EXPECT_LT(line.find("\"pick_words\""), line.find("\"find_sub\""));
    EXPECT_LT(line.find("\"find_sub\""), line.find("\"find_words\""));
    EXPECT_FALSE(d.watched);

    const Served s = serve(game, {"--search"});
    EXPECT_EQ(s.lines, std::vector<std::string>{"{\"done\": true, \"ok\": true, \"path\": \"/found/here\"}"});
}

TEST(ServeSetup, CopiesOneLineEachThenTheLast) {
    Game game = setuptest::game();
    // The row without a folder must give no line, though it has a version and a lack. In the
    // others an empty version and a false in_use are left out, while "missing" is written even
    // when empty.
    game.list_copies = [](const SetupOptions&) {
        return std::vector<tolvek::sdl::CopyRow>{{"/games/a", "1.2", true, {}},
                                                 {"", "1.0", false, {"music"}},
                                                 {"/games/b", "", false, {"music", "movies"}}};
    };
    const Served s = serve(game, {"--copies"});
    EXPECT_EQ(s.result.code, 0);
    EXPECT_EQ(
        s.lines,
        (std::vector<std::string>{
            "{\"done\": false, \"copy\": \"/games/a\", \"data\": \"1.2\", \"in_use\": true, \"missing\": []}",
            "{\"done\": false, \"copy\": \"/games/b\", \"missing\": [\"music\", \"movies\"]}",
            "{\"done\": true, \"ok\": true}"}));
    // An exception from the game's own function must not escape: it becomes code 2, with its text
    // both as the error and as the last line's summary.
    game.list_copies = [](const SetupOptions&) -> std::vector<tolvek::sdl::CopyRow> {
        throw std::runtime_error("The list broke.");
    };
    const Served broken = serve(game, {"--copies"});
    EXPECT_EQ(broken.result.code, 2);
    EXPECT_EQ(broken.result.error, "The list broke.");
    EXPECT_EQ(broken.lines,
              std::vector<std::string>{"{\"done\": true, \"ok\": false, \"summary\": \"The list broke.\"}"});
}

TEST(ServeSetup, TheGamesStepsAndTheirCodes) {
    Game game = setuptest::game();
    // The codes are 0 for done, 1 for stopped by the player and 2 for failed or thrown. `last` is
    // the whole last line, so a key written too many or too few fails the row.
    const struct {
        const char* what;
        tolvek::sdl::GameStep step;
        bool cancelled;
        int code;
        std::string last;
    } cases[] = {
        {"done", reporting_step(1, {true, false, "The movies were added.", "/games/k", ""}), false, 0,
         "{\"done\": true, \"ok\": true, \"where\": \"/games/k\", \"summary\": \"The movies were added.\"}"},
        {"failed", reporting_step(1, {false, false, "No disc in a drive.", "", ""}), false, 2,
         "{\"done\": true, \"ok\": false, \"summary\": \"No disc in a drive.\"}"},
        {"cancelled", reporting_step(3, {true, false, "never", "", ""}), true, 1,
         "{\"done\": true, \"ok\": false, \"cancelled\": true, \"summary\": \"Stopped. Nothing was "
         "changed.\"}"},
        {"thrown",
         [](const std::string& step, const SetupOptions&, const ProgressFunction&) -> InstallResult {
             // The text repeats the word it was called with, so the expected "tour" also shows
             // that the request's argument reaches the step unchanged.
             throw std::runtime_error("There is no first-run step " + step + ".");
         },
         false, 2, "{\"done\": true, \"ok\": false, \"summary\": \"There is no first-run step tour.\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both members get the same step, and both requests must treat it alike.
        game.add_disc_files = game.first_run_step = c.step;
        for (const char* action : {"--add", "--first-run"}) {
            const Served s = serve(game, {action, "tour"}, {}, 0, c.cancelled);
            EXPECT_EQ(s.result.code, c.code);
            EXPECT_TRUE(s.watched);
            ASSERT_FALSE(s.lines.empty());
            // Only the last line is compared, as a report may have gone out before it.
            EXPECT_EQ(s.lines.back(), c.last);
            // These requests never name an install for the settings.
            EXPECT_TRUE(s.result.folder.empty());
            EXPECT_TRUE(s.marked.empty());
            // A failure gives the same text to the settings side and to the launcher. A stop is no
            // error, so code 1 leaves the error empty.
            if (c.code == 2) {
                EXPECT_NE(c.last.find("\"summary\": \"" + s.result.error + "\""), std::string::npos);
            } else {
                EXPECT_TRUE(s.result.error.empty());
            }
        }
    }
}

TEST(ServeSetup, ProgressOneInFiveWithinAStageAndAtInMillionths) {
    Game game = setuptest::game();
    game.add_disc_files = [](const std::string&, const SetupOptions&, const ProgressFunction& progress) {
        // With 10 ms between reports, the first goes out at once, and those for i = 1 to 4 come
        // too soon. The one for i = 5 is 50 ms after the first and goes out with 500000. The last
        // four follow within 40 ms and are dropped.
        for (int i = 0; i < 10; ++i) progress(Progress{"Copying", i / 10.0, "", {}});
        progress(Progress{"Writing", 0.25, "track", {}});
        // Comes 10 ms after the first report of its stage, so it is dropped, though it is nearly
        // the whole.
        progress(Progress{"Writing", 0.9999999, "", {}});
        return InstallResult{true, false, "ok", "", ""};
    };
    const Served s = serve(game, {"--add", "disc"}, {}, 10000000);  // 10 ms apart
    // Two lines from "Copying", one from "Writing" and the last message, which is not held back by
    // the spacing.
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_EQ(s.lines[0], "{\"done\": false, \"at\": 0, \"stage\": \"Copying\", \"message\": \"\"}");
    EXPECT_EQ(s.lines[1], "{\"done\": false, \"at\": 500000, \"stage\": \"Copying\", \"message\": \"\"}");
    // A new stage goes out at once, though only 10 ms have passed.
    EXPECT_EQ(s.lines[2],
              "{\"done\": false, \"at\": 250000, \"stage\": \"Writing\", \"message\": \"track\"}");
    EXPECT_EQ(s.lines[3], "{\"done\": true, \"ok\": true, \"summary\": \"ok\"}");
}

TEST(ServeSetup, LookAndInstallWithTheChosenFolder) {
    kv3test::TempDir dir;
    setuptest::installed_copy(dir / "copy");
    Game game = setuptest::game();
    SetupOptions options;
    options.write_dir = (dir / "data").string();
    options.install_dir = (dir / "data/install").string();

    // A look of a copy that cannot be used in place names where it would go: the last --folder wins.
    Served s = serve(
        game,
        {"--look", (dir / "copy").string(), "--folder", "/first", "--folder", (dir / "second").string()},
        options);
    EXPECT_EQ(s.result.code, 0);
    SetupMessage m;
    ASSERT_TRUE(tolvek::read_setup_message(s.lines.back(), m));
    EXPECT_TRUE(m.ok);
    // The toy game has no play_in_place yet, so a copy that was found can only be installed
    // elsewhere.
    EXPECT_FALSE(m.in_place);
    EXPECT_EQ(m.path, (dir / "copy").string());
    // The chosen folder and the install's name are joined with the system's separator.
    EXPECT_EQ(m.into, kv3test::system_separators((dir / "second/install").string()));
    // Looking changes nothing, so it must not name an install for the settings until the copy can
    // be played where it lies.
    EXPECT_TRUE(s.result.folder.empty());
    s = serve(game, {"--look", (dir / "copy").string()}, options);
    ASSERT_TRUE(tolvek::read_setup_message(s.lines.back(), m));
    // Without "--folder" the target is install_dir as it stands, with nothing joined to it.
    EXPECT_EQ(m.into, options.install_dir);

    // A copy the game plays where it lies is recorded as the install, and a fresh setup is marked.
    game.play_in_place = [](const tolvek::Found& f) { return f.where; };
    // The only change from the look before is play_in_place returning the copy's folder. That is
    // enough to turn the answer from a target to install into to an install already there.
    s = serve(game, {"--look", (dir / "copy").string()}, options);
    ASSERT_TRUE(tolvek::read_setup_message(s.lines.back(), m));
    EXPECT_TRUE(m.in_place);
    EXPECT_EQ(m.where, (dir / "copy").string());
    EXPECT_EQ(s.result.folder, (dir / "copy").string());
    EXPECT_EQ(s.marked, std::vector<std::string>{options.write_dir});
    // With an install already in the settings this is no first setup, so the same look must leave
    // no mark.
    options.install = "/already/set";
    EXPECT_TRUE(serve(game, {"--look", (dir / "copy").string()}, options).marked.empty());

    // An install into the chosen folder.
    game.play_in_place = nullptr;
    options.install.clear();
    s = serve(game, {"--install", (dir / "copy").string(), "--folder", (dir / "Games").string()}, options);
    ASSERT_EQ(s.result.code, 0) << s.lines.back();
    // The install lands in a folder below the chosen one, named like the last part of install_dir:
    // "Games" becomes "Games/install". Later starts find the game by this path.
    EXPECT_EQ(s.result.folder, kv3test::system_separators((dir / "Games/install").string()));
    EXPECT_TRUE(fs::exists(dir / "Games/install/maps/one.map"));
    EXPECT_EQ(s.marked.size(), 1u);
    // Each line of a long request must be readable by the launcher, not only the last.
    for (const std::string& line : s.lines) {
        SetupMessage p;
        ASSERT_TRUE(tolvek::read_setup_message(line, p));
        if (!p.done && p.stage == "Copying") {
            // `at` runs over the whole install and not over one stage, so by the time files are
            // copied the first tenth is already used up.
            EXPECT_GE(p.at, 0.1);
        }
    }

    s = serve(game, {"--install", (dir / "nothing").string()}, options);
    EXPECT_EQ(s.result.code, 2);
    // The sentence names only the last part of the path that was asked for, not the whole of it.
    EXPECT_EQ(s.result.error, "No copy of Toy Game was found in nothing.");
}

// A shared copy that finds no other game holding the files says so in the kit's words.
TEST(ServeSetup, ASharedCopyWithNoOtherGameSaysSo) {
    kv3test::TempDir dir;
    Game game = setuptest::game();
    game.shared_originals = {{std::string(64, 'a'), "originals.zip", {{"data/one.bin", std::string(64, 'b'), 3}}}};
    SetupOptions options;
    options.write_dir = (dir / "data").string();
    options.install_dir = (dir / "data/install").string();
    options.program_dir = (dir / "program").string();
    // Unlike a request the game doesn't answer, this one is accepted and fails in its work, so the
    // cancel reader has been started although the code is 2 as well.
    const Served s = serve(game, {"--shared", "--folder", (dir / "Games").string()}, options);
    EXPECT_EQ(s.result.code, 2);
    EXPECT_TRUE(s.watched);
    SetupMessage m;
    ASSERT_TRUE(tolvek::read_setup_message(s.lines.back(), m));
    EXPECT_FALSE(m.ok);
    // The wording is left open. What is held is that there is a text and that the launcher and the
    // caller get the same one.
    EXPECT_FALSE(m.summary.empty());
    EXPECT_EQ(s.result.error, m.summary);
    EXPECT_TRUE(s.marked.empty());
}

TEST(WatchForCancel, OnlyTheExactLine) {
    // "\r", "\n" or both end a line. The word must be the whole line, with its case and without
    // spaces around it, and other lines before it are skipped. The long row starts with "cancel"
    // and must not count for that.
    const struct {
        std::string input;
        bool cancels;
    } cases[] = {
        {"cancel\n", true},
        {"cancel\r", true},
        {"cancel\r\n", true},
        {"other\ncancel\n", true},
        {"Cancel\n", false},
        {" cancel\n", false},
        {"cancel", false},  // the input ended before the line did
        {"cancel" + std::string(64, 'x') + "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        int fds[2];
#ifdef _WIN32
        // The C runtime's pipe, in binary: a line's "\r" comes through as it was sent.
        ASSERT_EQ(::_pipe(fds, 4096, _O_BINARY), 0);
#else
        ASSERT_EQ(::pipe(fds), 0);
#endif
        // All input is written before anything reads it. That can't block, as the longest row is
        // far smaller than a pipe's buffer. The writing end is then closed, so that the reader
        // meets the end of input in the rows that never cancel, instead of waiting forever.
        ASSERT_EQ(::write(fds[1], c.input.data(), static_cast<unsigned>(c.input.size())),
                  static_cast<int>(c.input.size()));
        ::close(fds[1]);
        const tolvek::sdl::CancelFlag flag = std::make_shared<std::atomic<bool>>(false);
        // Runs in the test's own thread and returns at a cancel line or at the end of input, so
        // the flag has its final value when it is read below.
        tolvek::sdl::watch_for_cancel(flag, fds[0]);
        ::close(fds[0]);
        EXPECT_EQ(flag->load(), c.cancels);
    }
}

TEST(FirstArgIsAction, PlainStartWordsAreNot) {
    // A word starting with "--" is an action unless it is a known start option, and the match is
    // on the whole word: "--window" is an option, "--windowedx" is not. A single dash or no dash
    // never makes an action in these rows.
    const struct {
        std::vector<std::string> words;
        bool action;
    } cases[] = {
        {{}, false},         {{"--window"}, false},         {{"-w"}, false},
        {{"shared"}, false}, {{"--shared"}, true},          {{"--windowedx"}, true},
        {{"--"}, true},      {{"--write-dir", "x"}, false}, {{"--look", "x"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "none" : c.words.front());
        EXPECT_EQ(tolvek::sdl::first_arg_is_action(c.words), c.action);
    }
}

}  // namespace
