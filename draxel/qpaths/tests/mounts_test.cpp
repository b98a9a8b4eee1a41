#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "platform/files.h"
#include "testing/open_counter.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;
using Names = std::vector<std::string>;

// Every test starts with the mounts of a fresh process and leaves them so.
class MountsTest : public ::testing::Test {
protected:
    void SetUp() override { korv3::set_mount_list({}); }
    void TearDown() override { korv3::set_mount_list({}); }

    // A folder under the test's temporary folder (made), as a text.
    std::string dir(std::string_view rel) {
        fs::create_directories(tmp / rel);
        return (tmp / rel).string();
    }
    // A file under the test's temporary folder whose content names where it is.
    std::string put(std::string_view rel) {
        write_file(tmp / rel, rel);
        return (tmp / rel).string();
    }
    std::string at(std::string_view rel) const { return (tmp / rel).string(); }

    kv3test::TempDir tmp;
};

// Changes the current folder for the time of a test.
struct CurrentFolder {
    explicit CurrentFolder(const fs::path& p) : old(fs::current_path()) { fs::current_path(p); }
    ~CurrentFolder() { fs::current_path(old); }
    fs::path old;
};

// Captures standard error and gives back what was written.
struct StderrCapture {
    StderrCapture() { testing::internal::CaptureStderr(); }
    std::string take() { return testing::internal::GetCapturedStderr(); }
};

std::string refusal(std::string_view path) {
    return "kv3: " + std::string(path) + " is outside the game's folders, not opened\n";
}

// ---- Texts and rules without the disk

TEST_F(MountsTest, NormalizeGamePath) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"qbd\\reader.qbd", "qbd/reader.qbd"},
        {"a\\b/c\\\\d", "a/b/c//d"},
        {"caf\xe9\\\x80.qrd", "caf\xc3\xa9/\xe2\x82\xac.qrd"},  // Windows-1252 re-encoded
        {"/abs/\x80", "/abs/\x80"},                             // absolute: bytes kept
        {"\\abs\\\x80", "/abs/\x80"},
        {"C:\\x\\\x80", "C:/x/\x80"},
        {"c:/x", "c:/x"},
        {"C:x\x80", "C:x\xe2\x82\xac"},    // no slash after the colon: not absolute
        {"1:/x\x80", "1:/x\xe2\x82\xac"},  // not a letter
        {"C:", "C:"},
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::normalize_game_path(c.in), c.out) << c.in;
    EXPECT_EQ(korv3::normalize_game_path(static_cast<const char*>(nullptr)), "");
}

TEST_F(MountsTest, GameSideAndUserSideNames) {
    struct Case {
        std::string_view path;
        bool game_side;
    };
    const Case cases[] = {
        {"qbd/reader.qbd", true},
        {"pilots/bob.plt", false},
        {"PILOTS/Bob.plt", false},
        {"configs/a", false},
        {"keys/default.qrd", false},
        {"saves/a.sav", false},
        {"patch12/x", false},
        {"mods/m/x", false},
        {"campaigns/c/x", false},
        {"././saves/a.sav", false},
        {"./kv3.cfg", false},
        {"kv3.cfg", false},
        {"KV3.CFG", false},
        {"settings.reg", false},
        {"movie-shapes.txt", false},
        {"kv3-mod-added.txt", false},
        {"kv3.log", false},
        {"dir/any.LOG", false},
        {".log", false},
        {"log", true},
        {"a.lo", true},
        {"", true},
        {"./", true},
        {"pilots", true},  // the folder name alone is no file of the user's
        {"xpilots/a", true},
        {"a/kv3.cfg", true},  // only at the top
        {"kv3.cfg.bak", true},
        {"../saves/a", true},
        {"pilots\\bob.plt", false},  // an un-normalised name is still the user's
    };
    for (const Case& c : cases) EXPECT_EQ(korv3::is_game_side_path(c.path), c.game_side) << c.path;
}

TEST_F(MountsTest, Wildcards) {
    struct Case {
        std::string_view mask, name;
        bool match;
    };
    const Case cases[] = {
        {"a*", "A", true},
        {"a*", "abc", true},
        {"a*", "aXc", true},
        {"a*", "ba", false},
        {"?b", "b", false},
        {"?b", "ab", true},
        {"?b", "abb", false},
        {"*", "", true},
        {"*", "anything.k3c", true},
        {"", "", true},
        {"", "a", false},
        {"*.k3c", "mech.K3C", true},
        {"*.k3c", "mech.k3c.bak", false},
        {"*a*b", "xxaxxb", true},
        {"*a*b", "xxaxxbc", false},
        {"a**b", "ab", true},
        {"?", "", false},
        {"\xe9*", "\xe9t\xe9", true},  // other bytes equal
        {"\xe9", "\xc9", false},       // only ASCII letters fold
        {"*?*?*?*?*?*?*?*?*?*?z", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korv3::wildcard_match(c.mask, c.name), c.match) << c.mask << " vs " << c.name;
    }
}

TEST_F(MountsTest, Cp1252Conversions) {
    struct Case {
        std::string_view utf8;
        bool ok;
        std::string_view out;
    };
    const Case cases[] = {
        {"\xc3\xa9", true, "\xe9"}, {"\xe2\x82\xac", true, "\x80"}, {"\xc2\x81", true, "\x81"},
        {"\xc2\x80", false, ""},    {"\xc1\x81", true, "A"},        {"\xf0\x9f\x98\x80", false, ""},
        {"ab\xc3", false, "ab"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(korv3::utf8_to_cp1252(c.utf8, out), c.ok) << c.utf8;
        EXPECT_EQ(out, c.out);
    }
    EXPECT_EQ(korv3::cp1252_to_utf8("\x80\x81"), "\xe2\x82\xac\xc2\x81");
}

// ---- Refusals

TEST_F(MountsTest, ConfinedRefusesPathsLeavingTheGame) {
    korv3::set_confined(true);
    const char* refused[] = {"..\\refuse-1.qrd",   "a/../refuse-2.qrd", "C:\\refuse-3.qrd",
                             "/refuse-4.qrd",      "a/b:c/refuse-5",    "..",
                             "a\\..\\..\\refuse-6"};
    for (const char* p : refused) {
        const std::string n = korv3::normalize_game_path(p);
        StderrCapture cap;
        EXPECT_TRUE(korv3::refuses_escape(n)) << p;
        EXPECT_EQ(korv3::find_game_file(p), "") << p;
        EXPECT_EQ(korv3::write_path(p), "") << p;
        EXPECT_EQ(korv3::open_game_file(p, "rb"), nullptr) << p;
        EXPECT_EQ(korv3::open_game_file(p, "wb"), nullptr) << p;
        EXPECT_TRUE(korv3::find_all_game_files(p).empty()) << p;
        EXPECT_FALSE(korv3::mount_exists(p)) << p;
        EXPECT_EQ(cap.take(), refusal(n)) << "logged once however often refused: " << p;
    }
    const char* allowed[] = {"a..b/c..", "./a", "...", "qbd/reader.qbd", "a/./b", ""};
    StderrCapture cap;
    for (const char* p : allowed) EXPECT_FALSE(korv3::refuses_escape(p)) << p;
    EXPECT_EQ(cap.take(), "");
}

TEST_F(MountsTest, RefusalTextIsLoggedOnlyOnce) {
    korv3::set_confined(true);
    StderrCapture cap;
    EXPECT_TRUE(korv3::refuses_escape("../once-only.qrd"));
    EXPECT_TRUE(korv3::refuses_escape("../once-only.qrd"));
    EXPECT_TRUE(korv3::refuses_escape("../once-only-2.qrd"));
    EXPECT_EQ(cap.take(), refusal("../once-only.qrd") + refusal("../once-only-2.qrd"));
}

TEST_F(MountsTest, UnconfinedUsesAbsolutePathsUnchanged) {
    // On this system "C:" is an ordinary folder name, so the drive path can be
    // made in the current folder.
    CurrentFolder cwd(tmp.path());
    put("C:/x/y.txt");
    korv3::add_mount(dir("install"));
    StderrCapture cap;
    EXPECT_FALSE(korv3::refuses_escape("C:/x/y.txt"));
    EXPECT_EQ(korv3::find_game_file("C:\\x\\y.txt"), "C:/x/y.txt");
    EXPECT_EQ(korv3::write_path("C:\\x\\y.txt"), "C:/x/y.txt");
    const std::string abs = at("C:/x/y.txt");
    EXPECT_EQ(korv3::find_game_file(abs), abs);
    EXPECT_EQ(korv3::find_all_game_files(abs), Names{abs});
    EXPECT_EQ(korv3::find_game_file(abs + ".missing"), "");
    EXPECT_EQ(cap.take(), "");
}

TEST_F(MountsTest, UnconfinedScopeLiftsTheGuardForItsThreadOnly) {
    korv3::set_confined(true);
    const std::string abs = put("outside/tool-input.txt");
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    std::string tool_found, other_found;
    bool tool_confined = true, other_confined = false;

    StderrCapture cap;
    std::thread tool([&] {
        korv3::UnconfinedScope scope;
        {
            std::unique_lock lock(m);
            stage = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return stage == 2; });
        }
        // The other thread looked while this one was unconfined.
        tool_found = korv3::find_game_file(abs);
        tool_confined = korv3::confined_here();
    });
    std::thread other([&] {
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return stage == 1; });
        }
        other_found = korv3::find_game_file(abs);
        other_confined = korv3::confined_here();
        std::lock_guard lock(m);
        stage = 2;
        cv.notify_all();
    });
    tool.join();
    other.join();
    EXPECT_EQ(tool_found, abs);
    EXPECT_FALSE(tool_confined);
    EXPECT_EQ(other_found, "");
    EXPECT_TRUE(other_confined);
    EXPECT_EQ(cap.take(), refusal(abs));
    EXPECT_TRUE(korv3::mount_list().confined);  // the process-wide setting never moved
}

