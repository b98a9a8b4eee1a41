// The look and the install with a toy game: what a pick becomes, the look's
// words for every outcome, and what an install writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/manifest/files_record.h"
#include "tolvek/setup/game_folders.h"
#include "tolvek/setup/look_install.h"
#include "tolvek/setup/tests/toy_game.h"

namespace {

namespace fs = std::filesystem;
using kv3test::TempDir;
using tolvek::Found;
using tolvek::sdl::Game;
using tolvek::sdl::InstallResult;
using tolvek::sdl::Progress;
using tolvek::sdl::SetupOptions;

struct Picked {
    std::string source, program;
};

// Both texts start as "unset", which no case expects, so a call that leaves one of them unwritten
// fails the test.
Picked pick(const Game& game, const std::string& path) {
    Picked p{"unset", "unset"};
    tolvek::sdl::source_of_pick(game, path, p.source, p.program);
    return p;
}

// Each picked path goes through twice, once for a game without identify_copy and once for a game
// with it. The source is the same both times; only the program differs, since it is named just for
// a game that has a hook to ask about it.
TEST(SourceOfPick, FoldersStayAndFilesBecomeTheirFolderUnlessTheyAreSources) {
    TempDir dir;
    for (const char* name : {"KORV3.EXE", "GAME.ISO", "setup.zip", ".img", "readme.txt", "disc.cue", "a.bin"})
        kv3test::write_file(dir / name, "x");
    const Game plain = setuptest::game();
    Game asking = setuptest::game();
    // The hook says no to everything, so a named program comes from the hook being there and not
    // from its answer.
    asking.identify_copy = [](const std::string&, Found&) { return false; };
    const std::string folder = dir.path().string();
    struct Case {
        std::string picked;
        std::string source;
        std::string program_with_hook;
    };
    // missing.iso is not among the files made above: its row shows that a path with nothing behind
    // it is handed back as it is.
    const Case cases[] = {
        {folder, folder, ""},
        {folder + "/missing.iso", folder + "/missing.iso", ""},
        {folder + "/KORV3.EXE", folder + "/KORV3.EXE", ""},
        {folder + "/GAME.ISO", folder + "/GAME.ISO", ""},
        {folder + "/disc.cue", folder + "/disc.cue", ""},
        {folder + "/a.bin", folder + "/a.bin", ""},
        {folder + "/setup.zip", folder + "/setup.zip", ""},
        // Four characters are no disc image's name, and no archive's.
        {folder + "/.img", folder, folder + "/.img"},
        {folder + "/readme.txt", folder, folder + "/readme.txt"},
    };
    for (const Case& c : cases) {
        const Picked without = pick(plain, c.picked);
        EXPECT_EQ(without.source, c.source) << c.picked;
        EXPECT_EQ(without.program, "") << c.picked;
        const Picked with = pick(asking, c.picked);
        EXPECT_EQ(with.source, c.source) << c.picked;
        EXPECT_EQ(with.program, c.program_with_hook) << c.picked;
    }
}

// What one look leaves: its result, the find it filled in for the caller, and the reports in the
// order they came.
struct Looked {
    InstallResult result;
    Found found;
    std::vector<Progress> seen;
};

// Runs a look whose callback can refuse. With a negative stop_after it never does; otherwise that
// many reports are accepted and later ones refused: with 0 the first is already refused, with 2
// the third.
Looked look(const Game& game, const std::string& source, const std::string& program = {},
            int stop_after = -1) {
    Looked l;
    int calls = 0;
    l.result = tolvek::sdl::detail::look(game, source, program, l.found, [&](const Progress& p) {
        l.seen.push_back(p);
        return stop_after < 0 || ++calls <= stop_after;
    });
    return l;
}

// Each row looks into one source with one game and compares the whole message. The games differ
// only in their hooks, so rows with the same source show what a hook adds: other.iso gives the
// kit's sentence, the why_not text or the note, depending on the game.
TEST(Look, TheOutcomeTable) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    // A marker for "vr": the scan recognises this image, but as another game's.
    kv3test::write_file(dir / "other.iso",
                        disctest::make_iso({{"DATA1.HDR;1", sourcetest::marker("vr", "1.0", 2)}}));
    // The header's text comes back as the reason in the message. It ends in "!", so no full stop
    // is put after it.
    kv3test::write_file(dir / "broken.iso", disctest::make_iso({{"DATA1.HDR;1", "its header is torn!"}}));
    kv3test::write_file(dir / "quiet.iso", disctest::make_iso({{"DATA1.HDR;1", "    "}}));
    // The blanks in front are cut off, and as the text has no mark at its end, it gets a full
    // stop.
    kv3test::write_file(dir / "short.iso", disctest::make_iso({{"DATA1.HDR;1", "   a short header"}}));
    kv3test::write_file(
        dir / "big.zip",
        sourcetest::archive_bytes({{"game/qbd/reader.qbd", sourcetest::marker("kv3", "1.2", 10)}}));
    const Game game = setuptest::game();
    Game why = setuptest::game();
    // Has words for images only; for the path without ".iso" it gives empty text, and the kit's
    // own sentence stands.
    why.why_not = [](const std::string& path) { return path.ends_with(".iso") ? "Not that disc." : ""; };
    Game throws = setuptest::game();
    // An exception in a hook must not reach the caller: the row expects the same sentence as if
    // the hook had said nothing.
    throws.why_not = [](const std::string&) -> std::string { throw std::runtime_error("hook"); };
    // The game's note on another game's source goes before its reason and the kit's words.
    Game noted = why;
    // This game was copied from why, so both hooks have words for other.iso and the row shows the
    // note winning; for broken.iso only why_not has any.
    noted.other_game_note = [](const std::string& path) {
        return path.ends_with("other.iso") ? "That is the toy's expansion." : "";
    };
    Game note_throws = setuptest::game();
    note_throws.other_game_note = [](const std::string&) -> std::string { throw std::runtime_error("note"); };

