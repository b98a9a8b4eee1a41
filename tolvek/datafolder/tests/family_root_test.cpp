/*
 * Checks how the record of the shared family folder is read and how an install folder is chosen
 * from it. The text tests feed the parser directly, while the fixture test writes a marker file
 * into a temporary user tree and asks for the install place after each change. That test builds up
 * state as it goes, in the marker, the environment and the portable setting, so its steps depend
 * on their order.
 */
#include "tolvek/datafolder/family_root.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using kv3test::write_file;

namespace {

using FamilyRoot = kv3test::UserTree;

TEST(FamilyRootText, Parse) {
    struct Case {
        const char* text;
        bool ok;
        const char* root;
        const char* scope;
    };
    // Blanks around key and value are dropped, keys are case-sensitive, and only the first "="
    // splits, so "root=a=b" gives "a=b". The result is true only with a non-empty root, yet the
    // other fields are filled in either way, as the scope=all case shows.
    const Case cases[] = {
        {"root = D:\\Games\\Vornhold \r\nscope=user\r\n", true, "D:\\Games\\Vornhold", "user"},
        {"root=", false, "", ""},
        {"Root=/x", false, "", ""},
        {"root=a=b", true, "a=b", ""},
        {"# a comment\nroot=/x\nroot=/y", true, "/y", ""},  // the later line wins; no final line feed
        {"\tscope\t=\tall\t\nby=kit\nat=now\nother=1\nnothing\n", false, "", "all"},
        {"", false, "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The namespace is needed because plain FamilyRoot is the fixture's alias in this file.
        tolvek::FamilyRoot r;
        r.by = "stale";
        EXPECT_EQ(tolvek::parse_family_root(c.text, r), c.ok) << c.text;
        EXPECT_EQ(r.root, c.root) << c.text;
        EXPECT_EQ(r.scope, c.scope) << c.text;
        kv3test::save_seed("fuzz_data_folder", "root-" + std::to_string(n++), std::string("R") + c.text);
    }
    tolvek::FamilyRoot r;
    tolvek::parse_family_root("by=kit\nat=now\n", r);
    EXPECT_EQ(r.by, "kit");
    EXPECT_EQ(r.at, "now");
    EXPECT_EQ(tolvek::trim_blanks(" \t\r\n"), "");
    EXPECT_EQ(tolvek::trim_blanks(" a b\n"), "a b");
}

TEST_F(FamilyRoot, InstallPlaces) {
    EXPECT_EQ(tolvek::family_root_marker_path(), p("appdata") + "/Vornhold/vornhold-root.txt");
    // Joined in the system's own separators, as the player reads the folder there.
    EXPECT_EQ(tolvek::default_install_folder(true), kv3test::system_separators(p("programs") + "/Vornhold"));
    EXPECT_EQ(tolvek::default_install_folder(false), kv3test::system_separators(p("local") + "/Programs/Vornhold"));
    // Starts non-empty to show that a successful check clears the note.
    std::string note = "stale";
    tolvek::FamilyRoot r;
    EXPECT_FALSE(tolvek::read_family_root(r));
    EXPECT_EQ(tolvek::check_install_place(false, note), kv3test::system_separators(p("local") + "/Programs/Vornhold"));
    EXPECT_EQ(note, "");

    const fs::path marker = t / "appdata/Vornhold/vornhold-root.txt";
    fs::create_directories(t / "games");
    write_file(marker,
               "root=" + p("games/Vornhold") + "\nscope=user\n");  // missing, but its parent can be written
    EXPECT_EQ(tolvek::check_install_place(false, note), p("games/Vornhold"));
    EXPECT_EQ(note, "");
    // Checking the place must leave no folder behind, even though the missing one was found fit to
    // be made.
    EXPECT_FALSE(fs::exists(t / "games/Vornhold"));
    // The same marker now meets an install for everyone: scope=user rules it out, so the default
    // is returned and the note says why.
    EXPECT_EQ(tolvek::check_install_place(true, note), kv3test::system_separators(p("programs") + "/Vornhold"));
    EXPECT_EQ(note, "the recorded family folder " + p("games/Vornhold") +
                        " is one user's, and this install is for every user: the default " +
                        kv3test::system_separators(p("programs") + "/Vornhold") + " is used");

    // A recorded folder that cannot be made (under a file, as on a drive that is gone), and no default.
    write_file(t / "afile", "x");
    write_file(marker, "root=" + p("afile/Vornhold") + "\nscope=all\n");
    // Lasts to the end of the test, so the portable steps below run under it too.
    ScopedEnv no_local("LOCALAPPDATA", "");
    EXPECT_EQ(tolvek::check_install_place(false, note), "");
    EXPECT_EQ(note, "the recorded family folder " + p("afile/Vornhold") +
                        " can't be made or written by this user: the default  is used");

    // In portable mode the marker is looked for in the portable folder.
    tolvek::set_portable_state({true, true, p("prog/user-data"), ""});
    // The marker sits directly in the portable folder, with no Vornhold folder between.
    EXPECT_EQ(tolvek::family_root_marker_path(), p("prog/user-data") + "/vornhold-root.txt");
    // The marker under appdata still exists, so a failed read shows that portable mode does not
    // fall back to it.
    EXPECT_FALSE(tolvek::read_family_root(r));
}

TEST(FamilyRootText, ApplicationsFolder) {
    // "0" gives the test folder just as "1" does: what counts is that the variable has a value,
    // not which one.
    const std::pair<const char*, const char*> cases[] = {{"1", "/var/empty/tolvek-test-applications"},
                                                         {"0", "/var/empty/tolvek-test-applications"},
                                                         {"", "/Applications"},
                                                         {nullptr, "/Applications"}};
    for (const auto& [value, want] : cases) {
        ScopedEnv env("TOL_VEK_TEST", value);
        EXPECT_EQ(tolvek::applications_folder(), want);
    }
}

}  // namespace
