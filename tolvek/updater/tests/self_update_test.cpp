// Whether a copy can update itself: the refusals in their order over small
// copy folders, the copy's place for each kind, the write probe and the folder
// a setup's copy moves into.
#include "tolvek/updater/self_update.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using tolvek::sdl::copy_place;
using tolvek::sdl::update_refusals_for;
using tolvek::sdl::UpdateSource;

// A placeholder with the length of a SHA-256 digest in hex. It is not the digest of either file
// that make_copy writes, so the cases that pass with it show that a copy is judged by the names in
// its record and not by the files' contents.
const std::string kSum(64, 'a');

// A folder copy whose record names its program and one data file.
fs::path make_copy(const fs::path& at) {
    kv3test::write_file(at / "kv3", "program");
    kv3test::write_file(at / "data" / "a.qbd", "a");
    // Each record line is a digest, two spaces and a path relative to the copy's folder, written
    // with forward slashes. The record does not name itself, yet the plain copy passes below, so
    // its own file is not counted as a stray.
    kv3test::write_file(at / "virirod-files.sha256", kSum + "  kv3\n" + kSum + "  data/a.qbd\n");
    return at;
}

TEST(SelfUpdate, TheRefusalsInTheirOrder) {
    kv3test::TempDir dir;
    const fs::path good = make_copy(dir / "good" / "Korvash");
    // Has the program but no record. Kind 2 passes with it and kind 4 is refused, which shows that
    // the record matters to the kind that replaces the whole folder.
    const fs::path bare = dir / "bare" / "Korvash";
    kv3test::write_file(bare / "kv3", "program");
    const fs::path one = make_copy(dir / "one" / "Korvash");
    kv3test::write_file(one / "stray.txt", "s");
    const fs::path five = make_copy(dir / "five" / "Korvash");
    // Writes s0 to s4. None of these names holds a comma or a bracket, and the count of commas
    // further down relies on that.
    for (int i = 0; i < 5; ++i) kv3test::write_file(five / ("s" + std::to_string(i)), "s");
    const fs::path odd = make_copy(dir / "odd" / "Korvash");
    // The byte 0xff can't occur in valid UTF-8, so where names are plain bytes this one can't be
    // read as text, and the expected sentence differs by system.
    kv3test::write_file(odd / "n\xff", "s");
    const fs::path kept = make_copy(dir / "kept" / "Korvash");
    // The record doesn't name this file either. It passes only because the loop below puts "mods"
    // in keep_names, so a kept folder's contents are no strays.
    kv3test::write_file(kept / "mods" / "m.txt", "player's");
    const fs::path launched = make_copy(dir / "launched" / "Korvash");
    // The launcher's mark lies beside the copy's folder, not in it. The copy itself is complete,
    // so the mark alone causes the refusal, for kind 2 as well as kind 4.
    kv3test::write_file(dir / "launched" / "virirod-game.txt", "# launcher\n");
    kv3test::write_file(dir / "apps" / "Korvash.app" / "Contents" / "MacOS" / "kv3", "program");
    kv3test::write_file(dir / "loose" / "kv3", "program");
    kv3test::write_file(dir / "Korvash.AppImage", "program");

    const std::string release = "This copy can't update itself: get the new version from its release page.";
    // make_preferred changes the path it is called on, so a copy is made first. The sentences show
    // folders with the system's own separators, and the expected texts have to be built the same
    // way.
    auto folder_text = [](const fs::path& p) { return fs::path(p).make_preferred().string(); };
    struct Case {
        std::int32_t kind;
        fs::path program;
        std::string install_dir;
        std::string expect;  // "" passes; "*" a prefix test below
    };
    // Some rows would meet more than one refusal, and the sentence expected shows which check
    // comes first. The copy without a record, given "/" as its install_dir, must be told about the
    // top of the drive and not about the record. The last row names a folder that was never made,
    // so the write probe fails there, and the sentence names the folder that holds the AppImage,
    // not the AppImage itself.
    const std::vector<Case> cases = {
        {0, good / "kv3", "", release},
        {1, good / "kv3", "", release},
        {1, "", "", release},
        {4, launched / "kv3", "", "The launcher installed this copy: update it from the launcher."},
        {2, launched / "kv3", "", "The launcher installed this copy: update it from the launcher."},
        {2, bare / "kv3", "", ""},
        {3, dir / "loose" / "kv3", "", ""},
        {4, good / "kv3", "", ""},
        {4, kept / "kv3", "", ""},
        {4, bare / "kv3", "",
         "This copy's folder (" + folder_text(bare) +
             ") has no record of the game's files, so it can't update itself: get the new version from its "
             "release page."},
        {4, one / "kv3", "",
         "This copy's folder (" + folder_text(one) +
             ") also holds other files (stray.txt), and an update replaces the whole folder, so it can't "
             "update "
             "itself: get the new version from its release page, or move the game into a folder of its own."},
#ifdef _WIN32
        // Windows names its files in UTF-16, where the byte is a letter of
        // the code page it was written in: the name reads, and is a stray.
        {4, odd / "kv3", "",
         "This copy's folder (" + folder_text(odd) +
             ") also holds other files (n\xc3\xbf), and an update replaces the whole folder, so it can't "
             "update itself: get the new version from its release page, or move the game into a folder of "
             "its own."},
#else
        {4, odd / "kv3", "",
         "Not everything in this copy's folder (" + folder_text(odd) +
             ") could be checked, and an update replaces the whole folder, so it can't update itself: get "
             "the "
             "new version from its release page."},
#endif
        {4, bare / "kv3", "/",
         "This copy sits at the top of its drive (" + folder_text("/") +
             "), so it can't update itself: move its files into a folder, or get the new version from its "
             "release page."},
        {6, dir / "loose" / "kv3", "", "This copy is not inside a Mac app, so it can't update itself."},
        {6, dir / "apps" / "Korvash.app" / "Contents" / "MacOS" / "kv3", "", ""},
        {5, dir / "Korvash.AppImage", "", ""},
        {5, dir / "Korvash.AppImage", (dir / "gone" / "Korvash.AppImage").string(),
         "This copy's folder (" + folder_text(dir / "gone") +
             ") can't be changed by this user, so it can't update itself: get the new version from its "
             "release "
             "page."},
    };
    for (const Case& c : cases) {
        UpdateSource source;
        // The same source serves all rows. Only the copy with a "mods" folder depends on
        // keep_names.
        source.keep_names = {"mods"};
        source.install_dir = c.install_dir;
        EXPECT_EQ(update_refusals_for(source, c.kind, c.program.string()), c.expect)
            << c.kind << " " << c.program;
    }

    // Five strays: three named, in the sentence and the log line.
    UpdateSource source;
    // The capture has to start before the call and end right after it, so that the log line alone
    // is caught and a failed check below can still print.
    testing::internal::CaptureStdout();
    const std::string said = update_refusals_for(source, 4, (five / "kv3").string());
    const std::string log = testing::internal::GetCapturedStdout();
    const std::size_t open = said.find("other files (");
    // Stops the test here if the words are missing, since substr would throw when given npos as
    // its start.
    ASSERT_NE(open, std::string::npos) << said;
    // The sentence also has the copy's folder in brackets, earlier on. Searching for the closing
    // bracket from `open` skips that one, and any comma in the temporary folder's path stays out
    // of the count.
    const std::string names = said.substr(open, said.find(')', open) - open);
    // Three names are parted by two commas, as in "s0, s1, s2". Which three are named is left
    // open.
    EXPECT_EQ(std::count(names.begin(), names.end(), ','), 2) << said;
    EXPECT_TRUE(log.starts_with("tolvek: update: refused: " + folder_text(five) +
                                " holds files the game's record doesn't name: "))
        << log;

    // No program path: the sentence names this system's remedy.
    const std::string lost = update_refusals_for(source, 4, "");
    EXPECT_TRUE(lost.starts_with("This copy runs from a place it can't replace itself in")) << lost;
#if !defined(__APPLE__)
    // Only the start of the sentence is the same on all systems. Advice about the Applications
    // folder must not reach a player who isn't on a Mac.
    EXPECT_EQ(lost.find("Applications"), std::string::npos) << lost;
#endif
}