    struct Case {
        const char* name;
        const Game* game;
        std::string source;
        int stop_after;
        bool ok;
        bool stopped;
        std::string message;
    };
    const std::string d = dir.path().string();
    const Case cases[] = {
        {"an installed copy", &game, d + "/copy", -1, true, false, ""},
        {"inside an archive", &game, d + "/big.zip", -1, true, false, ""},
        {"another game's image", &game, d + "/other.iso", -1, false, false,
         "No copy of Toy Game was found in other.iso."},
        {"a report line ending in !", &game, d + "/broken.iso", -1, false, false,
         "No copy of Toy Game was found in broken.iso. its header is torn!"},
        {"a blank report line", &game, d + "/quiet.iso", -1, false, false,
         "No copy of Toy Game was found in quiet.iso."},
        {"a report line from its first letter", &game, d + "/short.iso", -1, false, false,
         "No copy of Toy Game was found in short.iso. a short header."},
        {"the game says why", &why, d + "/other.iso", -1, false, false, "Not that disc."},
        {"the game says nothing", &why, d + "/copy-missing", -1, false, false,
         "No copy of Toy Game was found in copy-missing."},
        {"a throwing hook says nothing", &throws, d + "/other.iso", -1, false, false,
         "No copy of Toy Game was found in other.iso."},
        {"stopped", &why, d + "/big.zip", 0, false, true, "Stopped. Nothing was changed."},
        {"the game's note on another game", &noted, d + "/other.iso", -1, false, false,
         "That is the toy's expansion."},
        {"no note: the reason follows", &noted, d + "/broken.iso", -1, false, false, "Not that disc."},
        {"a throwing note says nothing", &note_throws, d + "/other.iso", -1, false, false,
         "No copy of Toy Game was found in other.iso."},
        {"a note is never asked of this game's copy", &noted, d + "/copy", -1, true, false, ""},
    };
    for (const Case& c : cases) {
        const Looked l = look(*c.game, c.source, {}, c.stop_after);
        EXPECT_EQ(l.result.ok, c.ok) << c.name;
        EXPECT_EQ(l.result.stopped, c.stopped) << c.name;
        EXPECT_EQ(l.result.message, c.message) << c.name;
        EXPECT_EQ(l.result.path, "") << c.name;
        EXPECT_EQ(l.result.detail, "") << c.name;
    }
    // The caller's find keeps the final one: another game's disc, for the caller to word.
    const Looked other = look(game, d + "/other.iso");
    EXPECT_EQ(other.found.kind, Found::disc_files);
    EXPECT_EQ(other.found.key, "vr");
}

