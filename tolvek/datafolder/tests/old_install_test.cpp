/*
 * Checks how a registry text is turned into an install folder, how a path text yields its parent,
 * and which folders the search for an old install proposes and in what order. FakeRegistry answers
 * registry lookups from a table for as long as it lives, and Env pins the environment variables,
 * so the expected lists don't depend on the machine. The Windows paths are handled as plain text;
 * only the start folder is made on disk, because its subfolders are listed.
 */
#include "tolvek/datafolder/old_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "testing/testing.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using tolvek::RegistryHive;

namespace {

// A registry made of a table: (hive, key, value name) -> text.
using RegistryTable = std::map<std::tuple<RegistryHive, std::string, std::string>, std::string>;

// The reader it installs holds this object's address, so the object must stay alive and in place
// for every lookup; the destructor clears the reader before the table goes.
class FakeRegistry {
public:
    explicit FakeRegistry(RegistryTable table) : table_(std::move(table)) {
        tolvek::set_registry_reader([this](RegistryHive hive, std::string_view key,
                                           std::string_view value) -> std::optional<std::string> {
            // Noted before the table is searched, so a miss counts as asked too. The hive is left
            // out: the same key asked in two hives gives two equal entries.
            asked_.push_back(std::string(key) + "|" + std::string(value));
            const auto it = table_.find({hive, std::string(key), std::string(value)});
            // A value that is absent gives no text at all, which differs from a value present with
            // empty text.
            if (it == table_.end()) return std::nullopt;
            return it->second;
        });
    }
    ~FakeRegistry() { tolvek::set_registry_reader({}); }
    const std::vector<std::string>& asked() const { return asked_; }

private:
    RegistryTable table_;
    std::vector<std::string> asked_;
};

constexpr const char* kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\korv3.exe";

TEST(NormaliseInstallPath, CleansARegistryText) {
    // The first row shows the steps: the enclosing quotes go, then the name ending in .exe, in any
    // letter case, is cut together with its separator. In the third row the mixed tail of space,
    // backslash, slash and space is trimmed as one run.
    const std::pair<const char*, const char*> cases[] = {
        {"\"C:\\Games\\Old\\Korv3.EXE\"", "C:\\Games\\Old"},
        {"C:\\Games\\Old\\", "C:\\Games\\Old"},
        {"C:\\Games\\Old \\/ ", "C:\\Games\\Old"},
        {"\"", "\""},      // one character: not enclosed
        {"\"\"", ""},      // enclosed nothing
        {".exe", ".exe"},  // not more than 4 characters
        {"a.exe", ""},     // a lone program name has no folder
        {"D:/x/setup.Exe", "D:/x"},
        {"C:\\Old.exe\\", "C:\\"},  // the trailing separator goes first, then the program's folder
        {"\\/ ", ""},               // only separators and spaces
        {"  C:\\In \"side\" ", "  C:\\In \"side\""},  // leading blanks and inner quotes stay
        {"C:\\Old\t", "C:\\Old\t"},                   // a tab is not trimmed
        {"x", "x"},
    };
    for (const auto& [text, folder] : cases) EXPECT_EQ(tolvek::normalise_install_path(text), folder) << text;
}

TEST(ParentText, RootsAndNames) {
    // A root is its own parent, so a climb through parents has to stop when the text no longer
    // changes. A run of separators counts as one: "a/b//c" gives "a/b". A bare name gives an empty
    // text.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Games\\Old\\Korv3.exe", "D:\\Games\\Old"},
        {"C:\\Games", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:", "C:"},
        {"/", "/"},
        {"/usr", "/"},
        {"a/b//c", "a/b"},
        {"name", ""},
        {"", ""},
    };
    for (const auto& [path, parent] : cases) EXPECT_EQ(tolvek::parent_text(path), parent) << path;
}

struct Env {
    ScopedEnv x86{"ProgramFiles(x86)", "C:\\PF86"};
    ScopedEnv pf{"ProgramFiles", "C:\\PF"};
    // The same folder as ProgramFiles, so the search meets it twice and must list it once.
    ScopedEnv w6432{"ProgramW6432", "C:\\PF"};
    // With no system drive named, the expected candidates fall on C:.
    ScopedEnv drive{"SystemDrive", nullptr};
};

TEST(FindOldGameInstall, CandidatesComeInTheirOrderEachOnce) {
    Env env;
    const std::string key = "Pub\\Korvash 3\\1.0";
    // Repeats are compared with letter case: "C:\games\old" stays beside "C:\Games\Old", while the
    // quoted program path cleans to the latter and is dropped. The two long values mark the length
    // limit: 1023 characters are kept, 1024 are not.
    FakeRegistry registry({
        {{RegistryHive::machine_32, "SOFTWARE\\" + key, "Program"}, "C:\\Games\\Old\\"},
        {{RegistryHive::machine_32, kAppPaths, "Path"}, "C:\\games\\old"},
        {{RegistryHive::machine_32, kAppPaths, ""}, "\"C:\\Games\\Old\\Korv3.EXE\""},
        {{RegistryHive::machine_64, "SOFTWARE\\" + key, "Program"}, std::string(1024, 'x')},
        {{RegistryHive::machine_64, kAppPaths, ""}, "D:\\Native"},
        {{RegistryHive::user, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\WOW6432Node\\" + key,
          "Program"},
         "E:\\Store32"},
        {{RegistryHive::user, "Software\\Classes\\VirtualStore\\MACHINE\\SOFTWARE\\" + key, "Program"},
         std::string(1023, 'y')},
    });
    kv3test::TempDir dir;
    const fs::path start = dir / "kit";
    // Only plain folders should be listed: .hidden, the file and the link made below must all be
    // missing from the result.
    for (const char* sub : {"b", "a", ".hidden", "a b"}) fs::create_directories(start / sub);
    kv3test::write_file(start / "file", "x");
    fs::create_directory_symlink(start / "a", start / "link");

    tolvek::OldInstallHints hints;
    hints.registry_values = {{key, "Program"}};
    hints.programs = {"korv3.exe"};
    hints.folders = {"Pub/Korvash 3"};
    // "Pub/Korvash 3" is in both lists, yet C:\Pub\Korvash 3 is expected once, and ahead of
    // Games/KV3.
    hints.drive_folders = {"Games/KV3", "Pub/Korvash 3"};
    hints.list_subfolders = true;
    const std::string s = start.string();
    const std::string parent = dir.path().string();
    // The slash and space added to the start folder must be trimmed, or its entries would differ
    // from s.
    const std::vector<std::string> got = tolvek::find_old_game_install(hints, s + "/ ");

    std::vector<std::string> want = {
        "C:\\Games\\Old",
        "C:\\games\\old",
        "D:\\Native",
        "E:\\Store32",
        std::string(1023, 'y'),
        "C:\\PF86\\Pub\\Korvash 3",
        "C:\\PF\\Pub\\Korvash 3",
        "C:\\Pub\\Korvash 3",
        "C:\\Games\\KV3",
        // The parent's one subfolder is the start folder itself, listed already.
        s,
        s + "/a",
        s + "/a b",
        s + "/b",
        parent,
    };
    EXPECT_EQ(got, want);

    // The machine's values are read in the 32-bit view first, each pair before
    // the App Paths entry's "Path" and default value.
    const std::vector<std::string> first_asked(registry.asked().begin(), registry.asked().begin() + 3);
    EXPECT_EQ(first_asked,
              (std::vector<std::string>{"SOFTWARE\\" + key + "|Program", std::string(kAppPaths) + "|Path",
                                        std::string(kAppPaths) + "|"}));
}

TEST(FindOldGameInstall, NoStartFolderNoSubfoldersAndTheBundle) {
    Env env;
    // Declared after env, so it overrides the unset drive and is undone first.
    ScopedEnv drive("SystemDrive", "Z:");
    FakeRegistry registry({});
    tolvek::OldInstallHints hints;
    hints.drive_folders = {"KV3"};
    EXPECT_EQ(tolvek::find_old_game_install(hints, ""), (std::vector<std::string>{"Z:\\KV3"}));
    // From inside a bundle the climb gives the start folder, its parent, and then the folder that
    // holds Game.app; Game.app itself is not a candidate.
    EXPECT_EQ(tolvek::find_old_game_install(hints, "/nowhere/Apps/Game.app/Contents/MacOS"),
              (std::vector<std::string>{"Z:\\KV3", "/nowhere/Apps/Game.app/Contents/MacOS",
                                        "/nowhere/Apps/Game.app/Contents", "/nowhere/Apps"}));
}

TEST(FindOldGameInstall, AtMost200SubfoldersSorted) {
    Env env;
    FakeRegistry registry({});
    kv3test::TempDir dir;
    // Names d1000 to d1204 have equal width, so text order is also number order, and five of them
    // exceed the limit.
    for (int i = 0; i < 205; ++i) fs::create_directory(dir / ("d" + std::to_string(1000 + i)));
    tolvek::OldInstallHints hints;
    hints.list_subfolders = true;
    const std::vector<std::string> got = tolvek::find_old_game_install(hints, dir.path().string());
    // The start folder, 200 of its subfolders, then its parent.
    ASSERT_GE(got.size(), 202u);
    // Entry 0 is the start folder, so the subfolders fill entries 1 to 200 and the parent is entry
    // 201. Only a minimum size is required above, since what follows the parent depends on where
    // the temporary folder lies.
    EXPECT_TRUE(std::is_sorted(got.begin() + 1, got.begin() + 201));
    EXPECT_EQ(got[201], dir.path().parent_path().string());
    for (std::size_t i = 1; i <= 200; ++i) EXPECT_EQ(fs::path(got[i]).parent_path(), dir.path()) << got[i];
}

}  // namespace
