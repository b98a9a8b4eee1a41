/*
 * Exercises portable mode on a real temporary tree: what turns it on, how its state is worded for
 * the player, and how saves are copied in once from the usual user folder. A look that ends
 * without a problem leaves portable-copied.txt in the portable folder, and that mark stops every
 * later look, so tests that look repeatedly remove it in between. A failed copy leaves neither
 * files nor mark, which is what lets the next start try again. The fixture clears file faults
 * after each test but not staging faults, so a test that sets those must clear them itself.
 */
#include "tolvek/datafolder/portable.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"
#include "tolvek/staging/faults.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

using Portable = kv3test::UserTree;

// The first list holds the saves, which may be folders or single files; one of them already in the
// portable folder stops the whole copy. The second holds settings files, which are judged one by
// one and must be regular files. Names are reported in this order.
const tolvek::CopyInLists kLists{{"pilots", "configs", "keys"}, {"settings.reg"}};

// copy_in_portable takes no date and stamps the mark with the current one, so the expected text
// needs the local day in the same form.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
}

TEST_F(Portable, FindPortable) {
    EXPECT_FALSE(tolvek::find_portable("").on);
    fs::create_directories(t / "plain");
    EXPECT_FALSE(tolvek::find_portable(p("plain")).on);
    // Looking must not create the data folder where portable mode is off.
    EXPECT_FALSE(fs::exists(t / "plain/user-data"));
    // A folder named portable.txt doesn't count; it has to be a file.
    fs::create_directories(t / "dir/portable.txt");
    EXPECT_FALSE(tolvek::find_portable(p("dir")).on);

    write_file(t / "prog/portable.txt", "");  // an empty file is enough
    tolvek::PortableState st = tolvek::find_portable(p("prog"));
    EXPECT_TRUE(st.on && st.usable);
    EXPECT_EQ(st.folder, p("prog/user-data"));
    EXPECT_EQ(st.problem, "");
    // The data folder didn't exist before the call: find_portable makes it.
    EXPECT_TRUE(fs::is_directory(t / "prog/user-data"));

    write_file(t / "linked/portable.txt", "");
    fs::create_directories(t / "elsewhere");
    // The link leads to a real, writable folder and is refused all the same. The state stays on
    // but not usable, with a problem text, so the player can be told why the portable folder isn't
    // used.
    fs::create_directory_symlink(t / "elsewhere", t / "linked/user-data");
    st = tolvek::find_portable(p("linked"));
    EXPECT_TRUE(st.on);
    EXPECT_FALSE(st.usable);
    EXPECT_EQ(st.folder, "");
    EXPECT_EQ(st.problem, p("linked/user-data") + " is a link, not a folder");

    write_file(t / "file/portable.txt", "");
    write_file(t / "file/user-data", "a file");
    st = tolvek::find_portable(p("file"));
    EXPECT_TRUE(st.on && !st.usable);
    EXPECT_EQ(st.problem, "this folder can't be written");

    // A read-only medium: the folder cannot be written.
    write_file(t / "ro/portable.txt", "");
    // The fault matches files made directly in user-data, whether or not that folder exists yet.
    // It stays set until the fixture's destructor, so this case comes last.
    refuse_files_in(t / "ro/user-data");
    st = tolvek::find_portable(p("ro"));
    EXPECT_TRUE(st.on && !st.usable);
    EXPECT_EQ(st.problem, "this folder can't be written");
}

