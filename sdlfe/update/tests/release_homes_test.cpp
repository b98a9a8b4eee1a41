/*
 * Tests the launcher's side of updating: where releases are looked for, which file suits an
 * install kind, how that kind is found, how a downloaded Setup is started and how the launcher
 * checks for its own new version. The kind tests steer the code with environment variables and
 * real folders in a TempDir. The last two tests start real programs, a shell script and the
 * system's curl, so they need a POSIX system that has both.
 */
#include "sdlfe/update/release_homes.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdlfe/update/install_kind.h"
#include "sdlfe/update/test_doors.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "testing/testing.h"
#include "tolvek/files/kit_paths.h"

namespace fs = std::filesystem;
using updatetest::file_url;

namespace {

TEST(HomeAddresses, OverrideAndBuiltIn) {
    // A bar splits the override into homes, kept in order, and the last one is the preferred one.
    // That is why a home standing alone, as further down, is preferred too.
    const auto two = sdlfe::home_addresses("file:///a/{repo}.json|file:///b/{repo}/{repo}", "kv3", 40);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].url, "file:///a/kv3.json");
    EXPECT_FALSE(two[0].preferred);
    EXPECT_EQ(two[1].url, "file:///b/kv3/{repo}");  // only the first "{repo}" is filled
    EXPECT_TRUE(two[1].preferred);
    // A bar at the end still makes a second home, which is why one[1] can be read here.
    const auto one = sdlfe::home_addresses("https://h/x|", "", 40);
    EXPECT_EQ(one[1].url, "");
    const auto single = sdlfe::home_addresses("https://h/{repo}releases", "", 40);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].url, "https://h/releases");
    EXPECT_TRUE(single[0].preferred);

    // A null override leads to the built-in homes. The 20 passed in appears as per_page in the
    // second address, while the first asks for limit=40 in the same call.
    const auto builtin = sdlfe::home_addresses(nullptr, "r", 20);
    ASSERT_EQ(builtin.size(), 2u);
    EXPECT_TRUE(builtin[0].url.ends_with("/api/v1/repos/vornhold/r/releases?limit=40")) << builtin[0].url;
    EXPECT_FALSE(builtin[0].preferred);
    EXPECT_TRUE(builtin[1].url.ends_with("/repos/vornhold/r/releases?per_page=20")) << builtin[1].url;
    // The ending checked above would also fit an address with /api/v1 before /repos, so this line
    // is what tells the two homes apart.
    EXPECT_EQ(builtin[1].url.find("/api/v1/"), std::string::npos);
    EXPECT_TRUE(builtin[1].preferred);
    EXPECT_EQ(sdlfe::fill_repo("x", "no place"), "no place");
}

TEST(ReleaseAssetName, SetupOnlyForTheSetupKinds) {
    // Walks the numbers 0 to 6 so that each kind but the two Setup ones is held to the zip. A kind
    // numbered 7 or more would need a higher bound.
    for (int kind = 0; kind <= 6; ++kind) {
        const bool setup =
            kind == sdlfe::kind_windows_setup_user || kind == sdlfe::kind_windows_setup_machine;
        EXPECT_EQ(sdlfe::release_asset_name(static_cast<sdlfe::InstallKind>(kind)),
                  setup ? "Korv3-Setup-{tag}.exe" : "Korv3-{tag}-win64.zip")
            << kind;
    }
}

TEST(InstallKind, TheVariableDecidesAlone) {
    // The value must match exactly: "Dev" with a capital and "mac " with a space at its end are
    // both unknown, with no trimming and no fallback to a search of folders.
    const std::vector<std::pair<const char*, sdlfe::InstallKind>> cases = {
        {"dev", sdlfe::kind_development},
        {"setup-user", sdlfe::kind_windows_setup_user},
        {"setup-machine", sdlfe::kind_windows_setup_machine},
        {"folder", sdlfe::kind_folder},
        {"appimage", sdlfe::kind_appimage},
        {"mac", sdlfe::kind_mac_app},
        {"Dev", sdlfe::kind_unknown},
        {"setup", sdlfe::kind_unknown},
        {"", sdlfe::kind_unknown},
        {"mac ", sdlfe::kind_unknown},
    };
    for (const auto& [value, kind] : cases) {
        kv3test::ScopedEnv env("KV3_INSTALL_KIND", value);
        EXPECT_EQ(sdlfe::install_kind(), kind) << value;
        EXPECT_EQ(sdlfe::install_kind_in(""), kind) << value;
    }
}

