// The launcher of a test-build kv3 installs a catalog game's release end to
// end on SDL's offscreen driver: its releases list and files are file://
// homes, its SHA256SUMS signed by a key made at run time and named through
// the release-key door; the scripted install takes the release once the games
// lookup is in. Into the games folder, into a picked folder, and not at all
// when the SHA256SUMS is not signed. Then an installed game updated and
// uninstalled from its page, driven by the scripted keyboard moves. And the
// launcher updating itself from a signed release, driven by the pointer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sdlfe/launcher/settings_key.h"
#include "sdlfe/launcher_games/tests/zip_writer.h"
#include "sdlfe/update/tests/update_fixture.h"
#include "testing/testing.h"
#include "upgrades/update/game_check.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kAsset = "kv3vr-vr-v9.0.0-win64.zip";

// Runs kv3 with the environment given on top of this one; its exit code.
int run_kv3(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string word = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            replaced |= word.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(word);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> all{KV3_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, KV3_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool has_line(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}

class LauncherInstall : public ::testing::Test {
protected:
    // The release list of Varrow's Reach on a file:// home: the zip, its
    // SHA256SUMS and, when signed, its signature.
    std::string home(const std::string& name, bool sign) {
        const fs::path files = dir / name / "files";
        fs::create_directories(files);
        const std::string zip = kv3test::zip_bytes(
            {{"VR/kv3vr.exe", "MZ the expansion's program"}, {"VR/readme.txt", "read me"}});
        std::vector<upgrades::update::Asset> assets{updatetest::put_asset(files, kAsset, zip)};
        const std::string sums = updatetest::sums_text({{kAsset, zip}});
        assets.push_back(updatetest::put_asset(files, "SHA256SUMS", sums));
        if (sign) assets.push_back(updatetest::put_asset(files, "SHA256SUMS.sig", key.sign(sums)));
        std::string list = R"([{"tag_name": "vr-v9.0.0", "body": "", "assets": [)";
        for (std::size_t i = 0; i < assets.size(); ++i)
            list += std::string(i ? ", " : "") + R"({"name": ")" + assets[i].name +
                    R"(", "browser_download_url": ")" + assets[i].url + R"(", "size": 1})";
        list += "]}]";
        kv3test::write_file(dir / name / "varrows-reach-vevazur" / "releases.json", list);
        return "file://" + (dir / name).string() + "/{repo}/releases.json";
    }
    std::vector<std::string> env(const std::string& api) {
        const std::string none = "file://" + (dir / "offline").string();
        return {"HOME=" + dir.path().string(),
                "XDG_DATA_HOME=" + (dir / "xdg").string(),
                "TMPDIR=" + (dir / "temp").string(),
                "SDL_VIDEO_DRIVER=offscreen",
                "SDL_RENDER_DRIVER=software",
                "SDL_AUDIO_DRIVER=dummy",
                "KV3_LAUNCHER_NOVSYNC=1",
                "KV3_POINTER_HANDS_OFF=1",
                "KV3_CATALOG_URL=" + none + "/games.json",
                "KV3_UPDATE_API=" + none + "/releases",
                "KV3_UPDATE_WORLD=",
                "KV3_SEARCH_PROGRAM_DIR=",
                "KV3_GAMES_API=" + api,
                "KV3_GAMES_DIR=" + (dir / "games").string(),
                "KV3_RELEASE_KEY=" + key.public_hex(),
                "KV3_LAUNCHER_GAME_INSTALL=1",
                "KV3_LAUNCHER_FRAMES=10",
                "KV3_LAUNCHER_FRAMES_HOLD=checks",
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    kv3test::TempDir dir;
    updatetest::SigningKey key;
};

TEST_F(LauncherInstall, TheScriptedInstallTakesTheSignedReleaseIntoItsFolder) {
    fs::create_directories(dir / "temp");
    const std::string signed_home = home("home", true);

    // Into the games folder.
    const std::string w1 = (dir / "w1").string();
    ASSERT_EQ(run_kv3({"--write-dir", w1}, env(signed_home)), 0);
    std::string text = kv3test::read_file(fs::path(w1) / "kv3.log");
    const fs::path games = dir / "games";
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: DOWNLOADING VARROW'S REACH")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: Varrow's Reach 9.0.0 is installed.")) << text;
    EXPECT_TRUE(
        has_line(text, "kv3: launcher: games: vr now vr-v9.0.0 at " + (games / "vr" / "kv3vr.exe").string()))
        << text;
    EXPECT_TRUE(fs::is_regular_file(games / "vr" / "virirod-game.txt"));
    EXPECT_FALSE(fs::exists(games / ".incoming"));
    EXPECT_FALSE(fs::exists(games / ".vr.old"));

    // Into a picked folder that holds other files: the game's own folder inside it, named on the question.
    // The games folder's copy is gone first, or the start would know the game installed already.
    fs::remove_all(games);
    kv3test::write_file(dir / "mine" / "notes.txt", "mine");
    std::vector<std::string> to = env(signed_home);
    to.push_back("KV3_LAUNCHER_INSTALL_TO=" + (dir / "mine").string());
    const std::string w2 = (dir / "w2").string();
    ASSERT_EQ(run_kv3({"--write-dir", w2}, to), 0);
    text = kv3test::read_file(fs::path(w2) / "kv3.log");
    const fs::path place = dir / "mine" / "Varrow's Reach";
    EXPECT_TRUE(has_line(text, "kv3: launcher: Varrow's Reach goes into " + place.string())) << text;
    EXPECT_TRUE(
        has_line(text, "kv3: launcher: games: vr now vr-v9.0.0 at " + (place / "vr" / "kv3vr.exe").string()))
        << text;
    EXPECT_TRUE(fs::is_regular_file(place / "virirod-game-folder.txt"));
    EXPECT_FALSE(fs::exists(place / ".incoming"));
    EXPECT_EQ(sdlfe::read_settings_key(w2, "games_vr"), place.string());

    // A SHA256SUMS without its signature installs nothing.
    const std::string w3 = (dir / "w3").string();
    ASSERT_EQ(run_kv3({"--write-dir", w3}, env(home("unsigned", false))), 0);
    text = kv3test::read_file(fs::path(w3) / "kv3.log");
    EXPECT_TRUE(has_line(text,
                         "kv3: launcher: SHA256SUMS not signed by the game: nothing downloaded."))
        << text;
    EXPECT_FALSE(fs::exists(games / "vr"));
    EXPECT_FALSE(fs::exists(games / ".incoming"));
}

// A copy of Varrow's Reach that an earlier run installed, with a link out of
// its folder: the start knows it, the scripted install updates it, and the
// scripted moves then open its page, press UNINSTALL and answer UNINSTALL.
// Both removals (the old copy the update put aside, then the game) take the
// game's folder and leave what its link reached. A games-folder entry that is
// itself a link is not removed at all.
TEST_F(LauncherInstall, AnInstalledGameIsUpdatedThenUninstalledFromItsPage) {
    fs::create_directories(dir / "temp");
    const std::string signed_home = home("home", true);
    const fs::path games = dir / "games";
    kv3test::write_file(games / "virirod-games.txt", "# The launcher's games folder.\n");
    kv3test::write_file(games / "vr" / "kv3vr.exe", "MZ the expansion's old program");
    kv3test::write_file(games / "vr" / "virirod-game.txt",
                        upgrades::update::install_record_text({"vr", "vr-v8.0.0", "old.zip", "", "github"}));
    kv3test::write_file(dir / "outside" / "canary.txt", "alive");
    fs::create_symlink(dir / "outside", games / "vr" / "linked");

    std::vector<std::string> e = env(signed_home);
    e.push_back("KV3_LAUNCHER_NAV_LATE=1");
    // The expansion's gear, UNINSTALL on its page, UNINSTALL on the question.
    e.push_back("KV3_LAUNCHER_NAV=next,next,next,next,press,next,next,press,next,press");
    const std::string w = (dir / "w").string();
    ASSERT_EQ(run_kv3({"--write-dir", w}, e), 0);
    const std::string text = kv3test::read_file(fs::path(w) / "kv3.log");
    EXPECT_TRUE(has_line(text, "kv3: launcher: games: vr: installed vr-v8.0.0 (github) at " +
                                   (games / "vr" / "kv3vr.exe").string()))
        << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: UPDATING VARROW'S REACH")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: UNINSTALLING VARROW'S REACH")) << text;
    EXPECT_TRUE(
        has_line(text,
                 "kv3: launcher: Varrow's Reach was uninstalled. Your pilots, saves, settings and mods "
                 "are kept."))
        << text;
    EXPECT_FALSE(fs::exists(fs::symlink_status(games / "vr")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(games / ".vr.old")));
    EXPECT_EQ(kv3test::read_file(dir / "outside" / "canary.txt"), "alive");

    // The games folder's entry is a link to an install elsewhere (a junction's stand-in): the
    // update is refused for its unsigned sums, and the page's UNINSTALL removes nothing.
    const fs::path real = dir / "real" / "vr";
    kv3test::write_file(real / "kv3vr.exe", "MZ the expansion's old program");
    kv3test::write_file(real / "virirod-game.txt",
                        upgrades::update::install_record_text({"vr", "vr-v8.0.0", "old.zip", "", "github"}));
    fs::create_symlink(real, games / "vr");
    e = env(home("unsigned", false));
    e.push_back("KV3_LAUNCHER_NAV_LATE=1");
    // The expansion's UPDATE stays on the main screen before its gear.
    e.push_back("KV3_LAUNCHER_NAV=next,next,next,next,next,press,next,next,press,next,press");
    const std::string w2 = (dir / "w2").string();
    ASSERT_EQ(run_kv3({"--write-dir", w2}, e), 0);
    const std::string refused = kv3test::read_file(fs::path(w2) / "kv3.log");
    EXPECT_TRUE(has_line(refused, "kv3: launcher: work: UNINSTALLING VARROW'S REACH")) << refused;
    EXPECT_TRUE(has_line(refused, "kv3: launcher: Nothing was removed: " + (games / "vr").string() +
                                      " is not a game the launcher installed."))
        << refused;
    EXPECT_EQ(fs::symlink_status(games / "vr").type(), fs::file_type::symlink);
    EXPECT_TRUE(fs::is_regular_file(real / "kv3vr.exe"));
    EXPECT_TRUE(fs::is_regular_file(real / "virirod-game.txt"));
}

}  // namespace

