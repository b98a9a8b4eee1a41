/*
 * Drives the choice of the game files at program start and checks the decision, the folder chosen,
 * the exact log text and what is left in kv3.cfg. Each test fills a GameFilesArgs, takes a
 * GameFilesServices and swaps in lambdas for the launcher, the search or the question box. It then
 * calls decide_game_files_at_start, or choose_install for the part without the launcher. Both
 * write their answer back into the arguments, so tests read install and install_is_new after the
 * call. The fixture keeps the disk and registry searches inside a temporary folder through
 * environment variables, which belong to the whole process and are therefore set before and
 * cleared after each test.
 */
#include "sdlfe/startup/game_folder/game_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "korv3/oldgame/old_install.h"
#include "platform/os/regular_file.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"
#include "tolvek/updater/usage_counts.h"
#include "platform/shown_path.h"

namespace {

using sdlfe::FilesDecision;
using sdlfe::FilesInUse;
using sdlfe::GameFilesArgs;
using sdlfe::GameFilesServices;

// Services that record what the choice did, with no launcher unless a test
// gives one. The search is the built-in one unless replaced.
struct Recorder {
    // Text is appended exactly as it comes, with no separator added, so the line ends in the
    // expected strings are those of the code under test.
    std::string out, err;
    // services() does not touch this count or last_request; they change only where a test's own
    // launcher lambda writes them.
    int launcher_calls = 0;
    sdlfe::LauncherOptions last_request;
    int marks = 0;
    // The lambdas hold this Recorder's address, so it must outlive the services and must not be
    // moved. Hooks not set here keep their defaults, and a test replaces them on the returned
    // copy.
    GameFilesServices services() {
        GameFilesServices s;
        s.out = [this](const std::string& l) { out += l; };
        s.err = [this](const std::string& l) { err += l; };
        // Counts instead of writing, so tests using a Recorder leave no mark file. The last test
        // of the file builds its services without a Recorder to reach the real writer.
        s.mark_first_setup = [this](const std::string&) {
            ++marks;
            return true;
        };
        return s;
    }
};

class GameFiles : public ::testing::Test {
protected:
    // KV3_SHIFT_HELD is cleared first because a "1" inherited from the shell would send the tests
    // to the find screen instead of the search.
    void SetUp() override {
        unsetenv("KV3_SHIFT_HELD");
        // The stand-in registry: an empty prefix unless a test writes one.
        setenv("WINEPREFIX", (dir.path() / "prefix").c_str(), 1);
        // No folders around the test program are guessed.
        setenv("KV3_SEARCH_PROGRAM_DIR", "", 1);
        // The name must match the one in the registry key that SourcesOfTheInstallTable writes,
        // Software\Wow6432Node\Testpub\Korvash 3, or the registry row finds nothing.
        korv3::set_old_game_data({"Testpub", ""});
        std::filesystem::create_directories(settings);
    }
    // Removes the variables instead of restoring earlier values, so a later test in this process
    // starts without them even if the shell had set them.
    void TearDown() override {
        unsetenv("KV3_SHIFT_HELD");
        unsetenv("WINEPREFIX");
        unsetenv("KV3_SEARCH_PROGRAM_DIR");
        korv3::set_old_game_data({});
    }
    // Gives the text with its line ends kept, since the tests tell a CR LF file from an LF one.
    std::string cfg() { return kv3test::read_file(settings / "kv3.cfg"); }
    kv3test::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::filesystem::path settings = dir / "settings";
};

// Runs one table through the complete decision. The rows share a single temporary folder, so each
// row has to clear what the one before it made.
TEST_F(GameFiles, SourcesOfTheInstallTable) {
    // Each case: what exists, what names it -> the install chosen and the output.
    const std::string game = (dir / "game").string();
    // Where a Wine prefix keeps C:\Old Game. The registry value below names C:\Old Game\Korv3.exe;
    // the expected install is that path without the program's name, mapped under drive_c.
    const std::string reg_game = (dir / "prefix" / "drive_c" / "Old Game").string();
    // cfg_install goes straight into the arguments and is not written to kv3.cfg, so the file
    // exists after a row only if the code under test saved it.
    struct Case {
        const char* what;
        std::string cfg_install;
        bool make_game, make_registry, hidden;
        std::string want_install;
        bool want_launcher;
    };
    // The three flags in a row are make_game, make_registry and hidden. The last row ends in
    // prepare_game with an empty install, so that decision alone does not mean that files were
    // found.
    const Case cases[] = {
        {"kv3.cfg names an existing folder", game, true, false, false, game, false},
        {"the installer's registry value, an install there", "", false, true, false, reg_game, false},
        {"kv3.cfg's folder first, before the registry", game, true, true, false, game, false},
        {"nothing anywhere, interactive: the find screen", "", false, false, false, "", true},
        {"nothing anywhere, hidden: no search here", "", false, false, true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without these removals the fourth row would find the folder and the registry of the
        // third, and the launcher would not be asked.
        std::filesystem::remove_all(dir / "game");
        std::filesystem::remove_all(dir / "prefix");
        std::filesystem::remove(settings / "kv3.cfg");
        // An install the setup made: the game's files and the setup's record. Only a folder that holds
        // the game's files and passes their check is played.
        if (c.make_game) {
            kv3test::write_game_folder(game);
            kv3test::write_file(std::filesystem::path(game) / "kv3-install.txt", "source=disc\n");
        }
        if (c.make_registry) {
            kv3test::write_game_folder(reg_game);
            // Wine's text format doubles each backslash, and the C++ literal doubles it again, so
            // four here are one in the key or path.
            kv3test::write_file(dir / "prefix" / "system.reg",
                                "WINE REGISTRY Version 2\r\n[Software\\\\Wow6432Node\\\\Testpub\\\\Korvash "
                                "3\\\\1.0] 17\r\n\"Program\"=\"C:\\\\Old Game\\\\Korv3.exe\"\r\n");
        }
        Recorder r;
        GameFilesServices s = r.services();
        // A default outcome stands for a launcher closed with nothing chosen, which the decision
        // reports as launcher_closed.
        s.launcher = [&](const sdlfe::LauncherOptions& q) {
            ++r.launcher_calls;
            r.last_request = q;
            return sdlfe::LauncherOutcome{};
        };
        GameFilesArgs a;
        a.write_dir = settings.string();
        a.cfg_install = c.cfg_install;
        a.hidden = c.hidden;
        const FilesDecision d = sdlfe::decide_game_files_at_start(a, s);
        EXPECT_EQ(a.install, c.want_install);
        EXPECT_EQ(r.launcher_calls, c.want_launcher ? 1 : 0);
        if (c.want_launcher) {
            EXPECT_EQ(d, FilesDecision::launcher_closed);
            EXPECT_EQ(r.out, "kv3: no install found: the find screen\n");
            EXPECT_TRUE(r.last_request.no_install);
        } else {
            EXPECT_EQ(d, FilesDecision::prepare_game);
        }
        // True for the registry row alone: it is the one that finds an install while cfg_install
        // is empty.
        if (!c.want_install.empty() && c.cfg_install.empty()) {
            // A new install is saved (made absolute) and counts as a first setup.
            EXPECT_EQ(cfg(), "install=" + c.want_install + "\r\n");  // a new file: CR LF
            EXPECT_EQ(r.out, "kv3: install " + c.want_install + " saved to kv3.cfg\n");
            EXPECT_EQ(r.marks, 1);
            EXPECT_TRUE(a.install_is_new);
        }
        // Being silent matters here, as the sentence about a missing install belongs to
        // choose_install; see HiddenWithNoInstallAnywhere.
        if (c.hidden) {
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

// The launcher's games folder written by an earlier version in the old code
// page names the same folder as its UTF-8 spelling on disk.
TEST_F(GameFiles, GamesFolderInTheOldCodePageIsFound) {
    // The two bytes C3 A4 are the UTF-8 form of one letter. The hex escape ends at the m, which is
    // no hex digit; a following letter from a to f would be swallowed by it.
    const std::string games = (dir / "G\xc3\xa4mes").string();
    kv3test::write_game_folder(games + "/install");
    // The same letter as the single byte E4, which followed by an m is not valid UTF-8. Only the
    // UTF-8 folder exists on disk, so the bytes taken as they stand would name nothing.
    kv3test::write_file(settings / "kv3.cfg", "games_kv3=" + (dir / "G\xe4mes").string() + "\r\n");
    Recorder r;
    GameFilesArgs a;
    // cfg_install stays empty, so the folder can be learnt only from the games_kv3 line in this
    // settings folder. The install is then its subfolder named install.
    a.write_dir = settings.string();
    EXPECT_EQ(sdlfe::decide_game_files_at_start(a, r.services()), FilesDecision::prepare_game);
    EXPECT_EQ(a.install, games + "/install");
}

// A kv3.cfg that is a fifo is never waited on: nothing is read from it, and
// saving the install found refuses to replace it.
TEST_F(GameFiles, FifoKv3CfgIsPassedOver) {
    const std::string game = (dir / "game").string();
    kv3test::write_game_folder(dir / "game");  // an install the setup made
    kv3test::write_file(dir / "game" / "kv3-install.txt", "source=disc\n");
    // Opening a fifo for reading blocks until a writer comes, so a plain read of kv3.cfg would
    // hang this test instead of failing it.
    kv3test::make_fifo(settings / "kv3.cfg");
    Recorder r;
    GameFilesArgs a;
    a.write_dir = settings.string();
    a.cfg_install = game;
    a.hidden = false;
    GameFilesServices s = r.services();
    // Closes at once, so a decision that went to the launcher would come back as launcher_closed
    // and not as the prepare_game expected below.
    s.launcher = [](const sdlfe::LauncherOptions&) { return sdlfe::LauncherOutcome{}; };
    EXPECT_EQ(sdlfe::decide_game_files_at_start(a, s), FilesDecision::prepare_game);
    EXPECT_EQ(a.install, game);
    kv3test::write_game_folder(settings / "install");  // found, new, and to be saved
    r.out.clear();
    // The second half leaves cfg_install empty, which makes the folder below the settings a new
    // find and brings the save into play.
    GameFilesArgs b;
    b.write_dir = settings.string();
    // The choice still succeeds although it cannot be saved: the install serves for this run.
    EXPECT_TRUE(sdlfe::choose_install(b, s));
    EXPECT_EQ(b.install, (settings / "install").string());
    EXPECT_EQ(r.out, "");  // not saved
    // A save that renamed a temporary file over kv3.cfg would have left a regular file here.
    EXPECT_TRUE(std::filesystem::is_fifo(settings / "kv3.cfg"));
}

// The variable, when set, overrides the key, and only "1" among the values tried means held. Each
// row checks the bare function first and then its effect on the full decision.
TEST_F(GameFiles, ShiftHeldVariable) {
    struct Case {
        const char* env;  // nullptr: not set
        bool key_down, want;
    };
    // The row "0" with the key down gives false: the variable wins. An empty value is still a set
    // one and also gives false; only the two nullptr rows follow the key.
    const Case cases[] = {{"1", false, true}, {"0", true, false},    {"yes", true, false},
                          {"", true, false},  {nullptr, true, true}, {nullptr, false, false}};
    for (const Case& c : cases) {
        if (c.env)
            setenv("KV3_SHIFT_HELD", c.env, 1);
        else
            unsetenv("KV3_SHIFT_HELD");
        EXPECT_EQ(sdlfe::shift_held_at_start([&] { return c.key_down; }), c.want)
            << (c.env ? c.env : "unset");

        Recorder r;
        GameFilesServices s = r.services();
        s.shift_key_down = [&] { return c.key_down; };
        s.launcher = [&](const sdlfe::LauncherOptions& q) {
            ++r.launcher_calls;
            r.last_request = q;
            // The 1 with a folder is a choice made; the last value is the window handed on, none
            // here.
            return sdlfe::LauncherOutcome{1, (dir / "picked").string(), nullptr};
        };
        s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
            // The first flag says that files were found. The second makes them an offer to copy
            // in, as in OfferAndSetupMode, and the third makes them the game folder's own, as in
            // OwnFilesAreUsedWithoutSaving.
            return FilesInUse{true, false, false, (dir / "found").string(), "1.2", ""};
        };
        GameFilesArgs a;
        a.write_dir = settings.string();
        sdlfe::decide_game_files_at_start(a, s);
        // Files are found in each row, so "picked" instead of "found" shows that Shift goes before
        // a search that would have succeeded.
        if (c.want) {
            EXPECT_EQ(r.out, "kv3: Shift held at the start: the find screen, to choose the game files\n");
            EXPECT_TRUE(r.last_request.choose_files);
            EXPECT_EQ(a.install, (dir / "picked").string());
            EXPECT_TRUE(a.install_is_new);
            EXPECT_EQ(r.marks, 0);  // a change asked for is no first setup
        } else {
            EXPECT_EQ(r.launcher_calls, 0);
            EXPECT_EQ(a.install, (dir / "found").string());
        }
    }
}

TEST_F(GameFiles, ChooseFilesAndNoLauncher) {
    // Both runs ask for the find screen; no_launcher wins over that request, and then not even the
    // log line about it appears.
    for (bool no_launcher : {false, true}) {
        Recorder r;
        GameFilesServices s = r.services();
        s.launcher = [&](const sdlfe::LauncherOptions& q) {
            ++r.launcher_calls;
            r.last_request = q;
            return sdlfe::LauncherOutcome{};
        };
        GameFilesArgs a;
        a.write_dir = settings.string();
        a.choose_files = true;
        a.no_launcher = no_launcher;
        // The sound and window settings are given here only to be met again in the launcher's
        // request, where nosound arrives inverted as sounds.
        a.nosound = true;
        a.window_given = true;
        a.window_size[0] = 800;
        a.window_size[1] = 600;
        const FilesDecision d = sdlfe::decide_game_files_at_start(a, s);
        if (no_launcher) {
            EXPECT_EQ(r.launcher_calls, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(d, FilesDecision::prepare_game);
        } else {
            EXPECT_EQ(
                r.out,
                "kv3: the setup menu's CHANGE (--choose-files): the find screen, to choose the game files\n");
            EXPECT_TRUE(r.last_request.choose_files);
            EXPECT_FALSE(r.last_request.sounds);
            EXPECT_EQ(r.last_request.window_width, 800);
            EXPECT_EQ(r.last_request.window_height, 600);
            // Nothing in the arguments above sets this, so "main" is what the request carries by
            // default.
            EXPECT_EQ(r.last_request.shot_screen, "main");
            EXPECT_EQ(d, FilesDecision::launcher_closed);
        }
    }
}

// With nothing found, a hidden run writes its sentence to err and asks nothing, while an
// interactive run asks once and writes to out. choose_install returns false in both.
TEST_F(GameFiles, HiddenWithNoInstallAnywhere) {
    Recorder r;
    GameFilesServices s = r.services();
    // Shared by both halves: still 0 after the hidden run, then 1 after the interactive one.
    int asked = 0;
    s.ask_for_old_game = [&](std::string&, bool&) { ++asked; };
    GameFilesArgs a;
    a.hidden = true;
    a.write_dir = settings.string();
    EXPECT_FALSE(sdlfe::choose_install(a, s));
    EXPECT_EQ(asked, 0);  // no box
    EXPECT_EQ(
        r.err,
        "kv3: No Korvash 3 install found (kv3.cfg's install=, the installer's registry values and folders). "
        "Start kv3 with the folder: kv3 \"DIR\" (README.txt).\n");
    EXPECT_EQ(r.out, "");

    // Interactive: the box is asked, and a closed box is "no install chosen".
    Recorder r2;
    GameFilesServices s2 = r2.services();
    s2.ask_for_old_game = [&](std::string& f, bool&) {
        ++asked;
        // An emptied folder name is how this hook reports a box closed without an answer.
        f.clear();
    };
    GameFilesArgs b;
    EXPECT_FALSE(sdlfe::choose_install(b, s2));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r2.out, "kv3: no install chosen\n");
}

// A folder given as install makes a fixed run, which takes it as it is: no search, no launcher and
// no first-setup mark.
TEST_F(GameFiles, InstallOnCommandLineIsAFixedRun) {
    Recorder r;
    GameFilesServices s = r.services();
    int searched = 0;
    s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
        ++searched;
        return FilesInUse{};
    };
    s.launcher = [&](const sdlfe::LauncherOptions&) {
        ++r.launcher_calls;
        return sdlfe::LauncherOutcome{};
    };
    // Shift would otherwise bring up the find screen, so this shows that a fixed run goes before
    // it.
    s.shift_key_down = [] { return true; };
    GameFilesArgs a;
    // The folder is not created, so the decision must not depend on its being there.
    a.install = (dir / "given").string();
    EXPECT_TRUE(sdlfe::is_fixed_run(a));
    EXPECT_EQ(sdlfe::decide_game_files_at_start(a, s), FilesDecision::prepare_game);
    EXPECT_EQ(searched, 0);
    EXPECT_EQ(r.launcher_calls, 0);
    EXPECT_EQ(r.marks, 0);
    EXPECT_EQ(a.install, (dir / "given").string());

    // Switches count too, but only as complete words: " -window -nofmv" makes the run fixed, while
    // " -nofmvx" does not although it begins with -nofmv.
    GameFilesArgs b;
    EXPECT_FALSE(sdlfe::is_fixed_run(b));
    b.old_switches = " -window -nofmv";
    EXPECT_TRUE(sdlfe::is_fixed_run(b));
    b.old_switches = " -nofmvx";
    EXPECT_FALSE(sdlfe::is_fixed_run(b));
}

// Files marked as the game folder's own go before the install= of kv3.cfg for this run. They are
// not new and the player's setting stays as written.
TEST_F(GameFiles, OwnFilesAreUsedWithoutSaving) {
    Recorder r;
    GameFilesServices s = r.services();
    const std::string own = (dir / "own").string();
    s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
        return FilesInUse{true, false, true, own, "1.2", ""};
    };
    kv3test::write_file(settings / "kv3.cfg", "install=/elsewhere\n");
    GameFilesArgs a;
    a.write_dir = settings.string();
    a.cfg_install = "/elsewhere";
    EXPECT_TRUE(sdlfe::choose_install(a, s));
    EXPECT_EQ(a.install, own);
    EXPECT_FALSE(a.install_is_new);
    EXPECT_EQ(r.out, "kv3: the game folder's own files " + own + ", not kv3.cfg's /elsewhere\n");
    // Still the one LF line written above, so the file was neither changed nor rewritten with
    // other line ends.
    EXPECT_EQ(cfg(), "install=/elsewhere\n");
}

// An existing folder is compared as a place on disk, a missing one by its text. So game and game/
// are the same, but /no/such and /no/such/ are not.
TEST_F(GameFiles, SameFolderAndTrailingSeparator) {
    const std::string game = (dir / "game").string();
    std::filesystem::create_directories(game);
    EXPECT_TRUE(sdlfe::same_folder(game, game + "/"));
    EXPECT_TRUE(sdlfe::same_folder("/no/such", "/no/such"));
    EXPECT_FALSE(sdlfe::same_folder("/no/such", "/no/such/"));  // not there: the texts only
    // Equal texts, yet no match: an empty path names no folder, so two unset paths do not pass as
    // one install.
    EXPECT_FALSE(sdlfe::same_folder("", ""));
    EXPECT_FALSE(sdlfe::same_folder(game, ""));

    // Found with a trailing separator, kv3.cfg without: nothing is saved.
    Recorder r;
    GameFilesServices s = r.services();
    s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
        // As plain text this differs from cfg_install by its last character; a text comparison
        // would take it for a new install and rewrite kv3.cfg.
        return FilesInUse{true, false, false, game + "/", "1.2", ""};
    };
    kv3test::write_file(settings / "kv3.cfg", "install=" + game + "\n");
    GameFilesArgs a;
    a.write_dir = settings.string();
    a.cfg_install = game;
    EXPECT_TRUE(sdlfe::choose_install(a, s));
    EXPECT_FALSE(a.install_is_new);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(cfg(), "install=" + game + "\n");
}

// kv3.cfg names a folder that is not there. Without another copy the launcher opens and is told
// why; with one, that copy replaces the setting and no screen appears.
TEST_F(GameFiles, GoneInstallNoteOrFoundElsewhere) {
    const std::string gone = (dir / "gone").string();
    const std::string other = (dir / "other").string();
    for (bool found_elsewhere : {false, true}) {
        SCOPED_TRACE(found_elsewhere);
        std::filesystem::remove_all(other);
        if (found_elsewhere) kv3test::write_game_folder(other);
        Recorder r;
        GameFilesServices s = r.services();
        // Narrows the query to one candidate, so the result does not hang on other folders.
        // files_in_use is not replaced, so the built-in search works on this query.
        s.read_games_line = [&](const GameFilesArgs& a) {
            sdlfe::FilesInUseQuery q;
            q.cfg_install = a.cfg_install;
            q.candidates = {other};
            return q;
        };
        s.launcher = [&](const sdlfe::LauncherOptions& q) {
            ++r.launcher_calls;
            r.last_request = q;
            return sdlfe::LauncherOutcome{};
        };
        kv3test::write_file(settings / "kv3.cfg", "install=" + gone + "\n");
        GameFilesArgs a;
        a.write_dir = settings.string();
        a.cfg_install = gone;
        sdlfe::decide_game_files_at_start(a, s);
        // The message carries the path in its display form, so the expected text has to go through
        // the same function.
        const std::string shown = platform::shown_path(gone);
        const std::string note = "Korvash 3's game files are gone from " + shown + ".";
        if (!found_elsewhere) {
            // The log and the launcher share the note; the log alone adds the words about the find
            // screen.
            EXPECT_EQ(r.out, "kv3: " + note + " The find screen.\n");
            EXPECT_EQ(r.launcher_calls, 1);
            EXPECT_EQ(r.last_request.files_problem, note);
            EXPECT_TRUE(r.last_request.no_install);
        } else {
            EXPECT_EQ(r.launcher_calls, 0);
            EXPECT_EQ(a.install, other);
            // The LF end of the file written above is kept. A kv3.cfg made anew gets CR LF
            // instead, as in SourcesOfTheInstallTable.
            EXPECT_EQ(cfg(), "install=" + other + "\n");
            EXPECT_EQ(r.marks, 0);  // kv3.cfg named an install
        }
    }
}

// First a copy that is found but only offered, so the launcher opens with it as the place to look
// at; then the setup mode, which ends after the launcher instead of going on to the game.
TEST_F(GameFiles, OfferAndSetupMode) {
    Recorder r;
    GameFilesServices s = r.services();
    s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
        return FilesInUse{true, true, false, "/copy/me", "", ""};
    };
    s.launcher = [&](const sdlfe::LauncherOptions& q) {
        r.last_request = q;
        // The pointer is a recognisable non-null value that is compared and nothing else; it must
        // not reach an SDL call.
        return sdlfe::LauncherOutcome{1, "/chosen", reinterpret_cast<SDL_Window*>(0x10)};
    };
    GameFilesArgs a;
    a.write_dir = settings.string();
    EXPECT_EQ(sdlfe::decide_game_files_at_start(a, s), FilesDecision::prepare_game);
    EXPECT_EQ(r.out, "kv3: found /copy/me: the find screen offers to copy it in\n");
    EXPECT_EQ(r.last_request.look_at_start, "/copy/me");
    EXPECT_EQ(a.install, "/chosen");
    EXPECT_EQ(a.launcher_window, reinterpret_cast<SDL_Window*>(0x10));
    EXPECT_TRUE(a.install_is_new);
    // A choice in the launcher counts as a first setup here, unlike the one in ShiftHeldVariable,
    // where the player asked for a change.
    EXPECT_EQ(r.marks, 1);