TEST_F(Portable, DescribePortable) {
    // The fields are on, usable, folder and problem, in that order.
    const tolvek::PortableState usable{true, true, "/p/user-data", ""};
    const tolvek::PortableState link{true, false, "", "/p/user-data is a link, not a folder"};
    tolvek::CopyInResult none;
    tolvek::CopyInResult copied;
    copied.copied = true;
    copied.copied_names = {"pilots", "settings.reg"};
    tolvek::CopyInResult failed;
    failed.problem = "configs could not be copied: disk full";
    // The states and results are held by reference. The {} in the second row makes a temporary
    // state, which brace initialisation keeps alive as long as the array.
    struct Case {
        const tolvek::PortableState& state;
        const tolvek::CopyInResult& copy;
        const char* usual;
        std::string want;
    };
    // The first two rows expect silence: portable mode working with nothing copied, and portable
    // mode off. An empty usual folder is replaced by words, so the sentence never ends in a blank.
    const Case cases[] = {
        {usable, none, "/u", ""},
        {{}, none, "/u", ""},
        {link, none, "/u",
         "portable.txt is here, but /p/user-data is a link, not a folder: Korvash 3's files are kept in /u "
         "instead."},
        {link, none, "",
         "portable.txt is here, but /p/user-data is a link, not a folder: Korvash 3's files are kept "
         "in the usual user folder instead."},
        {usable, copied, "/u",
         "Your Korvash 3 saves and settings were copied here from /u (pilots, settings.reg); the originals "
         "are "
         "where they were.\nMods for this copy go in /p/user-data/mods."},
        {usable, failed, "/u",
         "Your saves could not be copied here yet (configs could not be copied: disk full); this is tried "
         "again at "
         "the next start."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tolvek::describe_portable(c.state, c.copy, "Korvash 3", c.usual, "mods"), c.want) << c.want;
}

TEST(PortableSniff, NamesAbsoluteFolder) {
    // A drive letter counts when it starts the text or follows something other than a letter or
    // digit, and a colon and a slash of either kind come after it: the D in "install=D:\kv3" does,
    // the c in "abc:\x" doesn't. Two backslashes count only with a suitable character behind them,
    // so three in a row at the end don't. The literal "\xE9" is split from "C:" because C is a hex
    // digit and would be read as part of the escape.
    const std::pair<std::string, bool> cases[] = {
        {"C:\\Games\\Korvash 3", true},
        {"c:/x", true},
        {"\\\\server\\share", true},
        {"install=D:\\kv3", true},
        {"\"E:/kv3\"", true},
        {"abc:\\x", false},  // a letter and colon at the end of a longer word
        {"x=\\\\9", true},   // a doubled backslash before a digit, anywhere
        {"x=\\\\\\", false},
        {"C:", false},
        {"C:x", false},
        {"1:\\x", false},
        {"\xC3\xA9:\\x", false},  // bytes above 127 are neither letters nor digits...
        {"\xE9"
         "C:\\x",
         true},  // ...so one before a drive letter is a separator
        {"", false},
    };
    int n = 0;
    for (const auto& [bytes, want] : cases) {
        EXPECT_EQ(tolvek::names_absolute_folder(bytes), want) << bytes;
        // Seeds are numbered in row order, so a row put in the middle renames all that follow.
        kv3test::save_seed("fuzz_data_folder", "sniff-" + std::to_string(n++), "S" + bytes);
    }
}

TEST_F(Portable, PresentNames) {
    write_file(t / "f/b.KV3", "");
    write_file(t / "f/A.kv3", "");
    write_file(t / "f/c.kv3.bak", "");
    write_file(t / "f/.kv3", "");  // only a leading dot: no extension
#ifndef _WIN32
    // Only a POSIX name holds bytes that are no UTF-8; Windows keeps every name in UTF-16.
    write_file(t / std::string("f/bad\xFF.kv3"), "");
#endif
    fs::create_directories(t / "f/dir.kv3");
    fs::create_directories(t / "f/pilots");
    // The extension matches in any letter case and the result is sorted. The folder dir.kv3 is
    // left out although its name fits, since a pattern finds files only; the name that is no UTF-8
    // is left out as well.
    EXPECT_EQ(tolvek::present_names(t / "f", "*.kv3"), (std::vector<std::string>{"A.kv3", "b.KV3"}));
    EXPECT_EQ(tolvek::present_names(t / "missing", "*.kv3"), std::vector<std::string>{});
    // A plain name, unlike a pattern, also finds a folder.
    EXPECT_EQ(tolvek::present_names(t / "f", "pilots"), std::vector<std::string>{"pilots"});
    // All but the last are refused for their form: they are empty, climb upward, or hold a
    // separator or a drive colon. "nothing" is well formed but not there.
    for (const char* refused : {"..", "f/pilots", "a\\b", "C:pilots", "", "nothing"})
        EXPECT_TRUE(tolvek::present_names(t / "f", refused).empty()) << refused;
}

TEST_F(Portable, MarkAndFirstLooks) {
    fs::create_directories(t / "portable");
    const fs::path mark = t / "portable/portable-copied.txt";
    EXPECT_EQ(
        tolvek::portable_mark_text("", "2026-01-02", "nothing (no user folder)"),
        "Copied in once from (no user folder) on 2026-01-02: nothing (no user folder). Delete this file to "
        "have it looked at again.\n");

    // No usual folder text, then a usual folder that is missing.
    tolvek::CopyInResult r = tolvek::copy_in_portable("", p("portable"), kLists);
    // Having nothing to copy is not a failure: no problem is reported and the mark is written, so
    // the next start doesn't look again.
    EXPECT_FALSE(r.copied);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(read_file(mark), tolvek::portable_mark_text("", today(), "nothing (no user folder)"));
    // The mark ends every later look, even as a folder.
    fs::remove(mark);
    // The usual folder now has a save worth copying, so only the mark can explain that pilots
    // doesn't arrive.
    fs::create_directories(mark);
    write_file(t / "usual/pilots/a", "a");
    r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_TRUE(r.already_marked);
    EXPECT_FALSE(fs::exists(t / "portable/pilots"));
    fs::remove(mark);

    r = tolvek::copy_in_portable(p("gone"), p("portable"), kLists);
    EXPECT_EQ(read_file(mark), tolvek::portable_mark_text(p("gone"), today(), "nothing (no user folder)"));
    fs::remove(mark);

    // The portable folder has saves of its own (an empty folder is enough): nothing is copied.
    fs::create_directories(t / "portable/keys");
    // keys is empty and pilots isn't there at all, yet one save name present is enough to stop the
    // copy of every other.
    r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_FALSE(r.copied);
    EXPECT_FALSE(fs::exists(t / "portable/pilots"));
    EXPECT_EQ(read_file(mark),
              tolvek::portable_mark_text(p("usual"), today(), "nothing (this folder had saves of its own)"));
    fs::remove(mark);
    fs::remove(t / "portable/keys");

    fs::create_directories(t / "empty-usual");
    r = tolvek::copy_in_portable(p("empty-usual"), p("portable"), kLists);
    EXPECT_FALSE(r.copied);
    EXPECT_EQ(read_file(mark),
              tolvek::portable_mark_text(p("empty-usual"), today(),
                                         "nothing (none of the game's saves or settings were there)"));

    // The portable folder must already exist; copy_in_portable reports its absence and doesn't
    // make it.
    EXPECT_EQ(tolvek::copy_in_portable(p("usual"), p("no-portable"), kLists).problem, "no portable folder");
    EXPECT_EQ(tolvek::copy_in_portable(p("usual"), "", kLists).problem, "no portable folder");
}

TEST_F(Portable, CopiesOnceSkippingWhatItMustNot) {
    write_file(t / "usual/pilots/ace.kv3", "pilot");
    write_file(t / "usual/configs/a.k3c", "config");
    // keys is a folder elsewhere, but a save of the same name that is a file is copied too.
    write_file(t / "usual/keys", "keys as a file");
    // On disk the value reads "C:\\Games\\Korvash 3" with doubled backslashes. The quote before C
    // makes it a drive letter on its own, so names_absolute_folder finds a folder here, and
    // settings pointing at the other copy stay behind.
    write_file(t / "usual/settings.reg", "[HKEY]\n\"Folder\"=\"C:\\\\Games\\\\Korvash 3\"\n");
    fs::create_directories(t / "portable");
    tolvek::CopyInResult r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_TRUE(r.copied);
    // A skipped name is not a problem: the rest is copied and the mark is written, listing only
    // what was copied.
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.copied_names, (std::vector<std::string>{"pilots", "configs", "keys"}));
    EXPECT_EQ(r.skipped, std::vector<std::string>{"settings.reg (it names a folder of the other copy)"});
    EXPECT_EQ(read_file(t / "portable/pilots/ace.kv3"), "pilot");
    EXPECT_EQ(read_file(t / "portable/keys"), "keys as a file");
    EXPECT_FALSE(fs::exists(t / "portable/settings.reg"));
    EXPECT_EQ(read_file(t / "portable/portable-copied.txt"),
              tolvek::portable_mark_text(p("usual"), today(), "pilots, configs, keys"));
    EXPECT_TRUE(tolvek::copy_in_portable(p("usual"), p("portable"), kLists).already_marked);
}