namespace {

// The launcher's own update, driven by the pointer: past the Vulkan question to
// the main screen, CHECK FOR UPDATES, and (the scripted UPDATE NOW) the job
// that downloads the Setup its signed SHA256SUMS names and starts it: a
// stand-in Setup that leaves a mark. kv3 then ends. With the SHA256SUMS
// unsigned nothing starts and the launcher says why.
class LauncherUpdate : public ::testing::Test {
protected:
    std::string home(bool sign) {
        const fs::path files = dir / (sign ? "signed" : "unsigned");
        fs::remove_all(files);
        fs::create_directories(files);
        const std::string setup = "#!/bin/sh\necho started > '" + (dir / "setup-ran.txt").string() + "'\n";
        const std::string name = "KV3-Vevazur-Setup-v1.12.0.exe";
        std::vector<upgrades::update::Asset> assets{updatetest::put_asset(files, name, setup)};
        const std::string sums = updatetest::sums_text({{name, setup}});
        assets.push_back(updatetest::put_asset(files, "SHA256SUMS", sums));
        if (sign) assets.push_back(updatetest::put_asset(files, "SHA256SUMS.sig", key.sign(sums)));
        std::string list = R"([{"tag_name": "v1.12.0", "body": "- a newer launcher", "assets": [)";
        for (std::size_t i = 0; i < assets.size(); ++i)
            list += std::string(i ? ", " : "") + R"({"name": ")" + assets[i].name +
                    R"(", "browser_download_url": ")" + assets[i].url + R"(", "size": 1})";
        list += "]}]";
        kv3test::write_file(files / "releases.json", list);
        return "file://" + (files / "releases.json").string();
    }
    std::vector<std::string> env(const std::string& api) {
        const std::string none = "file://" + (dir / "offline").string();
        std::string wait;
        for (int i = 0; i < 8; ++i) wait += "move 5,5;";
        return {"HOME=" + dir.path().string(),
                "XDG_DATA_HOME=" + (dir / "xdg").string(),
                "TMPDIR=" + (dir / "temp").string(),
                "KV3_USUAL_FOLDER=" + (dir / "usual").string(),
                "SDL_VIDEO_DRIVER=offscreen",
                "SDL_RENDER_DRIVER=software",
                "SDL_AUDIO_DRIVER=dummy",
                "KV3_LAUNCHER_NOVSYNC=1",
                "KV3_POINTER_HANDS_OFF=1",
                "KV3_CATALOG_URL=" + none + "/games.json",
                "KV3_UPDATE_API=" + api,
                "KV3_UPDATE_WORLD=",
                "KV3_SEARCH_PROGRAM_DIR=",
                "KV3_GAMES_API=" + none + "/{repo}",
                "KV3_RELEASE_KEY=" + key.public_hex(),
                "KV3_VULKAN_CHECK=nodriver",
                "KV3_LAUNCHER_UPDATE_GO=1",
                "KV3_LAUNCHER_FRAMES=400",
                "KV3_LAUNCHER_FRAMES_HOLD=checks",
                "KV3_LAUNCHER_MOUSE=" + wait + "click 735,458;" + wait + wait + "click 543,457;" + wait,
                "ASAN_OPTIONS=detect_leaks=0"};
    }

    kv3test::TempDir dir;
    updatetest::SigningKey key;
};

