/*
 * Checks that a release build lets the environment redirect neither the launcher nor the updater.
 * One test sets each listed override and expects the door to answer null. The other names a test
 * world and expects the source to follow the trust settings alone.
 */
#include <gtest/gtest.h>

#include "sdlfe/update/game_update.h"
#include "sdlfe/update/test_doors.h"
#include "testing/testing.h"

namespace {

// A release build asks its built-in homes whatever the environment says.
TEST(LauncherReleaseDoors, TheOverridesAreNotRead) {
    EXPECT_FALSE(sdlfe::launcher_test_doors_built());
    for (const char* name :
         {"KV3_CATALOG_URL", "KV3_ORIGINAL_CATALOG", "KV3_ORIGINAL_KEY", "KV3_UPDATE_API", "KV3_RELEASE_KEY",
          "KV3_GAMES_API", "KV3_LAUNCHER_GAME_INSTALL", "KV3_LAUNCHER_INSTALL_TO", "KV3_LAUNCHER_INSTALL_ANYWAY",
          "KV3_LAUNCHER_NAV", "KV3_LAUNCHER_NAV_LATE", "KV3_LAUNCHER_NAV_DIALOG"}) {
        // The variable is set while the door is asked, so null means that it was ignored, not that
        // it was absent.
        kv3test::ScopedEnv env(name, "file:///tmp/elsewhere");
        EXPECT_EQ(sdlfe::launcher_test_door(name), nullptr) << name;
    }
}

// A release build's updater trusts only the maker's catalog and key.
TEST(LauncherReleaseDoors, TheTestWorldIsNotRead) {
    kv3test::ScopedEnv world("KV3_UPDATE_WORLD", "/tmp/world");
    kv3test::ScopedEnv key("KV3_UPDATE_KEY", "abcd");
    kv3test::ScopedEnv counts("KV3_COUNTS_TO", "file:///tmp/counts");
    sdlfe::set_update_trust({{"https://catalog.example/c.json"}, {"k"}, "https://counts.example/launcher/hit", ""});
    // Made before the reset and checked after it: the source has to keep its addresses and keys
    // once the trust is cleared.
    const tolvek::sdl::UpdateSource s = sdlfe::game_update_source({"1.0.0", "", 1, {}, {}});
    sdlfe::reset_update_trust();
    EXPECT_EQ(s.identity.game, "");  // a development build without a world
    EXPECT_EQ(s.catalogs, std::vector<std::string>{"https://catalog.example/c.json"});
    EXPECT_EQ(s.keys, std::vector<std::string>{"k"});
    EXPECT_EQ(s.counts_address, "https://counts.example/launcher/hit");
    EXPECT_FALSE(s.allow_file);
    EXPECT_FALSE(s.test_run);
    EXPECT_EQ(s.work_base, "");
}

}  // namespace