TEST(SelfUpdate, AFolderOnlyRootCanNotWriteIsRefusedLast) {
    kv3test::TempDir dir;
    const fs::path copy = make_copy(dir / "locked" / "Korvash");
    // Locks the folder that holds the copy and leaves the copy's own folder writable. Replacing a
    // whole folder needs write access to its parent, so this is what the refusal must notice.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits don't bind every user: root writes anyway, and so may a Windows user. The
    // probe has to run while the folder is locked to tell whether the test means anything here.
    const bool writable = tolvek::sdl::probe_write((dir / "locked").string());
    UpdateSource source;
    const std::string said = update_refusals_for(source, 4, (copy / "kv3").string());
    // Unlocks before any check or skip can leave the test, or the temporary folder could not be
    // emptied afterwards.
    fs::permissions(dir / "locked", fs::perms::owner_all);
    if (writable) GTEST_SKIP() << "this user writes in any folder";
    EXPECT_EQ(said,
              "This copy's folder (" + (dir / "locked").string() +
                  ") can't be changed by this user, so it can't update itself: get the new version from "
                  "its release page.");
}

// The probe has to write to learn the answer, so a true result must still leave the folder without
// the probe's file. A folder that doesn't exist counts as not writable.
TEST(SelfUpdate, TheWriteProbeLeavesNothing) {
    kv3test::TempDir dir;
    EXPECT_TRUE(tolvek::sdl::probe_write(dir.path().string()));
    EXPECT_FALSE(fs::exists(dir / ".tolvek-update-probe"));
    EXPECT_FALSE(tolvek::sdl::probe_write((dir / "missing").string()));
}