TEST_F(LauncherUpdate, TheSignedSetupStartsAndTheLauncherEnds) {
    fs::create_directories(dir / "temp");
    ASSERT_EQ(run_kv3({}, env(home(true))), 0);
    const std::string text = kv3test::read_file(dir / "usual" / "kv3.log");
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: DOWNLOADING THE UPDATE")) << text;
    EXPECT_TRUE(has_line(text, "kv3: launcher: update: Downloaded and checked: KV3-Vevazur-Setup-v1.12.0.exe."))
        << text;
    EXPECT_TRUE(has_line(text,
                         "kv3: launcher: update: The new Setup is running: follow it, and the Vornhold launcher "
                         "opens again at its end (its last page's Launch box)."))
        << text;
    EXPECT_TRUE(kv3test::wait_until([this] { return fs::exists(dir / "setup-ran.txt"); }));
    // The loop ended with the update, well before its frame limit.
    const std::size_t end = text.find(" frames, ");
    ASSERT_NE(end, std::string::npos) << text;
    const std::size_t start = text.rfind("kv3: launcher: ", end) + std::strlen("kv3: launcher: ");
    EXPECT_LT(std::stoi(text.substr(start, end - start)), 400) << text;
}

TEST_F(LauncherUpdate, AnUnsignedSha256SumsStartsNothing) {
    fs::create_directories(dir / "temp");
    ASSERT_EQ(run_kv3({}, env(home(false))), 0);
    const std::string text = kv3test::read_file(dir / "usual" / "kv3.log");
    EXPECT_TRUE(has_line(text, "kv3: launcher: work: DOWNLOADING THE UPDATE")) << text;
    EXPECT_TRUE(has_line(text,
                         "kv3: launcher: update: SHA256SUMS not signed by the game: nothing downloaded."))
        << text;
    EXPECT_FALSE(fs::exists(dir / "setup-ran.txt"));
}

}  // namespace