TEST_F(Portable, LinksFoldersAndOwnCopiesAreSkipped) {
    write_file(t / "secret/x", "x");
    fs::create_directories(t / "usual");
    // Following this link would bring in files from outside the usual folder, so it is skipped by
    // name.
    fs::create_directory_symlink(t / "secret", t / "usual/pilots");
    fs::create_directories(t / "usual/settings.reg");
    write_file(t / "usual/configs/c", "c");
    fs::create_directories(t / "portable");
    // The source settings.reg is a folder in both looks. The first look reports the portable
    // folder's own file instead, so that reason is checked before the kind of the source.
    write_file(t / "portable/settings.reg", "mine");  // not a save: the look goes on
    tolvek::CopyInResult r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_EQ(r.copied_names, std::vector<std::string>{"configs"});
    EXPECT_EQ(r.skipped,
              (std::vector<std::string>{"pilots (a link)", "settings.reg (this folder has its own)"}));
    // symlink_status doesn't follow links, so even a copied link with a broken target would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "portable/pilots")));
    // Removing the whole folder takes away the mark and the player's own settings.reg, so the
    // second look starts afresh and reaches the other reason.
    fs::remove_all(t / "portable");
    fs::create_directories(t / "portable");
    r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_EQ(r.skipped,
              (std::vector<std::string>{"pilots (a link)", "settings.reg (a folder, not a settings file)"}));
}