TEST_F(MountsTest, UnconfinedScopesNest) {
    korv3::set_confined(true);
    EXPECT_TRUE(korv3::confined_here());
    {
        korv3::UnconfinedScope outer;
        EXPECT_FALSE(korv3::confined_here());
        {
            korv3::UnconfinedScope inner;
            EXPECT_FALSE(korv3::confined_here());
        }
        EXPECT_FALSE(korv3::confined_here());
        EXPECT_FALSE(korv3::refuses_escape("../nest.qrd"));
    }
    EXPECT_TRUE(korv3::confined_here());
    korv3::set_confined(false);
    EXPECT_FALSE(korv3::confined_here());
}

// ---- The start-up's mounts over a tree of real files

// The tree of a started game: two asset folders, two mods, the merged
// archives, the write folder with patch12, the install and the game folder.
class StartUpTree : public MountsTest {
protected:
    void SetUp() override {
        MountsTest::SetUp();
        for (const char* d : {"assets1", "assets2", "mods/m1", "mods/m2", "write/patch12", "write/merged",
                              "games/install", "games"}) {
            dir(d);
        }
        put("games/virirod-game-folder.txt");
        // The start-up's order.
        korv3::add_mount(at("assets1"));
        korv3::add_mount(at("assets2"));
        korv3::add_mod_mount(at("mods/m1"));
        korv3::add_mod_mount(at("mods/m2"));
        korv3::add_mount_front(at("write/merged"));
        if (fs::is_directory(at("write/patch12"))) korv3::add_mount(at("write/patch12"));
        korv3::add_mount(at("games/install"));
        korv3::add_mount(at("games"));
        korv3::set_write_folder(at("write"));
        korv3::set_confined(true);
    }
};

TEST_F(StartUpTree, MountRecord) {
    const korv3::Mounts m = korv3::mount_list();
    const Names folders = {at("write/merged"), at("assets1"),       at("assets2"),       at("mods/m1"),
                           at("mods/m2"),      at("write/patch12"), at("games/install"), at("games")};
    EXPECT_EQ(m.folders, folders);
    EXPECT_EQ(m.mod_folders, (Names{at("mods/m1"), at("mods/m2")}));
    EXPECT_EQ(m.write_folder, at("write"));
    EXPECT_TRUE(m.confined);
}

TEST_F(StartUpTree, ReadOrder) {
    // Read order: write, merged, assets, mods, patch12, install, game folder.
    const char* roots[] = {"write",   "write/merged",  "assets1",       "assets2", "mods/m1",
                           "mods/m2", "write/patch12", "games/install", "games"};
    Names every;
    for (const char* r : roots) every.push_back(put(std::string(r) + "/qbd/world.qbd"));
    EXPECT_EQ(korv3::find_all_game_files("qbd\\world.qbd"), every);
    for (const std::string& f : every) {
        EXPECT_EQ(korv3::find_game_file("qbd\\world.qbd"), f);
        fs::remove(f);
    }
    EXPECT_EQ(korv3::find_game_file("qbd\\world.qbd"), "");
    EXPECT_TRUE(korv3::find_all_game_files("qbd\\world.qbd").empty());
}

TEST_F(StartUpTree, CaseInsensitiveAnswerSpelledAsOnDisk) {
    const std::string f = put("games/install/qbd/reader.qbd");
    EXPECT_EQ(korv3::find_game_file("QBD\\Reader.QBD"), f);
    EXPECT_EQ(korv3::find_in_folder(at("games/install"), "Qbd/READER.qbd"), f);
    EXPECT_EQ(korv3::find_ignoring_case(at("games/install"), "QBD/READER.QBD"), f);
    // The answer may be a folder; find_in_folder wants a regular file.
    EXPECT_EQ(korv3::find_ignoring_case(at("games/install"), "QBD"), at("games/install/qbd"));
    EXPECT_EQ(korv3::find_in_folder(at("games/install"), "QBD"), "");
    // A missing base is resolved from its nearest existing ancestor.
    EXPECT_EQ(korv3::find_ignoring_case(at("games/INSTALL/QBD"), "reader.QBD"), f);
    EXPECT_EQ(korv3::find_ignoring_case(at("games/nothing/QBD"), "reader.QBD"), "");
    EXPECT_EQ(korv3::find_ignoring_case("no-such-folder", "x"), "");
    // Empty components are skipped.
    EXPECT_EQ(korv3::find_ignoring_case(at("games/install"), "qbd//READER.qbd"), f);
    // Only ASCII letters fold.
    put("games/install/\xc3\xa9t\xc3\xa9.txt");
    EXPECT_EQ(korv3::find_ignoring_case(at("games/install"), "\xc3\x89T\xc3\x89.TXT"), "");
    EXPECT_EQ(korv3::find_ignoring_case(at("games/install"), "\xc3\xa9T\xc3\xa9.TXT"),
              at("games/install/\xc3\xa9t\xc3\xa9.txt"));
}