TEST(InstallKind, BySetupMarkAndProgramFolders) {
    kv3test::TempDir dir;
    // Must be unset, or its value would settle the kind before any folder is looked at.
    kv3test::ScopedEnv kind("KV3_INSTALL_KIND", nullptr);
    kv3test::ScopedEnv w6432("ProgramW6432", nullptr);
    kv3test::ScopedEnv x86("ProgramFiles(x86)", "");
    kv3test::ScopedEnv pf("ProgramFiles", (dir / "Programs").string().c_str());
    // A machine Setup needs both the mark, a file unins000.exe, and a place below a program
    // folder. Without the mark the kind is a plain folder; with it but elsewhere, it is a user's
    // Setup. "Programs/../Users/x" begins like the program folder yet leads out of it, so
    // comparing the paths as plain text would fail that row.
    const struct {
        const char* folder;
        bool mark;
        sdlfe::InstallKind kind;
    } cases[] = {
        {"Programs/Korv3/", true, sdlfe::kind_windows_setup_machine},
        {"Programs/Korv3", false, sdlfe::kind_folder},
        {"Programs", true, sdlfe::kind_windows_setup_user},  // the folder itself is "."
        {"Programs/.hidden", true, sdlfe::kind_windows_setup_user},
        {"Users/me/Korv3", true, sdlfe::kind_windows_setup_user},
        {"Programs/../Users/x", true, sdlfe::kind_windows_setup_user},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir / c.folder;
        fs::create_directories(folder);
        // The first two rows use the same folder, with and without the mark, so the mark of an
        // earlier row has to go first.
        fs::remove_all(folder / "unins000.exe");
        if (c.mark) kv3test::write_file(folder / "unins000.exe", "");
        EXPECT_EQ(sdlfe::install_kind_in(folder.string()), c.kind) << c.folder;
    }
    // A folder of the mark's name is no Setup.
    fs::remove(dir / "Programs/Korv3/unins000.exe");
    fs::create_directories(dir / "Programs/Korv3/unins000.exe");
    EXPECT_EQ(sdlfe::install_kind_in((dir / "Programs/Korv3").string()), sdlfe::kind_folder);
    EXPECT_EQ(sdlfe::install_kind_in(""), sdlfe::kind_unknown);
    // The first program folder that holds it counts, unset ones skipped.
    kv3test::ScopedEnv w("ProgramW6432", (dir / "Users").string().c_str());
    // The same folder gave a user's Setup in the table. Its mark is still there from the loop, and
    // only the new program folder, Users, changes the answer.
    EXPECT_EQ(sdlfe::install_kind_in((dir / "Users/me/Korv3").string()), sdlfe::kind_windows_setup_machine);
}

TEST(NewSetup, GoneStartedOrNot) {
    kv3test::TempDir dir;
    // Something of that name exists, but a folder can't be run, so it must get the same answer as
    // the missing file below.
    fs::create_directories(dir / "folder.exe");
    tolvek::Outcome o = sdlfe::run_new_setup((dir / "folder.exe").string());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text, "The downloaded file is gone: nothing was installed.");
    EXPECT_EQ(sdlfe::run_new_setup((dir / "missing.exe").string()).text, o.text);

    // A test program stands in for the Setup: it leaves a mark and ends.
    const fs::path setup = dir / "setup.sh";
    // The script finds its folder from $0, so the mark lands in the temporary folder whatever the
    // working folder is.
    kv3test::write_file(setup, "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    fs::permissions(setup, fs::perms::owner_all);
    o = sdlfe::run_new_setup(setup.string());
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.text,
              "The new Setup is running: follow it, and the Vornhold launcher opens again at its end (its "
              "last page's "
              "Launch box).");
    // The program runs on its own; wait for its mark (an empty file: there is, or is not).
    EXPECT_TRUE(kv3test::wait_until([&dir] { return fs::exists(dir / "ran"); }));

    const fs::path not_a_program = dir / "plain.txt";
    kv3test::write_file(not_a_program, "text");
    // Without an execute bit the file is there but can't be started, which sets this case apart
    // from the missing one above.
    fs::permissions(not_a_program, fs::perms::owner_read | fs::perms::owner_write);
    o = sdlfe::run_new_setup(not_a_program.string());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.text,
              "The new Setup could not be started: run it yourself from " + not_a_program.string() + ".");
}

TEST(OwnUpdate, TwoFileHomesFromTheOverride) {
    // ASSERT and not EXPECT: without the test doors the override below isn't read, and the check
    // would go to the built-in homes.
    ASSERT_TRUE(sdlfe::launcher_test_doors_built());
    kv3test::TempDir dir;
    updatetest::RealCurl curl;
    const std::string list =
        R"([{"tag_name":"v1.12.0","assets":[{"name":"KV3-Vevazur-Setup-v1.12.0.exe","browser_download_url":"file:///x","size":3}]}])";
    // Only b gets a list. The address of a points at no file, so the check has to fail there and
    // go on to b.
    kv3test::write_file(dir / "b/releases.json", list);
    const std::string a = file_url(dir / "a/releases.json");
    const std::string b = file_url(dir / "b/releases.json");
    kv3test::ScopedEnv env("KV3_UPDATE_API", (a + "|" + b).c_str());
    updatetest::Stdout out;
    const upgrades::update::Verdict v = sdlfe::check_own_update("v1.11.0");
    const std::string log = out.take();
    EXPECT_EQ(v.kind, upgrades::update::Verdict::Kind::newer) << v.text;
    EXPECT_EQ(v.release.tag, "v1.12.0");
    // What follows a's address is left open, as it tells how that home failed. Two line ends in
    // all mean one line for each home, in the order they were tried.
    EXPECT_TRUE(log.starts_with("kv3: launcher: update check at " + a + ": ")) << log;
    EXPECT_TRUE(log.ends_with("kv3: launcher: update check at " + b + ": answered\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

}  // namespace