    // Setup mode: saved and ended with 0; cancelled with 1; with no launcher: cancelled.
    Recorder r2;
    GameFilesServices s2 = r2.services();
    s2.launcher = [&](const sdlfe::LauncherOptions&) {
        return sdlfe::LauncherOutcome{1, "/chosen", nullptr};
    };
    GameFilesArgs b;
    b.write_dir = settings.string();
    b.setup = true;
    EXPECT_EQ(sdlfe::decide_game_files_at_start(b, s2), FilesDecision::setup_done);
    EXPECT_EQ(r2.out, "kv3: --setup: /chosen\n");
    EXPECT_EQ(cfg(), "install=/chosen\r\n");
    // The same arguments are used again after a successful setup, so a closed launcher must give
    // cancelled even when an earlier run had chosen a folder.
    s2.launcher = [&](const sdlfe::LauncherOptions&) { return sdlfe::LauncherOutcome{}; };
    r2.out.clear();
    EXPECT_EQ(sdlfe::decide_game_files_at_start(b, s2), FilesDecision::setup_cancelled);
    EXPECT_EQ(r2.out, "kv3: --setup: cancelled\n");
    s2.launcher = nullptr;
    EXPECT_EQ(sdlfe::decide_game_files_at_start(b, s2), FilesDecision::setup_cancelled);
}