// Follows one look that succeeds and compares the folder before and after, then tries sources
// whose path has no last name to show, and a look without a callback.
TEST(Look, ReportsAsLookingIntoThePlaceAndWritesNothing) {
    TempDir dir;
    kv3test::write_file(
        dir / "big.zip",
        sourcetest::archive_bytes({{"game/qbd/reader.qbd", sourcetest::marker("kv3", "1.2", 10)}}));
    const auto before = fs::file_size(dir / "big.zip");
    const Looked l = look(setuptest::game(), (dir / "big.zip").string());
    ASSERT_TRUE(l.result.ok);
    ASSERT_FALSE(l.seen.empty());
    for (const Progress& p : l.seen) {
        EXPECT_EQ(p.stage, "Looking into big.zip");
        EXPECT_EQ(p.note, "");
    }
    // Counts the entries at every depth: the archive must still be the only one, so nothing was
    // unpacked beside it.
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator();
         ++it)
        ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(fs::file_size(dir / "big.zip"), before);

    // A source that ends in a separator is named by its whole text.
    const std::string with_slash = dir.path().string() + "/";
    const Looked slash = look(setuptest::game(), with_slash);
    EXPECT_EQ(slash.result.message, "No copy of Toy Game was found in " + with_slash + ".");
    // Only the front of the message is compared, since what a drive D: holds depends on the
    // machine and a reason may follow the sentence.
    const Looked drive = look(setuptest::game(), "D:\\");
    EXPECT_EQ(drive.result.message.rfind("No copy of Toy Game was found in D:\\.", 0), 0u)
        << drive.result.message;

    // An empty callback: the look goes on unreported.
    Found found;
    EXPECT_TRUE(tolvek::sdl::detail::look(setuptest::game(), (dir / "big.zip").string(), {}, found, {}).ok);
}

// The copy on disk is marked for "vr" while the hook takes start.lnk for this game's, so a look
// that succeeds must have listened to the hook. The paths the hook is given are noted in asked and
// the calls of why_not are counted, which makes the order of the questions visible.
TEST(Look, TheProgramIsAskedFirstAndAStopNeverAsksWhyNot) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy", "vr");
    kv3test::write_file(dir / "copy" / "start.lnk", "x");
    Game game = setuptest::game();
    std::vector<std::string> asked;
    game.identify_copy = [&](const std::string& path, Found& f) {
        asked.push_back(path);
        // Only the program is recognised; asked about the folder, the hook says no and the look
        // fails.
        if (!path.ends_with("start.lnk")) return false;
        f.kind = Found::installed_copy;
        f.key = "kv3";
        return true;
    };
    // Runs on through the three looks: the second raises it to 1, and the stopped third must leave
    // it there.
    int why_calls = 0;
    game.why_not = [&](const std::string&) {
        ++why_calls;
        return std::string();
    };
    const std::string program = (dir / "copy" / "start.lnk").string();
    const Looked l = look(game, (dir / "copy").string(), program);
    EXPECT_TRUE(l.result.ok);
    EXPECT_EQ(l.found.where, program);  // a find without a place is at the path asked
    EXPECT_EQ(asked, std::vector<std::string>{program});

    // The scan finds another game's copy: the hook is asked about the source too.
    asked.clear();
    const Looked other = look(game, (dir / "copy").string());
    EXPECT_FALSE(other.result.ok);
    EXPECT_EQ(asked, std::vector<std::string>{(dir / "copy").string()});
    EXPECT_EQ(why_calls, 1);

    // A stop: neither the hook nor why_not is asked.
    kv3test::write_file(
        dir / "big.zip",
        sourcetest::archive_bytes({{"game/qbd/reader.qbd", sourcetest::marker("kv3", "1.2", 10)}}));
    asked.clear();
    // The archive holds this game's files, but the first report is refused, so the result is a
    // stop and no reason is sought.
    const Looked stopped = look(game, (dir / "big.zip").string(), {}, 0);
    EXPECT_TRUE(stopped.result.stopped);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(why_calls, 1);
}