// Paths of many components, parts of them spelled in another case, missing,
// links or files, resolve as the disk has them.
TEST_F(StartUpTree, LongAndOddPathsResolveAsOnDisk) {
    const std::string f = put("games/install/qbd/reader.qbd");
    put("games/install/plain.txt");
    fs::create_symlink(at("games/install/nowhere"), at("games/install/Dangling"));
    fs::create_symlink(at("games/install/qbd"), at("games/install/linked"));
    std::string dots, ups;
    for (int i = 0; i < 500; ++i) dots += "/.";
    for (int i = 0; i < 400; ++i) ups += "/QBD/..";
    const struct {
        std::string folder, rel, found;
    } cases[] = {
        {at("games/install") + dots, "QBD/READER.QBD", at("games/install") + dots + "/qbd/reader.qbd"},
        {at("games/INSTALL") + dots, "qbd/reader.qbd", at("games/install") + dots + "/qbd/reader.qbd"},
        {at("games/INSTALL") + ups, "Qbd/Reader.qbd",
         at("games/install") +
             [&] {
                 std::string spelled;
                 for (int i = 0; i < 400; ++i) spelled += "/qbd/..";
                 return spelled;
             }() +
             "/qbd/reader.qbd"},
        {at("games/install/linked"), "READER.QBD", at("games/install/linked/reader.qbd")},
        {at("games/install/LINKED"), "reader.qbd", at("games/install/linked/reader.qbd")},
        {at("games/install"), "dangling", ""},
        {at("games/install/plain.txt"), "", at("games/install/plain.txt")},
        {at("games/install/plain.txt"), "x", ""},
        {at("games/install/PLAIN.TXT/x"), "", ""},
        {at("games/install/qbd/"), "reader.qbd", at("games/install/qbd/reader.qbd")},
        {"/", at("games/install/qbd/reader.qbd").substr(1), f},
        {"/NO-SUCH-ROOT-FOLDER/games", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(korv3::find_ignoring_case(c.folder, c.rel), c.found)
            << c.folder.substr(0, 80) << " " << c.rel;
    }
    // Relative to the current folder, from an empty folder too.
    CurrentFolder here(at("games"));
    EXPECT_EQ(korv3::find_ignoring_case("", "INSTALL/qbd/READER.qbd"), "install/qbd/reader.qbd");
    EXPECT_EQ(korv3::find_ignoring_case("install" + dots, "QBD"), "install" + dots + "/qbd");
    EXPECT_EQ(korv3::find_ignoring_case("INSTALL", "qbd"), "");
}

// A path longer than the system opens is refused before the disk is asked,
// with one line however often it is asked for.
TEST_F(StartUpTree, PathsLongerThanTheSystemAllowsAreRefusedOnce) {
    put("games/install/qbd/reader.qbd");
    std::string ups;
    while (ups.size() < 4100) ups += "../";
    const std::string folder = at("games/install/") + ups;
    StderrCapture cap;
    EXPECT_EQ(korv3::find_ignoring_case(folder, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::find_ignoring_case(folder, "qbd/world.qbd"), "");
    korv3::add_mount(folder);
    EXPECT_EQ(korv3::find_game_file("qbd\\nothing.qbd"), "");
    const std::string said = cap.take();
    EXPECT_EQ(said, "kv3: " + folder.substr(0, 60) + "... is longer than the system allows (" +
                        std::to_string(folder.size()) + " bytes, at most 4095), not opened\n");
    // A folder of fitting length whose path with the file is too long names the whole path once.
    std::string near = at("games/install/") + ups.substr(0, 4090 - at("games/install/").size());
    if (near.back() == '/') near.pop_back();
    StderrCapture again;
    EXPECT_EQ(korv3::find_ignoring_case(near, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::find_ignoring_case(near, "qbd/reader.qbd"), "");
    EXPECT_EQ(again.take(), "kv3: " + near.substr(0, 60) + "... is longer than the system allows (" +
                                std::to_string(near.size() + 15) + " bytes, at most 4095), not opened\n");
}

TEST_F(StartUpTree, MissingFileIsQuietlyNothing) {
    StderrCapture cap;
    EXPECT_EQ(korv3::find_game_file("qbd\\missing.qbd"), "");
    EXPECT_EQ(korv3::open_game_file("qbd\\missing.qbd", nullptr), nullptr);
    EXPECT_EQ(cap.take(), "");
}

TEST_F(StartUpTree, WriteFolderFirstForReadingAndWriting) {
    put("games/install/options.qrd");
    const std::string mine = put("write/options.qrd");
    // The write folder is joined exactly; another spelling finds the install's copy.
    EXPECT_EQ(korv3::find_game_file("OPTIONS.qrd"), at("games/install/options.qrd"));
    EXPECT_EQ(korv3::find_game_file("options.qrd"), mine);
    EXPECT_EQ(korv3::write_path("options.qrd"), mine);
    std::FILE* f = korv3::open_game_file("options.qrd", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    EXPECT_EQ(read_file(mine), "new");
    EXPECT_EQ(read_file(at("games/install/options.qrd")), "games/install/options.qrd");
}

TEST_F(StartUpTree, WriteFolderGetsNoCaseInsensitiveSearch) {
    put("write/Only.Here");
    EXPECT_EQ(korv3::find_game_file("only.here"), "");
    EXPECT_EQ(korv3::find_game_file("Only.Here"), at("write/Only.Here"));
}

// Each name answered inside a folder-lists scope as it is without one: in the
// write folder (joined exactly), in a mount in another case, under a mount
// folder that is not there, in the current folder, and missing everywhere.
TEST_F(StartUpTree, FolderListsScopeAnswersAsWithoutIt) {
    put("write/mine.qrd");
    put("games/install/QBD/Net_07.QRD");
    put("assets2/world.qrd");
    put("games/cwd/loose.qrd");
    korv3::add_mount(at("games/install/qbd/missing"));
    korv3::add_mount(at("games/nothere/either"));
    const CurrentFolder cwd(at("games/cwd"));
    const Names names = {"mine.qrd",       "MINE.qrd",        "qbd/net_07.qrd", "QBD\\NET_07.qrd",
                         "qbd/net_08.qrd", "world.qrd",       "World.QRD",      "loose.qrd",
                         "LOOSE.qrd",      "./loose.qrd",     "missing.qrd",    "qbd/missing/x.qrd",
                         "nothere/x.qrd",  "virirod-game-folder.txt"};
    Names without;
    for (const std::string& n : names) without.push_back(korv3::find_game_file(n));
    EXPECT_EQ(without[0], at("write/mine.qrd"));
    EXPECT_EQ(without[2], at("games/install/QBD/Net_07.QRD"));
    EXPECT_EQ(without[7], "loose.qrd");
    const korv3::FolderListsScope lists;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(korv3::find_game_file(names[i]), without[i]) << names[i];
        // Asked again from the lists already taken.
        EXPECT_EQ(korv3::find_game_file(names[i]), without[i]) << names[i];
    }
}

// A scope's lists are its own: a file another program adds after one scope
// is found in the next, and one written through the mounts inside a scope is
// found at once.
TEST_F(StartUpTree, FolderListsScopeSeesFilesAddedBetweenScopes) {
    {
        const korv3::FolderListsScope lists;
        EXPECT_EQ(korv3::find_game_file("net_01.qrd"), "");
        EXPECT_EQ(korv3::find_game_file("qbd/net_02.qrd"), "");
    }
    put("games/install/net_01.qrd");
    put("write/qbd/net_02.qrd");
    {
        const korv3::FolderListsScope lists;
        EXPECT_EQ(korv3::find_game_file("net_01.qrd"), at("games/install/net_01.qrd"));
        EXPECT_EQ(korv3::find_game_file("qbd/net_02.qrd"), at("write/qbd/net_02.qrd"));
        {
            const korv3::FolderListsScope inner;
            EXPECT_EQ(korv3::find_game_file("saved.qrd"), "");
        }
        std::FILE* f = korv3::open_game_file("saved.qrd", "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(korv3::find_game_file("saved.qrd"), at("write/saved.qrd"));
    }
}

TEST_F(StartUpTree, OpeningForWritingMakesTheFolders) {
    std::FILE* f = korv3::open_game_file("saves\\a.sav", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("save", f);
    std::fclose(f);
    EXPECT_EQ(read_file(at("write/saves/a.sav")), "save");
    f = korv3::open_game_file("saves\\a.sav", "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("+", f);
    std::fclose(f);
    EXPECT_EQ(read_file(at("write/saves/a.sav")), "save+");
    f = korv3::open_game_file("saves\\a.sav", nullptr);  // null mode reads
    ASSERT_NE(f, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 5u);
    std::fclose(f);
}

TEST_F(StartUpTree, UpdateModeOpensTheCopyReadingFinds) {
    const std::string f = put("games/install/qbd/reader.qbd");
    std::FILE* file = korv3::open_game_file("qbd/READER.qbd", "r+b");
    ASSERT_NE(file, nullptr);
    std::fputs("XX", file);
    std::fclose(file);
    EXPECT_EQ(read_file(f).substr(0, 2), "XX");
    EXPECT_FALSE(fs::exists(at("write/qbd/reader.qbd")));
}

TEST_F(StartUpTree, UserSideNamesNeverFromModFolders) {
    put("mods/m1/pilots/bob.plt");
    put("mods/m2/qbd/reader.qbd");
    EXPECT_EQ(korv3::find_game_file("pilots\\bob.plt"), "");
    const std::string own = put("games/install/pilots/bob.plt");
    EXPECT_EQ(korv3::find_game_file("pilots\\bob.plt"), own);
    EXPECT_EQ(korv3::find_all_game_files("pilots\\bob.plt"), Names{own});
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), at("mods/m2/qbd/reader.qbd"));
    put("mods/m1/kv3.cfg");
    put("mods/m1/x.log");
    EXPECT_EQ(korv3::find_game_file("kv3.cfg"), "");
    EXPECT_EQ(korv3::find_game_file("x.log"), "");
}

TEST_F(StartUpTree, FoldersInsideModsCountAsModFolders) {
    // The mission hooks mount subfolders of every folder, mods included.
    korv3::add_mount(at("mods/m1/qbd"));
    put("mods/m1/qbd/saves/a.sav");
    EXPECT_EQ(korv3::find_game_file("saves/a.sav"), "");
    // A folder that only begins with a mod's text is not inside it.
    korv3::add_mount(dir("mods/m1x"));
    const std::string f = put("mods/m1x/saves/b.sav");
    EXPECT_EQ(korv3::find_game_file("saves/b.sav"), f);
}

TEST_F(StartUpTree, ModPathIn) {
    const std::string f = put("mods/m2/qbd/reader.qbd");
    put("mods/m2/pilots/p.plt");
    EXPECT_EQ(korv3::mod_path_in(1, "qbd/READER.qbd"), f);
    EXPECT_EQ(korv3::mod_path_in(0, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::mod_path_in(2, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::mod_path_in(-1, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::mod_path_in(1, ""), "");
    EXPECT_EQ(korv3::mod_path_in(1, static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(korv3::mod_path_in(1, "pilots/p.plt"), "");
    EXPECT_EQ(korv3::mod_path_in(1, f), "");  // absolute
    StderrCapture cap;
    EXPECT_EQ(korv3::mod_path_in(1, "../m2/qbd/reader.qbd"), "");
    EXPECT_EQ(cap.take(), refusal("../m2/qbd/reader.qbd"));
}

#if defined(__linux__)
// The mods are fixed for the run: each mod folder is listed once, and a name
// a mod does not hold is answered from that list. What a list holds is still
// asked of the disk, so a file taken away is passed over; a file added to a
// mounted mod waits for the next start.
void settle(const fs::path& root);
int listings(kv3test::OpenCounter& counter);

TEST_F(StartUpTree, ModFoldersAreListedOnceForTheRun) {
    const std::string mod_file = put("mods/m2/qbd/Reader.QBD");
    put("mods/m1/qbd/other.qbd");
    const std::string installed = put("games/install/qbd/reader.qbd");
    const std::string music = put("games/install/music/track02.ogg");
    // The mission hooks' folders inside a mod, one that is not there.
    korv3::add_mount(at("mods/m1/qbd/c1"));
    korv3::add_mount(at("mods/m2/qbd"));
    settle(tmp.path());
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* d : {"mods/m1", "mods/m1/qbd", "mods/m2", "mods/m2/qbd"}) counter.watch(tmp / d);

    const struct {
        std::string_view query, found;
    } cases[] = {
        {"qbd/reader.qbd", "mods/m2/qbd/Reader.QBD"},
        {"QBD\\READER.QBD", "mods/m2/qbd/Reader.QBD"},
        {"reader.qbd", "mods/m2/qbd/Reader.QBD"},  // in the mounted mods/m2/qbd
        {"music/track02.ogg", "games/install/music/track02.ogg"},
        {"qbd/./reader.qbd", "mods/m2/qbd/./Reader.QBD"},
        {"qbd//reader.qbd", "mods/m2/qbd/Reader.QBD"},
        {"qbd/none.qbd", ""},
        {"qbd", ""},
        {"qbd/reader.qbd/x", ""},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            const std::string want = c.found.empty() ? std::string() : at(c.found);
            EXPECT_EQ(korv3::find_game_file(c.query), want) << c.query << " in round " << round;
        }
        // The first round lists the folders; later rounds list none.
        const int listed = listings(counter);
        if (round == 0) {
            EXPECT_GT(listed, 0);
        } else {
            EXPECT_EQ(listed, 0) << "round " << round;
        }
    }
    EXPECT_EQ(korv3::find_all_game_files("qbd/reader.qbd"), (Names{mod_file, installed}));
    EXPECT_EQ(korv3::mod_path_in(1, "qbd/reader.qbd"), mod_file);

    // Taken away: the next copy.
    fs::remove(mod_file);
    EXPECT_EQ(korv3::find_game_file("qbd/reader.qbd"), installed);
    // Added to a mounted mod: not before the next start, nor in another case.
    put("mods/m1/music/track02.ogg");
    put("mods/m1/qbd/new.qbd");
    EXPECT_EQ(korv3::find_game_file("music/track02.ogg"), music);
    EXPECT_EQ(korv3::find_game_file("qbd/new.qbd"), "");
    // Mods mounted anew (a start) are listed anew.
    korv3::Mounts again = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_mount_list(again);
    EXPECT_EQ(korv3::find_game_file("music/track02.ogg"), at("mods/m1/music/track02.ogg"));
    EXPECT_EQ(korv3::find_game_file("QBD/NEW.QBD"), at("mods/m1/qbd/new.qbd"));
}

// A linked folder may lead anywhere: a mod that holds one is not listed but
// asked on the disk for every name, as before.
TEST_F(StartUpTree, AModWithALinkedFolderIsAskedOnTheDisk) {
    dir("mods/m1/data");
    fs::create_symlink("data", at("mods/m1/qbd"));
    EXPECT_EQ(korv3::find_game_file("qbd/world.qbd"), "");
    put("mods/m1/data/world.qbd");
    EXPECT_EQ(korv3::find_game_file("qbd/world.qbd"), at("mods/m1/qbd/world.qbd"));
}
#endif

// What a mod certainly lacks, file or folder, from its names listed once:
// only what no spelling of it holds; a mod not listed whole, a position
// outside the list or a path that cannot be asked is not known to lack it.
TEST_F(StartUpTree, ModLacksWhatItsNamesLack) {
    put("mods/m2/qbd/C1/Anim/walk.json");
    put("mods/m1/qbd/reader.qbd");
    const struct {
        int mod;
        std::string_view path;
        bool lacks;
    } cases[] = {
        {1, "qbd/c1/anim/walk.json", false},
        {1, "qbd/c1/anim/", false},
        {1, "QBD/C1/ANIM", false},
        {1, "qbd//c1/./anim", false},
        {1, "qbd/anim/", true},
        {1, "qbd/c1/anim.qbd", true},
        {1, "qbd/reader.qbd", true},
        {0, "qbd/reader.qbd", false},
        {0, "qbd/c1/anim/", true},
        {0, "qbd/reader.qbd/x", true},
        {2, "qbd/anim/", false},
        {-1, "qbd/anim/", false},
        {1, "", false},
        {1, "../m1/qbd/reader.qbd", false},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(korv3::mod_lacks(c.mod, c.path), c.lacks)
                << c.mod << " " << c.path << " in round " << round;
    EXPECT_FALSE(korv3::mod_lacks(1, at("mods/m2/qbd/anim")));  // absolute
    // Added once the mod was listed: still told lacking until the mods are mounted anew.
    put("mods/m2/qbd/anim/run.json");
    EXPECT_TRUE(korv3::mod_lacks(1, "qbd/anim/"));
    korv3::Mounts again = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_mount_list(again);
    EXPECT_FALSE(korv3::mod_lacks(1, "qbd/anim/"));
}

TEST_F(StartUpTree, RelativePathWithHighByte) {
    const std::string f = put("games/install/\xe2\x82\xac.txt");
    EXPECT_EQ(korv3::find_game_file("\x80.txt"), f);
    EXPECT_TRUE(korv3::mount_exists("\x80.txt"));
}

TEST_F(StartUpTree, MountFilesAnswersThroughTheMounts) {
    put("games/install/sounds/boom.wav");
    std::unique_ptr<platform::Files> files = std::make_unique<korv3::MountFiles>();
    EXPECT_TRUE(files->exists("SOUNDS\\Boom.wav"));
    EXPECT_FALSE(files->exists("sounds\\quiet.wav"));
    EXPECT_FALSE(files->exists(nullptr));
    EXPECT_FALSE(files->exists(""));
}

TEST_F(StartUpTree, ArchiveOpenerGoesThroughTheMounts) {
    put("games/install/qbd/reader.qbd");
    korv3::install_game_paths();
    std::FILE* f = qutl::open_game_file("QBD\\READER.QBD", "rb");
    qutl::set_game_file_opener(nullptr);
    ASSERT_NE(f, nullptr);
    char buf[32] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buf, n), "games/install/qbd/reader.qbd");
}

TEST_F(StartUpTree, SavedRecordPutBack) {
    const korv3::Mounts saved = korv3::mount_list();
    korv3::add_mount(dir("extra"));
    korv3::add_mod_mount(dir("mods/m3"));
    korv3::set_confined(false);
    EXPECT_EQ(korv3::mount_list().folders.size(), saved.folders.size() + 2);
    korv3::set_mount_list(saved);
    const korv3::Mounts back = korv3::mount_list();
    EXPECT_EQ(back.folders, saved.folders);
    EXPECT_EQ(back.mod_folders, saved.mod_folders);
    EXPECT_EQ(back.write_folder, saved.write_folder);
    EXPECT_TRUE(back.confined);
}

// ---- Listing

TEST_F(StartUpTree, ListingAcrossMounts) {
    put("assets1/import/Bob.kv3");
    put("games/install/import/bob.KV3");
    put("games/install/import/alice.kv3");
    put("games/install/import/caf\xc3\xa9.kv3");
    put("games/install/import/\xe4\xb8\xad.kv3");  // no Windows-1252 form
    put("games/install/import/notes.txt");
    dir("games/install/import/folder.kv3");
    put("write/import/zed.kv3");
    put("mods/m1/IMPORT/Mod.kv3");
    fs::create_symlink(at("games/install/import/alice.kv3"), at("games/install/import/link.kv3"));
    const Names expected = {"alice.kv3", "Bob.kv3", "caf\xe9.kv3", "Mod.kv3", "zed.kv3"};
    EXPECT_EQ(korv3::mount_list_dir("import\\*.kv3"), expected);
    EXPECT_EQ(korv3::mount_list_dir("Import/*.KV3"), expected);
    EXPECT_EQ(korv3::mount_list_dir("import\\?ob.*"), Names{"Bob.kv3"});
    EXPECT_EQ(korv3::mount_list_dir("import\\*.none"), Names{});
    EXPECT_EQ(korv3::mount_list_dir("missing\\*"), Names{});
}

TEST_F(StartUpTree, ListingSortsByUpperCaseBytes) {
    for (const char* n : {"b.x", "B_.x", "a.x", "AB.x", "ab.xy", "\xc3\xa9.x", "_.x", "Z.x"}) {
        put(std::string("games/install/l/") + n);
    }
    // Upper-cased: A.X AB.X AB.XY B_.X B.X Z.X _.X \xe9.X ('.' < '_' and 0xE9 last as unsigned).
    const Names expected = {"a.x", "AB.x", "ab.xy", "b.x", "B_.x", "Z.x", "_.x", "\xe9.x"};
    EXPECT_EQ(korv3::mount_list_dir("l/*"), expected);
}

TEST_F(StartUpTree, ListingSkipsModsForUserFolders) {
    put("mods/m1/pilots/modpilot.plt");
    put("write/pilots/mine.plt");
    put("games/install/pilots/old.plt");
    EXPECT_EQ(korv3::mount_list_dir("pilots\\*.plt"), (Names{"mine.plt", "old.plt"}));
    EXPECT_EQ(korv3::mount_list_dir("PILOTS\\*.plt"), (Names{"mine.plt", "old.plt"}));
}

TEST_F(StartUpTree, ListingTopFolderAndRefusal) {
    put("games/install/top.k3c");
    EXPECT_EQ(korv3::mount_list_dir("*.k3c"), Names{"top.k3c"});
    StderrCapture cap;
    EXPECT_EQ(korv3::mount_list_dir("..\\list-refused\\*"), Names{});
    EXPECT_EQ(cap.take(), refusal("../list-refused/*"));
}

TEST_F(MountsTest, ListingWithoutMountsUsesTheCurrentFolder) {
    CurrentFolder cwd(tmp.path());
    put("d/one.k3c");
    put("d/two.k3c");
    EXPECT_EQ(korv3::mount_list_dir("d\\*.k3c"), (Names{"one.k3c", "two.k3c"}));
}

// ---- Links

TEST_F(StartUpTree, LinkOutOfAModFolderIsRefused) {
    const std::string secret = put("outside/secret.txt");
    dir("mods/m1/qbd");
    fs::create_symlink(secret, at("mods/m1/qbd/reader.qbd"));
    const std::string own = put("games/install/qbd/reader.qbd");
    StderrCapture cap;
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), own);  // the mod's link is passed over
    EXPECT_EQ(korv3::find_game_file("QBD\\reader.qbd"), own);
    EXPECT_EQ(korv3::mod_path_in(0, "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::find_in_folder(at("mods/m1"), "qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::find_all_game_files("qbd/reader.qbd"), Names{own});
    EXPECT_EQ(cap.take(), refusal(at("mods/m1/qbd/reader.qbd")));
}

TEST_F(StartUpTree, LinkedFolderOutOfAModIsRefused) {
    put("outside/qbd/reader.qbd");
    fs::create_directory_symlink(at("outside/qbd"), at("mods/m2/qbd"));
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), "");
    EXPECT_EQ(korv3::mod_path_in(1, "QBD/reader.qbd"), "");
    put("outside/qbd/x.k3c");
    EXPECT_EQ(korv3::mount_list_dir("qbd\\*.k3c"), Names{});
}

TEST_F(StartUpTree, LinksInsideAModFolderAreFine) {
    const std::string real = put("mods/m1/data/real.qbd");
    dir("mods/m1/qbd");
    fs::create_symlink("../data/real.qbd", at("mods/m1/qbd/reader.qbd"));
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), at("mods/m1/qbd/reader.qbd"));
    EXPECT_EQ(korv3::mod_path_in(0, "qbd/reader.qbd"), at("mods/m1/qbd/reader.qbd"));
    EXPECT_EQ(read_file(korv3::find_game_file("qbd\\reader.qbd")), "mods/m1/data/real.qbd");
}

TEST_F(StartUpTree, ModFolderThatIsItselfALinkIsFine) {
    const std::string real = put("elsewhere/m9/qbd/reader.qbd");
    fs::create_directory_symlink(at("elsewhere/m9"), at("mods/m9"));
    korv3::add_mod_mount(at("mods/m9"));
    EXPECT_EQ(korv3::mod_path_in(2, "qbd/reader.qbd"), at("mods/m9/qbd/reader.qbd"));
}

TEST_F(StartUpTree, LinkOutOfTheWriteFolderIsRefused) {
    const std::string victim = put("outside/victim.txt");
    dir("write/saves");
    fs::create_symlink(victim, at("write/saves/a.sav"));
    fs::create_directory_symlink(at("outside"), at("write/pilots"));
    StderrCapture cap;
    EXPECT_EQ(korv3::find_game_file("saves\\a.sav"), "");
    EXPECT_EQ(korv3::write_path("saves\\a.sav"), "");
    EXPECT_EQ(korv3::open_game_file("saves\\a.sav", "wb"), nullptr);
    EXPECT_EQ(korv3::open_game_file("pilots\\new.plt", "wb"), nullptr);
    EXPECT_EQ(read_file(victim), "outside/victim.txt");
    EXPECT_FALSE(fs::exists(at("outside/new.plt")));
    const std::string log = cap.take();
    EXPECT_NE(log.find(refusal(at("write/saves/a.sav"))), std::string::npos) << log;
    EXPECT_NE(log.find(refusal(at("write/pilots/new.plt"))), std::string::npos) << log;
    // A link to a file that does not exist yet would create it outside.
    fs::create_symlink(at("outside/planted.txt"), at("write/saves/c.sav"));
    EXPECT_EQ(korv3::open_game_file("saves\\c.sav", "wb"), nullptr);
    EXPECT_FALSE(fs::exists(at("outside/planted.txt")));
    // A link that stays in the write folder is followed.
    put("write/saves/real.sav");
    fs::create_symlink("real.sav", at("write/saves/b.sav"));
    EXPECT_EQ(korv3::find_game_file("saves/b.sav"), at("write/saves/b.sav"));
    EXPECT_EQ(korv3::write_path("saves/b.sav"), at("write/saves/b.sav"));
}

// Files not made yet, deep under a linked folder, behind odd steps, or in a
// write folder that is itself a link: the link check sees every step.
TEST_F(StartUpTree, WritePathsDeepAndNotYetMadeSeeEveryLink) {
    dir("outside/deep");
    dir("write/saves/inner");
    fs::create_directory_symlink(at("outside"), at("write/pilots"));
    fs::create_directory_symlink("inner", at("write/saves/near"));
    fs::create_directory_symlink(at("outside/deep"), at("write/saves/inner/far"));
    const struct {
        const char* path;
        const char* expected;  // under the write folder; null: refused
    } cases[] = {
        {"pilots\\games\\new.kv3", nullptr},         // a step not made yet under a link that leads out
        {"pilots\\new.kv3", nullptr},                // the file itself not made yet
        {"saves\\inner\\far\\x.sav", nullptr},       // the link out is the third step
        {"saves\\.\\inner\\far\\x.sav", nullptr},    // a "." step does not hide it
        {"saves\\near\\x.sav", "saves/near/x.sav"},  // a link that stays inside
        {"saves\\inner\\new\\x.sav", "saves/inner/new/x.sav"},
        {"saves\\new\\deeper\\x.sav", "saves/new/deeper/x.sav"},
        {"saves\\inner", "saves/inner"},
    };
    for (const auto& c : cases) {
        StderrCapture cap;
        const std::string got = korv3::write_path(c.path);
        EXPECT_EQ(got, c.expected ? at(std::string("write/") + c.expected) : std::string()) << c.path;
        EXPECT_EQ(cap.take().empty(), c.expected != nullptr) << c.path;
    }
    // A write folder that is itself a link, and one not made yet: paths in them are theirs.
    dir("elsewhere/w");
    fs::create_directory_symlink(at("elsewhere/w"), at("linked-write"));
    korv3::set_write_folder(at("linked-write"));
    EXPECT_EQ(korv3::write_path("pilots\\new.kv3"), at("linked-write/pilots/new.kv3"));
    korv3::set_write_folder(at("not-made"));
    EXPECT_EQ(korv3::write_path("pilots\\new.kv3"), at("not-made/pilots/new.kv3"));
}

TEST_F(StartUpTree, LinksInTheInstallAreFollowed) {
    // The install may share its files with other copies through links.
    const std::string shared = put("shared/reader.qbd");
    dir("games/install/qbd");
    fs::create_symlink(shared, at("games/install/qbd/reader.qbd"));
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), at("games/install/qbd/reader.qbd"));
}