// A copy of the game's files that the search finds beside the program (in the
// program's folder, beside it or below either) is said in the log and offered
// on the launcher's find screen; kv3.cfg is left as it was until the player
// takes it. A copy found elsewhere is taken as before.
TEST_F(GameFiles, ACopyBesideTheProgramIsSaidAndOfferedNotTaken) {
    // Program and copy are neighbours below apps. This places the copy beside the program's
    // folder, not inside it.
    const std::filesystem::path program = dir / "apps" / "kv3";
    const std::filesystem::path beside = dir / "apps" / "Korvash 3";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(beside / "qbd");
    kv3test::write_file(beside / "qbd" / "reader.qbd", "x");
    // Undoes the empty value from SetUp for this test, so that the search looks around this
    // folder.
    setenv("KV3_SEARCH_PROGRAM_DIR", program.c_str(), 1);
    Recorder r;
    GameFilesServices s = r.services();
    s.launcher = [&](const sdlfe::LauncherOptions& q) {
        r.last_request = q;
        return sdlfe::LauncherOutcome{};
    };
    GameFilesArgs a;
    a.write_dir = settings.string();
    sdlfe::decide_game_files_at_start(a, s);
    // Two lines for one find: the first names the place and its relation to the program, the
    // second announces the offer.
    EXPECT_EQ(r.out, "kv3: found the game at " + beside.string() + " (beside the program)\nkv3: found " +
                         beside.string() + ": the find screen offers to copy it in\n");
    EXPECT_EQ(r.last_request.look_at_start, beside.string());
    EXPECT_FALSE(std::filesystem::exists(settings / "kv3.cfg"));
    // The launcher was closed without a choice, so the offered copy must not slip in as the
    // install.
    EXPECT_TRUE(a.install.empty());

    EXPECT_TRUE(korv3::beside_program_folder(program.string()));
    EXPECT_TRUE(korv3::beside_program_folder((program / "sub").string()));
    // dir/elsewhere is next to apps, one level above what counts as beside dir/apps/kv3.
    EXPECT_FALSE(korv3::beside_program_folder((dir / "elsewhere").string()));
    // With the variable emptied even the copy's own folder is no longer beside the program, so the
    // function reads the variable at each call.
    setenv("KV3_SEARCH_PROGRAM_DIR", "", 1);
    EXPECT_FALSE(korv3::beside_program_folder(beside.string()));
}