// A find gets through only when the hook answers yes and the key is this game's. A game without
// the hook, as in the first check, gets an empty find too.
TEST(IdentifyCopy, OnlyThisGamesFindsCount) {
    Game game = setuptest::game();
    EXPECT_EQ(tolvek::sdl::identify_copy(game, "/x").kind, Found::none);
    struct Case {
        const char* name;
        std::function<bool(const std::string&, Found&)> hook;
        Found::Kind kind;
        std::string where;
    };
    const Case cases[] = {
        {"this game's",
         [](const std::string&, Found& f) {
             f.kind = Found::installed_copy;
             f.key = "kv3";
             return true;
         },
         Found::installed_copy, "/x"},
        {"with its own place",
         [](const std::string&, Found& f) {
             f.kind = Found::installed_copy;
             f.key = "kv3";
             f.where = "/y";
             return true;
         },
         Found::installed_copy, "/y"},
        {"another game's",
         [](const std::string&, Found& f) {
             // Answered yes, but with the key "vr" where this game's is "kv3": the find is dropped
             // whole.
             f.kind = Found::installed_copy;
             f.key = "vr";
             return true;
         },
         Found::none, ""},
        {"answered false",
         [](const std::string&, Found& f) {
             f.kind = Found::installed_copy;
             f.key = "kv3";
             return false;
         },
         Found::none, ""},
        {"thrown",
         [](const std::string&, Found& f) -> bool {
             // The key is set before the throw, so a find that the hook has half filled must not
             // get through either.
             f.key = "kv3";
             throw std::runtime_error("no");
         },
         Found::none, ""},
    };
    for (const Case& c : cases) {
        game.identify_copy = c.hook;
        const Found f = tolvek::sdl::identify_copy(game, "/x");
        EXPECT_EQ(f.kind, c.kind) << c.name;
        EXPECT_EQ(f.where, c.where) << c.name;
    }
}

TEST(FindSourcesHere, TheHookOrTheFirstCandidateWithThisGame) {
    TempDir dir;
    Game game = setuptest::game();
    // Nothing around an empty program folder.
    fs::create_directories(dir / "empty" / "bin");
    EXPECT_EQ(tolvek::sdl::find_sources_here(game, (dir / "empty" / "bin").string()), "");
    // The program's own folder holds another game's copy, its parent this game's.
    setuptest::installed_copy(dir / "games", "kv3");
    // The nearer folder holds the wrong game, so the search has to go on to the parent instead of
    // ending at the first copy it meets.
    setuptest::installed_copy(dir / "games" / "bin", "vr");
    EXPECT_EQ(tolvek::sdl::find_sources_here(game, (dir / "games" / "bin").string()),
              (dir / "games").string());
    // The folders still hold a match, so this shows that the hook's answer is preferred.
    game.find_sources = [] { return std::string("/from/the/hook"); };
    EXPECT_EQ(tolvek::sdl::find_sources_here(game, (dir / "games" / "bin").string()), "/from/the/hook");
}

// With no folder named the default comes back as it stands; a named folder gives its "install" and
// the default plays no part. A slash already at the end is not doubled.
TEST(InstallFolder, JoinedWithTheSystemsSeparator) {
    using kv3test::system_separators;
    EXPECT_EQ(tolvek::sdl::install_folder("", "/data/install"), "/data/install");
    EXPECT_EQ(tolvek::sdl::install_folder("/games/x", "/data/install"), system_separators("/games/x/install"));
    EXPECT_EQ(tolvek::sdl::install_folder("/games/x/", "/data/install"), system_separators("/games/x/install"));
    // On Windows the folder C:/Games/X gives C:\Games\X\install; elsewhere a
    // folder written with "/" is not turned into backslashes, which would name
    // no folder there.
    EXPECT_EQ(tolvek::sdl::install_folder("C:/Games/X", "D:"), system_separators("C:/Games/X/install"));
}

