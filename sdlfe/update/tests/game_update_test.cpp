/*
 * Tests how version, data folder, install kind, trust settings and environment become an update
 * source, and what a check and a download make of that source. Trust is state shared by the
 * process: set_update_trust fills it and reset_update_trust clears it, so a test that needs it
 * unset resets it first. The world variables are held by ScopedEnv objects that count as long as
 * their scope lasts. The last test goes the whole way, from signed releases on disk through the
 * source, the verdict and the work folder to the downloaded archive.
 */
#include "sdlfe/update/game_update.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/updater/tests/update_world.h"
#include "tolvek/updater/update_fetch.h"
#include "tolvek/updater/work_folder.h"

namespace {

namespace fs = std::filesystem;
using kv3test::ScopedEnv;
using sdlfe::game_update_source;
using sdlfe::GameUpdateInputs;

// Keeps the three world variables unset while the object lives, so values from the shell that runs
// the tests can't turn a plain source into a test world's.
struct NoWorld {
    ScopedEnv world{"KV3_UPDATE_WORLD", nullptr};
    ScopedEnv key{"KV3_UPDATE_KEY", nullptr};
    ScopedEnv counts{"KV3_COUNTS_TO", nullptr};
};

TEST(GameUpdateSource, ThisCopyAndThePlayersPaths) {
    NoWorld none;
    sdlfe::set_update_trust({{"https://catalog.example/catalog.json"},
                             {std::string(64, 'a')},
                             "https://counts.example/launcher/hit",
                             ""});
    // Kind 1 is missing here because it is the development build, which gets no identity and is
    // checked after the loop. Kinds 2 and 3 take the Setup, the others the zip, and {tag} stays
    // unfilled in the pattern.
    const struct {
        std::int32_t kind;
        const char* pattern;
    } kinds[] = {{0, "Korv3-{tag}-win64.zip"}, {2, "Korv3-Setup-{tag}.exe"}, {3, "Korv3-Setup-{tag}.exe"},
                 {4, "Korv3-{tag}-win64.zip"}, {5, "Korv3-{tag}-win64.zip"}, {6, "Korv3-{tag}-win64.zip"}};
    for (const auto& k : kinds) {
        // The version goes in bare and the tag comes out with its prefix: 1.4.2 gives v1.4.2. The
        // data folder ends in a slash here, and the player's paths must not double it.
        const tolvek::sdl::UpdateSource s = game_update_source({"1.4.2", "/data/kv3/", k.kind, {"--x"}, {}});
        EXPECT_EQ(s.identity.game, "kv3");
        EXPECT_EQ(s.identity.repo, "korvash3-vevazur");
        EXPECT_EQ(s.identity.tag_prefix, "v");
        EXPECT_EQ(s.identity.version_tag, "v1.4.2");
        EXPECT_EQ(s.identity.file_pattern, k.pattern) << k.kind;
        EXPECT_EQ(s.identity.install_kind, k.kind);
        EXPECT_EQ(s.player_paths,
                  (std::vector<std::string>{"/data/kv3/pilots", "/data/kv3/settings.reg", "/data/kv3/kv3.cfg",
                                            "/data/kv3/keys", "/data/kv3/configs"}));
        EXPECT_EQ(s.catalogs, std::vector<std::string>{"https://catalog.example/catalog.json"});
        EXPECT_EQ(s.keys, std::vector<std::string>{std::string(64, 'a')});
        EXPECT_EQ(s.counts_address, "https://counts.example/launcher/hit");
        EXPECT_EQ(s.restart_args, std::vector<std::string>{"--x"});
        EXPECT_EQ(s.title, "Korvash 3");
        // The folder the game's Setup installs under, and what an update carries over.
        EXPECT_EQ(s.folder_names, std::vector<std::string>{"Korvash 3 Vevazur"});
        EXPECT_EQ(s.keep_names, (std::vector<std::string>{"install", "music", "video", "virirod-game-folder.txt",
                                                          "virirod-games.txt", "user-data"}));
        EXPECT_FALSE(s.allow_file);
        EXPECT_EQ(s.work_base, "");
    }
    // A development build has no identity; no data folder, no player's paths.
    const tolvek::sdl::UpdateSource dev = game_update_source({"1.4.2", "", 1, {}, {}});
    EXPECT_EQ(dev.identity.game, "");
    EXPECT_EQ(dev.identity.repo, "");
    EXPECT_TRUE(dev.player_paths.empty());
    // A failed EXPECT doesn't leave the test, so this reset is reached then too and the next test
    // doesn't inherit this catalog and key.
    sdlfe::reset_update_trust();
}

// The maker's table is empty until named: said once, and the check says so.
TEST(GameUpdateSource, WithoutTheMakersSettingsThereIsNoSourceAndTheLogSaysSoOnce) {
    NoWorld none;
    sdlfe::reset_update_trust();
    testing::internal::CaptureStdout();
    const tolvek::sdl::UpdateSource s = game_update_source({"1.0.0", "", 4, {}, {}});
    // Both calls fall within one capture and the output is compared whole, so a second line from
    // this call would fail the test.
    game_update_source({"1.0.0", "", 4, {}, {}});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "kv3: update: this copy has no update source, so it does not look for new versions\n");
    std::string counts;
    const tolvek::UpdateCheck check = tolvek::sdl::check_update(s, counts, {});
    EXPECT_EQ(check.verdict, 0);
    EXPECT_EQ(check.message, "This game has no update source.");
}