// The launcher hook is left unset here, which differs from the no_launcher flag: the request is
// still logged, then the run goes on to choose_install, whose sentence ends the log.
TEST_F(GameFiles, NoLauncherFallsBackToTheSentence) {
    Recorder r;
    GameFilesServices s = r.services();
    GameFilesArgs a;
    a.write_dir = settings.string();
    a.choose_files = true;
    EXPECT_EQ(sdlfe::decide_game_files_at_start(a, s), FilesDecision::prepare_game);
    EXPECT_EQ(r.out,
              "kv3: the setup menu's CHANGE (--choose-files): the find screen, to choose the game files\n"
              "kv3: no install chosen\n");
}

TEST_F(GameFiles, OldInstallsReport) {
    Recorder r;
    GameFilesServices s = r.services();
    s.old_installs = [](const std::string&) {
        // In order: whether the table was refused, the reason, the lines to log and a note for the
        // player. Each line gets the kv3 prefix and the note joins start_notes after a space.
        return sdlfe::OldInstallsReport{false, "", {"one", "two"}, "A note."};
    };
    GameFilesArgs a;
    a.write_dir = settings.string();
    a.start_notes = "Earlier.";
    sdlfe::report_old_installs_at_start(a, s);
    EXPECT_EQ(r.out, "kv3: one\nkv3: two\n");
    EXPECT_EQ(a.start_notes, "Earlier. A note.");
    s.old_installs = [](const std::string&) {
        // Lines and a note are filled in on purpose: after a refusal both are dropped and just the
        // reason is logged, so start_notes stays as it was.
        return sdlfe::OldInstallsReport{true, "bad digest", {"x"}, "n"};
    };
    r.out.clear();
    sdlfe::report_old_installs_at_start(a, s);
    EXPECT_EQ(r.out, "kv3: old installs: the known-files table refused (bad digest): none looked for\n");
    EXPECT_EQ(a.start_notes, "Earlier. A note.");
    // A hidden run stays quiet even about the refusal, which the same hook still reports.
    a.hidden = true;
    r.out.clear();
    sdlfe::report_old_installs_at_start(a, s);
    EXPECT_EQ(r.out, "");
}

}  // namespace