// One find is varied a field at a time. Without the hook, a direct installed copy is played in
// place when it is the install folder itself. With the hook, its answer serves installed copies
// which that rule does not cover, while disc files, a named folder or a true last argument give
// empty text.
TEST(PlayInPlace, OnlyADirectInstalledCopyAtTheInstallFolderOrTheHook) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    // The install folder is given through a link, so the match has to be made on the folders and
    // not on their texts; the answer is still the find's own path.
    fs::create_directory_symlink(dir / "copy", dir / "same");
    Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = (dir / "same").string();
    Found found;
    found.kind = Found::installed_copy;
    found.direct = true;
    found.where = (dir / "copy").string();
    EXPECT_EQ(tolvek::sdl::play_in_place(game, found, "", options, false), found.where);
    Found disc = found;
    disc.kind = Found::disc_files;
    EXPECT_EQ(tolvek::sdl::play_in_place(game, disc, "", options, false), "");
    game.play_in_place = [](const Found&) { return std::string("/hook"); };
    Found archived = found;
    archived.direct = false;
    EXPECT_EQ(tolvek::sdl::play_in_place(game, archived, "", options, false), "/hook");
    EXPECT_EQ(tolvek::sdl::play_in_place(game, archived, "/named", options, false), "");
    EXPECT_EQ(tolvek::sdl::play_in_place(game, archived, "", options, true), "");
    // The hook would answer for any find, so empty text here means that it is not listened to for
    // disc files.
    EXPECT_EQ(tolvek::sdl::play_in_place(game, disc, "", options, false), "");
    // A missing folder matches no copy, so the direct copy now falls through to the hook.
    options.install_dir = (dir / "missing").string();
    EXPECT_EQ(tolvek::sdl::play_in_place(game, found, "", options, false), "/hook");
}

struct Installed {
    InstallResult result;
    std::vector<Progress> seen;
    std::vector<std::string> logged;
};

// Runs an install and gathers its reports and log lines. options is taken by value because its log
// is replaced here, and the caller's must stay as it was. With refuse_recording the callback says
// no while the files are being recorded and yes at other times.
Installed install(const Game& game, const Found& found, const std::string& folder, SetupOptions options,
                  bool refuse_recording = false) {
    Installed i;
    options.log = [&i](const std::string& line) { i.logged.push_back(line); };
    i.result = tolvek::sdl::detail::install(
        game, found, folder, options,
        [&](const Progress& p) {
            i.seen.push_back(p);
            return !(refuse_recording && p.stage == "Recording the files");
        },
        false);
    return i;
}

// Gives the find to tests whose subject is the install. A look that fails is reported with its
// source, but the test goes on with the find as it is.
Found look_found(const Game& game, const std::string& source) {
    Found found;
    EXPECT_TRUE(tolvek::sdl::detail::look(game, source, {}, found, {}).ok) << source;
    return found;
}

// The copy in `dir`/copy looked at and installed into `dir`/data/install.
Installed install_the_copy(const Game& game, const fs::path& dir) {
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.write_dir = (dir / "data").string();
    return install(game, look_found(game, (dir / "copy").string()), "", options);
}

// Installs with a callback that refuses each report of the recording step. The files are already
// in place by then, so the install must end well and list every file all the same.
TEST(Install, CopiesRecordsTheFilesAndCannotBeStoppedWhileRecording) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    Game game = setuptest::game();
    // A folder is no source file: its sum is never taken, whatever the list holds.
    game.shared_originals = {{tolvek::sha256_file(dir / "copy" / "qbd" / "reader.qbd"), "reader.qbd", {}},
                             {"", "empty", {}}};
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.write_dir = (dir / "data").string();
    const Installed i = install(game, look_found(game, (dir / "copy").string()), "", options, true);
    ASSERT_TRUE(i.result.ok) << i.result.message;
    EXPECT_EQ(i.result.path, options.install_dir);
    EXPECT_EQ(i.result.detail, "copied");
    EXPECT_TRUE(i.logged.empty());
    std::vector<tolvek::FileSum> sums;
    ASSERT_TRUE(
        tolvek::read_manifest(kv3test::read_file(dir / "data" / "install" / "virirod-files.sha256"), sums));
    std::vector<std::string> names;
    for (const tolvek::FileSum& s : sums) names.push_back(s.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"korv3.exe", "maps/one.map", "qbd/reader.qbd"}));
    int recorded = 0;
    for (const Progress& p : i.seen) {
        if (p.stage != "Recording the files") continue;
        ++recorded;
        EXPECT_EQ(p.fraction, 1.0);
        EXPECT_EQ(p.note, "");
    }
    EXPECT_EQ(recorded, 3);  // every file, though the callback answered no
    // A folder that the scanner read gets no source record.
    EXPECT_FALSE(fs::exists(dir / "data" / "install" / "virirod-source.txt"));
}