// ---- Without mounts

TEST_F(MountsTest, NoMountsUsesTheCurrentFolder) {
    CurrentFolder cwd(tmp.path());
    put("qbd/reader.qbd");
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), "qbd/reader.qbd");
    EXPECT_EQ(korv3::find_game_file("QBD\\reader.qbd"), "");  // no case-insensitive search here
    EXPECT_EQ(korv3::find_all_game_files("qbd\\reader.qbd"), Names{"qbd/reader.qbd"});
    EXPECT_EQ(korv3::write_path("saves\\a.sav"), "saves/a.sav");
    std::FILE* f = korv3::open_game_file("saves\\a.sav", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(fs::is_regular_file(tmp / "saves/a.sav"));
}

TEST_F(MountsTest, CurrentFolderIsTheLastFallback) {
    CurrentFolder cwd(tmp.path());
    korv3::add_mount(dir("install"));
    put("loose.txt");
    EXPECT_EQ(korv3::find_game_file("loose.txt"), "loose.txt");
    EXPECT_TRUE(korv3::find_all_game_files("loose.txt").empty());  // no current-folder fallback
    const std::string f = put("install/loose.txt");
    EXPECT_EQ(korv3::find_game_file("loose.txt"), f);
}

TEST_F(MountsTest, WritePathWithoutWriteFolderUsesTheFirstFolder) {
    korv3::add_mount(dir("first"));
    korv3::add_mount(dir("second"));
    EXPECT_EQ(korv3::write_path("a\\b.txt"), at("first") + "/a/b.txt");
    korv3::set_write_folder(at("w") + "/");
    EXPECT_EQ(korv3::write_path("a\\b.txt"), at("w") + "/a/b.txt");
}