// A mark that cannot be written must cost one log line and nothing more: the game still starts,
// and no half-written file stays.
TEST_F(GameFiles, FirstSetupLeavesTheKitsMarkOrSaysItCouldNot) {
    // The real mark writer, reached from both places a first setup ends: the
    // files found at start, and the launcher's choice.
    const std::filesystem::path mark = settings / tolvek::sdl::kFirstSetupMarkName;
    struct Case {
        const char* what;
        bool through_launcher;
        platform::FileOp refused;  // the step made to fail, when `fails`
        bool fails;
    };
    // In the first two rows the file operation is a filler, since fails is false and no fault is
    // set. The other three refuse one step each: making the temporary file, writing it and
    // renaming it.
    const Case cases[] = {
        {"found at start", false, platform::FileOp::make_file, false},
        {"chosen in the launcher", true, platform::FileOp::make_file, false},
        {"found at start, the temporary file refused", false, platform::FileOp::make_file, true},
        {"chosen in the launcher, the write refused", true, platform::FileOp::write, true},
        {"found at start, the rename refused", false, platform::FileOp::rename, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A mark left by an earlier row would make the failing rows see a file that they expect to
        // be absent.
        std::filesystem::remove(mark);
        std::filesystem::remove(settings / "kv3.cfg");
        std::string out;
        GameFilesServices s;
        s.out = [&](const std::string& l) { out += l; };
        s.err = s.out;
        // An empty result sends the decision to the launcher; a found folder keeps it away, so one
        // pair of hooks serves both routes.
        s.files_in_use = [&](const sdlfe::FilesInUseQuery&) {
            return c.through_launcher ? FilesInUse{} : FilesInUse{true, false, false, "/found", "", ""};
        };
        s.launcher = [&](const sdlfe::LauncherOptions&) {
            return sdlfe::LauncherOutcome{1, "/chosen", nullptr};
        };
        if (c.fails)
            platform::set_file_fault([&](platform::FileOp op, const std::filesystem::path& p) {
                // A prefix match, so the fault covers the mark and its ".part" file but not
                // kv3.cfg, whose save may use the same operations.
                return op == c.refused && p.string().rfind(mark.string(), 0) == 0;
            });
        GameFilesArgs a;
        a.write_dir = settings.string();
        EXPECT_EQ(sdlfe::decide_game_files_at_start(a, s), FilesDecision::prepare_game);
        // The fault is global and refers to this row's locals, so it must go before the row ends
        // and before the checks touch files.
        platform::set_file_fault(nullptr);
        const std::string line = "kv3: first setup: " + mark.string() + " could not be written\n";
        if (c.fails) {
            EXPECT_FALSE(std::filesystem::exists(mark));
            std::size_t said = 0;
            // Counts each occurrence, because a plain search would also pass if the failure were
            // reported twice.
            for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
                ++said;
            EXPECT_EQ(said, 1u) << out;
        } else {
            EXPECT_EQ(kv3test::read_file(mark), tolvek::sdl::kFirstSetupMarkText);
            EXPECT_EQ(out.find("first setup"), std::string::npos) << out;
        }
        // The temporary file is never left behind.
        EXPECT_FALSE(std::filesystem::exists(mark.string() + ".part"));
    }
}