TEST(GameUpdateSource, ATestWorldReplacesTheWholePath) {
    NoWorld none;
    {
        // These lie over the unset values of "none" and end with the block, so the half below runs
        // without a key or a counts address again.
        ScopedEnv world("KV3_UPDATE_WORLD", "/srv/world");
        ScopedEnv key("KV3_UPDATE_KEY", "abcd");
        ScopedEnv counts("KV3_COUNTS_TO", "file:///srv/counts.txt");
        // Even a development build, once a world is named.
        const tolvek::sdl::UpdateSource s = game_update_source({"1.0.0", "", 1, {}, {}});
        EXPECT_EQ(s.identity.game, "kv3");
        EXPECT_EQ(s.catalogs, std::vector<std::string>{"file:///srv/world/catalog.json"});
        EXPECT_EQ(s.keys, std::vector<std::string>{"abcd"});
        // The places all hang from the one world path: /srv/world gives catalog.json, temp and
        // install below it.
        EXPECT_EQ(s.work_base, "/srv/world/temp");
        EXPECT_EQ(s.install_dir, "/srv/world/install");
        EXPECT_EQ(s.program_rel, "kv3");
        EXPECT_TRUE(s.allow_file);
        EXPECT_TRUE(s.test_run);
        EXPECT_EQ(s.counts_address, "file:///srv/counts.txt");
    }
    ScopedEnv world("KV3_UPDATE_WORLD", "w\\x");
    const tolvek::sdl::UpdateSource s = game_update_source({"1.0.0", "", 4, {}, {}});
    EXPECT_EQ(s.catalogs, std::vector<std::string>{"file:///w/x/catalog.json"});
    EXPECT_TRUE(s.keys.empty());
    EXPECT_EQ(s.counts_address, "");
}

// directory_iterator gives entries in no set order, so they are sorted to let a test compare the
// whole list. It throws if the folder can't be opened.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A signed world with two homes: the newest release is newer than this copy;
// the first home's checksums are signed by another key, so the second's copy
// is the one verified and kept.
TEST(GameUpdateSource, ATestWorldChecksAndDownloadsFromTheSecondHome) {
    kv3test::UpdateWorld w;
    w.home("github", {{"v1.3.0", "notes", "the new game", true, true, "", "", -1}});
    kv3test::SigningKey stranger;
    // The home has to be laid out first, since its SHA256SUMS is read here. The stranger signs the
    // true bytes, so this home is refused for whose key signed and not for a broken signature or a
    // wrong sum.
    const fs::path sums = w.root() / "github" / "v1.3.0" / "SHA256SUMS";
    kv3test::write_file(sums.parent_path() / "SHA256SUMS.sig",
                        stranger.sign(kv3test::read_file(sums)) + "\n");
    w.home("mirror", {{"v1.3.0", "notes", "the new game", true, true, "", "", -1}});
    w.write_catalog();

    ScopedEnv world("KV3_UPDATE_WORLD", w.root().c_str());
    ScopedEnv key("KV3_UPDATE_KEY", w.key().public_hex().c_str());
    ScopedEnv counts_to("KV3_COUNTS_TO", nullptr);
    const tolvek::sdl::UpdateSource source = game_update_source({"1.2.9", "", 4, {}, {}});
    std::string counts;
    const tolvek::UpdateCheck check = tolvek::sdl::check_update(source, counts, {});
    EXPECT_EQ(check.verdict, 2);
    EXPECT_EQ(check.message, "Version 1.3.0 is available (this copy is 1.2.9).");

    std::string error;
    // The download takes the folder that this call returns, so ASSERT ends the test here if it
    // isn't the world's own work folder; error then tells why.
    const std::string folder = tolvek::sdl::update_download_mark(source.work_base, source, error);
    ASSERT_EQ(folder, w.work().string()) << error;
    std::string archive;
    // Starts as the opposite of what is expected, so the check below passes only if
    // download_update has written it.
    bool github = true;
    bool canceled = true;
    ASSERT_TRUE(tolvek::sdl::download_update(source, check, folder, {}, archive, github, error, canceled))
        << error;
    EXPECT_FALSE(github);
    EXPECT_EQ(archive, (w.work() / "Korv3-v1.3.0-win64.zip").string());
    EXPECT_EQ(kv3test::read_file(archive), "the new game");
    // Comparing every name shows that the refused home leaves nothing behind and that no checksum
    // file stays beside the archive.
    EXPECT_EQ(names_in(w.work()),
              (std::vector<std::string>{"Korv3-v1.3.0-win64.zip", "tolvek-update-download.txt"}));
}

}  // namespace