TEST_F(MountsTest, FoldersOnlyRegularFilesCount) {
    korv3::add_mount(dir("install"));
    dir("install/qbd/reader.qbd");  // a folder where a file is expected
    EXPECT_EQ(korv3::find_game_file("qbd/reader.qbd"), "");
    EXPECT_EQ(korv3::find_game_file(""), "");
}

#if defined(__linux__)
// The folders of a tree told that their names last changed an hour ago, so
// that their lists may be kept.
void settle(const fs::path& root) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(root, old);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory() && !entry.is_symlink()) fs::last_write_time(entry.path(), old);
}

// Listings of the watched folders since the last call: a folder opened for
// its names shows as "folder/.".
int listings(kv3test::OpenCounter& counter) {
    int n = 0;
    for (const auto& [path, count] : counter.take())
        if (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0) n += count;
    return n;
}

// A mount given as a relative folder ("demo/game", as a player may type it) is
// answered from the held lists as its absolute spelling is: its folders are
// listed once, files made or removed after are seen at once, and the mounts
// set again under another working folder answer that folder's files.
TEST_F(MountsTest, RelativeMountsAreAnsweredFromTheHeldLists) {
    dir("here/demo/game/qbd");
    put("here/demo/game/qbd/reader.qbd");
    put("here/demo/game/qbd/only_here.qbd");
    dir("there/demo/game/qbd");
    put("there/demo/game/qbd/world.qbd");
    put("there/demo/game/qbd/only_there.qbd");
    settle(tmp.path());
    const CurrentFolder cwd(at("here"));
    korv3::add_mount("demo/game");
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    counter.watch(tmp / "here/demo/game");
    counter.watch(tmp / "here/demo/game/qbd");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), "demo/game/qbd/reader.qbd") << "round " << round;
        EXPECT_EQ(korv3::find_game_file("QBD\\READER.QBD"), "demo/game/qbd/reader.qbd") << "round " << round;
        EXPECT_EQ(korv3::find_game_file("qbd\\world.qbd"), "") << "round " << round;
        const int listed = listings(counter);
        if (round == 0) {
            EXPECT_GT(listed, 0);
        } else {
            EXPECT_EQ(listed, 0) << "round " << round;
        }
    }
    put("here/demo/game/qbd/world.qbd");
    EXPECT_EQ(korv3::find_game_file("qbd\\world.qbd"), "demo/game/qbd/world.qbd");
    fs::remove(at("here/demo/game/qbd/reader.qbd"));
    EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), "");
    EXPECT_EQ(korv3::find_game_file("qbd\\only_there.qbd"), "");
    {
        const CurrentFolder elsewhere(at("there"));
        korv3::set_mount_list(korv3::mount_list());
        EXPECT_EQ(korv3::find_game_file("qbd\\reader.qbd"), "");
        EXPECT_EQ(korv3::find_game_file("qbd\\only_here.qbd"), "");
        const std::string only = korv3::find_game_file("QBD\\ONLY_THERE.QBD");
        EXPECT_EQ(only, "demo/game/qbd/only_there.qbd");
        EXPECT_EQ(read_file(only), "there/demo/game/qbd/only_there.qbd");
        const std::string there = korv3::find_game_file("qbd\\world.qbd");
        EXPECT_EQ(there, "demo/game/qbd/world.qbd");
        EXPECT_EQ(read_file(there), "there/demo/game/qbd/world.qbd");
    }
}