// The install step hands back the sums it took as it wrote: the record takes
// those of the files still as written and reads only the others (one the step
// kept no sum of, one changed after its sum was taken).
TEST(Install, TheRecordTakesTheSumsTheInstallStepKept) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    Game game = setuptest::game();
    // A well-formed sum that belongs to none of the files: where it shows up in the record, it was
    // taken over and not computed.
    const std::string stand_in(64, 'c');
    game.install_step = [&](const Found& f, const std::string& dest, const std::string& game_folder,
                            const tolvek::sdl::ProgressFunction& p) {
        InstallResult r = setuptest::copy_found(f, dest, game_folder, p);
        for (const char* name : {"korv3.exe", "qbd/reader.qbd"}) {
            tolvek::WrittenSum sum{stand_in, std::nullopt, {}};
            // Stamped after the copying, since the stamp ties the sum to the file as it lies there
            // now.
            EXPECT_TRUE(tolvek::stamp_written((fs::path(dest) / name).string(), sum)) << name;
            r.written[name] = sum;
        }
        // Changed after the stamp, so the kept sum no longer fits the file and must not be used.
        kv3test::write_file(fs::path(dest) / "qbd" / "reader.qbd", "changed after its sum");
        return r;
    };
    const Installed i = install_the_copy(game, dir.path());
    ASSERT_TRUE(i.result.ok) << i.result.message;
    const fs::path dest = dir / "data" / "install";
    const auto sum_of = [](const std::string& text) { return tolvek::sha256_text(text.data(), text.size()); };
    // All three ways in one record: korv3.exe keeps the sum handed over, one.map had none and is
    // read, reader.qbd was changed and is read again. A line is the sum, two spaces and the name,
    // and the lines are in order of name.
    EXPECT_EQ(kv3test::read_file(dest / "virirod-files.sha256"),
              stand_in + "  korv3.exe\n" + sum_of(kv3test::read_file(dest / "maps" / "one.map")) +
                  "  maps/one.map\n" + sum_of("changed after its sum") + "  qbd/reader.qbd\n");
}

// A step that wrote the record of its files itself, after its last file,
// says so and the kit leaves that record as it is; one that did not gets the
// kit's record of what lies there.
TEST(Install, TheRecordIsWrittenOnceWhenTheStepRecordedItself) {
    // Both rows leave the same text in the record's place and differ only in the flag, so the flag
    // decides and not the file being there.
    const struct {
        bool recorded;
        bool kept;  // the step's own record is what stays
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        TempDir dir;
        setuptest::installed_copy(dir / "copy");
        Game game = setuptest::game();
        const std::string own = "the step's own record\n";
        game.install_step = [&](const Found& f, const std::string& dest, const std::string& game_folder,
                                const tolvek::sdl::ProgressFunction& p) {
            InstallResult r = setuptest::copy_found(f, dest, game_folder, p);
            kv3test::write_file(fs::path(dest) / "virirod-files.sha256", own);
            r.recorded = c.recorded;
            return r;
        };
        const Installed i = install_the_copy(game, dir.path());
        ASSERT_TRUE(i.result.ok) << i.result.message;
        const std::string record = kv3test::read_file(dir / "data" / "install" / "virirod-files.sha256");
        if (c.kept) {
            EXPECT_EQ(record, own);
        } else {
            EXPECT_NE(record.find("  korv3.exe\n"), std::string::npos) << record;
            EXPECT_NE(record.find("  qbd/reader.qbd\n"), std::string::npos) << record;
        }
    }
}