// The program's place inside its copy comes from the setting as it is
// written, or, found from the program's own path, with this system's
// separators ("bin\\kv3" on Windows).
TEST(SelfUpdate, TheCopysPlaceForEachKind) {
    // The three inputs after the kind are the two settings and the running program's path. `found`
    // says how `relative` is compared: as written when it comes from a setting, with the system's
    // separators when it was worked out from the program's path.
    struct Case {
        std::int32_t kind;
        std::string install_dir, program_rel, program;
        std::string place, relative;
        bool found = false;  // the relative place found from the program's path
    };
    // For kind 4 a set install_dir wins over the program's folder, and a set program_rel over the
    // place found from the path. Slashes at the end are dropped, but "/" stays whole. Kind 5 is
    // the file itself. Kind 6 goes up to the ".app" folder, matched with its case, and pays no
    // heed to program_rel. Kind 2 has no place unless install_dir gives one.
    const std::vector<Case> cases = {
        {4, "", "", "/g/Korvash/kv3", "/g/Korvash", "kv3", true},
        {4, "/g/Korvash", "", "/g/Korvash/bin/kv3", "/g/Korvash", "bin/kv3", true},
        {4, "/w/copy", "bin/kv3", "/g/Korvash/kv3", "/w/copy", "bin/kv3"},
        {4, "/w/copy//", "", "/w/copy/kv3", "/w/copy", "kv3", true},
        {4, "/", "kv3", "/kv3", "/", "kv3"},
        {5, "", "", "/g/Korvash.AppImage", "/g/Korvash.AppImage", ""},
        {5, "", "usr/bin/kv3", "/g/Korvash.AppImage", "/g/Korvash.AppImage", "usr/bin/kv3"},
        {6, "", "ignored", "/A/Korvash.app/Contents/MacOS/kv3", "/A/Korvash.app", "Contents/MacOS/kv3", true},
        {6, "", "", "/A/Korvash.APP/Contents/MacOS/kv3", "", ""},
        {6, "/w/K.app", "x", "/w/K.app/Contents/MacOS/kv3", "/w/K.app", "Contents/MacOS/kv3", true},
        {2, "", "", "/g/Korvash/kv3", "", ""},
        {0, "/w/copy", "kv3", "/g/kv3", "/w/copy", "kv3"},
    };
    for (const Case& c : cases) {
        UpdateSource source;
        source.install_dir = c.install_dir;
        source.program_rel = c.program_rel;
        // Starts with a wrong value, so a call that finds no place must still clear it: the rows
        // with an empty place expect an empty `relative` too.
        std::string relative = "stale";
        EXPECT_EQ(copy_place(source, c.kind, c.program, relative), c.place) << c.kind << " " << c.program;
        EXPECT_EQ(relative, c.found ? kv3test::system_separators(c.relative) : c.relative)
            << c.kind << " " << c.program;
    }
}

TEST(SelfUpdate, WhereASetupsCopyMoves) {
    kv3test::TempDir dir;
    fs::create_directories(dir / "pf" / "Korvash 3");
    fs::create_directories(dir / "local" / "Programs" / "K3");
    fs::create_directories(dir / "home");
    kv3test::ScopedEnv home("HOME", (dir / "home").string().c_str());
    kv3test::ScopedEnv data("XDG_DATA_HOME", (dir / "home" / "data").string().c_str());
    kv3test::ScopedEnv w6432("ProgramW6432", nullptr);
    kv3test::ScopedEnv x86("ProgramFiles(x86)", nullptr);
    kv3test::ScopedEnv pf("ProgramFiles", (dir / "pf").string().c_str());
    kv3test::ScopedEnv local("LOCALAPPDATA", (dir / "local").string().c_str());
    UpdateSource source;
    source.title = "Korvash 3";
    // Names a copy's folder may have now. The new folder is always named after the title in these
    // checks, so a copy in "K3" moves to "Korvash 3" below the added "Vornhold" folder.
    source.folder_names = {"K3", "Korvash 3"};
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "pf" / "Korvash 3").string(), true),
              (dir / "pf" / "Vornhold" / "Korvash 3").string());
    // The same folder spelled with a "." and a separator at its end must be recognised as the same
    // place.
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "pf" / "." / "Korvash 3" / "").string(), true),
              (dir / "pf" / "Vornhold" / "Korvash 3").string());
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "local" / "Programs" / "K3").string(), false),
              (dir / "local" / "Programs" / "Vornhold" / "Korvash 3").string());
    // Not there yet: compared as paths.
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "pf" / "K3").string(), true),
              (dir / "pf" / "Vornhold" / "Korvash 3").string());
    // The right folder name is not enough: its parent must be one of the known program folders.
    // The next check is the reverse, a known program folder that is not itself a copy's.
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "elsewhere" / "Korvash 3").string(), true), "");
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "pf").string(), true), "");
    // The title names the new folder, so without one there is nowhere to move, even for a copy
    // that was accepted above.
    source.title.clear();
    EXPECT_EQ(tolvek::sdl::install_places(source, (dir / "pf" / "Korvash 3").string(), true), "");
}

}  // namespace