// The lookup that holds no lists answers as the one that does, the disk's
// spelling of each component included, and sees a change at once.
TEST_F(MountsTest, TheUnheldLookupAnswersAsTheHeldOne) {
    dir("stage/QBD/C1");
    put("stage/QBD/C1/Reader.qbd");
    put("stage/QBD/world.qbd");
    put("stage/Korv3.exe");
    settle(tmp.path());
    const std::string stage = at("stage");
    for (const char* name : {"qbd/c1/reader.qbd", "QBD/C1/READER.QBD", "korv3.EXE", "qbd/World.qbd",
                             "qbd/c1/missing.qbd", "nothere/x", ""})
        EXPECT_EQ(korv3::find_ignoring_case_unheld(stage, name), korv3::find_ignoring_case(stage, name)) << name;
    EXPECT_EQ(korv3::find_ignoring_case_unheld(stage, "qbd/c1/reader.qbd"), stage + "/QBD/C1/Reader.qbd");
    EXPECT_EQ(korv3::find_ignoring_case_unheld(stage, "qbd/World.qbd"), stage + "/QBD/world.qbd");
    fs::remove(at("stage/QBD/world.qbd"));
    EXPECT_EQ(korv3::find_ignoring_case_unheld(stage, "qbd/World.qbd"), "");
    put("stage/QBD/C1/Other.qbd");
    EXPECT_EQ(korv3::find_ignoring_case_unheld(stage, "qbd/c1/other.QBD"), stage + "/QBD/C1/Other.qbd");
}

// Case-insensitive lookups keep each folder's list while the folder is
// unchanged: the answers stay those of a fresh listing, a second round lists
// nothing, and a name the program writes, or another renames, is seen at once.
TEST_F(MountsTest, CaseLookupsListEachFolderOnceAndSeeEveryChange) {
    const std::string game = dir("game");
    put("game/QBD/Reader.qbd");
    put("game/QBD/W0/F0.BIN");
    put("game/QBD/W0/f1.bin");
    put("game/QBD/dup.TXT");
    put("game/QBD/DUP.txt");  // differs from the other only in case: the first by bytes wins
    put("game/Maps/c1m1.txt");
    fs::create_symlink(tmp / "nowhere", tmp / "game" / "QBD" / "Gone.qbd");
    settle(tmp / "game");
    korv3::add_mount(game);

    const struct {
        std::string_view query, found;
    } cases[] = {
        {"qbd/reader.qbd", "game/QBD/Reader.qbd"},
        {"QBD\\READER.QBD", "game/QBD/Reader.qbd"},
        {"qbd/w0/f0.bin", "game/QBD/W0/F0.BIN"},
        {"Qbd/W0/F1.BIN", "game/QBD/W0/f1.bin"},
        {"qbd/dup.txt", "game/QBD/DUP.txt"},
        {"maps/C1M1.TXT", "game/Maps/c1m1.txt"},
        {"qbd/gone.qbd", ""},  // a link that leads nowhere
        {"qbd/none.qbd", ""},
        {"none/reader.qbd", ""},
        {"qbd/reader.qbd/x", ""},
    };
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* d : {"game", "game/QBD", "game/QBD/W0", "game/Maps"}) counter.watch(tmp / d);
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            const std::string want = c.found.empty() ? std::string() : at(c.found);
            EXPECT_EQ(korv3::find_game_file(c.query), want) << c.query << " in round " << round;
            EXPECT_EQ(korv3::find_ignoring_case(game, korv3::normalize_game_path(c.query)), want) << c.query;
        }
        // The first round lists each of the four folders once; later rounds none.
        EXPECT_EQ(listings(counter), round == 0 ? 4 : 0) << "round " << round;
    }

    // Written through the program's own write path into a folder it had listed.
    EXPECT_EQ(korv3::find_game_file("qbd/NEW.qbd"), "");
    std::FILE* f = korv3::open_game_file("QBD/New.qbd", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(korv3::find_game_file("qbd/NEW.qbd"), at("game/QBD/New.qbd"));
    // Renamed and removed by another hand.
    fs::rename(tmp / "game" / "Maps" / "c1m1.txt", tmp / "game" / "Maps" / "C1M1.TXT");
    EXPECT_EQ(korv3::find_game_file("maps/c1m1.txt"), at("game/Maps/C1M1.TXT"));
    fs::remove(tmp / "game" / "QBD" / "DUP.txt");
    EXPECT_EQ(korv3::find_game_file("qbd/dup.txt"), at("game/QBD/dup.TXT"));
    // A folder that replaces another of the same name is another folder.
    fs::remove_all(tmp / "game" / "QBD" / "W0");
    put("game/QBD/W0/F0.bin");
    settle(tmp / "game");
    EXPECT_EQ(korv3::find_game_file("qbd/w0/f0.bin"), at("game/QBD/W0/F0.bin"));
    EXPECT_EQ(korv3::find_game_file("qbd/w0/f1.bin"), "");
}

// A campaign's mounts: folders that are not there (one of them two levels
// deep), one spelled in another case than the disk's and the shared folder
// mounted again. Names most of them lack are answered from the kept lists
// without changing an answer, and a folder or a file made later by another
// hand is found at once.
TEST_F(MountsTest, MissingAndRepeatedMountFoldersKeepTheirAnswers) {
    const std::string game = dir("game");
    put("game/qbd/shared.qbd");
    put("game/qbd/c1/reader.qbd");
    put("game/qbd/c1/Maps/m1.txt");
    put("game/top.txt");
    settle(tmp / "game");
    for (const char* m : {"game", "game/qbd", "game/qbd/C1", "game/qbd/qbd/c1", "game/qbd", "game/qbd/qbd"})
        korv3::add_mount(at(m));

    const struct {
        std::string_view query, found;
    } cases[] = {
        {"shared.qbd", "game/qbd/shared.qbd"},
        {"SHARED.QBD", "game/qbd/shared.qbd"},
        {"reader.qbd", "game/qbd/c1/reader.qbd"},
        {"maps/M1.TXT", "game/qbd/c1/Maps/m1.txt"},
        {"top.txt", "game/top.txt"},
        {"qbd/c1/reader.qbd", "game/qbd/c1/reader.qbd"},
        {"net_05.qrd", ""},
        {"maps/m2.txt", ""},
        {"./net_05.qrd", ""},
        {"qbd/../top.txt", "game/qbd/../top.txt"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const std::string want = c.found.empty() ? std::string() : at(c.found);
            EXPECT_EQ(korv3::find_game_file(c.query), want) << c.query << " in round " << round;
        }
    }
    EXPECT_EQ(korv3::find_ignoring_case(at("game/QBD/qbd/c1"), "reader.qbd"), "");
    EXPECT_EQ(korv3::find_ignoring_case(at("game/QBD/c1"), "READER.qbd"), at("game/qbd/c1/reader.qbd"));

    // Made by another hand after the lists were kept (and told old at once,
    // so that only the stamps tell the change): a file in a listed folder,
    // then the folder that was not there, with a file in it.
    write_file(tmp / "game" / "qbd" / "net_05.qrd", "x");
    settle(tmp / "game");
    EXPECT_EQ(korv3::find_game_file("net_05.qrd"), at("game/qbd/net_05.qrd"));
    write_file(tmp / "game" / "qbd" / "qbd" / "c1" / "net_06.qrd", "x");
    settle(tmp / "game");
    EXPECT_EQ(korv3::find_game_file("net_06.qrd"), at("game/qbd/qbd/c1/net_06.qrd"));
    EXPECT_EQ(korv3::find_game_file("net_04.qrd"), "");
}
// The names of the folders looked into are held for the lookups, fresh
// folders too: every answer is the one the rules give (another spelling, the
// write folder first and joined exactly, missing everywhere, under mount
// folders that are not there, a folder or a dead link where a file is asked
// for), later rounds list no folder again, and every change to the folders,
// the program's own or another's, is seen by the next lookup.
TEST_F(StartUpTree, HeldListsAnswerAsTheRulesAndSeeEveryChange) {
    put("write/options.qrd");
    put("games/install/options.qrd");
    put("write/Mine.txt");
    put("games/install/QBD/Reader.QBD");
    put("games/install/QBD/W1/Net_01.QRD");
    put("mods/m2/qbd/w1/net_02.qrd");
    put("mods/m1/pilots/bob.kv3");
    put("games/shared.txt");
    dir("games/install/qbd2/reader.qbd");  // a folder where a file is asked for
    fs::create_symlink(at("games/install/nowhere"), at("games/install/QBD/Gone.qbd"));
    korv3::add_mount(at("games/install/qbd/w9"));
    korv3::add_mount(at("games/missing/deeper"));

    const struct {
        std::string_view query, found;
    } cases[] = {
        {"options.qrd", "write/options.qrd"},
        {"OPTIONS.QRD", "games/install/options.qrd"},
        {"mine.txt", ""},  // the write folder is joined exactly
        {"Mine.txt", "write/Mine.txt"},
        {"qbd\\reader.qbd", "games/install/QBD/Reader.QBD"},
        {"qbd/w1/net_01.qrd", "games/install/QBD/W1/Net_01.QRD"},
        {"QBD/W1/NET_02.QRD", "mods/m2/qbd/w1/net_02.qrd"},
        {"pilots/bob.kv3", ""},  // a user's file never comes from a mod
        {"shared.txt", "games/shared.txt"},
        {"qbd2/reader.qbd", ""},
        {"qbd/gone.qbd", ""},
        {"qbd/reader.qbd/x", ""},
        {"qbd/w1/net_03.qrd", ""},
        {"net_04.qrd", ""},
        {"nothere/net_04.qrd", ""},
    };
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* d : {"write", "games/install", "games/install/QBD", "games/install/QBD/W1", "games"})
        counter.watch(tmp / d);
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            const std::string want = c.found.empty() ? std::string() : at(c.found);
            EXPECT_EQ(korv3::find_game_file(c.query), want) << c.query << " in round " << round;
        }
        // The first round lists the folders; later ones none.
        const int listed = listings(counter);
        if (round > 0) {
            EXPECT_EQ(listed, 0) << "round " << round;
        }
    }

    const auto found = [&](std::string_view query) { return korv3::find_game_file(query); };
    // Written through the mounts, and by another hand, into folders listed.
    EXPECT_EQ(found("net_04.qrd"), "");
    std::FILE* f = korv3::open_game_file("net_04.qrd", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(found("NET_04.qrd"), "");  // the write folder is joined exactly
    EXPECT_EQ(found("net_04.qrd"), at("write/net_04.qrd"));
    write_file(tmp / "games" / "install" / "QBD" / "W1" / "Net_03.qrd", "x");
    EXPECT_EQ(found("qbd/w1/net_03.qrd"), at("games/install/QBD/W1/Net_03.qrd"));
    // Renamed and removed.
    fs::rename(tmp / "games" / "install" / "QBD" / "Reader.QBD",
               tmp / "games" / "install" / "QBD" / "reader.qbd");
    EXPECT_EQ(found("QBD/READER.QBD"), at("games/install/QBD/reader.qbd"));
    fs::remove(tmp / "write" / "options.qrd");
    EXPECT_EQ(found("options.qrd"), at("games/install/options.qrd"));
    // A mount folder that was not there is made, two levels deep.
    write_file(tmp / "games" / "missing" / "deeper" / "net_05.qrd", "x");
    EXPECT_EQ(found("net_05.qrd"), at("games/missing/deeper/net_05.qrd"));
    write_file(tmp / "games" / "install" / "QBD" / "w9" / "net_06.qrd", "x");
    EXPECT_EQ(found("net_06.qrd"), at("games/install/QBD/w9/net_06.qrd"));
    // A folder listed is replaced by another of the same name.
    fs::remove_all(tmp / "games" / "install" / "QBD" / "W1");
    write_file(tmp / "games" / "install" / "QBD" / "w1" / "net_07.qrd", "x");
    EXPECT_EQ(found("qbd/w1/net_01.qrd"), "");
    EXPECT_EQ(found("qbd/W1/net_07.qrd"), at("games/install/QBD/w1/net_07.qrd"));
    // A mount folder itself moved away and another put in its place.
    fs::rename(tmp / "games" / "install", tmp / "games" / "install-old");
    write_file(tmp / "games" / "install" / "qbd" / "net_08.qrd", "x");
    EXPECT_EQ(found("qbd/reader.qbd"), "");
    EXPECT_EQ(found("qbd/net_08.qrd"), at("games/install/qbd/net_08.qrd"));
    EXPECT_EQ(found("options.qrd"), "");
}