// Three installs that copy nothing, each with its own message. Their order matters, because
// options changes on the way: install_dir is first the copy itself, which is played in place, and
// then a folder of its own, without which the second install would be played in place as well.
TEST(Install, TheMessageTable) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    kv3test::write_file(dir / "a-file", "x");
    Game game = setuptest::game();
    Game no_step = setuptest::game();
    no_step.install_step = nullptr;
    SetupOptions options;
    options.install_dir = (dir / "copy").string();
    options.write_dir = (dir / "data").string();
    Found found;
    found.kind = Found::installed_copy;
    found.key = "kv3";
    found.direct = true;
    found.where = (dir / "copy").string();

    const Installed in_place = install(game, found, "", options);
    EXPECT_TRUE(in_place.result.ok);
    EXPECT_EQ(in_place.result.path, found.where);
    EXPECT_EQ(in_place.result.message, "Toy Game is set up: your copy in " + found.where +
                                           " is played where it is. Nothing is copied or written into it.");
    // Played in place means untouched: no record is put into the player's own copy.
    EXPECT_FALSE(fs::exists(dir / "copy" / "virirod-files.sha256"));

    options.install_dir = (dir / "data" / "install").string();
    const Installed none = install(no_step, found, "", options);
    EXPECT_FALSE(none.result.ok);
    EXPECT_EQ(none.result.message, "Nothing was copied: this game cannot install from here.");

    // A file where the named folder must go.
    const Installed refused = install(game, found, (dir / "a-file").string(), options);
    EXPECT_FALSE(refused.result.ok);
    EXPECT_EQ(refused.result.message, "Nothing was copied: " + (dir / "a-file").string() +
                                          " holds files that are not this game's: pick an empty folder.");
    // None of the installs has made the data folder, so the refusals came before anything was
    // written there.
    EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(Install, ANamedFolderIsMarkedAndItsInstallFolderUsed) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    Game game = setuptest::game();
    std::string given_game_folder;
    game.install_step = [&](const Found& f, const std::string& dest, const std::string& game_folder,
                            const tolvek::sdl::ProgressFunction& p) {
        // Noted to show that the step is given the named folder itself, while dest is the install
        // folder inside it.
        given_game_folder = game_folder;
        return setuptest::copy_found(f, dest, game_folder, p);
    };
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.write_dir = (dir / "data").string();
    const std::string folder = (dir / "games" / "toy").string();
    const Installed i = install(game, look_found(game, (dir / "copy").string()), folder, options);
    ASSERT_TRUE(i.result.ok) << i.result.message;
    EXPECT_EQ(i.result.path, kv3test::system_separators(folder + "/install"));
    EXPECT_EQ(given_game_folder, folder);
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "virirod-game-folder.txt"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "install" / "virirod-files.sha256"));
    EXPECT_FALSE(fs::exists(dir / "data" / "install"));

    // The folder's record stays when the install step fails afterwards.
    const std::string other = (dir / "games" / "other").string();
    game.install_step = [](const Found&, const std::string&, const std::string&,
                           const tolvek::sdl::ProgressFunction&) {
        // A result without ok: the step's message comes back as it is, without the kit's words
        // around it.
        InstallResult r;
        r.message = "the disc could not be read";
        return r;
    };
    // The claim is made before the step runs and is kept, so a later try finds the folder marked
    // for this game.
    const Installed failed = install(game, look_found(game, (dir / "copy").string()), other, options);
    EXPECT_EQ(failed.result.message, "the disc could not be read");
    EXPECT_TRUE(fs::is_regular_file(fs::path(other) / "virirod-game-folder.txt"));
}

// The install step's own claim of its folder: a mark that could not be
// written stops the install, and the player's retry installs into the same
// folder instead of finding it full of the kit's games list.
TEST(Install, ARetryAfterTheFoldersMarkFailedInstalls) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    const Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.write_dir = (dir / "data").string();
    const std::string folder = (dir / "games" / "toy").string();
    // Breaks only the making of the mark. The games list is still written, which leaves the folder
    // in the very state that the retry has to accept.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == "virirod-game-folder.txt.new";
    });
    const Installed failed = install(game, look_found(game, (dir / "copy").string()), folder, options);
    platform::set_file_fault({});
    EXPECT_FALSE(failed.result.ok);
    EXPECT_EQ(failed.result.message, "Nothing was copied: " + folder + " could not be written to.");
    EXPECT_FALSE(fs::exists(fs::path(folder) / "install"));

    const Installed again = install(game, look_found(game, (dir / "copy").string()), folder, options);
    ASSERT_TRUE(again.result.ok) << again.result.message;
    EXPECT_EQ(again.result.path, kv3test::system_separators(folder + "/install"));
    EXPECT_TRUE(tolvek::read_game_folder_mark(folder, game.mark_key));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "install" / "virirod-files.sha256"));
}

// The step may put the files elsewhere and say so in path. That path is passed on as the result's,
// and no file list is added in the folder it names.
TEST(Install, AResultElsewhereGetsNoRecords) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    Game game = setuptest::game();
    game.install_step = [&](const Found& f, const std::string&, const std::string& gf,
                            const tolvek::sdl::ProgressFunction& p) {
        InstallResult r = setuptest::copy_found(f, (dir / "elsewhere").string(), gf, p);
        r.path = (dir / "elsewhere").string();
        return r;
    };
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    const Installed i = install(game, look_found(game, (dir / "copy").string()), "", options);
    ASSERT_TRUE(i.result.ok);
    EXPECT_EQ(i.result.path, (dir / "elsewhere").string());
    EXPECT_FALSE(fs::exists(dir / "elsewhere" / "virirod-files.sha256"));
}

