#include "tolvek/datafolder/user_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"
#ifdef _WIN32
#include "testing/windows_known_folder.h"
#endif

namespace fs = std::filesystem;

namespace {

using UserFolder = kv3test::UserTree;
using kv3test::ScopedEnv;

// Where APPDATA names no folder: the XDG base on POSIX; on Windows the roaming
// folder the system names (moved to "C:\r\roaming" by the cases, or to none
// where POSIX has none), since Windows names its own whatever the environment
// says, and the XDG variables are POSIX's.
std::string without_appdata(std::string posix) {
#ifdef _WIN32
    return posix.empty() ? posix : "C:\\r\\roaming";
#else
    return posix;
#endif
}

TEST_F(UserFolder, AppdataAndFamilyFolder) {
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        std::string want;
    };
    const Case cases[] = {
        {"/r/appdata", "/r/xdg", "/r/home", "/r/appdata"},
        {"", "/r/xdg", "/r/home", without_appdata("/r/xdg")},  // empty counts as unset
        {nullptr, "relative", "/r/home", without_appdata("/r/home/.local/share")},
        {nullptr, "", "/r/home/", without_appdata("/r/home/.local/share")},
        {nullptr, nullptr, "", without_appdata("")},
        {nullptr, nullptr, nullptr, without_appdata("")},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        // The rows that name no folder have the system name none either.
        const kv3test::RoamingFolderMoved moved(c.want.empty() ? L"" : L"C:\\r\\roaming");
#endif
        ScopedEnv a("APPDATA", c.appdata), x("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(tolvek::appdata_folder(), c.want) << (c.appdata ? c.appdata : "-") << (c.xdg ? c.xdg : "-");
        EXPECT_EQ(tolvek::family_folder(), c.want.empty() ? "" : c.want + "/Vornhold");
    }
    // In portable mode both folders are the portable folder itself.
    tolvek::set_portable_state({true, true, p("prog/user-data"), ""});
    EXPECT_EQ(tolvek::family_folder(), p("prog/user-data"));
    std::string note = "untouched";
    EXPECT_EQ(tolvek::user_folder("Korvash 3", &note), p("prog/user-data"));
    EXPECT_EQ(note, "untouched");
}

TEST_F(UserFolder, UserFolderNotes) {
    std::string note;
    const std::string candidate = p("appdata") + "/Vornhold/Korvash 3";
    EXPECT_EQ(tolvek::user_folder("Korvash 3", &note), candidate);
    EXPECT_EQ(note, "the system named no folder for the game's settings and saves; using " + candidate);
    EXPECT_TRUE(fs::is_directory(candidate));

    refuse_files_in(candidate);
    EXPECT_EQ(tolvek::user_folder("Korvash 3", &note), "");
    EXPECT_EQ(note, "the system names no folder for the game's settings and saves, and " + candidate +
                        " cannot be made or written");

    ScopedEnv a("APPDATA", nullptr), h("HOME", nullptr);
#ifdef _WIN32
    const kv3test::RoamingFolderMoved none(L"");  // nor does the system name one
#endif
    EXPECT_EQ(tolvek::user_folder("Korvash 3", &note), "");
    EXPECT_EQ(note,
              "the system names no folder for the game's settings and saves, and no other could be named");
    EXPECT_EQ(tolvek::user_folder("Korvash 3", nullptr), "");
}

TEST_F(UserFolder, WriteProbes) {
    // A player's own file of the probe's name is neither cut nor removed.
    kv3test::write_file(t / "f/.tolvek-write-probe", "mine");
    EXPECT_TRUE(tolvek::can_write_folder(t / "f"));
    EXPECT_EQ(kv3test::read_file(t / "f/.tolvek-write-probe"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "f"), fs::directory_iterator()), 1);

    EXPECT_FALSE(tolvek::can_write_folder(t / "f/.tolvek-write-probe"));  // a file
    EXPECT_FALSE(tolvek::can_write_folder(t / "missing"));
    refuse_files_in(t / "f");
    EXPECT_FALSE(tolvek::can_write_folder(t / "f"));
    platform::set_file_fault({});

    // A missing folder counts as writable when its nearest existing ancestor is; nothing is made.
    EXPECT_TRUE(tolvek::can_write_path(p("f/new/deeper/folder")));
    EXPECT_FALSE(fs::exists(t / "f/new"));
    refuse_files_in(t / "f");
    EXPECT_FALSE(tolvek::can_write_path(p("f/new/deeper/folder")));
    platform::set_file_fault({});
    EXPECT_FALSE(tolvek::can_write_path(p("f/.tolvek-write-probe")));
    EXPECT_FALSE(tolvek::can_write_path(p("f/.tolvek-write-probe/under")));
    EXPECT_FALSE(tolvek::can_write_path(""));

    std::vector<std::string> failed;
    EXPECT_TRUE(tolvek::make_and_probe(t / "made/here", failed));
    EXPECT_TRUE(fs::is_directory(t / "made/here"));
    EXPECT_FALSE(tolvek::make_and_probe(t / "f/.tolvek-write-probe/x", failed));
    EXPECT_EQ(failed, std::vector<std::string>{p("f/.tolvek-write-probe/x")});
}

}  // namespace