// The held lists follow the notices of each name made or gone instead of
// listing the folder again: after the program's own writes (a file put in
// place under a temporary name) and another hand's (a file renamed in
// another case, a folder made with a file in it, a file made and removed),
// every answer is the disk's and no watched folder was listed again; a name
// made is looked at on the disk, so a link put there that leads out of the
// write folder is refused.
TEST_F(StartUpTree, HeldListsFollowTheNoticesWithoutListingAgain) {
    const std::string victim = put("outside/victim.txt");
    put("write/pilots/Bob.kv3");
    put("games/install/qbd/reader.qbd");
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* d : {"write", "write/pilots", "games/install", "games/install/qbd"})
        counter.watch(tmp / d);
    const auto found = [](std::string_view query) { return korv3::find_game_file(query); };
    EXPECT_EQ(found("pilots/Bob.kv3"), at("write/pilots/Bob.kv3"));
    EXPECT_EQ(found("qbd/READER.qbd"), at("games/install/qbd/reader.qbd"));
    EXPECT_EQ(korv3::mount_list_dir("pilots\\*.kv3"), Names{"Bob.kv3"});
    listings(counter);

    std::FILE* f = korv3::open_game_file("pilots\\Cy.kv3", "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    write_file(tmp / "write" / "pilots" / "Bob.kv3.tmp", "new");
    fs::rename(tmp / "write" / "pilots" / "Bob.kv3.tmp", tmp / "write" / "pilots" / "Bob.kv3");
    fs::rename(tmp / "games" / "install" / "qbd" / "reader.qbd",
               tmp / "games" / "install" / "qbd" / "Reader.QBD");
    put("games/install/qbd/w1/net.qrd");
    write_file(tmp / "write" / "scratch.txt", "x");
    fs::remove(tmp / "write" / "scratch.txt");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(found("pilots/Cy.kv3"), at("write/pilots/Cy.kv3"));
        EXPECT_EQ(found("pilots/cy.kv3"), "");  // the write folder is joined exactly
        EXPECT_EQ(found("pilots/Bob.kv3"), at("write/pilots/Bob.kv3"));
        EXPECT_EQ(found("pilots/Bob.kv3.tmp"), "");
        EXPECT_EQ(korv3::mount_list_dir("pilots\\*.kv3"), (Names{"Bob.kv3", "Cy.kv3"}));
        EXPECT_EQ(found("qbd/reader.qbd"), at("games/install/qbd/Reader.QBD"));
        EXPECT_EQ(found("QBD/W1/NET.qrd"), at("games/install/qbd/w1/net.qrd"));
        EXPECT_EQ(found("scratch.txt"), "");
        EXPECT_EQ(korv3::write_path("pilots\\Cy.kv3"), at("write/pilots/Cy.kv3"));
    }
    EXPECT_EQ(listings(counter), 0);

    fs::remove(tmp / "write" / "pilots" / "Cy.kv3");
    fs::create_symlink(victim, tmp / "write" / "pilots" / "Cy.kv3");
    StderrCapture cap;
    EXPECT_EQ(found("pilots/Cy.kv3"), "");
    EXPECT_EQ(korv3::write_path("pilots\\Cy.kv3"), "");
    EXPECT_EQ(korv3::mount_list_dir("pilots\\*.kv3"), Names{"Bob.kv3"});
    EXPECT_EQ(cap.take(), refusal(at("write/pilots/Cy.kv3")));
}

// A folder's held entries: its names in byte order with what each is as its
// listing told it (a link unknown, whatever it leads to); none for a folder
// that is not there or is a file; a name made or removed is seen at once.
TEST_F(MountsTest, HeldFolderEntriesTellNamesAndKindsAndSeeChanges) {
    using Entry = platform::FolderCursor::Entry;
    put("game/b.txt");
    put("game/A.txt");
    dir("game/qbd");
    fs::create_symlink(tmp / "game" / "b.txt", tmp / "game" / "link.txt");
    std::vector<std::string> names;
    std::vector<Entry> kinds;
    ASSERT_TRUE(korv3::held_folder_entries(at("game"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "link.txt", "qbd"}));
    EXPECT_EQ(kinds, (std::vector<Entry>{Entry::file, Entry::file, Entry::unknown, Entry::folder}));
    for (const std::string_view missing : {"game/none", "game/b.txt", "nowhere/deeper"}) {
        EXPECT_FALSE(korv3::held_folder_entries(at(missing), names, kinds)) << missing;
        EXPECT_TRUE(names.empty()) << missing;
    }
    put("game/c.txt");
    fs::remove(tmp / "game" / "A.txt");
    ASSERT_TRUE(korv3::held_folder_entries(at("game"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "c.txt", "link.txt", "qbd"}));
    put("game/none/x.txt");
    ASSERT_TRUE(korv3::held_folder_entries(at("game/none"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"x.txt"}));
}