// The source is a single file whose sum is in the game's list, so a source record is written,
// unlike for the folder in the first install test.
TEST(Install, ASharedOriginalFromOneFileGetsItsSourceRecord) {
    TempDir dir;
    const std::string zip =
        sourcetest::archive_bytes({{"game/qbd/reader.qbd", sourcetest::marker("kv3", "1.2", 10)}});
    kv3test::write_file(dir / "orig.zip", zip);
    Game game = setuptest::game();
    const std::string sha = tolvek::sha256_file(dir / "orig.zip");
    // The matching entry is the second: it is found by its sum, and the name in the record comes
    // from it.
    game.shared_originals = {{std::string(64, '0'), "other.zip", {}}, {sha, "orig.zip", {}}};
    game.install_step = [&](const Found&, const std::string& dest, const std::string&,
                            const tolvek::sdl::ProgressFunction&) {
        kv3test::write_file(fs::path(dest) / "qbd" / "reader.qbd", sourcetest::marker("kv3", "1.2", 10));
        InstallResult r;
        r.ok = true;
        return r;
    };
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    const Installed i = install(game, look_found(game, (dir / "orig.zip").string()), "", options);
    ASSERT_TRUE(i.result.ok);
    const std::string mark = kv3test::read_file(dir / "data" / "install" / "virirod-source.txt");
    // The newline in front makes sure that "sha256=" begins a line, as source_digest_of needs it;
    // what follows "at=" is left open.
    EXPECT_NE(mark.find("\nsha256=" + sha + "\nname=orig.zip\nat="), std::string::npos) << mark;
    EXPECT_EQ(mark.find("copied_from="), std::string::npos);
}

// Both records fail here, the file list and the source record. The files themselves are in place,
// so the install still counts as done, and the failures are told through the log and the detail.
TEST(Install, AFailedRecordIsLoggedAndNotedButTheInstallStaysOk) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    kv3test::write_file(
        dir / "orig.zip",
        sourcetest::archive_bytes({{"game/qbd/reader.qbd", sourcetest::marker("kv3", "1.2", 10)}}));
    Game game = setuptest::game();
    game.shared_originals = {{tolvek::sha256_file(dir / "orig.zip"), "orig.zip", {}}};
    game.install_step = [](const Found&, const std::string& dest, const std::string&,
                           const tolvek::sdl::ProgressFunction&) {
        kv3test::write_file(fs::path(dest) / "a.txt", "a");
        InstallResult r;
        r.ok = true;
        return r;
    };
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        // Both records are made under a .part name first; a failure there leaves nothing under the
        // final name, as the last check shows for the file list.
        return op == platform::FileOp::make_file &&
               (p.filename() == "virirod-files.sha256.part" || p.filename() == "virirod-source.txt.part");
    });
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    const Installed i = install(game, look_found(game, (dir / "orig.zip").string()), "", options);
    platform::set_file_fault({});
    ASSERT_TRUE(i.result.ok);
    ASSERT_EQ(i.logged.size(), 2u);
    EXPECT_EQ(i.logged[0].rfind("The list of the installed files could not be written: ", 0), 0u)
        << i.logged[0];
    EXPECT_EQ(i.logged[1],
              "The record of where the files came from could not be written: the source record could not be "
              "written");
    // The step gave no detail of its own, so the two log lines joined by a newline are all of it.
    EXPECT_EQ(i.result.detail, i.logged[0] + "\n" + i.logged[1]);
    EXPECT_FALSE(fs::exists(dir / "data" / "install" / "virirod-files.sha256"));
}

// Calls the install directly, since the helper above always passes a callback. The file list must
// still be written when there is nobody to report to.
TEST(Install, AnEmptyCallbackInstallsUnreported) {
    TempDir dir;
    setuptest::installed_copy(dir / "copy");
    const Game game = setuptest::game();
    SetupOptions options;
    options.install_dir = (dir / "data" / "install").string();
    options.log = [](const std::string&) {};
    const InstallResult r =
        tolvek::sdl::detail::install(game, look_found(game, (dir / "copy").string()), "", options, {}, false);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(fs::exists(dir / "data" / "install" / "virirod-files.sha256"));
}

}  // namespace