TEST_F(Portable, AFailedCopyIsTakenBackAndTriedAgain) {
    write_file(t / "usual/pilots/a", "a");
    write_file(t / "usual/configs/sub/c", "c");
    fs::create_directories(t / "portable");
    tolvek::StagingFaults full;
    // Only the file in configs/sub fails. pilots comes earlier in kLists and is copied without
    // trouble, so there is finished work to take back.
    full.write = [&](const fs::path& file) {
        return file.parent_path() == t / "portable/configs/sub" ? 2 : 0;
    };
    tolvek::set_staging_faults(full);
    tolvek::CopyInResult r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_FALSE(r.copied);
    EXPECT_TRUE(r.copied_names.empty());
    // The file is named relative to the save being copied: sub/c within configs.
    EXPECT_EQ(r.problem, "configs could not be copied: cannot copy sub/c (is the disk full?)");
    EXPECT_FALSE(fs::exists(t / "portable/pilots"));
    EXPECT_FALSE(fs::exists(t / "portable/configs"));  // what the failed copy left goes too
    // Without a mark the next call looks again, which is what the message below promises.
    EXPECT_FALSE(fs::exists(t / "portable/portable-copied.txt"));
    EXPECT_EQ(tolvek::describe_portable({true, true, p("portable"), ""}, r, "Korvash 3", p("usual"), "mods"),
              "Your saves could not be copied here yet (" + r.problem +
                  "); this is tried again at the next start.");

    // Cleared here so that the next failure can come only from the mark.
    tolvek::set_staging_faults({});

    // A mark that cannot be written takes the copy back too.
    platform::set_file_fault([&](platform::FileOp op, const fs::path& path) {
        // Matches the mark by name alone, so every save is already in place when the write fails.
        return op == platform::FileOp::write && path.filename() == "portable-copied.txt";
    });
    r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    // The mark's path joined with the system's separator.
    EXPECT_EQ(r.problem, "the mark " + kv3test::system_separators(p("portable/portable-copied.txt")) +
                             " could not be written");
    EXPECT_FALSE(fs::exists(t / "portable/pilots"));
    EXPECT_FALSE(fs::exists(t / "portable/portable-copied.txt"));

    platform::set_file_fault({});
    // This also shows that both failures cleaned up fully: a leftover pilots or configs would
    // count as the portable folder's own saves and stop this copy.
    r = tolvek::copy_in_portable(p("usual"), p("portable"), kLists);
    EXPECT_TRUE(r.copied);
    EXPECT_EQ(read_file(t / "portable/configs/sub/c"), "c");
}

}  // namespace