// Lists let go as a run's loop ends: until they are held again, nothing is
// held (a list held then would be watched again, and the exit would wait for
// that watch), and lookups ask the disk, so a name made or removed is seen.
// Held again, a folder's list is taken afresh and watched again.
TEST_F(MountsTest, ListsLetGoHoldNothingUntilHeldAgain) {
    put("game/a.txt");
    std::vector<std::string> names;
    std::vector<platform::FolderCursor::Entry> kinds;
    ASSERT_TRUE(korv3::held_folder_entries(at("game"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt"}));
    korv3::let_go_of_folder_lists();
    korv3::let_go_of_folder_lists();
    korv3::add_mount(at("game"));
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(korv3::held_folder_entries(at("game"), names, kinds)) << round;
        put(round == 0 ? "game/b.txt" : "game/c.txt");
        fs::remove(tmp / "game" / (round == 0 ? "a.txt" : "b.txt"));
        EXPECT_NE(korv3::find_game_file(round == 0 ? "B.TXT" : "c.txt"), "") << round;
        EXPECT_EQ(korv3::find_game_file(round == 0 ? "a.txt" : "b.txt"), "") << round;
    }
    korv3::hold_folder_lists();
    ASSERT_TRUE(korv3::held_folder_entries(at("game"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"c.txt"}));
    put("game/d.txt");
    ASSERT_TRUE(korv3::held_folder_entries(at("game"), names, kinds));
    EXPECT_EQ(names, (std::vector<std::string>{"c.txt", "d.txt"}));
}

// A plain file is a regular file itself: the held lists' answer is the
// disk's own, before and after the folders change.
TEST_F(MountsTest, PlainFileInAnswersAsTheEntryItself) {
    const std::string game = dir("game");
    put("game/qbd/reader.qbd");
    put("game/top.txt");
    dir("game/folder.qbd");
    fs::create_symlink(tmp / "game" / "top.txt", tmp / "game" / "link.txt");
    fs::create_symlink(tmp / "game" / "qbd", tmp / "game" / "linked");
    fs::create_symlink(tmp / "nowhere", tmp / "game" / "dead.txt");
    const struct {
        std::string_view folder, path;
        bool plain;
    } cases[] = {
        {"game", "top.txt", true},         {"game", "qbd/reader.qbd", true},
        {"game", "QBD/reader.qbd", false}, {"game", "folder.qbd", false},
        {"game", "link.txt", false},       {"game", "linked/reader.qbd", true},
        {"game", "dead.txt", false},       {"game", "none.txt", false},
        {"game", "top.txt/x", false},      {"game/missing", "x.txt", false},
        {"game/qbd", "reader.qbd", true},  {"missing/deeper", "x.txt", false},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases)
            EXPECT_EQ(korv3::plain_file_in(at(c.folder), c.path), c.plain)
                << c.folder << " " << c.path << " in round " << round;
    }
    // Changed: a file put where a link was, a link where a file was, a folder made.
    fs::remove(tmp / "game" / "link.txt");
    put("game/link.txt");
    fs::remove(tmp / "game" / "top.txt");
    fs::create_symlink(tmp / "game" / "link.txt", tmp / "game" / "top.txt");
    put("game/missing/x.txt");
    EXPECT_TRUE(korv3::plain_file_in(game, "link.txt"));
    EXPECT_FALSE(korv3::plain_file_in(game, "top.txt"));
    EXPECT_TRUE(korv3::plain_file_in(at("game/missing"), "x.txt"));
}

// Write paths are told by the held lists when no step is a link: a link put
// in the write folder by another hand after the lists were taken, in place
// of a file, of a folder on the way or of a name not made yet, is refused by
// the next write path, and the answers between are those of the disk.
TEST_F(StartUpTree, WritePathsSeeLinksPlantedAfterTheListsAreHeld) {
    const std::string victim = put("outside/victim.txt");
    put("write/saves/a.sav");
    dir("write/saves/deep");
    const auto write_path = [](const char* path) { return korv3::write_path(path); };
    const auto ask_all = [&] {
        // Every case once, so that the lists are held before the next change.
        for (const char* p :
             {"saves\\a.sav", "saves\\new.sav", "saves\\deep\\x.sav", "pilots\\games", "saves\\deep"})
            write_path(p);
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(write_path("saves\\a.sav"), at("write/saves/a.sav"));
        EXPECT_EQ(write_path("saves\\new.sav"), at("write/saves/new.sav"));
        EXPECT_EQ(write_path("saves\\deep\\x.sav"), at("write/saves/deep/x.sav"));
        EXPECT_EQ(write_path("saves\\deep"), at("write/saves/deep"));
        EXPECT_EQ(write_path("pilots\\games"), at("write/pilots/games"));
        EXPECT_EQ(write_path("SAVES\\A.SAV"), at("write/SAVES/A.SAV"));  // joined exactly
    }
    const struct {
        const char* what;
        std::function<void()> change;
        const char* path;
    } cases[] = {
        {"a file replaced by a link out",
         [&] {
             fs::remove(at("write/saves/a.sav"));
             fs::create_symlink(victim, at("write/saves/a.sav"));
         },
         "saves\\a.sav"},
        {"a link out where nothing was",
         [&] { fs::create_symlink(at("outside/planted.txt"), at("write/saves/new.sav")); }, "saves\\new.sav"},
        {"a folder on the way replaced by a link out",
         [&] {
             fs::remove_all(at("write/saves/deep"));
             fs::create_directory_symlink(at("outside"), at("write/saves/deep"));
         },
         "saves\\deep\\x.sav"},
        {"a folder not made yet made as a link out",
         [&] { fs::create_directory_symlink(at("outside"), at("write/pilots")); }, "pilots\\games"},
    };
    for (const auto& c : cases) {
        ask_all();
        c.change();
        StderrCapture cap;
        EXPECT_EQ(write_path(c.path), "") << c.what;
        EXPECT_NE(cap.take(), "") << c.what;
    }
    EXPECT_EQ(read_file(victim), "outside/victim.txt");
}

// A folder's files across the mounts are taken from the held lists: a later
// round lists no folder again, and every change by another hand (a file made
// or removed, a file replaced by a link, the folder replaced by a link out of
// the write folder, a mount folder four levels below what is there made) is
// seen by the next listing.
TEST_F(StartUpTree, ListingsFromTheHeldListsSeeEveryChange) {
    put("write/pilots/Bob.kv3");
    put("write/pilots/other.txt");
    dir("write/pilots/folder.kv3");
    put("games/install/pilots/ann.kv3");
    put("outside/x.kv3");
    fs::create_symlink(at("write/pilots/Bob.kv3"), at("write/pilots/link.kv3"));
    korv3::add_mount(at("games/gone/a/b/c"));
    kv3test::OpenCounter counter;
    if (!counter.ok()) GTEST_SKIP() << "no inotify here";
    for (const char* d : {"write", "write/pilots", "games/install", "games/install/pilots", "games"})
        counter.watch(tmp / d);
    const auto list = [] { return korv3::mount_list_dir("pilots\\*.kv3"); };
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(list(), (Names{"ann.kv3", "Bob.kv3"})) << "round " << round;
        EXPECT_EQ(korv3::mount_list_dir("Pilots/*.KV3"), (Names{"ann.kv3", "Bob.kv3"})) << "round " << round;
        const int listed = listings(counter);
        if (round > 0) {
            EXPECT_EQ(listed, 0) << "round " << round;
        }
    }
    put("write/pilots/cy.kv3");
    EXPECT_EQ(list(), (Names{"ann.kv3", "Bob.kv3", "cy.kv3"}));
    fs::remove(at("games/install/pilots/ann.kv3"));
    EXPECT_EQ(list(), (Names{"Bob.kv3", "cy.kv3"}));
    fs::remove(at("write/pilots/cy.kv3"));
    fs::create_symlink(at("write/pilots/Bob.kv3"), at("write/pilots/cy.kv3"));
    EXPECT_EQ(list(), (Names{"Bob.kv3"}));
    put("games/gone/a/b/c/pilots/deep.kv3");
    EXPECT_EQ(list(), (Names{"Bob.kv3", "deep.kv3"}));
    fs::rename(at("write/pilots"), at("write/pilots-old"));
    fs::create_directory_symlink(at("outside"), at("write/pilots"));
    StderrCapture cap;
    EXPECT_EQ(list(), (Names{"deep.kv3"}));
    EXPECT_EQ(cap.take(), refusal(at("write/pilots")));
    // A link out further up the way, above a real folder.
    put("outside/deep/y.kv3");
    put("write/saves/deep/z.kv3");
    EXPECT_EQ(korv3::mount_list_dir("saves\\deep\\*.kv3"), Names{"z.kv3"});
    fs::rename(at("write/saves"), at("write/saves-old"));
    fs::create_directory_symlink(at("outside"), at("write/saves"));
    StderrCapture again;
    EXPECT_EQ(korv3::mount_list_dir("saves\\deep\\*.kv3"), Names{});
    EXPECT_EQ(again.take(), refusal(at("write/saves/deep")));
}

#endif

// ---- Threads

TEST_F(MountsTest, LookupsWhileTheMainThreadChangesTheFolders) {
    const std::string a = put("a/qbd/x.qbd");
    const std::string b = put("b/qbd/x.qbd");
    korv3::Mounts first, second;
    first.folders = {at("a"), at("b")};
    second.folders = {at("b")};
    first.confined = second.confined = true;
    korv3::set_mount_list(first);
    StderrCapture cap;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 200 && !stop; ++i) {
                const std::string f = korv3::find_game_file("QBD\\x.qbd");
                if (f != a && f != b) ++bad;
                if (korv3::mount_list().folders.empty()) ++bad;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        korv3::set_mount_list(i % 2 ? first : second);
        korv3::add_mount(at("c"));
        korv3::refuses_escape("../threads-" + std::to_string(i % 4));
    }
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(cap.take(), refusal("../threads-0") + refusal("../threads-1") + refusal("../threads-2") +
                              refusal("../threads-3"));
}

// A file made on one thread is found by a lookup that starts after it on
// another, and one removed is no longer found, while both threads look up names
// from the same held lists.
TEST_F(MountsTest, HeldListsSeeChangesMadeOnAnotherThread) {
    korv3::add_mount(dir("game/qbd"));
    put("game/qbd/first.qrd");
    EXPECT_EQ(korv3::find_game_file("first.qrd"), at("game/qbd/first.qrd"));
    for (int i = 0; i < 40; ++i) {
        const std::string name = "net_" + std::to_string(i) + ".qrd";
        EXPECT_EQ(korv3::find_game_file(name), "");
        std::string made, gone;
        std::thread worker([&] {
            write_file(tmp / "game" / "qbd" / name, "x");
            made = korv3::find_game_file(name);
        });
        worker.join();
        EXPECT_EQ(made, at("game/qbd/" + name));
        EXPECT_EQ(korv3::find_game_file(name), made);
        fs::remove(tmp / "game" / "qbd" / name);
        std::thread other([&] { gone = korv3::find_game_file(name); });
        other.join();
        EXPECT_EQ(gone, "") << name;
    }
}

}  // namespace
